#pragma once

#include <string>
#include <string_view>

namespace sorn {

// What one shard line holds for counting.
struct ShardLineText {
  bool has_text = false;  // the top-level value is an object whose "text" is a string
  std::string text;       // that string with its escapes decoded (the last "text" member wins)
};

// Reads one non-empty shard line (valid UTF-8) as exactly one JSON value, nesting at most 127
// deep. On malformed input returns false and sets `error` to the reader's message followed by
// " at line 1 column {}".
bool read_shard_line(std::string_view line, ShardLineText& out, std::string& error);

}  // namespace sorn
