// The module's exception classes. Each is created once per process, on first
// use, and the same class object is returned ever after, so a second
// initialisation of the module shares them with the first.
#pragma once

#include "python_support.hpp"

namespace karvel::python {

// Borrowed references; null with an exception set when creation fails.
PyObject* validation_error_class();   // base of the three below; derives from Exception
PyObject* parse_error_class();
PyObject* safety_limit_error_class();
PyObject* profile_error_class();

}  // namespace karvel::python
