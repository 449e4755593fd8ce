// The error of the font-table readers (sfnt, CFF, Type 2 charstrings).
#pragma once

#include <string_view>

namespace karvel::font_tables {

enum class FontTableErrorKind {
    Truncated,    // a structure runs past the end of the data
    Malformed,    // a field holds a value the format does not allow
    Unsupported,  // a valid format or operator this reader does not read
    Limit,        // a stack, nesting or operation bound was reached
};

struct FontTableError {
    FontTableErrorKind kind;
    std::string_view detail;  // a fixed text naming the structure concerned
};

}  // namespace karvel::font_tables
