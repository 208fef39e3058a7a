#include "support/unicode_class.h"

namespace sorn {
namespace {

#include "support/unicode_class_table.inc"

static_assert(kClassStage1[0] == 0, "ASCII lookups read block 0 directly");

}  // namespace

std::uint8_t char_class(char32_t cp) {
  if (cp < 0x80) return kClassStage2[cp];
  if (cp > 0x10FFFF) return 0;
  const unsigned block = kClassStage1[cp >> kClassBlockBits];
  return kClassStage2[(block << kClassBlockBits) | (cp & ((1u << kClassBlockBits) - 1))];
}

}  // namespace sorn
