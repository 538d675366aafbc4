#include "expand/lint.h"

#include <array>
#include <string_view>

namespace quorvel {

namespace {

constexpr std::array<std::string_view, 10> kWithBody = {
    "elided_named_lifetimes",
    "clippy::async_yields_async",
    "clippy::diverging_sub_expression",
    "clippy::let_unit_value",
    "clippy::needless_arbitrary_self_type",
    "clippy::no_effect_underscore_binding",
    "clippy::shadow_same",
    "clippy::type_complexity",
    "clippy::type_repetition_in_bounds",
    "clippy::used_underscore_binding",
};

constexpr std::array<std::string_view, 3> kWithoutBody = {
    "elided_named_lifetimes",
    "clippy::type_complexity",
    "clippy::type_repetition_in_bounds",
};

// `#[allow(a, clippy::b, ...)]`, every token at the call site.
template <size_t N>
Node* allow_attribute(Fragments& f, const std::array<std::string_view, N>& lints) {
  TokenBuilder b(f.arena());
  b.punct('#').open(Delim::Bracket).ident("allow").open(Delim::Paren);
  for (size_t i = 0; i < lints.size(); ++i) {
    if (i) b.punct(',');
    std::string_view lint = lints[i];
    size_t sep = lint.find("::");
    if (sep == std::string_view::npos) {
      b.ident(lint);
    } else {
      b.ident(lint.substr(0, sep)).op("::").ident(lint.substr(sep + 2));
    }
  }
  b.close().close();
  return f.attr(b.take());
}

}  // namespace

Node* lint_suppress_with_body(Fragments& f) { return allow_attribute(f, kWithBody); }

Node* lint_suppress_without_body(Fragments& f) { return allow_attribute(f, kWithoutBody); }

}  // namespace quorvel
