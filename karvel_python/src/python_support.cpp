/*
 * Builds the classes whose attributes can be neither assigned nor deleted, on CPython through the
 * immutable-type flag and on PyPy through a type object filled by hand under a metatype that
 * refuses attribute writes. It also holds the signal check run between stretches of native work,
 * and the note attached to a pending exception. On PyPy the classes carry no heap-type flag, which
 * is why free_instance drops the type reference only for heap types.
 */
#include "python_support.hpp"

namespace karvel::python {
namespace {

// Adds the note through add_note when the exception has that method; otherwise it appends to
// `__notes__` itself. False leaves an error set.
bool append_note(PyObject* exception, PyObject* note) {
    if (PyObject_HasAttrString(exception, "add_note")) {
        PyRef result = PyRef::steal(PyObject_CallMethod(exception, "add_note", "O", note));
        return static_cast<bool>(result);
    }
    PyRef notes = PyRef::steal(PyObject_GetAttrString(exception, "__notes__"));
    // Only a missing attribute starts a new list; any other failure of the read is passed on.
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

#if defined(Py_TPFLAGS_IMMUTABLETYPE) && !defined(PYPY_VERSION)

// The interpreter refuses changes to a class with this flag itself.
PyObject* create_immutable_type(PyType_Spec& spec) {
    // The flag is set in the caller's spec, which stays in place for later uses.
    spec.flags |= Py_TPFLAGS_IMMUTABLETYPE;
    return PyType_FromSpec(&spec);
}

#else

// Without the flag (PyPy 3.9): a class that is not a heap type refuses
// assignment but not deletion, so its metatype's attribute setter refuses
// both. Only an explicit type.__delattr__(cls, name) still gets through.
int refuse_class_attribute(PyObject* type, PyObject* name, PyObject*) {
    // The metatype's setter receives both assignment and deletion (value null), so one refusal
    // covers both.
    PyErr_Format(PyExc_TypeError, "cannot set %R attribute of immutable type '%s'", name,
                 reinterpret_cast<PyTypeObject*>(type)->tp_name);
    return -1;
}

PyObject* immutable_metatype() {
    // Made once and kept; a failed creation leaves it null, so the next call tries again.
    static PyObject* cell = nullptr;
    if (cell == nullptr) {
        static PyType_Slot slots[] = {
            {Py_tp_setattro, reinterpret_cast<void*>(refuse_class_attribute)},
            {0, nullptr},
        };
        static PyType_Spec spec = {"_karvel.ImmutableType", 0, 0, Py_TPFLAGS_DEFAULT, slots};
        // With type as the base, the classes made under this metatype are still ordinary classes.
        PyRef bases = PyRef::steal(PyTuple_Pack(1, reinterpret_cast<PyObject*>(&PyType_Type)));
        if (bases) cell = PyType_FromSpecWithBases(&spec, bases.get());
    }
    return cell;
}

// Covers only the slots the module's classes use; any other slot returns false and becomes a
// SystemError in the caller.
bool fill_slot(PyTypeObject& type, const PyType_Slot& slot) {
    switch (slot.slot) {
        case Py_tp_doc: type.tp_doc = static_cast<const char*>(slot.pfunc); return true;
        case Py_tp_new: type.tp_new = reinterpret_cast<newfunc>(slot.pfunc); return true;
        case Py_tp_dealloc: type.tp_dealloc = reinterpret_cast<destructor>(slot.pfunc); return true;
        case Py_tp_repr: type.tp_repr = reinterpret_cast<reprfunc>(slot.pfunc); return true;
        case Py_tp_str: type.tp_str = reinterpret_cast<reprfunc>(slot.pfunc); return true;
        case Py_tp_setattro:
            type.tp_setattro = reinterpret_cast<setattrofunc>(slot.pfunc);
            return true;
        case Py_tp_methods: type.tp_methods = static_cast<PyMethodDef*>(slot.pfunc); return true;
        case Py_tp_getset: type.tp_getset = static_cast<PyGetSetDef*>(slot.pfunc); return true;
        default: return false;
    }
}

// The class is built as a static type would be, and lives for the process.
PyObject* create_immutable_type(PyType_Spec& spec) {
    PyObject* metatype = immutable_metatype();
    if (metatype == nullptr) return nullptr;
    auto* type = new (std::nothrow) PyTypeObject{};
    if (type == nullptr) return PyErr_NoMemory();
    // The one reference is never dropped, and without the heap-type flag the instances hold none.
    Py_SET_REFCNT(type, 1);
    // Class attribute writes now reach refuse_class_attribute through the metatype.
    Py_SET_TYPE(type, reinterpret_cast<PyTypeObject*>(metatype));
    type->tp_name = spec.name;
    type->tp_basicsize = spec.basicsize;
    type->tp_itemsize = spec.itemsize;
    type->tp_flags = spec.flags;
    for (const PyType_Slot* slot = spec.slots; slot->slot != 0; ++slot) {
        if (!fill_slot(*type, *slot)) {
            PyErr_Format(PyExc_SystemError, "slot %d of '%s' is not supported", slot->slot,
                         spec.name);
            return nullptr;
        }
    }
    // PyType_Ready fills the fields still zero, such as tp_free and tp_dict, by inheriting from
    // object.
    if (PyType_Ready(type) < 0) return nullptr;
    return reinterpret_cast<PyObject*>(type);
}

#endif

}  // namespace

PyObject* new_immutable_type(PyType_Spec& spec) { return create_immutable_type(spec); }

bool run_signal_handlers() noexcept {
#ifdef PYPY_VERSION
    // PyPy's PyErr_CheckSignals does nothing; its handlers run as soon as
    // Python code runs, so a trivial expression gives them their turn.
    PyRef globals = PyRef::steal(PyDict_New());
    // Evaluating "None" runs Python code, so a pending handler runs; one that raises makes the
    // result null.
    return globals &&
           PyRef::steal(PyRun_String("None", Py_eval_input, globals.get(), globals.get()));
#else
    return PyErr_CheckSignals() == 0;
#endif
}

bool add_class_constant(PyObject* type, const char* name, PyObject* value) {
    // Written into the namespace directly: assignment is refused.
    PyTypeObject* as_type = reinterpret_cast<PyTypeObject*>(type);
    // tp_setattro refuses assignment, so the value goes straight into the class's dictionary.
    if (PyDict_SetItemString(as_type->tp_dict, name, value) < 0) return false;
    // Drops the interpreter's cached attribute lookups for the class so the new constant is seen.
    PyType_Modified(as_type);
    return true;
}

void free_instance(PyObject* self) {
    // The type is read first because self is gone after tp_free.
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) Py_DECREF(type);
}

PyObject* python_text(std::string_view text) {
    // The "replace" handler turns each invalid byte sequence into U+FFFD instead of raising.
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

void add_note_to_pending_error(const char* note) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    // Normalizing turns a pending class-and-argument pair into an exception instance, which
    // add_note needs.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
    PyRef text = PyRef::steal(PyUnicode_FromString(note));
    // The failure to add the note is cleared; the original exception was fetched beforehand, so it
    // is restored unchanged.
    if (value == nullptr || !text || !append_note(value, text.get())) PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

}  // namespace karvel::python
