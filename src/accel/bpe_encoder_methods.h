#pragma once

#include "accel/entries.h"

namespace sorn::accel {

// The encoding and decoding methods of BPEEncoder, in class order.
extern const FunctionEntry kEncodeEntry;
extern const FunctionEntry kEncodeBatchEntry;
extern const FunctionEntry kDecodeEntry;
extern const FunctionEntry kDecodeBatchEntry;

}  // namespace sorn::accel
