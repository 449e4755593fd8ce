#include "functions.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "enums.hpp"
#include "exceptions.hpp"
#include "karvel/engine/validation.hpp"
#include "results.hpp"
#include "safety_limits.hpp"

namespace karvel::python {
namespace {

enum class Input { Path, Data };

// The arguments of one call, converted and held until it returns.
struct Arguments {
    // The path in the file-system encoding, or the caller's own bytes object.
    PyRef input;
    // Borrowed from the call's arguments; None when not given.
    PyObject* profile = Py_None;
    // Empty when no SafetyLimits was given.
    std::optional<SafetyLimitsReadBorrow> limits;

    std::string_view bytes() const {
        return {PyBytes_AS_STRING(input.get()),
                static_cast<std::size_t>(PyBytes_GET_SIZE(input.get()))};
    }
};

// The bytes naming the file: what os.fspath gives, which must be a str,
// encoded as the interpreter encodes file names.
PyObject* path_bytes(const char* function, PyObject* object) {
    PyRef path = PyRef::steal(PyOS_FSPath(object));
    if (!path && !PyErr_ExceptionMatches(PyExc_TypeError)) return nullptr;
    if (!path || !PyUnicode_Check(path.get())) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError,
                     "%s() argument 'path' must be str or os.PathLike returning str, not %.200s",
                     function, Py_TYPE(path ? path.get() : object)->tp_name);
        return nullptr;
    }
    PyRef encoded = PyRef::steal(PyUnicode_EncodeFSDefault(path.get()));
    if (!encoded) return nullptr;
    // A NUL would end the name early and open another file.
    const std::string_view name(PyBytes_AS_STRING(encoded.get()),
                                static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
    if (name.find('\0') != std::string_view::npos) {
        PyErr_SetString(PyExc_ValueError, "embedded null byte");
        return nullptr;
    }
    return encoded.release();
}

bool parse_arguments(const char* function, Input input, PyObject* args, PyObject* kwargs,
                     Arguments& out) {
    static char path_keyword[] = "path";
    static char data_keyword[] = "data";
    static char profile_keyword[] = "profile";
    static char limits_keyword[] = "limits";
    char* keywords[] = {input == Input::Path ? path_keyword : data_keyword, profile_keyword,
                        limits_keyword, nullptr};
    const std::string format = std::string("O|$OO:") + function;
    PyObject* first = nullptr;
    PyObject* limits = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format.c_str(), keywords, &first,
                                     &out.profile, &limits))
        return false;

    if (input == Input::Path) {
        out.input = PyRef::steal(path_bytes(function, first));
        if (!out.input) return false;
    } else {
        if (!PyBytes_Check(first)) {
            PyErr_Format(PyExc_TypeError, "%s() argument 'data' must be bytes, not %.200s",
                         function, Py_TYPE(first)->tp_name);
            return false;
        }
        out.input = PyRef::borrow(first);
    }

    if (limits != Py_None) {
        PyObject* limits_class = safety_limits_type();
        if (limits_class == nullptr) return false;
        if (!PyObject_TypeCheck(limits, reinterpret_cast<PyTypeObject*>(limits_class))) {
            PyErr_Format(PyExc_TypeError,
                         "%s() argument 'limits' must be SafetyLimits or None, not %.200s",
                         function, Py_TYPE(limits)->tp_name);
            return false;
        }
        out.limits.emplace(limits);
    }
    return true;
}

// `text` (a str) parsed as a profile; ValueError with the text as given when
// it names none.
std::optional<karvel::ValidationProfile> parse_profile(PyObject* text) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (utf8 != nullptr) {
        const auto parsed =
            karvel::parse_validation_profile({utf8, static_cast<std::size_t>(size)});
        if (parsed) return *parsed;
    }
    // Also a text that cannot be UTF-8 (a lone surrogate) names no profile.
    PyErr_Clear();
    PyErr_Format(PyExc_ValueError, "unknown validation profile: %U", text);
    return std::nullopt;
}

// The options of the call: the profile (None: the declared one) and a copy
// of the limits. False with an exception set on failure.
bool validation_options(const Arguments& arguments, karvel::ValidationOptions& options) {
    if (arguments.limits) options.limits = arguments.limits->limits();
    if (arguments.profile == Py_None) return true;

    // Looked up even for a text, so a missing companion module shows at once.
    PyRef profile_class = PyRef::steal(python_enum_class("ValidationProfile"));
    if (!profile_class) return false;
    PyRef text;
    if (PyUnicode_Check(arguments.profile)) {
        text = PyRef::borrow(arguments.profile);
    } else {
        const int is_member = PyObject_IsInstance(arguments.profile, profile_class.get());
        if (is_member < 0) return false;
        if (is_member == 0) {
            PyErr_SetString(PyExc_TypeError,
                            "profile must be a ValidationProfile, a string, or None");
            return false;
        }
        text = PyRef::steal(PyObject_GetAttrString(arguments.profile, "value"));
        if (!text) return false;
        if (!PyUnicode_Check(text.get())) {
            PyErr_Format(PyExc_TypeError, "ValidationProfile value must be a str, not %.200s",
                         Py_TYPE(text.get())->tp_name);
            return false;
        }
    }
    const std::optional<karvel::ValidationProfile> profile = parse_profile(text.get());
    if (!profile) return false;
    options.profile = *profile;
    return true;
}

// The core call without the interpreter lock, which is taken back on every
// way out, an exception included.
template <class Run>
auto without_lock(Run&& run) {
    GilReleased unlocked;
    return run();
}

template <class Value>
PyObject* outcome_to_python(karvel::Result<Value, karvel::ValidationError> outcome) {
    if (!outcome) return python_validation_error(std::move(outcome).error());
    if constexpr (std::is_same_v<Value, bool>) {
        return PyBool_FromLong(*outcome ? 1 : 0);
    } else {
        return new_validation_report(std::move(*outcome));
    }
}

// One function of the module: `Name` takes a path or bytes (`In`) and runs
// the core's `Run` with them.
template <const char* Name, Input In, auto Run>
PyObject* module_function(PyObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&]() -> PyObject* {
        Arguments arguments;
        if (!parse_arguments(Name, In, args, kwargs, arguments)) return nullptr;
        karvel::ValidationOptions options;
        if (!validation_options(arguments, options)) return nullptr;
        if constexpr (In == Input::Path) {
            const std::filesystem::path path(std::string(arguments.bytes()));
            auto outcome = [&] {
                GilReleased unlocked;
                // An open or read that a signal interrupts (Ctrl-C while waiting on a pipe)
                // runs the Python handlers; one that raises ends the call with its exception.
                options.stop_on_signal = [&unlocked] { return unlocked.signal_handler_raised(); };
                auto result = Run(path, options);
                options.stop_on_signal = nullptr;
                return result;
            }();
            if (PyErr_Occurred()) return nullptr;
            return outcome_to_python(std::move(outcome));
        } else {
            const std::string_view data = arguments.bytes();
            return outcome_to_python(without_lock([&] { return Run(data, options); }));
        }
    });
}

template <const char* Name, Input In, auto Run>
constexpr PyMethodDef definition(const char* doc) {
    return {Name,
            reinterpret_cast<PyCFunction>(
                reinterpret_cast<void (*)()>(module_function<Name, In, Run>)),
            METH_VARARGS | METH_KEYWORDS, doc};
}

constexpr char IS_PDF_COMPLIANT_NAME[] = "is_pdf_compliant";
constexpr char IS_PDF_COMPLIANT_BYTES_NAME[] = "is_pdf_compliant_bytes";
constexpr char VALIDATE_PDF_NAME[] = "validate_pdf";
constexpr char VALIDATE_PDF_BYTES_NAME[] = "validate_pdf_bytes";

// The docstrings are the text signatures alone.
PyMethodDef IS_PDF_COMPLIANT =
    definition<IS_PDF_COMPLIANT_NAME, Input::Path, karvel::is_pdf_compliant>(
        "is_pdf_compliant(path, *, profile=None, limits=None)\n--\n\n");
PyMethodDef IS_PDF_COMPLIANT_BYTES =
    definition<IS_PDF_COMPLIANT_BYTES_NAME, Input::Data, karvel::is_pdf_compliant_bytes>(
        "is_pdf_compliant_bytes(data, *, profile=None, limits=None)\n--\n\n");
PyMethodDef VALIDATE_PDF = definition<VALIDATE_PDF_NAME, Input::Path, karvel::validate_pdf>(
    "validate_pdf(path, *, profile=None, limits=None)\n--\n\n");
PyMethodDef VALIDATE_PDF_BYTES =
    definition<VALIDATE_PDF_BYTES_NAME, Input::Data, karvel::validate_pdf_bytes>(
        "validate_pdf_bytes(data, *, profile=None, limits=None)\n--\n\n");

PyObject* new_function(PyMethodDef& definition, PyObject* module) {
    // PyPy 3.9 lacks PyModule_GetNameObject.
    PyRef module_name = PyRef::steal(PyObject_GetAttrString(module, "__name__"));
    if (!module_name) return nullptr;
    return PyCFunction_NewEx(&definition, module, module_name.get());
}

}  // namespace

PyObject* new_is_pdf_compliant(PyObject* module) { return new_function(IS_PDF_COMPLIANT, module); }
PyObject* new_is_pdf_compliant_bytes(PyObject* module) {
    return new_function(IS_PDF_COMPLIANT_BYTES, module);
}
PyObject* new_validate_pdf(PyObject* module) { return new_function(VALIDATE_PDF, module); }
PyObject* new_validate_pdf_bytes(PyObject* module) {
    return new_function(VALIDATE_PDF_BYTES, module);
}

}  // namespace karvel::python
