/*
 * Wraps the native validation report and the values it holds as Python objects of read-only
 * classes. Each `...Class` struct describes one class (native Value type, name, repr, getters, and
 * optionally str and methods); create_class turns it into slots, and class_type creates the class
 * once per process and caches it. wrap allocates an instance and builds the native value inside
 * it; native_dealloc destroys that value before the memory is freed. Each getter builds a fresh
 * Python object from the stored value on every read, so the objects never point back into the
 * report. new_validation_report is where a finished report enters Python.
 */
#include "results.hpp"

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "enums.hpp"
#include "karvel/engine/json.hpp"
#include "karvel/platform/quoted_text.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel::python {
namespace {

// The four facts of the document model that PdfDocument shows.
struct DocumentFacts {
    std::string version;
    bool encrypted = false;
    // Unsigned 64-bit, converted with PyLong_FromUnsignedLongLong so no count is cut down.
    std::uint64_t page_count = 0;
    std::uint64_t object_count = 0;
};

// A Python object holding one native value, built in place after the
// interpreter allocated the object and destroyed before it frees it.
template <class T>
struct NativeObject {
    // The header comes first, so a PyObject pointer to the instance is also a pointer to this
    // struct; the class's basicsize is sizeof(NativeObject<T>).
    PyObject_HEAD
    T value;
};

template <class T>
const T& value_of(PyObject* self) {
    // The cast assumes self is an instance of the class built for T; there is no check.
    return reinterpret_cast<NativeObject<T>*>(self)->value;
}

// `type` is borrowed; null means its creation failed and the error is set.
template <class T>
PyObject* wrap(PyObject* type, T value) {
    // class_type returns null after a failed creation with the error set, and wrap passes that
    // null through.
    if (type == nullptr) return nullptr;
    // The allocation is zero-filled and, for a heap type, takes a reference to the type that
    // free_instance later drops.
    PyObject* self = PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(type), 0);
    // The value is moved into the object's storage only after allocation succeeded; on failure the
    // allocator's MemoryError is pending.
    if (self != nullptr) new (&reinterpret_cast<NativeObject<T>*>(self)->value) T(std::move(value));
    return self;
}

template <class T>
void native_dealloc(PyObject* self) {
    // Runs the native destructor, so strings and vectors inside the value release their memory
    // before the object's own memory is freed.
    reinterpret_cast<NativeObject<T>*>(self)->value.~T();
    free_instance(self);
}

// Only the module makes these objects.
template <const char* Name>
PyObject* refuse_new(PyTypeObject*, PyObject*, PyObject*) {
    // Calling the class, as in PdfObjectId(), raises TypeError, so instances come only from wrap.
    PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", Name);
    return nullptr;
}

// Every attribute is read-only, and PyPy would otherwise take stray ones.
template <const char* Name>
int refuse_setattr(PyObject*, PyObject* name, PyObject*) {
    // Also called for deletion (value null), so del on an attribute is refused the same way.
    PyErr_Format(PyExc_AttributeError, "'%s' object attribute '%U' is read-only", Name, name);
    return -1;
}

PyObject* python_bool(bool value) { return PyBool_FromLong(value ? 1 : 0); }
PyObject* python_int(std::uint64_t value) { return PyLong_FromUnsignedLongLong(value); }
// Lower case in repr, as in encrypted=false.
const char* lower_case_bool(bool value) { return value ? "true" : "false"; }

// The methods of a class: its own table when it has one (the refusal of
// subclasses among them), else the refusal alone.
template <class Class>
PyMethodDef* methods_of() {
    // Checked at compile time: only ValidationReportClass declares METHODS, and its table already
    // includes the refusal of subclasses.
    if constexpr (requires { Class::METHODS; }) {
        return Class::METHODS;
    } else {
        // Static, so the table outlives the class that points to it.
        static PyMethodDef methods[] = {refuse_subclass_method<Class::NAME>(),
                                        {nullptr, nullptr, 0, nullptr}};
        return methods;
    }
}

// The text form: the class's own, else the representation.
template <class Class>
constexpr reprfunc str_of() {
    // Only ValidationReportClass defines str; for the others str(x) equals repr(x).
    if constexpr (requires { Class::str; }) {
        return Class::str;
    } else {
        return Class::repr;
    }
}

template <class Class>
PyObject* create_class() {
    // Static because the class keeps pointers into these tables, and on PyPy into the spec's name.
    static PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>("")},
        {Py_tp_new, reinterpret_cast<void*>(refuse_new<Class::NAME>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(native_dealloc<typename Class::Value>)},
        {Py_tp_setattro, reinterpret_cast<void*>(refuse_setattr<Class::NAME>)},
        {Py_tp_repr, reinterpret_cast<void*>(Class::repr)},
        {Py_tp_str, reinterpret_cast<void*>(str_of<Class>())},
        {Py_tp_getset, Class::GETSET},
        {Py_tp_methods, methods_of<Class>()},
        {0, nullptr},
    };
    // The qualified name gives the class its __module__ on both interpreters.
    static PyType_Spec spec = {
        Class::QUALIFIED_NAME, sizeof(NativeObject<typename Class::Value>), 0,
        Py_TPFLAGS_DEFAULT, slots,
    };
    // One class per Class, with class attributes fixed against assignment and deletion.
    return new_immutable_type(spec);
}

// The class of `Class`, created on first use and kept for the process.
template <class Class>
PyObject* class_type() {
    static PyObject* cell = nullptr;
    // A failed creation leaves cell null, so the next call tries again; successful classes are
    // shared by every module object.
    if (cell == nullptr) cell = create_class<Class>();
    return cell;
}

// Getters: each builds a new object from the native value.
template <class Class, PyObject* (*Read)(const typename Class::Value&)>
PyObject* getter_of(PyObject* self, void*) {
    // guarded turns a C++ exception raised while reading, such as bad_alloc, into a Python error.
    return guarded([&] { return Read(value_of<typename Class::Value>(self)); });
}

template <class Class, PyObject* (*Read)(const typename Class::Value&)>
constexpr PyGetSetDef attribute(const char* name, const char* doc = nullptr) {
    // The null setter makes the descriptor read-only; the doc string becomes the attribute's help
    // text.
    return {name, getter_of<Class, Read>, nullptr, doc, nullptr};
}

// A verdict of today's checks, not yet of the whole profile: said where the verdict is read.
#define KARVEL_VERDICT_SCOPE                                                                \
    "Only the checks built so far are run (see the README): the content, font, interactive " \
    "and structure checks are not built yet, so a compliant verdict does not yet prove that " \
    "the document conforms to the profile."

// Representation and text form from a function giving a C++ text.
template <class Class, std::string (*Show)(const typename Class::Value&)>
PyObject* text_of(PyObject* self) {
    // The text is built in C++ first, then decoded, so invalid UTF-8 shows as U+FFFD.
    return guarded([&] { return python_text(Show(value_of<typename Class::Value>(self))); });
}

struct PdfObjectIdClass {
    using Value = karvel::PdfObjectId;
    static constexpr char NAME[] = "PdfObjectId";
    static constexpr char QUALIFIED_NAME[] = "_karvel.PdfObjectId";

    static std::string show(const Value& id) {
        // Object 12, generation 0 gives "PdfObjectId(12, 0)".
        return "PdfObjectId(" + std::to_string(id.object_number) + ", " +
               std::to_string(id.generation) + ")";
    }
    static constexpr reprfunc repr = text_of<PdfObjectIdClass, show>;
    static PyGetSetDef GETSET[];
};

PyGetSetDef PdfObjectIdClass::GETSET[] = {
    attribute<PdfObjectIdClass, [](const Value& id) { return python_int(id.object_number); }>(
        "object_number"),
    attribute<PdfObjectIdClass, [](const Value& id) { return python_int(id.generation); }>(
        "generation"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* new_object_id(const karvel::PdfObjectId& id) {
    // Each call makes a new object holding its own copy of the id.
    return wrap(class_type<PdfObjectIdClass>(), id);
}

struct ValidationFailureClass {
    using Value = karvel::ValidationFailure;
    static constexpr char NAME[] = "ValidationFailure";
    static constexpr char QUALIFIED_NAME[] = "_karvel.ValidationFailure";

    static std::string show(const Value& failure) {
        std::string text = "ValidationFailure(rule_id=";
        append_quoted_text(text, failure.rule_id);
        text += ", category=";
        // The repr uses display(category), while the category attribute gives an enum value from
        // serialized_name, so the two can show different names.
        text += display(failure.category);
        text += ", message=";
        append_quoted_text(text, failure.message);
        text += ')';
        return text;
    }
    static constexpr reprfunc repr = text_of<ValidationFailureClass, show>;
    static PyGetSetDef GETSET[];
};

PyGetSetDef ValidationFailureClass::GETSET[] = {
    attribute<ValidationFailureClass, [](const Value& f) { return python_text(f.rule_id); }>(
        "rule_id"),
    attribute<ValidationFailureClass, [](const Value& f) { return python_text(f.message); }>(
        "message"),
    attribute<ValidationFailureClass,
              [](const Value& f) {
                  // A failure without an object id reads as None.
                  if (!f.object_id) Py_RETURN_NONE;
                  return new_object_id(*f.object_id);
              }>("object_id"),
    attribute<ValidationFailureClass,
              [](const Value& f) {
                  // Built from the Python enum FailureCategory and the category's serialized name.
                  return python_enum_value("FailureCategory", serialized_name(f.category));
              }>("category"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

struct ValidationCountsClass {
    using Value = karvel::ValidationCounts;
    static constexpr char NAME[] = "ValidationCounts";
    static constexpr char QUALIFIED_NAME[] = "_karvel.ValidationCounts";

    static std::string show(const Value& counts) {
        // Counts 10, 7 and 3 give "ValidationCounts(total=10, passed=7, failed=3)".
        return "ValidationCounts(total=" + std::to_string(counts.total) +
               ", passed=" + std::to_string(counts.passed) +
               ", failed=" + std::to_string(counts.failed) + ")";
    }
    static constexpr reprfunc repr = text_of<ValidationCountsClass, show>;
    static PyGetSetDef GETSET[];
};

PyGetSetDef ValidationCountsClass::GETSET[] = {
    attribute<ValidationCountsClass, [](const Value& c) { return python_int(c.total); }>("total"),
    attribute<ValidationCountsClass, [](const Value& c) { return python_int(c.passed); }>(
        "passed"),
    attribute<ValidationCountsClass, [](const Value& c) { return python_int(c.failed); }>(
        "failed"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

struct ValidationCheckCountsClass {
    using Value = karvel::ValidationCheckCounts;
    static constexpr char NAME[] = "ValidationCheckCounts";
    static constexpr char QUALIFIED_NAME[] = "_karvel.ValidationCheckCounts";

    static std::string show(const Value& counts) {
        return "ValidationCheckCounts(failed=" + std::to_string(counts.failed) + ")";
    }
    static constexpr reprfunc repr = text_of<ValidationCheckCountsClass, show>;
    static PyGetSetDef GETSET[];
};

PyGetSetDef ValidationCheckCountsClass::GETSET[] = {
    attribute<ValidationCheckCountsClass, [](const Value& c) { return python_int(c.failed); }>(
        "failed"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

struct PdfDocumentClass {
    using Value = DocumentFacts;
    static constexpr char NAME[] = "PdfDocument";
    static constexpr char QUALIFIED_NAME[] = "_karvel.PdfDocument";

    static std::string show(const Value& document) {
        std::string text = "PdfDocument(version=";
        // The version is quoted by append_quoted_text; the counts are plain decimals.
        append_quoted_text(text, document.version);
        text += ", encrypted=";
        text += lower_case_bool(document.encrypted);
        text += ", page_count=" + std::to_string(document.page_count) +
                ", object_count=" + std::to_string(document.object_count) + ")";
        return text;
    }
    static constexpr reprfunc repr = text_of<PdfDocumentClass, show>;
    static PyGetSetDef GETSET[];
};

PyGetSetDef PdfDocumentClass::GETSET[] = {
    attribute<PdfDocumentClass, [](const Value& d) { return python_text(d.version); }>("version"),
    attribute<PdfDocumentClass, [](const Value& d) { return python_bool(d.encrypted); }>(
        "encrypted"),
    attribute<PdfDocumentClass, [](const Value& d) { return python_int(d.page_count); }>(
        "page_count"),
    attribute<PdfDocumentClass, [](const Value& d) { return python_int(d.object_count); }>(
        "object_count"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

struct ValidationReportClass {
    using Value = karvel::ValidationReport;
    static constexpr char NAME[] = "ValidationReport";
    static constexpr char QUALIFIED_NAME[] = "_karvel.ValidationReport";

    static std::string show(const Value& report) {
        std::string text = "ValidationReport(profile=";
        append_quoted_text(text, report.profile().as_str());
        text += ", is_compliant=";
        text += lower_case_bool(report.is_compliant());
        // The repr shows only how many failures there are; str(report) gives the full display
        // text.
        text += ", failures=" + std::to_string(report.failures().size()) + ")";
        return text;
    }
    static std::string text_form(const Value& report) { return report.display(); }
    static constexpr reprfunc repr = text_of<ValidationReportClass, show>;
    static constexpr reprfunc str = text_of<ValidationReportClass, text_form>;
    static PyGetSetDef GETSET[];
    static PyMethodDef METHODS[];
};

PyObject* failures_of(const karvel::ValidationReport& report) {
    // Copied whole before any object is made.
    std::vector<karvel::ValidationFailure> copies = report.failures();
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(copies.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        // Each failure is moved out of the copy into its wrapper, so none is copied a second time.
        PyObject* item = wrap(class_type<ValidationFailureClass>(), std::move(copies[i]));
        // PyList_New left the unfilled slots null, so releasing the list on this early return
        // drops only the items already placed.
        if (item == nullptr) return nullptr;
        // PyList_SET_ITEM takes over the item's reference and does no checks, which holds for a
        // list fresh from PyList_New.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

PyObject* document_of(const karvel::ValidationReport& report) {
    // The four facts are copied into DocumentFacts, so the Python object keeps no reference into
    // the report.
    const karvel::PdfDocument& document = report.document();
    return wrap(class_type<PdfDocumentClass>(),
                DocumentFacts{document.version, document.encrypted, document.page_count,
                              document.object_count});
}

PyObject* source_of(const karvel::ValidationReport& report) {
    // A report without a source gives None.
    if (!report.source()) Py_RETURN_NONE;
    // A name that is not UTF-8 keeps its place, its stray bytes shown as U+FFFD.
    return python_text(utf8_lossy(report.source()->native()));
}

PyGetSetDef ValidationReportClass::GETSET[] = {
    attribute<ValidationReportClass, source_of>("source"),
    attribute<ValidationReportClass,
              [](const Value& r) {
                  // The attribute is an enum value of ValidationProfile, while the repr shows the
                  // profile as quoted text.
                  return python_enum_value("ValidationProfile", r.profile().as_str());
              }>("profile"),
    attribute<ValidationReportClass, [](const Value& r) { return python_bool(r.is_compliant()); }>(
        "is_compliant", "True when no check failed. " KARVEL_VERDICT_SCOPE),
    attribute<ValidationReportClass,
              [](const Value& r) { return wrap(class_type<ValidationCountsClass>(), r.rules()); }>(
        "rules"),
    attribute<ValidationReportClass,
              [](const Value& r) {
                  // Like rules, each read wraps a fresh copy of the counts.
                  return wrap(class_type<ValidationCheckCountsClass>(), r.checks());
              }>("checks"),
    attribute<ValidationReportClass, document_of>("document"),
    attribute<ValidationReportClass, failures_of>("failures"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* report_to_json(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* {
        // to_json returns either the text or an error; an error becomes ValueError carrying its
        // message.
        const auto json = value_of<karvel::ValidationReport>(self).json_report().to_json();
        if (!json) {
            PyErr_SetString(PyExc_ValueError, json.error().message.c_str());
            return nullptr;
        }
        return python_text(*json);
    });
}

// The "$self\n--\n\n" prefix gives the method its text signature for introspection; METH_NOARGS
// passes null as the second argument.
PyMethodDef ValidationReportClass::METHODS[] = {
    {"to_json", report_to_json, METH_NOARGS,
     "to_json($self)\n--\n\nThe report as compact JSON; \"compliant\" is is_compliant. "
     KARVEL_VERDICT_SCOPE},
    refuse_subclass_method<ValidationReportClass::NAME>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Borrowed references to the cached classes, or null with the error set; module.cpp adds its own
// reference before storing them.
PyObject* pdf_object_id_type() { return class_type<PdfObjectIdClass>(); }
PyObject* validation_failure_type() { return class_type<ValidationFailureClass>(); }
PyObject* validation_counts_type() { return class_type<ValidationCountsClass>(); }
PyObject* validation_check_counts_type() { return class_type<ValidationCheckCountsClass>(); }
PyObject* pdf_document_type() { return class_type<PdfDocumentClass>(); }
PyObject* validation_report_type() { return class_type<ValidationReportClass>(); }

PyObject* new_validation_report(karvel::ValidationReport report) {
    // The report is moved into the new object; guarded turns any C++ exception from the move into
    // a Python error.
    return guarded([&] { return wrap(class_type<ValidationReportClass>(), std::move(report)); });
}

}  // namespace karvel::python
