#include "front/param_names.h"

#include "syntax/groups.h"
#include "syntax/views_item.h"
#include "syntax/visitor.h"

namespace quorvel {

namespace {

constexpr std::string_view kReceiverName = "__self";

// Finds a binding of the receiver's new name in a pattern: a binding's own
// name, also under another's `@` and in a field shorthand (`S { __self }`).
// Only patterns are entered: the names in paths, literals and constant
// blocks bind nothing here, and a macro's pattern is not known.
class BindsReceiverName : public VisitorMut {
 public:
  const Tok* found = nullptr;
  void visit(Node& n) override {
    if (found || n.kind == NodeKind::PatMacro) return;
    if (n.kind != NodeKind::PatField && category_through(n) != KindCategory::Pat) return;
    if (const PatIdent binding = view_of<PatIdent>(&n)) {
      const Tok* name = binding.name();
      if (name && name->text() == kReceiverName) {
        found = name;
        return;
      }
    }
    walk(n);
  }
};

// The method when it is `async` with a body, else a null view.
ItemFn async_method_with_body(AnyItem item) {
  const ItemFn fn = item.as<ItemFn>();
  if (!fn || !fn.body()) return ItemFn();
  const Signature sig = fn.sig();
  return sig && sig.async_token() ? fn : ItemFn();
}

bool has_receiver(Signature sig) {
  for (Node& param : sig.params()) {
    if (view_of<Receiver>(&param)) return true;
  }
  return false;
}

// The first binding of `__self` among the method's parameters, or nullptr.
const Tok* shadowed_parameter(ItemFn method) {
  const Signature sig = method.sig();
  if (!has_receiver(sig)) return nullptr;
  for (Node& param : sig.params()) {
    const Param typed = view_of<Param>(&param);
    const Pat pat = typed ? typed.pat() : Pat();
    if (!pat) continue;
    BindsReceiverName binds;
    binds.visit(*pat.node());
    if (binds.found) return binds.found;
  }
  return nullptr;
}

template <class Items>
bool check_methods(Items items, ParseError& err) {
  for (const AnyItem item : items) {
    const ItemFn method = async_method_with_body(item);
    const Tok* name = method ? shadowed_parameter(method) : nullptr;
    if (name) {
      err.span = name->span;
      err.message = Text(
          "the parameter name `__self` clashes with the receiver, which the rewritten body "
          "binds as `__self`: rename the parameter");
      return false;
    }
  }
  return true;
}

}  // namespace

bool check_param_names(const Item& item, ParseError& err) {
  if (item.kind == Item::Kind::Trait) return check_methods(ItemTrait(item.node).items(), err);
  return check_methods(ItemImpl(item.node).items(), err);
}

}  // namespace quorvel
