#pragma once

// The reusable pieces of the binding layer. A module function is one FunctionEntry (entries.h)
// listed in lib.cc; its C function binds with bind_fastcall, converts each argument with the
// *_argument helpers or prefix_argument_error, does the native work inside
// without_interpreter_lock when it releases the lock, and returns one of the make_* results.
#include "accel/call.h"
#include "accel/classes.h"
#include "accel/conversions.h"
#include "accel/entries.h"
#include "accel/interpreter_lock.h"
#include "accel/py_ref.h"
#include "accel/results.h"
