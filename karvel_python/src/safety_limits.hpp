// The Python class SafetyLimits: the twelve limits of a run, settable from
// Python, carried into the core as a karvel::SafetyLimits record.
#pragma once

#include "karvel/engine/limits.hpp"
#include "python_support.hpp"

namespace karvel::python {

struct SafetyLimitsObject {
    PyObject_HEAD
    karvel::SafetyLimits limits;
};

// The class, created once per process on first use. Borrowed reference; null
// with an exception set when creation fails.
PyObject* safety_limits_type();

}  // namespace karvel::python
