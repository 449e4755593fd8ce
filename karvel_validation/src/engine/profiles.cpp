/*
 * Turns profile names typed by a user, and the PDF/A or PDF/UA identification values in a
 * document's XMP, into a ValidationProfile. A PdfDocument is first reduced to a ProfileDeclaration
 * holding only the XMP parse error and the identification fields. declared_profile rejects a parse
 * error, an absent packet or both schemas at once, and hands a single schema to
 * declared_pdfa_profile or declared_pdfua_profile. Both of those need exactly one integer part
 * from declared_part and report each rejection as InvalidProfileDeclaration with a quoted reason.
 */
#include "karvel/engine/profiles.hpp"

#include "karvel/platform/quoted_text.hpp"
#include "karvel/platform/unicode.hpp"
#include "karvel/xmp/dates.hpp"

namespace karvel {
namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes UTF-8 step by step so multi-byte white space such as U+3000 is trimmed too. An invalid
// sequence counts as content and is kept. All-white-space or empty input gives an empty view.
std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    std::size_t end = 0;  // just past the last character that is not white space
    bool seen = false;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decode_utf8(text.substr(i));
        const bool white = step.valid && is_white_space(step.code_point);
        if (!white) {
            if (!seen) start = i;
            seen = true;
            end = i + step.length;
        }
        i += step.length;
    }
    return seen ? text.substr(start, end - start) : std::string_view();
}

// Renders the optional conformance for error messages: None when absent, otherwise Some with the
// quoted value.
std::string optional_form(const std::string* value) {
    return value ? "Some(" + quoted_text(*value) + ")" : "None";
}

ValidationError missing() { return ValidationError(ValidationError::MissingProfileDeclaration{}); }

ValidationError invalid(std::string reason) {
    return ValidationError(ValidationError::InvalidProfileDeclaration{std::move(reason)});
}

// The integer of the single part value an identification schema must hold.
Result<std::int32_t, ValidationError> declared_part(std::span<const std::string> parts,
                                                    std::string_view property) {
    // Zero values and repeated values are both rejected, and the message lists what was found.
    if (parts.size() != 1)
        return fail(invalid("expected exactly one " + std::string(property) + " value, found " +
                            quoted_list(parts)));
    // A value that xmp_integer_value cannot read as an integer is rejected with its text quoted.
    const auto part = xmp_integer_value(parts.front());
    if (!part)
        return fail(invalid(std::string(property) + " value " + quoted_text(parts.front()) +
                            " is not an integer"));
    return *part;
}

}  // namespace

std::string ParseValidationProfileError::display() const {
    return "unknown validation profile: " + input;
}

Result<ValidationProfile, ParseValidationProfileError> parse_validation_profile(
    std::string_view text) {
    // Normalizes by trimming, dropping '-', '/' and '_', and lowercasing ASCII. It then strips a
    // leading pdfa, or turns pdfua into ua, before comparing with each profile's as_str(). For
    // example, " PDF/A-2b " becomes "pdfa2b" and then "2b", and "PDF/UA-1" becomes "pdfua1" and
    // then "ua1".
    const std::string_view trimmed = trim_white_space(text);
    std::string normalized;
    normalized.reserve(trimmed.size());
    // Only ASCII bytes are dropped or changed, so the other bytes, valid
    // UTF-8 or not, pass through whole.
    for (const char c : trimmed) {
        if (c == '-' || c == '/' || c == '_') continue;
        normalized.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    std::string_view code = normalized;
    if (code.starts_with("pdfua")) {
        // Replacing five bytes with two shrinks the string, so the view is rebuilt over the
        // changed buffer rather than kept pointing into the old contents.
        normalized.replace(0, 5, "ua");
        code = normalized;
    } else if (code.starts_with("pdfa")) {
        code.remove_prefix(4);
    }
    for (const ValidationProfile profile : ALL_VALIDATION_PROFILES)
        if (profile.as_str() == code) return profile;
    // The error keeps the input exactly as given, untrimmed and unnormalized.
    return fail(ParseValidationProfileError{std::string(text)});
}

XmpIdentification xmp_identification(const XmpMetadata& xmp) noexcept {
    return {
        .pdfa_identification_present = xmp.pdfa_identification_present,
        .pdfa_parts = xmp.pdfa_parts,
        .pdfa_conformances = xmp.pdfa_conformances,
        .pdfua_identification_present = xmp.pdfua_identification_present,
        .pdfua_parts = xmp.pdfua_parts,
    };
}

ProfileDeclaration profile_declaration(const PdfDocument& document) noexcept {
    ProfileDeclaration declaration;
    // Only the parse error and the identification fields are kept, so a declaration can be judged
    // without the rest of the document.
    if (document.xmp_parse_error) declaration.xmp_parse_error = *document.xmp_parse_error;
    if (document.xmp) declaration.xmp = xmp_identification(*document.xmp);
    return declaration;
}

Result<ValidationProfile, ValidationError> declared_profile(const PdfDocument& document) {
    return declared_profile(profile_declaration(document));
}

Result<ValidationProfile, ValidationError> declared_profile(const ProfileDeclaration& declaration) {
    // A parse error is reported before anything else, even when some XMP was recorded.
    if (declaration.xmp_parse_error)
        return fail(invalid("XMP metadata could not be parsed: " +
                            std::string(*declaration.xmp_parse_error)));
    if (!declaration.xmp) return fail(missing());
    const XmpIdentification& xmp = *declaration.xmp;
    // Declaring both schemas is an error; neither one takes precedence.
    if (xmp.pdfa_identification_present && xmp.pdfua_identification_present)
        return fail(invalid("both PDF/A and PDF/UA identification schemas are present"));
    if (xmp.pdfa_identification_present) return declared_pdfa_profile(xmp);
    if (xmp.pdfua_identification_present) return declared_pdfua_profile(xmp);
    // A packet with neither schema is treated the same as no packet.
    return fail(missing());
}

Result<ValidationProfile, ValidationError> declared_pdfa_profile(const XmpIdentification& xmp) {
    KARVEL_TRY_ASSIGN(const std::int32_t part, declared_part(xmp.pdfa_parts, "pdfaid:part"));
    // An absent conformance is allowed here but reaches the unsupported-profile error below, since
    // every accepted part needs a level.
    if (xmp.pdfa_conformances.size() > 1)
        return fail(invalid("expected at most one pdfaid:conformance value, found " +
                            quoted_list(xmp.pdfa_conformances)));
    const std::string* conformance =
        xmp.pdfa_conformances.empty() ? nullptr : &xmp.pdfa_conformances.front();

    if (conformance) {
        const std::string_view level = *conformance;
        // Levels match only as exact uppercase strings, and part 1 has no U level. For example,
        // part 2 with "u" or part 1 with "U" both break out to the error.
        switch (part) {
            case 1:
                if (level == "B") return ValidationProfile(ValidationProfile::PdfA1b);
                if (level == "A") return ValidationProfile(ValidationProfile::PdfA1a);
                break;
            case 2:
                if (level == "B") return ValidationProfile(ValidationProfile::PdfA2b);
                if (level == "A") return ValidationProfile(ValidationProfile::PdfA2a);
                if (level == "U") return ValidationProfile(ValidationProfile::PdfA2u);
                break;
            case 3:
                if (level == "B") return ValidationProfile(ValidationProfile::PdfA3b);
                if (level == "A") return ValidationProfile(ValidationProfile::PdfA3a);
                if (level == "U") return ValidationProfile(ValidationProfile::PdfA3u);
                break;
            default:
                break;
        }
    }
    // For example, part 4 with no conformance gives "pdfaid:part 4 and pdfaid:conformance None do
    // not identify a supported PDF/A profile".
    return fail(invalid("pdfaid:part " + std::to_string(part) + " and pdfaid:conformance " +
                        optional_form(conformance) +
                        " do not identify a supported PDF/A profile"));
}

Result<ValidationProfile, ValidationError> declared_pdfua_profile(const XmpIdentification& xmp) {
    KARVEL_TRY_ASSIGN(const std::int32_t part, declared_part(xmp.pdfua_parts, "pdfuaid:part"));
    // Only part 1 is accepted; any other integer, zero or negative included, is rejected.
    if (part != 1)
        return fail(invalid("pdfuaid:part " + std::to_string(part) +
                            " does not identify a supported PDF/UA profile"));
    return ValidationProfile(ValidationProfile::PdfUa1);
}

}  // namespace karvel
