#pragma once

#include "accel/entries.h"

namespace sorn::accel {

// Token, identifier and secret functions.
extern const FunctionEntry kIsIdentifierEntry;
extern const FunctionEntry kSplitIdentifierEntry;
extern const FunctionEntry kIsPuaCharEntry;

}  // namespace sorn::accel
