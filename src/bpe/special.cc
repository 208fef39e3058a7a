// Aho-Corasick over the added-token contents with leftmost-longest, non-overlapping matches.
// The trie is built from the patterns in byte order, so that nodes come in depth-first order
// and every node's edges are created in ascending byte order; failure links follow in breadth-
// first order.
#include "bpe/special.h"

#include <algorithm>
#include <cstring>

#include "support/fatal.h"

namespace sorn {

namespace {

using Patterns = std::vector<std::pair<std::string, std::uint32_t>>;

// The node reached from `node` by `byte` through the trie edges only, or kNone.
std::uint32_t child_of(const SpecialMatcher& m, std::uint32_t node, unsigned char byte) {
  for (std::uint32_t e = m.first_edge[node]; e < m.first_edge[node + 1]; ++e) {
    if (m.edge_bytes[e] == byte) return m.edge_targets[e];
  }
  return SpecialMatcher::kNone;
}

// The automaton's transition: the longest suffix of node+byte that is a node.
std::uint32_t next_state(const SpecialMatcher& m, std::uint32_t node, unsigned char byte) {
  for (;;) {
    if (node == 0) return m.root_next[byte];
    const std::uint32_t child = child_of(m, node, byte);
    if (child != SpecialMatcher::kNone) return child;
    node = m.fail[node];
  }
}

std::size_t common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// How each node hangs in the trie: its parent and the byte of the edge into it.
struct TrieLinks {
  std::vector<std::uint32_t> parent{0};
  std::vector<unsigned char> byte_in{0};
};

// Non-empty pattern numbers in ascending byte order of their contents.
std::vector<std::uint32_t> byte_order(const Patterns& patterns) {
  std::vector<std::uint32_t> order;
  for (std::uint32_t i = 0; i < patterns.size(); ++i) {
    if (!patterns[i].first.empty()) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return patterns[a].first < patterns[b].first;
  });
  return order;
}

// Creates the trie nodes in depth-first order: each pattern shares the nodes of its common
// prefix with the pattern before it in byte order.
TrieLinks create_nodes(SpecialMatcher& m, const Patterns& patterns) {
  TrieLinks links;
  m.depth.assign(1, 0);
  m.out_pattern.assign(1, SpecialMatcher::kNone);
  std::vector<std::uint32_t> path{0};  // the nodes along the previous pattern
  std::string_view previous;
  for (std::uint32_t number : byte_order(patterns)) {
    const std::string_view bytes = patterns[number].first;
    path.resize(common_prefix(previous, bytes) + 1);
    for (std::size_t j = path.size() - 1; j < bytes.size(); ++j) {
      SORN_CHECK(links.parent.size() < SpecialMatcher::kNone, "too many matcher states");
      links.parent.push_back(path.back());
      links.byte_in.push_back(static_cast<unsigned char>(bytes[j]));
      m.depth.push_back(static_cast<std::uint32_t>(j + 1));
      m.out_pattern.push_back(SpecialMatcher::kNone);
      path.push_back(static_cast<std::uint32_t>(links.parent.size() - 1));
    }
    m.out_pattern[path.back()] = number;
    previous = bytes;
  }
  return links;
}

// Lays the edges out per node; children were created in ascending byte order.
void index_edges(SpecialMatcher& m, const TrieLinks& links) {
  const std::size_t nodes = links.parent.size();
  m.first_edge.assign(nodes + 1, 0);
  for (std::size_t v = 1; v < nodes; ++v) ++m.first_edge[links.parent[v] + 1];
  for (std::size_t v = 0; v < nodes; ++v) m.first_edge[v + 1] += m.first_edge[v];
  m.edge_bytes.resize(nodes - 1);
  m.edge_targets.resize(nodes - 1);
  std::vector<std::uint32_t> filled(m.first_edge.begin(), m.first_edge.end() - 1);
  for (std::size_t v = 1; v < nodes; ++v) {
    const std::uint32_t e = filled[links.parent[v]]++;
    m.edge_bytes[e] = links.byte_in[v];
    m.edge_targets[e] = static_cast<std::uint32_t>(v);
  }
}

// Nodes sorted by depth (root first), for the failure links.
std::vector<std::uint32_t> breadth_first(const SpecialMatcher& m) {
  const std::uint32_t max_depth = *std::max_element(m.depth.begin(), m.depth.end());
  std::vector<std::uint32_t> start(max_depth + 2, 0);
  for (std::uint32_t d : m.depth) ++start[d + 1];
  for (std::size_t d = 0; d <= max_depth; ++d) start[d + 1] += start[d];
  std::vector<std::uint32_t> order(m.depth.size());
  for (std::uint32_t v = 0; v < m.depth.size(); ++v) order[start[m.depth[v]]++] = v;
  return order;
}

// Sets the root's transitions, the failure links and each node's longest suffix pattern.
void link_failures(SpecialMatcher& m, const TrieLinks& links, const Patterns& patterns) {
  for (std::uint32_t e = m.first_edge[0]; e < m.first_edge[1]; ++e) {
    m.root_next[m.edge_bytes[e]] = m.edge_targets[e];
  }
  m.fail.assign(m.depth.size(), 0);
  m.out_length.assign(m.depth.size(), 0);
  for (std::uint32_t v : breadth_first(m)) {
    if (v == 0) continue;
    const std::uint32_t p = links.parent[v];
    if (p != 0) m.fail[v] = next_state(m, m.fail[p], links.byte_in[v]);
    if (m.out_pattern[v] == SpecialMatcher::kNone) {
      m.out_pattern[v] = m.out_pattern[m.fail[v]];
      m.out_length[v] = m.out_length[m.fail[v]];
    } else {
      m.out_length[v] = static_cast<std::uint32_t>(patterns[m.out_pattern[v]].first.size());
    }
  }
}

// The one first byte that every pattern shares, or -1.
int shared_first_byte(const SpecialMatcher& m) {
  if (m.first_edge[1] - m.first_edge[0] != 1) return -1;
  return m.edge_bytes[m.first_edge[0]];
}

// Offset of the first byte at or after `i` that can begin a pattern, or the text size.
std::size_t skip_to_candidate(const SpecialMatcher& m, std::string_view text, std::size_t i) {
  if (m.only_first_byte >= 0) {
    const void* found = std::memchr(text.data() + i, m.only_first_byte, text.size() - i);
    return found ? static_cast<const char*>(found) - text.data() : text.size();
  }
  while (i < text.size() && m.root_next[static_cast<unsigned char>(text[i])] == 0) ++i;
  return i;
}

}  // namespace

void sort_added_tokens_for_matcher(Patterns& tokens) {
  std::sort(tokens.begin(), tokens.end(), [](const auto& a, const auto& b) {
    if (a.first.size() != b.first.size()) return a.first.size() > b.first.size();
    return a.first < b.first;  // char_traits<char> compares as unsigned bytes
  });
}

std::unique_ptr<SpecialMatcher> build_special_matcher(
    const absl::flat_hash_map<std::string, std::uint32_t>& added_token_ids) {
  if (added_token_ids.empty()) return nullptr;
  Patterns patterns(added_token_ids.begin(), added_token_ids.end());
  sort_added_tokens_for_matcher(patterns);
  auto m = std::make_unique<SpecialMatcher>();
  m->ids.reserve(patterns.size());
  for (const auto& pattern : patterns) m->ids.push_back(pattern.second);
  const TrieLinks links = create_nodes(*m, patterns);
  index_edges(*m, links);
  link_failures(*m, links, patterns);
  m->only_first_byte = shared_first_byte(*m);
  return m;
}

std::optional<SpecialMatch> next_special_match(const SpecialMatcher& m, std::string_view text,
                                               std::size_t pos) {
  std::optional<SpecialMatch> best;
  std::uint32_t state = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    if (state == 0) {
      if (best) break;
      i = skip_to_candidate(m, text, i);
      if (i == text.size()) break;
    }
    state = next_state(m, state, static_cast<unsigned char>(text[i]));
    const std::size_t end = i + 1;
    if (m.out_length[state] != 0) {
      const std::size_t start = end - m.out_length[state];
      // At one start a later end is a longer pattern; an earlier start always wins.
      if (!best || start <= best->start)
        best = SpecialMatch{start, end, m.ids[m.out_pattern[state]]};
    }
    // No pattern still in progress can begin at or before the best start: it is final.
    if (best && end - m.depth[state] > best->start) break;
  }
  return best;
}

}  // namespace sorn
