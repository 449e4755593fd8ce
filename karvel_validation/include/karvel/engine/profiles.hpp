// The nine validation profiles, their codes and predicates, parsing a
// caller's profile text, and reading the profile a document declares.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "karvel/document/model.hpp"
#include "karvel/engine/error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

class ValidationProfile;

// A profile text that names no profile; `input` is the caller's text as given.
struct ParseValidationProfileError {
    std::string input;

    std::string display() const;
    friend bool operator==(const ParseValidationProfileError&,
                           const ParseValidationProfileError&) = default;
};

class ValidationProfile {
public:
    // Declared order is the order of parsing and of the rule-total table.
    enum Value : std::uint8_t {
        PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u, PdfUa1,
    };

    constexpr ValidationProfile(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }

    // "1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u" or "ua1".
    constexpr std::string_view as_str() const noexcept { return facts().code; }
    // "PDF/A-" and the code, or "PDF/UA-1".
    constexpr std::string_view display() const noexcept { return facts().display; }
    // The ISO 19005 part (1, 2 or 3); nothing for PDF/UA-1.
    constexpr std::optional<std::uint8_t> pdfa_part() const noexcept {
        if (value_ == PdfUa1) return std::nullopt;
        return facts().part;
    }
    // The conformance letter ('a', 'b' or 'u'); nothing for PDF/UA-1.
    constexpr std::optional<char> pdfa_conformance() const noexcept {
        if (value_ == PdfUa1) return std::nullopt;
        return facts().conformance;
    }
    constexpr bool is_pdfa_2_or_3() const noexcept {
        return facts().part == 2 || facts().part == 3;
    }
    constexpr bool permits_transparency() const noexcept { return is_pdfa_2_or_3(); }
    constexpr bool permits_xref_streams() const noexcept { return is_pdfa_2_or_3(); }
    // The fixed number of rules reported as the profile's total, whatever a
    // document reaches.
    constexpr std::uint64_t implemented_check_count() const noexcept { return facts().rule_total; }

    // Trims white space, drops "-", "/" and "_", lower-cases ASCII letters and
    // accepts a leading "pdfa" or "pdfua" before the code.
    static Result<ValidationProfile, ParseValidationProfileError> from_str(std::string_view text);

private:
    struct Facts {
        std::string_view code;
        std::string_view display;
        std::uint8_t part;  // 0 for PDF/UA-1
        char conformance;
        std::uint64_t rule_total;
    };
    static constexpr std::array<Facts, 9> FACTS = {{
        {"1b", "PDF/A-1b", 1, 'b', 134},
        {"1a", "PDF/A-1a", 1, 'a', 140},
        {"2b", "PDF/A-2b", 2, 'b', 144},
        {"2a", "PDF/A-2a", 2, 'a', 154},
        {"2u", "PDF/A-2u", 2, 'u', 146},
        {"3b", "PDF/A-3b", 3, 'b', 146},
        {"3a", "PDF/A-3a", 3, 'a', 156},
        {"3u", "PDF/A-3u", 3, 'u', 148},
        {"ua1", "PDF/UA-1", 0, '\0', 104},
    }};
    constexpr const Facts& facts() const noexcept { return FACTS[value_]; }

    Value value_;
};

inline constexpr std::array<ValidationProfile, 9> ALL_VALIDATION_PROFILES = {
    ValidationProfile::PdfA1b, ValidationProfile::PdfA1a, ValidationProfile::PdfA2b,
    ValidationProfile::PdfA2a, ValidationProfile::PdfA2u, ValidationProfile::PdfA3b,
    ValidationProfile::PdfA3a, ValidationProfile::PdfA3u, ValidationProfile::PdfUa1,
};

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
