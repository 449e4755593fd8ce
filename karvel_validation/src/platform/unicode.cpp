/*
 * Unicode helpers built on utf8proc: general category, grapheme-extend test, simple case mapping,
 * UTF-8 encoding, strict UTF-8 decoding, and lossy conversion from UTF-8 or UTF-16 that writes
 * U+FFFD for malformed input. Values above MAX_CODE_POINT are handled here before any utf8proc
 * call. The lossy and validating loops skip ASCII runs quickly and call decode_utf8 only at
 * non-ASCII bytes.
 */
#include "karvel/platform/unicode.hpp"

#include <utf8proc.h>

namespace karvel {
namespace {

// utf8proc's categories are numbered in the order of GeneralCategory.
static_assert(UTF8PROC_CATEGORY_CN == 0 && UTF8PROC_CATEGORY_LU == 1 &&
              UTF8PROC_CATEGORY_ZS == 23 && UTF8PROC_CATEGORY_CO == 29);
// These asserts pin the shared numbering that lets unicode_general_category cast utf8proc's result
// straight to GeneralCategory.
static_assert(static_cast<int>(GeneralCategory::Zs) == 23 &&
              static_cast<int>(GeneralCategory::Co) == 29);

bool is_code_point(char32_t c) noexcept { return c <= MAX_CODE_POINT; }
bool is_surrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }

bool is_continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Counts leading bytes below 0x80, which are always complete one-byte characters.
std::size_t ascii_prefix(std::string_view bytes) noexcept {
    std::size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    return i;
}

}  // namespace

GeneralCategory unicode_general_category(char32_t c) noexcept {
    // Values beyond the code-point range count as unassigned and are never passed to utf8proc.
    if (!is_code_point(c)) return GeneralCategory::Cn;
    return static_cast<GeneralCategory>(utf8proc_category(static_cast<utf8proc_int32_t>(c)));
}

bool is_grapheme_extend(char32_t c) noexcept {
    if (!is_code_point(c)) return false;
    // The grapheme-break class Extend also holds the emoji skin-tone modifiers,
    // which do not have the Grapheme_Extend property.
    if (c >= 0x1F3FB && c <= 0x1F3FF) return false;
    return utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass ==
           UTF8PROC_BOUNDCLASS_EXTEND;
}

char32_t simple_uppercase(char32_t c) noexcept {
    // utf8proc maps U+00DF to U+1E9E, which the Unicode data does not.
    if (!is_code_point(c) || c == 0xDF) return c;
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

char32_t simple_lowercase(char32_t c) noexcept {
    if (!is_code_point(c)) return c;
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

void append_utf8(std::string& out, char32_t c) {
    // Out-of-range values and surrogates are encoded as U+FFFD, the bytes EF BF BD.
    if (!is_code_point(c) || is_surrogate(c)) c = REPLACEMENT_CHARACTER;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // Example: U+00E9 becomes C3 A9.
        const char bytes[] = {static_cast<char>(0xC0 | (c >> 6)),
                              static_cast<char>(0x80 | (c & 0x3F))};
        out.append(bytes, 2);
    } else if (c < 0x10000) {
        const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)),
                              static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (c & 0x3F))};
        out.append(bytes, 3);
    } else {
        const char bytes[] = {static_cast<char>(0xF0 | (c >> 18)),
                              static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                              static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (c & 0x3F))};
        out.append(bytes, 4);
    }
}

// On failure, `length` is the count of bytes that formed a valid prefix, at least 1, so the
// offending byte starts the next decode. Examples: E2 28 gives length 1, and the truncated F0 9F
// 98 gives length 3.
Utf8Step decode_utf8(std::string_view bytes) noexcept {
    if (bytes.empty()) return {REPLACEMENT_CHARACTER, 0, false};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t length;
    char32_t value;
    // The allowed range of the second byte excludes overlong forms, surrogates
    // and values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 could only start overlong forms, and F5 to FF are never valid lead bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // E0 needs a second byte of at least A0 to avoid overlong forms, and ED at most 9F to
        // avoid surrogates.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        // F0 needs at least 90 to avoid overlong forms, and F4 at most 8F to stay at or below
        // U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {REPLACEMENT_CHARACTER, 1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        // Truncated input reports only the bytes that were present.
        if (i >= bytes.size()) return {REPLACEMENT_CHARACTER, i, false};
        const unsigned char b = byte(i);
        const bool valid = i == 1 ? (b >= low && b <= high) : is_continuation(b);
        if (!valid) return {REPLACEMENT_CHARACTER, i, false};
        value = (value << 6) | (b & 0x3F);
    }
    return {value, length, true};
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    std::size_t i = 0;
    while (i < bytes.size()) {
        i += ascii_prefix(bytes.substr(i));
        if (i == bytes.size()) break;
        const Utf8Step step = decode_utf8(bytes.substr(i));
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

// Valid runs are appended unchanged. Each maximal invalid prefix becomes one U+FFFD. Example: "a"
// E2 28 "b" gives "a", U+FFFD, "(b".
void append_utf8_lossy(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Copy valid runs whole; only invalid sequences are rewritten.
        const std::size_t start = i;
        while (i < bytes.size()) {
            i += ascii_prefix(bytes.substr(i));
            if (i == bytes.size()) break;
            const Utf8Step step = decode_utf8(bytes.substr(i));
            if (!step.valid) break;
            i += step.length;
        }
        out.append(bytes.substr(start, i - start));
        if (i < bytes.size()) {
            append_utf8(out, REPLACEMENT_CHARACTER);
            i += decode_utf8(bytes.substr(i)).length;
        }
    }
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_utf8_lossy(out, bytes);
    return out;
}

void append_utf16_lossy(std::string& out, std::string_view bytes, ByteOrder order) {
    const auto unit_at = [&](std::size_t i) -> char32_t {
        // An odd final byte becomes U+FFFD; the loop then moves past the end and stops.
        if (i + 1 >= bytes.size()) return 0xFFFD;  // odd trailing byte
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return order == ByteOrder::BigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    out.reserve(out.size() + bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char32_t unit = unit_at(i);
        i += 2;
        // A high surrogate followed by a low one combines into one code point. Example: D83D DE00
        // gives U+1F600. An unpaired high surrogate does not consume the next unit, which is
        // decoded on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i < bytes.size()) {
            const char32_t next = unit_at(i);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate is written as U+FFFD by append_utf8.
        append_utf8(out, unit);
    }
}

}  // namespace karvel
