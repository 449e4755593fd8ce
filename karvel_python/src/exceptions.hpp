// The module's exception classes. Each is created once per process, on first
// use, and the same class object is returned ever after, so a second
// initialisation of the module shares them with the first.
#pragma once

#include "karvel/core/error.hpp"
#include "python_support.hpp"

namespace karvel::python {

// Borrowed references; null with an exception set when creation fails.
PyObject* validation_error_class();   // base of the three below; derives from Exception
PyObject* parse_error_class();
PyObject* safety_limit_error_class();
PyObject* profile_error_class();

// Raises the Python exception for an error of the core and returns null. An
// I/O error becomes FileNotFoundError when the file or a folder on its path
// does not exist and OSError otherwise, with the system's text alone; every
// other error becomes ParseError, SafetyLimitError or ProfileError by its
// kind, with the error's own text.
PyObject* python_validation_error(karvel::ValidationError error);

}  // namespace karvel::python
