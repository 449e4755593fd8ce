#include "karvel/document/language.hpp"

#include <cstddef>

namespace karvel {
namespace {

constexpr std::size_t MAX_SUBTAG_LENGTH = 8;

constexpr bool is_ascii_letter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// One pass over a non-empty tag; the empty text is each caller's own decision.
bool is_well_formed_tag(std::string_view text, bool digits_after_first) noexcept {
    bool first = true;
    std::size_t length = 0;
    for (const char c : text) {
        if (c == '-') {
            if (length == 0) return false;
            first = false;
            length = 0;
            continue;
        }
        const bool allowed =
            is_ascii_letter(c) || (digits_after_first && !first && is_ascii_digit(c));
        if (!allowed || ++length > MAX_SUBTAG_LENGTH) return false;
    }
    return length != 0;
}

}  // namespace

bool is_language_tag(std::string_view text) noexcept {
    return text.empty() || is_well_formed_tag(text, false);
}

bool is_language_tag_pdfa23(std::string_view text) noexcept {
    return text.empty() || is_well_formed_tag(text, true);
}

bool is_language_tag_pdfua1(std::string_view text) noexcept {
    return is_well_formed_tag(text, true);
}

}  // namespace karvel
