#include "python_support.hpp"

namespace karvel::python {
namespace {

bool append_note(PyObject* exception, PyObject* note) {
    if (PyObject_HasAttrString(exception, "add_note")) {
        PyRef result = PyRef::steal(PyObject_CallMethod(exception, "add_note", "O", note));
        return static_cast<bool>(result);
    }
    PyRef notes = PyRef::steal(PyObject_GetAttrString(exception, "__notes__"));
    if (!notes) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
        PyErr_Clear();
        notes = PyRef::steal(PyList_New(0));
        if (!notes || PyObject_SetAttrString(exception, "__notes__", notes.get()) < 0)
            return false;
    }
    if (!PyList_Check(notes.get())) {
        PyErr_SetString(PyExc_TypeError, "Cannot add note: __notes__ is not a list");
        return false;
    }
    return PyList_Append(notes.get(), note) == 0;
}

}  // namespace

PyObject* python_text(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

void add_note_to_pending_error(const char* note) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
    PyRef text = PyRef::steal(PyUnicode_FromString(note));
    if (value == nullptr || !text || !append_note(value, text.get())) PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

}  // namespace karvel::python
