#pragma once

#include "accel/entries.h"

namespace sorn::accel {

// Token, identifier and secret functions.
extern const FunctionEntry kIterTokenStringsEntry;
extern const FunctionEntry kIsIdentifierEntry;
extern const FunctionEntry kSplitIdentifierEntry;
extern const FunctionEntry kIsPuaCharEntry;
extern const FunctionEntry kHasSecretEntry;

// PUA text functions.
extern const FunctionEntry kSornSplitTextEntry;
extern const FunctionEntry kPretokenizeToStringEntry;
extern const FunctionEntry kReversePuaSubstituteEntry;

// PUA batch functions.
extern const FunctionEntry kPretokenizeBatchEntry;
extern const FunctionEntry kReversePuaBatchEntry;

}  // namespace sorn::accel
