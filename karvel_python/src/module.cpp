// The _karvel extension module.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace {

int karvel_exec(PyObject* module) { return 0; }

PyModuleDef_Slot karvel_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(karvel_exec)},
    {0, nullptr},
};

PyModuleDef karvel_module = {
    PyModuleDef_HEAD_INIT, "_karvel", "PDF/A and PDF/UA-1 conformance checking.", 0, nullptr,
    karvel_slots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__karvel(void) { return PyModuleDef_Init(&karvel_module); }
