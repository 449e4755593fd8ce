// The _karvel extension module. Initialisation is multi-phase: PyInit__karvel
// only hands over the definition, and the execution step fills each new
// module object. The step can run again (after the module is dropped from
// sys.modules); the classes it adds are created once per process and shared.
#include "exceptions.hpp"
#include "python_support.hpp"
#include "safety_limits.hpp"

namespace karvel::python {
namespace {

// Sets the module attribute and appends its name to __all__, created empty by
// the first addition.
bool add_public_name(PyObject* module, const char* name, PyObject* object) {
    if (object == nullptr) return false;  // its creation failed; the error is set
    PyObject* namespace_dict = PyModule_GetDict(module);
    if (namespace_dict == nullptr) return false;
    PyObject* all = PyDict_GetItemString(namespace_dict, "__all__");
    PyRef created;
    if (all == nullptr) {
        created = PyRef::steal(PyList_New(0));
        if (!created || PyDict_SetItemString(namespace_dict, "__all__", created.get()) < 0)
            return false;
        all = created.get();
    }
    PyRef text = PyRef::steal(PyUnicode_FromString(name));
    return text && PyObject_SetAttrString(module, name, object) == 0 &&
           PyList_Append(all, text.get()) == 0;
}

int exec_module(PyObject* module) {
    struct PublicName {
        const char* name;
        PyObject* (*object)();
    };
    static constexpr PublicName NAMES[] = {
        {"ValidationError", validation_error_class},
        {"ParseError", parse_error_class},
        {"SafetyLimitError", safety_limit_error_class},
        {"ProfileError", profile_error_class},
        {"SafetyLimits", safety_limits_type},
    };
    for (const PublicName& entry : NAMES)
        if (!add_public_name(module, entry.name, entry.object())) return -1;
    return 0;
}

PyModuleDef_Slot SLOTS[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef MODULE = {
    PyModuleDef_HEAD_INIT, "_karvel", "", 0, nullptr, SLOTS, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace karvel::python

PyMODINIT_FUNC PyInit__karvel(void) { return PyModuleDef_Init(&karvel::python::MODULE); }
