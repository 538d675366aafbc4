/*
 * Builds the two `#[allow(..)]` attributes from lint lists that are read into templates at compile
 * time, and hands them out through the per-call cache of Fragments::fixed_attr.
 */
#include "expand/lint.h"

namespace quorvel {

namespace {

constexpr std::string_view kWithBodyText =
    "#[allow(elided_named_lifetimes, clippy::async_yields_async,"
    " clippy::diverging_sub_expression, clippy::let_unit_value,"
    " clippy::needless_arbitrary_self_type, clippy::no_effect_underscore_binding,"
    " clippy::shadow_same, clippy::type_complexity, clippy::type_repetition_in_bounds,"
    " clippy::used_underscore_binding)]"sv;
constexpr auto kWithBody = read_template<template_size(kWithBodyText)>(kWithBodyText);

constexpr std::string_view kWithoutBodyText =
    "#[allow(elided_named_lifetimes, clippy::type_complexity,"
    " clippy::type_repetition_in_bounds)]"sv;
constexpr auto kWithoutBody = read_template<template_size(kWithoutBodyText)>(kWithoutBodyText);

}  // namespace

// The cache compares template addresses, so kWithBody and kWithoutBody must remain separate
// objects that outlive the call.
Node* lint_suppress_with_body(Fragments& f) { return f.fixed_attr(kWithBody); }

Node* lint_suppress_without_body(Fragments& f) { return f.fixed_attr(kWithoutBody); }

}  // namespace quorvel
