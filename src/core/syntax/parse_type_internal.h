// Pieces shared by the grammar of paths, types, bounds, generics and
// patterns (parse_path.cpp, parse_type.cpp, parse_generics.cpp,
// parse_pat.cpp). Not part of the parser's interface: everything here is a
// free function over the parser's public cursor.
//
// Every cycle of recursion passes through a DepthGuard: the type and pattern
// entry points, parse_path and parse_bound construct one. The generic
// argument list reached from a path segment runs under the path's guard.
#pragma once

#include "syntax/parser.h"

namespace quorvel {
namespace types {

// ---- Token tests ---------------------------------------------------------------

// An identifier that can be a path segment: a non-reserved word, a raw
// identifier, `self`, `Self`, `super`, `crate`, or one of the words that
// edition 2015 code still uses as names (`async`, `await`, `dyn`, `try`).
bool is_segment_ident(const Tok& t);

// `self`, `Self`, `super`, `crate`: segments that are never bindings.
bool is_path_keyword(const Tok& t);

// The punctuation `c` at tree `n`, not the start of `c=` (`<=`, `!=`, `+=`).
bool peek_punct_not_eq(const Parser& p, char c, int n = 0);

// `:` at tree `n` that does not start `::`.
bool peek_single_colon(const Parser& p, int n = 0);

// A path starts at tree `n`: a segment identifier, `::`, `<` (qualified
// path) or an invisible group (a forwarded path).
bool peek_path_start(const Parser& p, int n = 0);

// A type starts at tree `n`.
bool peek_type_start(const Parser& p, int n = 0);

// A bound (trait bound, lifetime, precise capture) starts at the cursor.
bool peek_bound_start(const Parser& p);

// A const generic argument starts at the cursor: a literal, `-`, `true`,
// `false` or a block.
bool peek_const_arg_start(const Parser& p);

// ---- Shared grammar ------------------------------------------------------------

// A type; `allow_plus` tells whether `+ Bound` may continue it.
Node* parse_type_with(Parser& p, bool allow_plus);

// A const generic argument: a literal, `-lit`, `true`/`false`, `{ expr }`.
Node* parse_const_arg(Parser& p);

// GenericArgs at `<` or `::<`. The caller holds a DepthGuard.
Node* parse_generic_args_in(Parser& p);

// ParenArgs at `(` or `::(`: `Fn(A, B) -> C`, `method(..)`.
Node* parse_paren_args(Parser& p);

// RetType at `->`; the type may take `+` bounds when `allow_plus`.
Node* parse_ret_type_with(Parser& p, bool allow_plus);

// ForBinder: `for<'a, 'b>`.
Node* parse_for_binder(Parser& p);

// Appends bounds to `bounds` (which may already hold a first bound):
// `Bound (+ Bound)* +?`. Without `allow_plus`, at most one bound is taken.
bool parse_bound_list(Parser& p, Node* bounds, bool allow_plus);

// The rest of a trait bound after an optional ForBinder already pushed into
// `bound`: modifiers, then the path.
Node* parse_trait_bound_rest(Parser& p, Node* bound);

// Abi: `extern` followed by an optional string literal.
Node* parse_abi(Parser& p);

}  // namespace types
}  // namespace quorvel
