// Whether a text is an XPath 1.0 expression.
#pragma once

#include <string_view>

namespace karvel::xml {

// True when the text compiles as an XPath 1.0 expression. Only syntax is
// judged: unknown functions, unbound variables and prefixes and wrong
// argument counts are not errors. Empty or blank text is no expression.
bool compile_xpath(std::string_view expression);

}  // namespace karvel::xml
