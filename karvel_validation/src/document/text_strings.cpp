/*
 * Renders document values as text: string bytes are decoded to UTF-8, single objects take short
 * fixed forms, and arrays print their items inside brackets, separated by ", ".
 * decode_ondrax_pdf_string picks UTF-16BE or UTF-8 when a leading mark is present; otherwise it
 * maps each byte through ondrax_pdfdoc_codepoint. ondrax_object_string handles array nesting
 * itself and passes every other kind to append_single_object, which uses the string decoder for
 * string objects. signature reads every byte as the code point of the same value.
 */
#include "karvel/document/text_strings.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <span>
#include <system_error>
#include <vector>

#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

// The bytes whose PDFDocEncoding character differs from Latin-1.
constexpr std::array<char16_t, 8> PDFDOC_0X18 = {
    u'\u02D8', u'\u02C7', u'\u02C6', u'\u02D9', u'\u02DD', u'\u02DB', u'\u02DA', u'\u02DC',
};
// Indexed by the byte minus 0x80, for bytes 0x80 to 0x9F; PDFDOC_0X18 covers 0x18 to 0x1F the same
// way.
constexpr std::array<char16_t, 32> PDFDOC_0X80 = {
    u'\u2022', u'\u2020', u'\u2021', u'\u2026', u'\u2014', u'\u2013', u'\u0192', u'\u2044',
    u'\u2039', u'\u203A', u'\u2212', u'\u2030', u'\u201E', u'\u201C', u'\u201D', u'\u2018',
    u'\u2019', u'\u201A', u'\u2122', u'\uFB01', u'\uFB02', u'\u0141', u'\u0152', u'\u0160',
    u'\u0178', u'\u017D', u'\u0131', u'\u0142', u'\u0153', u'\u0161', u'\u017E', u'\uFFFD',
};

// A boolean's text names an object, not its value; the identity is fixed per
// value so that every run prints the same.
constexpr std::string_view BOOLEAN_TRUE_TEXT = "org.ondrax.cos.COSBoolean@1";
constexpr std::string_view BOOLEAN_FALSE_TEXT = "org.ondrax.cos.COSBoolean@0";

// Each mark is matched only at the very start and is dropped from the decoded text.
constexpr std::string_view UTF16BE_MARK = "\xFE\xFF";
constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

template <class Integer>
void append_decimal(std::string& text, Integer value) {
    // 24 characters hold any 64-bit integer, sign included.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    text.append(digits, end);
}

// Six decimals of the single-precision value, trailing zeros dropped down to one.
void append_real(std::string& text, float value) {
    // The largest float takes 39 digits before the point.
    char digits[64];
    // Widening to double keeps the float's exact value, so the six decimals round that value: 0.1f
    // first prints as "0.100000".
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits),
                                            static_cast<double>(value),
                                            std::chars_format::fixed, 6);
    // On a conversion error nothing is appended.
    if (error != std::errc{}) return;
    std::string_view written(digits, static_cast<std::size_t>(end - digits));
    // Non-finite values are written with no point and are kept as written. Example trims:
    // "1.500000" becomes "1.5", "2.000000" becomes "2.0", and "-0.000000" becomes "-0.0".
    if (written.find('.') != std::string_view::npos) {
        while (written.ends_with('0') && !written.ends_with(".0")) written.remove_suffix(1);
    }
    text += written;
}

// Every kind except arrays, whose items the caller walks.
void append_single_object(std::string& text, const pdf::PdfObject& object) {
    using Kind = pdf::PdfObjectKind;
    switch (object.kind()) {
    case Kind::Null:
        text += "null";
        return;
    case Kind::Boolean:
        text += object.boolean_value() ? BOOLEAN_TRUE_TEXT : BOOLEAN_FALSE_TEXT;
        return;
    case Kind::Integer:
        append_decimal(text, object.integer_value());
        return;
    case Kind::Real:
        append_real(text, object.real_value());
        return;
    case Kind::Name:
        text.push_back('/');
        append_utf8_lossy(text, object.name_bytes());
        return;
    case Kind::String:
        text += decode_ondrax_pdf_string(object.string_bytes());
        return;
    case Kind::Dictionary:
        text += "dictionary(size = ";
        // Containers print only their size: a dictionary its entry count, a stream its data
        // length. Example: a three-entry dictionary prints "dictionary(size = 3)".
        append_decimal(text, object.dictionary_value().size());
        text.push_back(')');
        return;
    case Kind::Stream:
        text += "stream(size = ";
        append_decimal(text, object.stream_value().data().size());
        text.push_back(')');
        return;
    case Kind::Reference: {
        const pdf::PdfObjectRef ref = object.reference_value();
        // Object 12 with generation 0 prints as "12 0 R".
        append_decimal(text, ref.number);
        text.push_back(' ');
        append_decimal(text, ref.generation);
        text += " R";
        return;
    }
    case Kind::Array:
        // Arrays write nothing here; ondrax_object_string emits their brackets and items.
        return;
    }
}

}  // namespace

char32_t ondrax_pdfdoc_codepoint(std::uint8_t byte) noexcept {
    // Each table is indexed by the byte's offset within its range. 0x7F and 0xA0 are mapped one by
    // one, and every other byte stands for the code point of the same value.
    if (byte >= 0x18 && byte <= 0x1F) return PDFDOC_0X18[byte - 0x18];
    if (byte >= 0x80 && byte <= 0x9F) return PDFDOC_0X80[byte - 0x80];
    if (byte == 0x7F) return REPLACEMENT_CHARACTER;
    if (byte == 0xA0) return U'\u20AC';
    return byte;
}

std::string decode_ondrax_pdf_string(std::string_view bytes) {
    std::string text;
    // Input that is exactly a mark decodes to an empty string.
    if (bytes.starts_with(UTF16BE_MARK)) {
        append_utf16_lossy(text, bytes.substr(UTF16BE_MARK.size()), ByteOrder::BigEndian);
        return text;
    }
    if (bytes.starts_with(UTF8_MARK)) {
        append_utf8_lossy(text, bytes.substr(UTF8_MARK.size()));
        return text;
    }
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Most strings are plain ASCII, which maps to itself.
        if (byte >= 0x20 && byte < 0x7F) {
            text.push_back(c);
        } else {
            // Control bytes and bytes from 0x7F up go through the code point mapping and are
            // appended through append_utf8.
            append_utf8(text, ondrax_pdfdoc_codepoint(byte));
        }
    }
    return text;
}

std::string ondrax_object_string(const pdf::PdfObject& object) {
    std::string text;
    if (!object.is_array()) {
        append_single_object(text, object);
        return text;
    }
    // Nested arrays are walked with an explicit stack: their depth is the input's choice.
    struct OpenArray {
        std::span<const pdf::PdfObject> items;
        std::size_t next;
    };
    std::vector<OpenArray> open;
    const pdf::PdfObject* current = &object;
    // Each pass prints current if it is set, then either closes the innermost array when its items
    // run out or selects that array's next item. Trace for [1 [2] 3]: "[", "1", ", [", "2", "]",
    // ", 3", "]", giving "[1, [2], 3]". An empty array gives "[]".
    for (;;) {
        if (current != nullptr) {
            if (current->is_array()) {
                text.push_back('[');
                open.push_back({current->array_items(), 0});
            } else {
                append_single_object(text, *current);
            }
        }
        if (open.empty()) return text;
        // The reference is taken after any push in this pass and is not used across a later
        // push_back that could move the vector's storage.
        OpenArray& top = open.back();
        if (top.next == top.items.size()) {
            text.push_back(']');
            open.pop_back();
            // A null current skips printing on the next pass, which goes straight to the parent
            // array.
            current = nullptr;
            continue;
        }
        if (top.next != 0) text += ", ";
        current = &top.items[top.next++];
    }
}

std::string signature(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    // Every byte is passed as the code point of the same value, so bytes from 0x80 up keep no
    // PDFDocEncoding meaning here.
    for (const char c : bytes) append_utf8(text, static_cast<std::uint8_t>(c));
    return text;
}

}  // namespace karvel
