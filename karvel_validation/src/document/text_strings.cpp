#include "karvel/document/text_strings.hpp"

#include <array>
#include <cstddef>

#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

// The bytes whose PDFDocEncoding character differs from Latin-1.
constexpr std::array<char16_t, 8> PDFDOC_0X18 = {
    u'\u02D8', u'\u02C7', u'\u02C6', u'\u02D9', u'\u02DD', u'\u02DB', u'\u02DA', u'\u02DC',
};
constexpr std::array<char16_t, 32> PDFDOC_0X80 = {
    u'\u2022', u'\u2020', u'\u2021', u'\u2026', u'\u2014', u'\u2013', u'\u0192', u'\u2044',
    u'\u2039', u'\u203A', u'\u2212', u'\u2030', u'\u201E', u'\u201C', u'\u201D', u'\u2018',
    u'\u2019', u'\u201A', u'\u2122', u'\uFB01', u'\uFB02', u'\u0141', u'\u0152', u'\u0160',
    u'\u0178', u'\u017D', u'\u0131', u'\u0142', u'\u0153', u'\u0161', u'\u017E', u'\uFFFD',
};

constexpr std::string_view UTF16BE_MARK = "\xFE\xFF";
constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

}  // namespace

char32_t ondrax_pdfdoc_codepoint(std::uint8_t byte) noexcept {
    if (byte >= 0x18 && byte <= 0x1F) return PDFDOC_0X18[byte - 0x18];
    if (byte >= 0x80 && byte <= 0x9F) return PDFDOC_0X80[byte - 0x80];
    if (byte == 0x7F) return REPLACEMENT_CHARACTER;
    if (byte == 0xA0) return U'\u20AC';
    return byte;
}

std::string decode_ondrax_pdf_string(std::string_view bytes) {
    std::string text;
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
            append_utf8(text, ondrax_pdfdoc_codepoint(byte));
        }
    }
    return text;
}

std::string signature(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) append_utf8(text, static_cast<std::uint8_t>(c));
    return text;
}

}  // namespace karvel
