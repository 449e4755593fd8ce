/*
 * Checks PDF /Lang values as language tags made of hyphen-separated subtags of one to eight ASCII
 * letters. The three tests differ on two points: whether digits may appear after the first subtag,
 * and whether empty text passes. inspect_dictionary_with reads a dictionary's /Lang and resolves
 * it in a way that never fails. It decodes the string and returns a RuleFailure naming the given
 * context only when the chosen test rejects the text. The three inspect_dictionary entry points
 * only pick which test to use.
 */
#include "karvel/document/language.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include "karvel/document/object_resolution.hpp"
#include "karvel/document/text_strings.hpp"

namespace karvel::language {
namespace {

// Each subtag may hold one to eight characters; a ninth character in any subtag, as in
// "abcdefghi", rejects the whole tag.
constexpr std::size_t MAX_SUBTAG_LENGTH = 8;
// Appended straight after the caller's context, so it begins with a space: a context of "Catalog"
// yields "Catalog" followed by this text.
constexpr std::string_view REJECTED_TAG_TEXT = " /Lang is not an RFC 1766 language identifier";

constexpr bool is_ascii_letter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// One pass over a non-empty tag; the empty text is each caller's own decision.
bool is_well_formed_tag(std::string_view text, bool digits_after_first) noexcept {
    // first stays true until the first hyphen, which keeps digits out of the first subtag; length
    // counts the characters of the current subtag only.
    bool first = true;
    std::size_t length = 0;
    for (const char c : text) {
        if (c == '-') {
            // A leading hyphen, or two hyphens in a row, leaves an empty subtag and rejects the
            // tag.
            if (length == 0) return false;
            first = false;
            length = 0;
            continue;
        }
        // With digits_after_first, "de-1996" passes but "1996-de" does not; without it, any digit
        // fails.
        const bool allowed =
            is_ascii_letter(c) || (digits_after_first && !first && is_ascii_digit(c));
        if (!allowed || ++length > MAX_SUBTAG_LENGTH) return false;
    }
    // A trailing hyphen, as in "en-", ends on an empty subtag and fails; empty text also ends here
    // with length 0.
    return length != 0;
}

}  // namespace

bool is_language_tag(std::string_view text) noexcept {
    // Empty text passes here and in the PDF/A test; only the PDF/UA test rejects it.
    return text.empty() || is_well_formed_tag(text, false);
}

bool is_language_tag_pdfa23(std::string_view text) noexcept {
    return text.empty() || is_well_formed_tag(text, true);
}

// No empty-text shortcut, so "" fails because the walk over it ends with length 0.
bool is_language_tag_pdfua1(std::string_view text) noexcept {
    return is_well_formed_tag(text, true);
}

std::optional<RuleFailure> inspect_dictionary_with(const pdf::ParsedDocument& document,
                                                   const SafetyLimits& limits,
                                                   const pdf::PdfDictionary& dictionary,
                                                   std::optional<PdfObjectId> object_id,
                                                   std::string_view context,
                                                   LanguageTagTest accepts) {
    // An absent /Lang is not judged, so no failure is reported.
    const pdf::PdfObject* lang = dictionary.get("Lang");
    if (lang == nullptr) return std::nullopt;
    // A dangling reference, a cycle and a chain too deep all leave the tag unjudged.
    const std::optional<pdf::PdfObject> value =
        resolve_optional_or_none(document, *lang, limits.max_reference_depth);
    // Only a value that resolves to a string is tested; any other type is not judged here.
    if (!value || !value->is_string()) return std::nullopt;
    // The test runs on the decoded text, not on the raw string bytes.
    if (accepts(decode_ondrax_pdf_string(value->string_bytes()))) return std::nullopt;

    std::string description;
    // Reserving the exact sum lets the two appends share one allocation.
    description.reserve(context.size() + REJECTED_TAG_TEXT.size());
    description.append(context).append(REJECTED_TAG_TEXT);
    return RuleFailure{object_id, std::move(description)};
}

std::optional<RuleFailure> inspect_dictionary(const pdf::ParsedDocument& document,
                                              const SafetyLimits& limits,
                                              const pdf::PdfDictionary& dictionary,
                                              std::optional<PdfObjectId> object_id,
                                              std::string_view context) {
    return inspect_dictionary_with(document, limits, dictionary, object_id, context,
                                   is_language_tag);
}

std::optional<RuleFailure> inspect_dictionary_pdfa23(const pdf::ParsedDocument& document,
                                                     const SafetyLimits& limits,
                                                     const pdf::PdfDictionary& dictionary,
                                                     std::optional<PdfObjectId> object_id,
                                                     std::string_view context) {
    return inspect_dictionary_with(document, limits, dictionary, object_id, context,
                                   is_language_tag_pdfa23);
}

std::optional<RuleFailure> inspect_dictionary_pdfua1(const pdf::ParsedDocument& document,
                                                     const SafetyLimits& limits,
                                                     const pdf::PdfDictionary& dictionary,
                                                     std::optional<PdfObjectId> object_id,
                                                     std::string_view context) {
    return inspect_dictionary_with(document, limits, dictionary, object_id, context,
                                   is_language_tag_pdfua1);
}

}  // namespace karvel::language
