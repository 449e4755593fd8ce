/*
 * Creates the module's exception classes lazily and maps core validation errors to Python
 * exceptions. Each class getter keeps its class in its own static cell, and each subclass getter
 * calls validation_error_class for its base, so ValidationError is created before any child.
 * python_validation_error chooses a builtin OS exception for I/O errors, or one of the module's
 * classes by error kind, sets it with the message as a str, and returns null.
 */
#include "exceptions.hpp"

#include <cerrno>
#include <string>

namespace karvel::python {
namespace {

// `cell` keeps the class for the life of the process.
PyObject* exception_class(PyObject*& cell, const char* qualified_name, PyObject* base) {
    // When the base is null its creation failed and its error stays set; a failed
    // PyErr_NewException leaves the cell null, so the next call tries again.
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

PyObject* python_validation_error(karvel::ValidationError error) {
    return guarded([&]() -> PyObject* {
        PyObject* exception_class = nullptr;
        std::string message;
        if (const auto* io = error.get_if<karvel::ValidationError::InputIo>()) {
            // Exhausted memory is Python's MemoryError, wherever in the run it happened.
            exception_class = io->os_error == ENOENT   ? PyExc_FileNotFoundError
                              : io->os_error == ENOMEM ? PyExc_MemoryError
                                                       : PyExc_OSError;
            message = io->text;
        } else {
            switch (error.kind()) {
                case karvel::ValidationErrorKind::SafetyLimit:
                    exception_class = safety_limit_error_class();
                    break;
                case karvel::ValidationErrorKind::Profile:
                    exception_class = profile_error_class();
                    break;
                case karvel::ValidationErrorKind::Parser:
                    exception_class = parse_error_class();
                    break;
                case karvel::ValidationErrorKind::InputIo:  // taken above
                    exception_class = validation_error_class();
                    break;
            }
            // Null here means a class getter failed and left its error set.
            if (exception_class == nullptr) return nullptr;  // the class could not be made
            message = error.display();
        }
        PyRef text = PyRef::steal(python_text(message));
        // If the message cannot become a str, that conversion error is left set instead; either
        // way the result is null.
        if (text) PyErr_SetObject(exception_class, text.get());
        return nullptr;
    });
}

}  // namespace karvel::python
