// The enumeration classes of the companion module karvel._enums. They are
// looked up by name on every use and never kept, so the module can be
// imported without them and a replaced class is seen at once.
#pragma once

#include <string_view>

#include "python_support.hpp"

namespace karvel::python {

// The class `class_name` of karvel._enums (a new reference), or null with the
// import or attribute error set.
PyObject* python_enum_class(const char* class_name);

// The member of `class_name` whose value is `value` (a new reference), or
// null with the error of the look-up or of the call set.
PyObject* python_enum_value(const char* class_name, std::string_view value);

}  // namespace karvel::python
