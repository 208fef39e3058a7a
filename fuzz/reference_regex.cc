/*
 * Implements the reference engine by continuation passing: each node calls `next` with every end
 * position it can reach, in preference order, and succeeds as soon as one continuation returns
 * true, which gives backtracking without explicit state. Text is decoded to characters first,
 * matched by character index, and mapped back to byte offsets for the result.
 */
#include "reference_regex.h"

#include <utility>

#include "absl/functional/function_ref.h"
#include "support/utf8.h"

namespace sorn::fuzz {
namespace {

using Continuation = absl::FunctionRef<bool(std::size_t)>;

// The text as characters, with the byte offset of each character and of the end.
struct DecodedText {
  std::u32string chars;
  std::vector<std::size_t> offsets;
};

DecodedText decode_text(std::string_view text) {
  DecodedText decoded;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // offsets gets one entry per character plus the end: "aé" gives two chars and offsets {0, 1,
    // 3}, so offsets[chars.size()] is the text's size.
    decoded.offsets.push_back(pos);
    decoded.chars.push_back(decode_utf8(text, pos));
  }
  decoded.offsets.push_back(text.size());
  return decoded;
}

bool match_node(const RefNode& node, const std::u32string& s, std::size_t i, Continuation next);

bool match_sequence(const std::vector<RefNode>& children, std::size_t index,
                    const std::u32string& s, std::size_t i, Continuation next) {
  // Every child has matched, so the position goes on to whatever follows the sequence.
  if (index == children.size()) return next(i);
  return match_node(children[index], s, i,
                    [&](std::size_t j) { return match_sequence(children, index + 1, s, j, next); });
}

bool match_star(const RefNode& child, const std::u32string& s, std::size_t i, Continuation next) {
  // Tries one more repetition before stopping, which makes it greedy; j != i keeps a child that
  // matches empty from looping forever.
  const bool more = match_node(
      child, s, i, [&](std::size_t j) { return j != i && match_star(child, s, j, next); });
  return more || next(i);
}

bool match_node(const RefNode& node, const std::u32string& s, std::size_t i, Continuation next) {
  switch (node.kind) {
    case RefNode::Kind::kClass:
      // A class takes exactly one character and fails at the end of the text.
      return i < s.size() && node.test(s[i]) && next(i + 1);
    case RefNode::Kind::kLiteral:
      return i + node.literal.size() <= s.size() &&
             s.compare(i, node.literal.size(), node.literal) == 0 && next(i + node.literal.size());
    case RefNode::Kind::kSequence:
      return match_sequence(node.children, 0, s, i, next);
    case RefNode::Kind::kAlternation:
      for (const RefNode& child : node.children) {
        if (match_node(child, s, i, next)) return true;
      }
      return false;
    case RefNode::Kind::kStar:
      return match_star(node.children[0], s, i, next);
    case RefNode::Kind::kPlus:
      // One required repetition, then the rest as a star.
      return match_node(node.children[0], s, i,
                        [&](std::size_t j) { return match_star(node.children[0], s, j, next); });
    case RefNode::Kind::kOptional:
      return match_node(node.children[0], s, i, next) || next(i);
    case RefNode::Kind::kNotAhead:
      // The child is probed with a continuation that accepts any end; nothing is consumed whether
      // or not it matches.
      return !match_node(node.children[0], s, i, [](std::size_t) { return true; }) && next(i);
  }
  return false;
}

RefNode with_children(RefNode::Kind kind, std::vector<RefNode> children) {
  RefNode node;
  node.kind = kind;
  node.children = std::move(children);
  return node;
}

}  // namespace

RefNode ref_class(std::function<bool(char32_t)> test) {
  RefNode node;
  node.kind = RefNode::Kind::kClass;
  node.test = std::move(test);
  return node;
}

RefNode ref_literal(std::u32string text) {
  RefNode node;
  node.kind = RefNode::Kind::kLiteral;
  node.literal = std::move(text);
  return node;
}

RefNode ref_sequence(std::vector<RefNode> children) {
  return with_children(RefNode::Kind::kSequence, std::move(children));
}

RefNode ref_alternation(std::vector<RefNode> children) {
  return with_children(RefNode::Kind::kAlternation, std::move(children));
}

RefNode ref_star(RefNode child) { return with_children(RefNode::Kind::kStar, {std::move(child)}); }

RefNode ref_plus(RefNode child) { return with_children(RefNode::Kind::kPlus, {std::move(child)}); }

RefNode ref_optional(RefNode child) {
  return with_children(RefNode::Kind::kOptional, {std::move(child)});
}

RefNode ref_not_ahead(RefNode child) {
  return with_children(RefNode::Kind::kNotAhead, {std::move(child)});
}

std::vector<RefMatch> ref_match_sequence(const RefNode& pattern, std::string_view text) {
  const DecodedText decoded = decode_text(text);
  std::vector<RefMatch> matches;
  std::size_t start = 0;
  while (start < decoded.chars.size()) {
    std::size_t end = start;
    // The continuation records the end and accepts it, so the first path in priority order wins,
    // which gives leftmost-first results.
    const bool found = match_node(pattern, decoded.chars, start, [&](std::size_t j) {
      end = j;
      return true;
    });
    if (found && end > start) {
      matches.push_back({decoded.offsets[start], decoded.offsets[end]});
      start = end;
    } else {
      // No match, or an empty one, moves the search on by one character.
      ++start;
    }
  }
  return matches;
}

}  // namespace sorn::fuzz
