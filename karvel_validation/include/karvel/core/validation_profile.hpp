// The nine validation profiles and their plain facts: code, display name, part and
// conformance level. Parsing a caller's text, detection and rule totals live in the engine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace karvel {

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

private:
    struct Facts {
        std::string_view code;
        std::string_view display;
        std::uint8_t part;  // 0 for PDF/UA-1
        char conformance;
    };
    static constexpr std::array<Facts, 9> FACTS = {{
        {"1b", "PDF/A-1b", 1, 'b'},
        {"1a", "PDF/A-1a", 1, 'a'},
        {"2b", "PDF/A-2b", 2, 'b'},
        {"2a", "PDF/A-2a", 2, 'a'},
        {"2u", "PDF/A-2u", 2, 'u'},
        {"3b", "PDF/A-3b", 3, 'b'},
        {"3a", "PDF/A-3a", 3, 'a'},
        {"3u", "PDF/A-3u", 3, 'u'},
        {"ua1", "PDF/UA-1", 0, '\0'},
    }};
    constexpr const Facts& facts() const noexcept { return FACTS[value_]; }

    Value value_;
};

inline constexpr std::array<ValidationProfile, 9> ALL_VALIDATION_PROFILES = {
    ValidationProfile::PdfA1b, ValidationProfile::PdfA1a, ValidationProfile::PdfA2b,
    ValidationProfile::PdfA2a, ValidationProfile::PdfA2u, ValidationProfile::PdfA3b,
    ValidationProfile::PdfA3a, ValidationProfile::PdfA3u, ValidationProfile::PdfUa1,
};

}  // namespace karvel
