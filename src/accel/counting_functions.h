#pragma once

#include "accel/entries.h"

namespace sorn::accel {

// Counting functions.
extern const FunctionEntry kCountInTextEntry;
extern const FunctionEntry kCountFrequenciesEntry;

}  // namespace sorn::accel
