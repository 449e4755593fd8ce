// The module's four functions: validate_pdf, validate_pdf_bytes,
// is_pdf_compliant and is_pdf_compliant_bytes. Each converts its arguments,
// runs the core with the interpreter lock released and converts the outcome.
#pragma once

#include "python_support.hpp"

namespace karvel::python {

// New built-in function objects bound to `module`; null with an exception set
// on failure.
PyObject* new_is_pdf_compliant(PyObject* module);
PyObject* new_is_pdf_compliant_bytes(PyObject* module);
PyObject* new_validate_pdf(PyObject* module);
PyObject* new_validate_pdf_bytes(PyObject* module);

}  // namespace karvel::python
