#include "support/word_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sorn {
namespace {

// Words of every length the short path takes apart (0 to 16 bytes) and beyond, each also with
// one byte changed at its start, middle or end: the hash must see every byte of a short word.
std::vector<std::string> words_and_near_misses() {
  std::vector<std::string> words;
  for (std::size_t length = 0; length <= 24; ++length) {
    std::string word;
    for (std::size_t i = 0; i < length; ++i) word += static_cast<char>('a' + (i * 7 + length) % 26);
    words.push_back(word);
    for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
      if (length == 0) break;
      std::string changed = word;
      changed[at] = static_cast<char>(changed[at] ^ 0x20);
      words.push_back(changed);
    }
  }
  return words;
}

TEST(WordHash, SeesEveryByteOfShortWordsAndTheirLength) {
  const WordHash hash;
  std::set<std::string> distinct_words;
  std::set<std::size_t> hashes;
  for (const std::string& word : words_and_near_misses()) {
    EXPECT_EQ(hash(word), hash(std::string_view(word))) << word;
    if (distinct_words.insert(word).second) hashes.insert(hash(word));
  }
  EXPECT_EQ(hashes.size(), distinct_words.size());
  // Runs of one character differ only in length, which the loads overlap to hide.
  std::set<std::size_t> runs;
  for (std::size_t length = 0; length <= 16; ++length) runs.insert(hash(std::string(length, 'x')));
  EXPECT_EQ(runs.size(), 17u);
}

// The hash map takes its control bits from the low bits of the hash: identifiers must spread
// over them.
TEST(WordHash, SpreadsIdentifiersOverTheLowBits) {
  const WordHash hash;
  std::set<std::uint64_t> low_bits;
  for (int i = 0; i < 1000; ++i) low_bits.insert(hash("name_" + std::to_string(i)) & 0x7F);
  EXPECT_GT(low_bits.size(), 120u);
}

}  // namespace
}  // namespace sorn
