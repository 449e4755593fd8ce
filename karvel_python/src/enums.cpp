/*
 * Looks up classes and members of the Python module karvel._enums by importing it on each call;
 * each function returns a new reference, or null with the Python error left set.
 */
#include "enums.hpp"

namespace karvel::python {

PyObject* python_enum_class(const char* class_name) {
    // The interpreter's import reuses a module already in sys.modules.
    PyRef module_name = PyRef::steal(PyUnicode_FromString("karvel._enums"));
    if (!module_name) return nullptr;
    PyRef module = PyRef::steal(PyImport_Import(module_name.get()));
    if (!module) return nullptr;
    return PyObject_GetAttrString(module.get(), class_name);
}

PyObject* python_enum_value(const char* class_name, std::string_view value) {
    PyRef enum_class = PyRef::steal(python_enum_class(class_name));
    if (!enum_class) return nullptr;
    PyRef text = PyRef::steal(python_text(value));
    if (!text) return nullptr;
    // Calling an Enum class with a value returns the member holding that value, or raises
    // ValueError.
    return PyObject_CallOneArg(enum_class.get(), text.get());
}

}  // namespace karvel::python
