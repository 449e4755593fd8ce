#include "safety_limits.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

namespace karvel::python {
namespace {

using Limit = std::uint64_t;
static_assert(std::is_same_v<std::size_t, Limit>, "every limit is an unsigned 64-bit field");

struct Field {
    const char* name;
    const char* default_constant;  // the class attribute holding the default
    Limit karvel::SafetyLimits::*member;
};

// In the order of the core record, which is the order of the representation.
constexpr std::array<Field, 12> FIELDS = {{
    {"max_input_size", "DEFAULT_MAX_INPUT_SIZE", &karvel::SafetyLimits::max_input_size},
    {"max_decoded_stream_size", "DEFAULT_MAX_DECODED_STREAM_SIZE",
     &karvel::SafetyLimits::max_decoded_stream_size},
    {"max_total_decoded_content_size", "DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE",
     &karvel::SafetyLimits::max_total_decoded_content_size},
    {"max_form_invocations", "DEFAULT_MAX_FORM_INVOCATIONS",
     &karvel::SafetyLimits::max_form_invocations},
    {"max_object_count", "DEFAULT_MAX_OBJECT_COUNT", &karvel::SafetyLimits::max_object_count},
    {"max_reference_depth", "DEFAULT_MAX_REFERENCE_DEPTH",
     &karvel::SafetyLimits::max_reference_depth},
    {"max_xref_revisions", "DEFAULT_MAX_XREF_REVISIONS",
     &karvel::SafetyLimits::max_xref_revisions},
    {"max_table_span", "DEFAULT_MAX_TABLE_SPAN", &karvel::SafetyLimits::max_table_span},
    {"max_table_grid_rows", "DEFAULT_MAX_TABLE_GRID_ROWS",
     &karvel::SafetyLimits::max_table_grid_rows},
    {"max_table_grid_columns", "DEFAULT_MAX_TABLE_GRID_COLUMNS",
     &karvel::SafetyLimits::max_table_grid_columns},
    {"max_table_grid_cells", "DEFAULT_MAX_TABLE_GRID_CELLS",
     &karvel::SafetyLimits::max_table_grid_cells},
    {"max_unicode_cmap_mappings", "DEFAULT_MAX_UNICODE_CMAP_MAPPINGS",
     &karvel::SafetyLimits::max_unicode_cmap_mappings},
}};

PyObject* type_cell = nullptr;

SafetyLimitsObject* as_limits(PyObject* self) { return reinterpret_cast<SafetyLimitsObject*>(self); }

const Field* field_named(PyObject* name) {
    if (!PyUnicode_Check(name)) return nullptr;
    for (const Field& field : FIELDS) {
        if (PyUnicode_CompareWithASCIIString(name, field.name) == 0) return &field;
    }
    return nullptr;
}

enum class Source { Argument, Attribute };

// Any integer, or object with __index__, from 0 to 2^64-1. The error keeps the
// interpreter's class and message (OverflowError, TypeError) and gains a note
// naming the parameter or attribute.
bool convert_limit(PyObject* value, Limit& out, const Field& field, Source source) {
    PyRef index = PyRef::steal(PyNumber_Index(value));
    if (index) {
        const unsigned long long converted = PyLong_AsUnsignedLongLong(index.get());
        if (!(converted == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
            out = converted;
            return true;
        }
    }
    // Built without allocating in C++: no C++ exception may leave a slot.
    char note[128];
    std::snprintf(note, sizeof note,
                  source == Source::Argument ? "while converting the argument '%s' of SafetyLimits()"
                                             : "while assigning the attribute '%s' of SafetyLimits",
                  field.name);
    add_note_to_pending_error(note);
    return false;
}

PyObject* new_object(PyTypeObject* type, const karvel::SafetyLimits& limits) {
    PyObject* self = PyType_GenericAlloc(type, 0);
    if (self != nullptr) {
        as_limits(self)->limits = limits;
        as_limits(self)->read_borrows = 0;
    }
    return self;
}

PyObject* limits_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    if (PyTuple_GET_SIZE(args) != 0) {
        PyErr_Format(PyExc_TypeError, "SafetyLimits() takes no positional arguments (%zd given)",
                     PyTuple_GET_SIZE(args));
        return nullptr;
    }
    karvel::SafetyLimits limits;
    if (kwargs != nullptr) {
        Py_ssize_t position = 0;
        PyObject *key, *value;
        while (PyDict_Next(kwargs, &position, &key, &value)) {
            const Field* field = field_named(key);
            if (field == nullptr) {
                PyErr_Format(PyExc_TypeError,
                             "SafetyLimits() got an unexpected keyword argument '%S'", key);
                return nullptr;
            }
            if (value == Py_None) continue;  // keeps the default
            if (!convert_limit(value, limits.*field->member, *field, Source::Argument))
                return nullptr;
        }
    }
    return new_object(type, limits);
}

PyObject* limits_repr(PyObject* self) {
    return guarded([&] {
        const karvel::SafetyLimits& limits = as_limits(self)->limits;
        std::string text = "SafetyLimits(";
        for (std::size_t i = 0; i < FIELDS.size(); ++i) {
            if (i != 0) text += ", ";
            text += FIELDS[i].name;
            text += '=';
            text += std::to_string(limits.*FIELDS[i].member);
        }
        text += ')';
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    });
}

PyObject* get_field(PyObject* self, void* closure) {
    const Field& field = *static_cast<const Field*>(closure);
    return PyLong_FromUnsignedLongLong(as_limits(self)->limits.*field.member);
}

// Every change of a field goes through here.
int set_field(PyObject* self, PyObject* value, void* closure) {
    const Field& field = *static_cast<const Field*>(closure);
    if (value == nullptr) {
        PyErr_Format(PyExc_AttributeError, "cannot delete attribute '%s'", field.name);
        return -1;
    }
    const auto borrowed = [self] {
        if (as_limits(self)->read_borrows == 0) return false;
        PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
        return true;
    };
    if (borrowed()) return -1;
    Limit converted;
    if (!convert_limit(value, converted, field, Source::Attribute)) return -1;
    // Again after the conversion, whose __index__ may let another thread
    // start a call that holds the limits.
    if (borrowed()) return -1;
    as_limits(self)->limits.*field.member = converted;
    return 0;
}

// Instances have no dictionary, but PyPy would still take stray attributes:
// only the twelve fields may be set.
int limits_setattro(PyObject* self, PyObject* name, PyObject* value) {
    if (PyUnicode_Check(name) && field_named(name) == nullptr) {
        PyErr_Format(PyExc_AttributeError, "'SafetyLimits' object attribute '%U' cannot be set",
                     name);
        return -1;
    }
    return PyObject_GenericSetAttr(self, name, value);
}

PyObject* limits_unlimited(PyObject*, PyObject*) {
    return new_object(reinterpret_cast<PyTypeObject*>(type_cell), karvel::SafetyLimits::unlimited());
}

// copy, deepcopy and pickle rebuild the object as the class with its twelve
// values, each set again through attribute assignment; left to the
// interpreter, a copy would silently hold the defaults instead.
PyObject* limits_reduce(PyObject* self, PyObject*) {
    PyRef values = PyRef::steal(PyDict_New());
    if (!values) return nullptr;
    for (const Field& field : FIELDS) {
        PyRef value = PyRef::steal(get_field(self, const_cast<Field*>(&field)));
        if (!value || PyDict_SetItemString(values.get(), field.name, value.get()) < 0)
            return nullptr;
    }
    // The state (no dictionary, these slot values) that copy and pickle apply
    // by assignment after calling the class without arguments.
    return Py_BuildValue("(O()(OO))", Py_TYPE(self), Py_None, values.get());
}

constexpr char NAME[] = "SafetyLimits";

PyMethodDef METHODS[] = {
    {"unlimited", limits_unlimited, METH_NOARGS | METH_STATIC,
     "unlimited()\n--\n\nDisable all configurable safety limits. Use only with trusted files."},
    {"__reduce__", limits_reduce, METH_NOARGS, nullptr},
    refuse_subclass_method<NAME>(),
    {nullptr, nullptr, 0, nullptr},
};

std::array<PyGetSetDef, FIELDS.size() + 1> make_getset() {
    std::array<PyGetSetDef, FIELDS.size() + 1> getset{};
    for (std::size_t i = 0; i < FIELDS.size(); ++i)
        getset[i] = {FIELDS[i].name, get_field, set_field, nullptr,
                     const_cast<void*>(static_cast<const void*>(&FIELDS[i]))};
    return getset;
}
std::array<PyGetSetDef, FIELDS.size() + 1> GETSET = make_getset();

char DOC[] =
    "SafetyLimits(*, max_input_size=None, max_decoded_stream_size=None, "
    "max_total_decoded_content_size=None, max_form_invocations=None, max_object_count=None, "
    "max_reference_depth=None, max_xref_revisions=None, max_table_span=None, "
    "max_table_grid_rows=None, max_table_grid_columns=None, max_table_grid_cells=None, "
    "max_unicode_cmap_mappings=None)\n--\n\n";

PyType_Slot SLOTS[] = {
    {Py_tp_doc, DOC},
    {Py_tp_new, reinterpret_cast<void*>(limits_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(free_instance)},
    {Py_tp_repr, reinterpret_cast<void*>(limits_repr)},
    {Py_tp_setattro, reinterpret_cast<void*>(limits_setattro)},
    {Py_tp_methods, METHODS},
    {Py_tp_getset, GETSET.data()},
    {0, nullptr},
};

// The qualified name gives the class its __module__ on both interpreters; a
// bare name leaves it wrong on PyPy and is deprecated by CPython.
PyType_Spec SPEC = {
    "_karvel.SafetyLimits", sizeof(SafetyLimitsObject), 0, Py_TPFLAGS_DEFAULT, SLOTS,
};

PyObject* create_type() {
    PyRef type = PyRef::steal(new_immutable_type(SPEC));
    if (!type) return nullptr;
    const karvel::SafetyLimits defaults;
    for (const Field& field : FIELDS) {
        PyRef value = PyRef::steal(PyLong_FromUnsignedLongLong(defaults.*field.member));
        if (!value || !add_class_constant(type.get(), field.default_constant, value.get()))
            return nullptr;
    }
    return type.release();
}

}  // namespace

PyObject* safety_limits_type() {
    if (type_cell == nullptr) type_cell = create_type();
    return type_cell;
}

SafetyLimitsReadBorrow::SafetyLimitsReadBorrow(PyObject* object) noexcept
    : object_(PyRef::borrow(object)) {
    ++as_limits(object)->read_borrows;
}

SafetyLimitsReadBorrow::~SafetyLimitsReadBorrow() {
    if (object_) --as_limits(object_.get())->read_borrows;
}

const karvel::SafetyLimits& SafetyLimitsReadBorrow::limits() const noexcept {
    return as_limits(object_.get())->limits;
}

}  // namespace karvel::python
