#include "support/unicode_class.h"

// The generated definitions complete the declarations of the header, so they get external
// linkage.
namespace sorn::unicode_class_tables {

#include "support/unicode_class_table.inc"

static_assert(kClassBlockBits == kBlockBits, "the header's block size is the generated one");

}  // namespace sorn::unicode_class_tables
