/*
 * Checks how validation profiles are named, parsed and declared. One table pins each profile's
 * code, display name, PDF/A part and conformance, the three part-2-or-3 queries and its
 * implemented check count, in the order of ALL_VALIDATION_PROFILES. A second table feeds free-form
 * texts to parse_validation_profile and checks both the matches and the error text of the misses.
 * The remaining tests run declared_profile on an XMP identification, either built by hand through
 * Declared and wrapped in a ProfileDeclaration or carried by a PdfDocument. The outcome helper
 * reduces each result to one string: the profile code, "missing", or the reason an invalid
 * declaration gives.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/profiles.hpp"

namespace karvel {
namespace {

using P = ValidationProfile;

// Rows must follow the order of ALL_VALIDATION_PROFILES, because row i is compared with the
// profile at index i; a new profile needs a row in the same place.
TEST(ValidationProfileTest, FixedFactsOfTheNineProfiles) {
    struct Row {
        P profile;
        const char* code;
        const char* display;
        std::optional<std::uint8_t> part;
        std::optional<char> conformance;
        // One flag stands for three queries: is_pdfa_2_or_3, permits_transparency and
        // permits_xref_streams must all agree with it for every row, so PDF/UA-1 expects false
        // from each.
        bool part_2_or_3;
        std::uint64_t rule_total;
    };
    const std::vector<Row> rows = {
        {P::PdfA1b, "1b", "PDF/A-1b", 1, 'b', false, 134},
        {P::PdfA1a, "1a", "PDF/A-1a", 1, 'a', false, 140},
        {P::PdfA2b, "2b", "PDF/A-2b", 2, 'b', true, 144},
        {P::PdfA2a, "2a", "PDF/A-2a", 2, 'a', true, 154},
        {P::PdfA2u, "2u", "PDF/A-2u", 2, 'u', true, 146},
        {P::PdfA3b, "3b", "PDF/A-3b", 3, 'b', true, 146},
        {P::PdfA3a, "3a", "PDF/A-3a", 3, 'a', true, 156},
        {P::PdfA3u, "3u", "PDF/A-3u", 3, 'u', true, 148},
        {P::PdfUa1, "ua1", "PDF/UA-1", std::nullopt, std::nullopt, false, 104},
    };
    // Guards the index-wise loop below: a shorter table would otherwise leave profiles unchecked
    // without failing.
    ASSERT_EQ(rows.size(), ALL_VALIDATION_PROFILES.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.code);
        EXPECT_EQ(ALL_VALIDATION_PROFILES[i], row.profile);
        EXPECT_EQ(row.profile.as_str(), row.code);
        EXPECT_EQ(row.profile.display(), row.display);
        // PDF/UA-1 has neither a PDF/A part nor a conformance letter, so both optionals are
        // expected empty for it.
        EXPECT_EQ(row.profile.pdfa_part(), row.part);
        EXPECT_EQ(row.profile.pdfa_conformance(), row.conformance);
        EXPECT_EQ(row.profile.is_pdfa_2_or_3(), row.part_2_or_3);
        EXPECT_EQ(row.profile.permits_transparency(), row.part_2_or_3);
        EXPECT_EQ(row.profile.permits_xref_streams(), row.part_2_or_3);
        EXPECT_EQ(implemented_check_count(row.profile), row.rule_total);
        // Both the code and the display name read back as the profile.
        EXPECT_EQ(*parse_validation_profile(row.code), row.profile);
        // Both directions round-trip: for example, "PDF/A-2u" from display() must parse back to
        // PdfA2u, just as "2u" does.
        EXPECT_EQ(*parse_validation_profile(row.display), row.profile);
    }
}

// The accepted rows show that ASCII case is folded, surrounding white space is trimmed, and each
// profile has several spellings, with or without "pdf"/"pdfa" and with '/', '-', '_' or no
// separator. The rejected rows cover a prefix with no profile, empty text, a space inside the
// code, a bare "A-" prefix, a doubled prefix and stray non-ASCII bytes.
TEST(ValidationProfileTest, ParsingProfileTexts) {
    struct Case {
        std::string text;
        // An empty expectation means the text must be rejected.
        std::optional<P> profile;
    };
    const std::vector<Case> cases = {
        {"PDF/A-1B", P::PdfA1b},
        {"pdfa-1b", P::PdfA1b},
        {"ua1\n", P::PdfUa1},
        {"pdf/ua-1", P::PdfUa1},
        {"PDF/A-2u", P::PdfA2u},
        {"pdfa_2U", P::PdfA2u},
        {"PDFA2U", P::PdfA2u},
        {"  2u\t", P::PdfA2u},
        {"\u00A02u\u3000", P::PdfA2u},  // Unicode white space is trimmed too
        {"pdfua1", P::PdfUa1},
        {"UA-1", P::PdfUa1},
        {"ua_1", P::PdfUa1},
        {"pdfua", std::nullopt},
        {"PDF/A", std::nullopt},
        {"", std::nullopt},
        {"  pdfua  ", std::nullopt},
        {"1 b", std::nullopt},
        {"A-1b", std::nullopt},
        {"pdfapdfa1b", std::nullopt},
        {"PDF/A-2\u00DC", std::nullopt},  // non-ASCII letters keep their case
        {"2u\xFF", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_validation_profile(c.text);
        if (c.profile) {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(*parsed, *c.profile);
        } else {
            ASSERT_FALSE(parsed.has_value());
            // The error keeps the input exactly as given, untrimmed (e.g. "  pdfua  " with its
            // spaces), and its display text is a fixed prefix followed by that input.
            EXPECT_EQ(parsed.error().input, c.text);
            EXPECT_EQ(parsed.error().display(), "unknown validation profile: " + c.text);
        }
    }
}

// The cases below use positional aggregate initialisers, so {{"2"}, {"U"}, {}, true} means PDF/A
// part "2", conformance "U", no PDF/UA part and the PDF/A schema present. The PDF/UA flag comes
// fifth and defaults to false.
struct Declared {
    std::vector<std::string> pdfa_parts;
    std::vector<std::string> pdfa_conformances;
    std::vector<std::string> pdfua_parts;
    bool pdfa = false;
    bool pdfua = false;

    // Reorders the fields into XmpIdentification's positional order: the PDF/A flag, parts and
    // conformances, then the PDF/UA flag and parts.
    XmpIdentification identification() const {
        return {pdfa, pdfa_parts, pdfa_conformances, pdfua, pdfua_parts};
    }
};

// The profile, or the error: "missing" or the reason of an invalid declaration. Takes a
// declaration or a document.
template <class Declaration>
std::string outcome(const Declaration& declaration) {
    // This works for both ProfileDeclaration and PdfDocument, because it only needs a
    // declared_profile overload for the argument type.
    const auto result = declared_profile(declaration);
    if (result) return std::string(result->as_str());
    // The template keyword is required because the error's type depends on Declaration.
    if (result.error().template is<ValidationError::MissingProfileDeclaration>()) return "missing";
    const auto* invalid =
        result.error().template get_if<ValidationError::InvalidProfileDeclaration>();
    // Any other error kind becomes "unexpected error", which no case expects, so it shows up as a
    // mismatch.
    return invalid ? invalid->reason : "unexpected error";
}

// The expectations pin the exact reason wording. Values are quoted and escaped ("1\n" appears as
// "\"1\\n\""), lists use the bracketed form, and an absent conformance reads None while a present
// one reads Some("...").
TEST(DeclaredProfileTest, IdentificationDecidesOrExplains) {
    struct Case {
        Declared xmp;
        std::string expected;
    };
    // A full-width digit counts as an integer part and yields "3u". A lower-case conformance
    // letter, a part with a trailing newline, a part/conformance pair with no profile (1 with U)
    // and more than one part or conformance are each rejected with their own reason.
    const std::vector<Case> cases = {
        {{{"2"}, {"U"}, {}, true}, "2u"},
        {{{"1"}, {"B"}, {}, true}, "1b"},
        {{{"1"}, {"A"}, {}, true}, "1a"},
        {{{"3"}, {"A"}, {}, true}, "3a"},
        {{{"\uFF13"}, {"U"}, {}, true}, "3u"},
        {{{"2"}, {"u"}, {}, true},
         "pdfaid:part 2 and pdfaid:conformance Some(\"u\") do not identify a supported PDF/A "
         "profile"},
        {{{"2"}, {}, {}, true},
         "pdfaid:part 2 and pdfaid:conformance None do not identify a supported PDF/A profile"},
        {{{"1"}, {"U"}, {}, true},
         "pdfaid:part 1 and pdfaid:conformance Some(\"U\") do not identify a supported PDF/A "
         "profile"},
        {{{"-4"}, {"BB"}, {}, true},
         "pdfaid:part -4 and pdfaid:conformance Some(\"BB\") do not identify a supported PDF/A "
         "profile"},
        {{{"1", "2"}, {"B"}, {}, true},
         "expected exactly one pdfaid:part value, found [\"1\", \"2\"]"},
        {{{}, {"B"}, {}, true}, "expected exactly one pdfaid:part value, found []"},
        {{{"1\n"}, {"B"}, {}, true}, "pdfaid:part value \"1\\n\" is not an integer"},
        {{{"2"}, {"A", "B"}, {}, true},
         "expected at most one pdfaid:conformance value, found [\"A\", \"B\"]"},
        {{{}, {}, {"1"}, false, true}, "ua1"},
        {{{}, {}, {"2"}, false, true},
         "pdfuaid:part 2 does not identify a supported PDF/UA profile"},
        {{{}, {}, {}, false, true}, "expected exactly one pdfuaid:part value, found []"},
        {{{}, {}, {"one"}, false, true}, "pdfuaid:part value \"one\" is not an integer"},
        // Each alone would be valid; together they are not.
        {{{"1"}, {"B"}, {"1"}, true, true},
         "both PDF/A and PDF/UA identification schemas are present"},
        {{{}, {}, {}, false, false}, "missing"},
    };
    for (const Case& c : cases) {
        // There is no parse error here, so the outcome depends only on the identification.
        const ProfileDeclaration declaration{std::nullopt, c.xmp.identification()};
        EXPECT_EQ(outcome(declaration), c.expected);
    }

    // A packet that could not be parsed explains why; no metadata stream at all
    // leaves nothing declared.
    const Declared valid{{"1"}, {"B"}, {}, true};
    // A parse error decides the outcome even though the identification alongside it would be
    // valid, and its text follows a fixed prefix.
    EXPECT_EQ(outcome(ProfileDeclaration{"line 3:7: unexpected end", valid.identification()}),
              "XMP metadata could not be parsed: line 3:7: unexpected end");
    // With neither a parse error nor an identification the result is "missing", the same as an
    // identification with both flags false.
    EXPECT_EQ(outcome(ProfileDeclaration{std::nullopt, std::nullopt}), "missing");
}

// The declaration is read from the document's XMP model: its lists, not the copies of their
// first entries.
TEST(DeclaredProfileTest, ReadFromTheDocument) {
    // The single fields say "1"/"B" while the lists say "2"/"U"; the expected "2u" shows that
    // declared_profile reads the lists.
    XmpMetadata pdfa;
    pdfa.pdfa_identification_present = true;
    pdfa.pdfa_part = "1";
    pdfa.pdfa_conformance = "B";
    pdfa.pdfa_parts = {"2"};
    pdfa.pdfa_conformances = {"U"};
    XmpMetadata pdfua;
    pdfua.pdfua_identification_present = true;
    pdfua.pdfua_parts = {"1"};
    // This copies the PDF/A fields and sets the PDF/UA flag with no PDF/UA part. The outcome is
    // still the both-schemas error rather than the missing-part one, so the presence conflict is
    // decided first.
    XmpMetadata both = pdfa;
    both.pdfua_identification_present = true;

    struct Case {
        const char* name;
        std::optional<XmpMetadata> xmp;
        std::optional<std::string> parse_error;
        std::string expected;
    };
    // An XmpMetadata with neither flag set counts as missing, the same as having no metadata
    // stream at all.
    const Case cases[] = {
        {"PDF/A identification", pdfa, std::nullopt, "2u"},
        {"PDF/UA identification", pdfua, std::nullopt, "ua1"},
        {"both", both, std::nullopt, "both PDF/A and PDF/UA identification schemas are present"},
        {"empty packet", XmpMetadata{}, std::nullopt, "missing"},
        {"no metadata stream", std::nullopt, std::nullopt, "missing"},
        {"packet that does not parse", std::nullopt, "unexpected end of stream",
         "XMP metadata could not be parsed: unexpected end of stream"},
    };
    for (const Case& c : cases) {
        PdfDocument document;
        document.xmp = c.xmp;
        // The parse error is stored beside the model; in the last case there is no model at all,
        // so the error alone decides the outcome.
        document.xmp_parse_error = c.parse_error;
        EXPECT_EQ(outcome(document), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace karvel
