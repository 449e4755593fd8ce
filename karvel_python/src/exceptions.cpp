#include "exceptions.hpp"

namespace karvel::python {
namespace {

// `cell` keeps the class for the life of the process.
PyObject* exception_class(PyObject*& cell, const char* qualified_name, PyObject* base) {
    if (cell == nullptr && base != nullptr)
        cell = PyErr_NewException(qualified_name, base, nullptr);
    return cell;
}

}  // namespace

PyObject* validation_error_class() {
    static PyObject* cell = nullptr;
    return exception_class(cell, "_karvel.ValidationError", PyExc_Exception);
}

PyObject* parse_error_class() {
    static PyObject* cell = nullptr;
    return exception_class(cell, "_karvel.ParseError", validation_error_class());
}

PyObject* safety_limit_error_class() {
    static PyObject* cell = nullptr;
    return exception_class(cell, "_karvel.SafetyLimitError", validation_error_class());
}

PyObject* profile_error_class() {
    static PyObject* cell = nullptr;
    return exception_class(cell, "_karvel.ProfileError", validation_error_class());
}

}  // namespace karvel::python
