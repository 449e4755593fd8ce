#include "karvel/platform/quoted_text.hpp"

#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

// Space is the only separator printed as is. Controls, format characters, surrogates, private-use
// and unassigned code points, and line, paragraph and other space separators are escaped. So are
// grapheme extenders, such as combining marks.
bool is_printable(char32_t c) {
    if (c == U' ') return true;
    switch (unicode_general_category(c)) {
        case GeneralCategory::Cc:
        case GeneralCategory::Cf:
        case GeneralCategory::Cs:
        case GeneralCategory::Co:
        case GeneralCategory::Cn:
        case GeneralCategory::Zl:
        case GeneralCategory::Zp:
        case GeneralCategory::Zs:
            return false;
        default:
            return !is_grapheme_extend(c);
    }
}

void append_hex_escape(std::string& out, char32_t c) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    char buffer[8];
    std::size_t n = 0;
    do {
        buffer[n++] = DIGITS[c & 0xF];
        c >>= 4;
    } while (c != 0);
    out += "\\u{";
    while (n > 0) out.push_back(buffer[--n]);
    out.push_back('}');
}

}  // namespace

void append_quoted_text(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Printable ASCII, the bulk of every text, needs no property lookup.
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            out.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        const Utf8Step step = decode_utf8(text.substr(i));
        const char32_t c = step.code_point;
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\t': out += "\\t"; break;
            case U'\r': out += "\\r"; break;
            case U'\n': out += "\\n"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (is_printable(c))
                    append_utf8(out, c);
                else
                    append_hex_escape(out, c);
        }
        // decode_utf8 consumes at least one byte of non-empty input, even for an invalid sequence,
        // so the loop always advances.
        i += step.length;
    }
    out.push_back('"');
}

std::string quoted_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted_text(out, text);
    return out;
}

std::string quoted_list(std::span<const std::string> texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        append_quoted_text(out, texts[i]);
    }
    out += "]";
    return out;
}

}  // namespace karvel
