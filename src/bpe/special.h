#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"

namespace sorn {

// The added-token matcher: a leftmost-longest Aho-Corasick automaton over the added-token
// contents and the token id of each pattern. Read-only after the build, so any number of
// threads may search it at once.
struct SpecialMatcher {
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // Trie nodes, node 0 being the root. The edges of node v are first_edge[v] .. first_edge[v+1]
  // in edge_bytes / edge_targets, in ascending byte order.
  std::vector<std::uint32_t> first_edge;
  std::vector<unsigned char> edge_bytes;
  std::vector<std::uint32_t> edge_targets;
  std::vector<std::uint32_t> fail;   // longest proper suffix of the node's bytes that is a node
  std::vector<std::uint32_t> depth;  // length of the node's bytes
  // The longest pattern that is a suffix of the node's bytes: its number (kNone if none) and
  // its length.
  std::vector<std::uint32_t> out_pattern;
  std::vector<std::uint32_t> out_length;
  std::array<std::uint32_t, 256> root_next{};  // the root's transitions, 0 where none
  int only_first_byte = -1;        // the first byte of every pattern when they share one, else -1
  std::vector<std::uint32_t> ids;  // pattern number -> token id
};

// One added-token match: the byte span [start, end) and its token id.
struct SpecialMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint32_t id = 0;
};

// Orders added tokens for numbering: longer contents first, then ascending unsigned bytes.
void sort_added_tokens_for_matcher(std::vector<std::pair<std::string, std::uint32_t>>& tokens);

// Builds the matcher over the contents of `added_token_ids` (an empty content never matches);
// null when the map is empty.
std::unique_ptr<SpecialMatcher> build_special_matcher(
    const absl::flat_hash_map<std::string, std::uint32_t>& added_token_ids);

// The leftmost-longest added-token match that begins at or after `pos`, or none.
std::optional<SpecialMatch> next_special_match(const SpecialMatcher& matcher, std::string_view text,
                                               std::size_t pos);

}  // namespace sorn
