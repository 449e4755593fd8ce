// The read-only result classes: ValidationReport and what its attributes give,
// ValidationFailure, PdfObjectId, ValidationCounts, ValidationCheckCounts and
// PdfDocument. Only the module creates their objects; every attribute read
// builds new Python objects from the native value the object holds.
#pragma once

#include "karvel/engine/report.hpp"
#include "python_support.hpp"

namespace karvel::python {

// The classes, each created once per process on first use. Borrowed
// references; null with an exception set when creation fails.
PyObject* pdf_object_id_type();
PyObject* validation_failure_type();
PyObject* validation_counts_type();
PyObject* validation_check_counts_type();
PyObject* pdf_document_type();
PyObject* validation_report_type();

// A new ValidationReport object owning `report`; null with an exception set
// on failure.
PyObject* new_validation_report(karvel::ValidationReport report);

}  // namespace karvel::python
