// The node kinds of the syntax tree, their names, their categories and the
// grammar of each, all generated from the one list in kinds.def (which also
// explains the grammar notation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel {

enum class NodeKind : uint16_t {
#define QUORVEL_KIND(name, category, grammar) name,
#include "syntax/kinds.def"
  Count_  // number of kinds; keep last
};

// What a node of a kind stands for, where the grammar asks for "a type", "a
// pattern", and so on.
enum class KindCategory : uint8_t { Item, Type, Pat, Expr, Stmt, Other };

namespace kinds {

constexpr size_t kCount = static_cast<size_t>(NodeKind::Count_);

// The texts are made with their lengths: a string_view made from a bare
// literal has the compiler count its characters one by one, which for the
// grammars cost more than all the rest of this header.
inline constexpr std::string_view kNames[kCount] = {
#define QUORVEL_KIND(name, category, grammar) std::string_view(#name, sizeof(#name) - 1),
#include "syntax/kinds.def"
};

inline constexpr KindCategory kCategories[kCount] = {
#define QUORVEL_KIND(name, category, grammar) KindCategory::category,
#include "syntax/kinds.def"
};

inline constexpr std::string_view kGrammars[kCount] = {
#define QUORVEL_KIND(name, category, grammar) std::string_view(grammar, sizeof(grammar) - 1),
#include "syntax/kinds.def"
};

constexpr bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the `size` characters at `text` are `word`.
constexpr bool is_word(const char* text, size_t size, std::string_view word) {
  if (size != word.size()) return false;
  const char* const w = word.data();
  for (size_t i = 0; i < size; ++i) {
    if (text[i] != w[i]) return false;
  }
  return true;
}

// Whether the grammar names `word` as an element (a kind, a category or a
// token class; the quoted tokens are not looked at). For compile-time
// checks of the typed views: the compiler evaluates it for every accessor,
// so it indexes the characters directly rather than through string_view
// calls.
constexpr bool grammar_names(std::string_view grammar, std::string_view word) {
  const char* const g = grammar.data();
  const size_t size = grammar.size();
  size_t i = 0;
  while (i < size) {
    if (g[i] == '`') {
      ++i;
      while (i < size && g[i] != '`') ++i;
      if (i == size) return false;  // an unclosed quote
      ++i;
      continue;
    }
    if (!is_word_char(g[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < size && is_word_char(g[end])) ++end;
    if (is_word(g + i, end - i, word)) return true;
    i = end;
  }
  return false;
}

}  // namespace kinds

// The kind's name as it appears in the tree dump ("ExprBinary").
constexpr std::string_view kind_name(NodeKind kind) {
  const auto i = static_cast<size_t>(kind);
  return i < kinds::kCount ? kinds::kNames[i] : "?";
}

constexpr KindCategory kind_category(NodeKind kind) {
  const auto i = static_cast<size_t>(kind);
  return i < kinds::kCount ? kinds::kCategories[i] : KindCategory::Other;
}

// The grammar of the kind's elements, in the notation of kinds.def.
constexpr std::string_view kind_grammar(NodeKind kind) {
  const auto i = static_cast<size_t>(kind);
  return i < kinds::kCount ? kinds::kGrammars[i] : "";
}

constexpr std::string_view category_name(KindCategory category) {
  switch (category) {
    case KindCategory::Item:
      return "Item";
    case KindCategory::Type:
      return "Type";
    case KindCategory::Pat:
      return "Pat";
    case KindCategory::Expr:
      return "Expr";
    case KindCategory::Stmt:
      return "Stmt";
    case KindCategory::Other:
      break;
  }
  return "Other";
}

// Whether the grammar of `parent` names a child of kind `child`, or of its
// category.
constexpr bool grammar_has_child(NodeKind parent, NodeKind child) {
  const std::string_view g = kind_grammar(parent);
  return kinds::grammar_names(g, kind_name(child)) ||
         (kind_category(child) != KindCategory::Other &&
          kinds::grammar_names(g, category_name(kind_category(child))));
}

constexpr bool is_item_kind(NodeKind kind) { return kind_category(kind) == KindCategory::Item; }
constexpr bool is_type_kind(NodeKind kind) { return kind_category(kind) == KindCategory::Type; }
constexpr bool is_expr_kind(NodeKind kind) { return kind_category(kind) == KindCategory::Expr; }

}  // namespace quorvel
