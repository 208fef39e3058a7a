#pragma once

// The reusable pieces of the binding layer: argument binding, conversions, results, classes,
// the interpreter lock and the registration of entries.
#include "accel/call.h"
#include "accel/classes.h"
#include "accel/conversions.h"
#include "accel/entries.h"
#include "accel/interpreter_lock.h"
#include "accel/py_ref.h"
#include "accel/results.h"
