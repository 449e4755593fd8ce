// The Python class SafetyLimits: the twelve limits of a run, settable from
// Python, carried into the core as a karvel::SafetyLimits record.
#pragma once

#include "karvel/core/limits.hpp"
#include "python_support.hpp"

namespace karvel::python {

struct SafetyLimitsObject {
    PyObject_HEAD
    karvel::SafetyLimits limits;
    // Calls that hold the object for reading; while any does, its fields
    // cannot be assigned. Touched only under the interpreter lock.
    Py_ssize_t read_borrows;
};

// The class, created once per process on first use. Borrowed reference; null
// with an exception set when creation fails.
PyObject* safety_limits_type();

// A SafetyLimits object held for reading for the length of one call: an
// assignment to one of its fields meanwhile, from any thread, fails with
// RuntimeError "Already borrowed". Create and destroy with the interpreter
// lock held.
class SafetyLimitsReadBorrow {
public:
    SafetyLimitsReadBorrow() noexcept = default;
    // `object` must be a SafetyLimits object.
    explicit SafetyLimitsReadBorrow(PyObject* object) noexcept;
    SafetyLimitsReadBorrow(SafetyLimitsReadBorrow&& other) noexcept = default;
    SafetyLimitsReadBorrow& operator=(SafetyLimitsReadBorrow&&) = delete;
    SafetyLimitsReadBorrow(const SafetyLimitsReadBorrow&) = delete;
    SafetyLimitsReadBorrow& operator=(const SafetyLimitsReadBorrow&) = delete;
    ~SafetyLimitsReadBorrow();

    const karvel::SafetyLimits& limits() const noexcept;

private:
    PyRef object_;
};

}  // namespace karvel::python
