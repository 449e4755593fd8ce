// The _karvel extension module. Initialisation is multi-phase: PyInit__karvel
// only hands over the definition, and the execution step fills each new
// module object. The step can run again (after the module is dropped from
// sys.modules); the classes it adds are created once per process and shared.
#include "exceptions.hpp"
#include "functions.hpp"
#include "python_support.hpp"
#include "results.hpp"
#include "safety_limits.hpp"

namespace karvel::python {
namespace {

// Sets the module attribute and appends its name to __all__, created empty by
// the first addition.
bool add_public_name(PyObject* module, const char* name, PyObject* object) {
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

// The classes live for the process and are shared; each function object is
// made for the module that gets it.
template <PyObject* (*Shared)()>
PyRef shared(PyObject*) {
    return PyRef::borrow(Shared());
}
template <PyObject* (*Make)(PyObject*)>
PyRef made(PyObject* module) {
    return PyRef::steal(Make(module));
}

int exec_module(PyObject* module) {
    struct PublicName {
        const char* name;
        PyRef (*object)(PyObject* module);
    };
    static constexpr PublicName NAMES[] = {
        {"ValidationError", shared<validation_error_class>},
        {"ParseError", shared<parse_error_class>},
        {"SafetyLimitError", shared<safety_limit_error_class>},
        {"ProfileError", shared<profile_error_class>},
        {"SafetyLimits", shared<safety_limits_type>},
        {"PdfObjectId", shared<pdf_object_id_type>},
        {"ValidationFailure", shared<validation_failure_type>},
        {"ValidationCounts", shared<validation_counts_type>},
        {"ValidationCheckCounts", shared<validation_check_counts_type>},
        {"PdfDocument", shared<pdf_document_type>},
        {"ValidationReport", shared<validation_report_type>},
        {"is_pdf_compliant", made<new_is_pdf_compliant>},
        {"is_pdf_compliant_bytes", made<new_is_pdf_compliant_bytes>},
        {"validate_pdf", made<new_validate_pdf>},
        {"validate_pdf_bytes", made<new_validate_pdf_bytes>},
    };
    for (const PublicName& entry : NAMES) {
        const PyRef object = entry.object(module);
        // A null object failed to be made; its error is set.
        if (!object || !add_public_name(module, entry.name, object.get())) return -1;
    }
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
