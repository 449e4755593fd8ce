// Small helpers over the Python C API: owned references, releasing the
// interpreter lock, and notes on the pending exception. Public API only, so
// the same code runs under CPython and PyPy.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>
#include <string_view>
#include <utility>

namespace karvel::python {

// An owned (strong) reference, released when it goes out of scope.
class PyRef {
public:
    PyRef() noexcept = default;
    // Takes over a new reference; a null pointer (a failed call) is allowed.
    static PyRef steal(PyObject* object) noexcept { return PyRef(object); }
    // Adds a reference to a borrowed object.
    static PyRef borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return PyRef(object);
    }

    PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept {
        PyObject* old = std::exchange(object_, std::exchange(other.object_, nullptr));
        Py_XDECREF(old);
        return *this;
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    ~PyRef() { Py_XDECREF(object_); }

    PyObject* get() const noexcept { return object_; }
    // Hands the reference to the caller.
    PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    explicit PyRef(PyObject* object) noexcept : object_(object) {}
    PyObject* object_ = nullptr;
};

// Runs the Python handlers of signals that arrived while the lock was
// released, the lock held; false when one raised, its exception pending.
bool run_signal_handlers() noexcept;

// Releases the interpreter lock for the scope, so other Python threads run
// while native code works. No Python object may be touched inside.
class GilReleased {
public:
    GilReleased() noexcept : state_(PyEval_SaveThread()) {}
    ~GilReleased() { PyEval_RestoreThread(state_); }
    GilReleased(const GilReleased&) = delete;
    GilReleased& operator=(const GilReleased&) = delete;

    // Takes the lock for a moment to run the Python handlers of signals that
    // arrived meanwhile; true when one raised, its exception then pending.
    bool signal_handler_raised() noexcept {
        PyEval_RestoreThread(state_);
        const bool raised = !run_signal_handlers();
        state_ = PyEval_SaveThread();
        return raised;
    }

private:
    PyThreadState* state_;
};

// A new str holding `text`, which should be UTF-8; a stray invalid byte shows
// as U+FFFD rather than failing the read that wanted the text.
PyObject* python_text(std::string_view text);

// Runs `body`, which returns a new reference or null with an exception set,
// so that no C++ exception reaches the interpreter: an allocation failure
// becomes MemoryError.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_SystemError, error.what());
        return nullptr;
    }
}

// The `__init_subclass__` of a class that cannot be a base. CPython refuses
// subclasses of a type without the base-type flag; PyPy does not, so such a
// class refuses them itself. `Name` is the class's name.
template <const char* Name>
PyObject* refuse_subclass(PyObject*, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "type '%s' is not an acceptable base type", Name);
    return nullptr;
}

// The method table entry for `refuse_subclass`.
template <const char* Name>
constexpr PyMethodDef refuse_subclass_method() {
    return {"__init_subclass__",
            reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(refuse_subclass<Name>)),
            METH_VARARGS | METH_KEYWORDS | METH_CLASS, nullptr};
}

// A class created from `spec` whose attributes can be neither assigned nor
// deleted, so no caller can replace a method, a descriptor or a constant that
// every other user of the class relies on. New reference; null with an
// exception set on failure.
PyObject* new_immutable_type(PyType_Spec& spec);

// Adds the constant `name` to the namespace of a class made by
// new_immutable_type; false with an exception set on failure.
bool add_class_constant(PyObject* type, const char* name, PyObject* value);

// Frees an instance of one of the module's classes: a heap type loses the
// reference its instance held, a static one has none.
void free_instance(PyObject* self);

// Attaches `note` to the pending exception, which keeps its class and
// message. Where BaseException.add_note is missing (PyPy 3.9) the note goes
// straight into the exception's `__notes__` list, as add_note would put it.
// A failure to attach the note leaves the original exception pending.
void add_note_to_pending_error(const char* note);

}  // namespace karvel::python
