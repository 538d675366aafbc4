#include "devkit/wire_read.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::wire {

namespace {

// One record as read, and for a Group the trees it holds (positions in
// `OutputTrees::children`).
struct ReadNode {
  Record kind;
  uint8_t flags;
  uint8_t ch;
  Span span;
  uint32_t value;
  std::string_view text;
  uint32_t first_child = 0;
};

// The forest an output buffer describes, as the shim's stack builds it.
struct OutputTrees {
  std::vector<ReadNode> nodes;
  std::vector<uint32_t> children;  // the trees of each group, back to back
  std::vector<uint32_t> kept;      // node of each kept group, by number
  std::vector<uint32_t> roots;     // the stack at the end
};

uint32_t load_u32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

Status record_error(const std::string& what, size_t record) {
  return Status{Text("output record " + std::to_string(record) + ": " + what)};
}

// Checks the flags of one record that makes a leaf and takes its text; what
// the text must be is left to `check_output` over the whole stream.
Status read_leaf(ReadNode& node, std::string_view texts, size_t& text_at, size_t index) {
  if (node.kind == Record::Punct) {
    if (node.flags > kPunctJoint) return record_error("unknown punctuation flags", index);
    return Status{};
  }
  if (node.value > texts.size() - text_at) return record_error("text past the end", index);
  node.text = texts.substr(text_at, node.value);
  text_at += node.value;
  if (node.kind == Record::Ident) {
    if (node.flags & ~(kIdentRaw | kIdentNotAscii)) {
      return record_error("unknown identifier flags", index);
    }
    // The shim picks how to make the identifier by this flag.
    if (((node.flags & kIdentNotAscii) != 0) == is_ascii(node.text)) {
      return record_error("the not-ASCII flag does not match the identifier", index);
    }
  } else if (node.flags != 0) {
    return record_error("unknown literal flags", index);
  }
  return Status{};
}

// Builds the forest, checking every record as the shim does, including
// that a copy names one of the `tree_count` input trees and that nothing is
// copied or repeated after its last use.
Status read_records(const uint8_t* records, uint32_t count, std::string_view texts,
                    size_t tree_count, OutputTrees& trees) {
  std::vector<uint8_t> used_up(tree_count, 0);
  std::vector<uint8_t> kept_used_up;
  std::vector<uint32_t>& stack = trees.roots;
  size_t text_at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = records + size_t{i} * kRecordSize;
    ReadNode node{static_cast<Record>(r[0]), r[1], r[2], load_u32(r + 4), load_u32(r + 8), {}};
    if (r[3] != 0) return record_error("padding byte is not 0", i);
    switch (node.kind) {
      case Record::Ident:
      case Record::Punct:
      case Record::Literal: {
        Status st = read_leaf(node, texts, text_at, i);
        if (!st.ok()) return st;
        break;
      }
      case Record::Group: {
        if (node.value > stack.size()) return record_error("group of trees not built", i);
        if (node.flags & ~(kGroupDelim | kGroupKept)) return record_error("unknown group flags", i);
        node.first_child = static_cast<uint32_t>(trees.children.size());
        trees.children.insert(trees.children.end(), stack.end() - node.value, stack.end());
        stack.resize(stack.size() - node.value);
        if (node.flags & kGroupKept) {
          trees.kept.push_back(static_cast<uint32_t>(trees.nodes.size()));
          kept_used_up.push_back(0);
        }
        break;
      }
      case Record::Copy:
      case Record::Repeat: {
        const bool copy = node.kind == Record::Copy;
        std::vector<uint8_t>& done = copy ? used_up : kept_used_up;
        if (node.flags > kLastUseFlag) return record_error("unknown flags", i);
        if (node.value >= done.size()) return record_error("source index past the end", i);
        if (done[node.value]) return record_error("used after its last use", i);
        if (node.flags & kLastUseFlag) done[node.value] = 1;
        break;
      }
      default:
        return record_error("unknown record kind", i);
    }
    stack.push_back(static_cast<uint32_t>(trees.nodes.size()));
    trees.nodes.push_back(node);
  }
  if (text_at != texts.size()) return Status{Text("output: texts left over")};
  return Status{};
}

// Appends the input tree at position `pos` of `input` (a leaf, or a group
// up to its Close) to `out`.
void append_input_tree(const TokenStream& input, const List<uint32_t>& match,
                       uint32_t pos, TokenStream& out) {
  const uint32_t end = input[pos].kind == TokKind::Open ? match[pos] : pos;
  out.insert(out.end(), input.begin() + pos, input.begin() + end + 1);
}

// Writes the forest out as a flat stream, without recursion: a frame is a
// node and how many of its children are written.
void flatten(const OutputTrees& trees, const TokenStream& input,
             const List<uint32_t>& match, const std::vector<uint32_t>& tree_at,
             TokenStream& out) {
  std::vector<std::pair<uint32_t, uint32_t>> frames;
  for (const uint32_t root : trees.roots) {
    frames.emplace_back(root, 0);
    while (!frames.empty()) {
      auto& [id, done] = frames.back();
      const ReadNode& node = trees.nodes[id];
      if (node.kind == Record::Repeat) {
        id = trees.kept[node.value];  // the kept group stands in its place
        continue;
      }
      if (node.kind != Record::Group) {
        if (node.kind == Record::Copy) {
          append_input_tree(input, match, tree_at[node.value], out);
        } else if (node.kind == Record::Punct) {
          out.push_back(Tok::punct(static_cast<char>(node.ch), node.flags != 0, node.span));
        } else if (node.kind == Record::Ident) {
          out.push_back(Tok::ident(node.text, node.span, (node.flags & kIdentRaw) != 0));
        } else {
          out.push_back(Tok::literal(node.text, node.span));
        }
        frames.pop_back();
        continue;
      }
      const auto delim = static_cast<Delim>(node.flags & kGroupDelim);
      if (done == 0) out.push_back(Tok::open(delim, node.span));
      if (done == node.value) {
        out.push_back(Tok::close(delim, node.span));
        frames.pop_back();
        continue;
      }
      const uint32_t child = trees.children[node.first_child + done];
      ++done;
      frames.emplace_back(child, 0);
    }
  }
}

}  // namespace

Status decode_output(const uint8_t* data, size_t len, const TokenStream& input,
                     uint32_t span_count, TokenStream& out) {
  if (data == nullptr || len < kHeaderSize) return Status{Text("output: truncated header")};
  const uint32_t count = load_u32(data);
  const uint32_t text_len = load_u32(data + 4);
  if (count > (len - kHeaderSize) / kRecordSize) {
    return Status{Text("output: records past the end")};
  }
  const size_t text_start = kHeaderSize + size_t{count} * kRecordSize;
  if (len - text_start != text_len) return Status{Text("output: texts do not fill the buffer")};
  List<uint32_t> match;
  if (!match_groups(input, match)) return Status{Text("output: the input is not balanced")};
  std::vector<uint32_t> tree_at;  // tree index -> position in `input`
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i].kind != TokKind::Close) tree_at.push_back(static_cast<uint32_t>(i));
  }
  if (tree_at.size() > span_count) return Status{Text("output: more input trees than spans")};
  const std::string_view texts(reinterpret_cast<const char*>(data + text_start), text_len);
  OutputTrees trees;
  Status st = read_records(data + kHeaderSize, count, texts, tree_at.size(), trees);
  if (!st.ok()) return st;
  flatten(trees, input, match, tree_at, out);
  // Every token the records made is held to what the compiler accepts.
  return check_output(out, span_count);
}

}  // namespace quorvel::wire
