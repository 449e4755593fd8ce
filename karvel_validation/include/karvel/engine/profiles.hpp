// Parsing a caller's profile text, the rule total of each profile, and reading the
// profile a document declares.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "karvel/core/error.hpp"
#include "karvel/core/validation_profile.hpp"
#include "karvel/document/model.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// A profile text that names no profile; `input` is the caller's text as given.
struct ParseValidationProfileError {
    std::string input;

    std::string display() const;
    friend bool operator==(const ParseValidationProfileError&,
                           const ParseValidationProfileError&) = default;
};

// Trims white space, drops "-", "/" and "_", lower-cases ASCII letters and
// accepts a leading "pdfa" or "pdfua" before the code.
Result<ValidationProfile, ParseValidationProfileError> parse_validation_profile(
    std::string_view text);

// The fixed number of rules reported as the profile's total, whatever a
// document reaches.
constexpr std::uint64_t implemented_check_count(ValidationProfile profile) noexcept {
    // In the declared order of the profiles.
    constexpr std::array<std::uint64_t, 9> RULE_TOTALS = {134, 140, 144, 154, 146,
                                                          146, 156, 148, 104};
    static_assert(RULE_TOTALS.size() == ALL_VALIDATION_PROFILES.size());
    return RULE_TOTALS[profile];
}

// What profile detection reads of a document's XMP identification.
struct XmpIdentification {
    bool pdfa_identification_present = false;
    std::span<const std::string> pdfa_parts;
    std::span<const std::string> pdfa_conformances;
    bool pdfua_identification_present = false;
    std::span<const std::string> pdfua_parts;
};

// What profile detection reads of a document: why its XMP packet could not be
// parsed, or the identification of the parsed packet, or neither when the
// document has no metadata stream.
struct ProfileDeclaration {
    std::optional<std::string_view> xmp_parse_error;
    std::optional<XmpIdentification> xmp;
};

// The identification fields of a parsed packet; a view into `xmp`.
XmpIdentification xmp_identification(const XmpMetadata& xmp) noexcept;

// What `document` declares: its XMP parse error, or the identification of its XMP model. A
// view into `document`, valid while it lives.
ProfileDeclaration profile_declaration(const PdfDocument& document) noexcept;

// The profile a document declares. No profile is guessed: a missing, double
// or malformed declaration is an error that names what is wrong.
Result<ValidationProfile, ValidationError> declared_profile(const ProfileDeclaration& declaration);
Result<ValidationProfile, ValidationError> declared_profile(const PdfDocument& document);
Result<ValidationProfile, ValidationError> declared_pdfa_profile(const XmpIdentification& xmp);
Result<ValidationProfile, ValidationError> declared_pdfua_profile(const XmpIdentification& xmp);

}  // namespace karvel
