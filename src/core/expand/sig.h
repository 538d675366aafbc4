// Rewriting an `async fn` signature into one that returns a pinned, boxed
// future living for the generated lifetime `'quorvel`.
#pragma once

#include "expand/context.h"
#include "expand/fragments.h"

namespace quorvel {

void transform_sig(Fragments& f, const Context& cx, Node& sig, bool uses_self,
                   bool has_default_body, bool not_send);

// The name `__arg<i>` of the parameter at position `i` bound by `pat`: the
// pattern's location, mixed-site name resolution.
Tok positional_arg(Arena& arena, size_t i, const Node& pat);

// The signature's where clause, created empty (with a call-site `where`)
// on first use.
Node& where_clause_or_default(Arena& arena, Node& sig);

// Appends a predicate, with a call-site comma when the list does not end in
// one.
void push_where_pred(Node& where, Node* pred);

// Index of the signature's `async` qualifier (before `fn`: in edition 2015
// code `async` may also be the method's name), or kNone.
size_t find_async_qualifier(const Node& sig);

// Index of the signature's `async` qualifier; its absence breaks an
// invariant of the driver, recorded in `f`, and gives kNone.
size_t async_keyword(Fragments& f, const Node& sig);

// The parameters of a ParamList (Receiver, Param and Variadic nodes).
std::vector<Node*> params_of(const Node& sig);
// The pattern and type of a typed parameter (either may be nullptr).
Node* param_pat(const Node& param);
Node* param_type(const Node& param);

}  // namespace quorvel
