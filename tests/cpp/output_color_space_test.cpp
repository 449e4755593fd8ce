// Which output intent decides the PDF/A output colour space.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/output_color_space.hpp"

namespace karvel {
namespace {

// Builds one intent entry that passes every check by default. The profile is always marked
// present. The ICC header exists only when a colour space is given, with its other fields fixed,
// so omitting the colour space models a profile whose header cannot be read.
OutputIntentSummary intent(std::optional<std::string> subtype,
                           std::optional<std::string> color_space, bool profile_is_stream = true,
                           bool dictionary_based = true) {
    OutputIntentSummary entry;
    entry.is_dictionary_based = dictionary_based;
    entry.subtype_present = subtype.has_value();
    entry.subtype = std::move(subtype);
    entry.dest_output_profile_present = true;
    entry.dest_output_profile_is_stream = profile_is_stream;
    if (color_space) entry.dest_output_profile_header = IccHeader{"mntr", *color_space, 2, 1};
    return entry;
}

struct Case {
    const char* name;
    std::vector<OutputIntentSummary> entries;
    std::optional<std::string> expected;
};

// Entries are checked in order, and the last qualifying one wins. To qualify, an entry's subtype
// must match GTS_PDFA1, GTS_PDFA2 or GTS_PDFA3 exactly, its profile must be a stream, and the
// entry must be dictionary-based. The winner's header alone decides, so a winner without a header
// gives nothing even when an earlier entry had one.
TEST(OutputColorSpace, TheLastQualifyingIntentDecides) {
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt},
        {"one", {intent("GTS_PDFA1", "RGB ")}, "RGB "},
        {"last of two wins", {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFA2", "CMYK")}, "CMYK"},
        {"later PDF/X ignored", {intent("GTS_PDFA3", "GRAY"), intent("GTS_PDFX", "CMYK")}, "GRAY"},
        {"subtype is exact", {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFA", "CMYK")}, "RGB "},
        {"profile not a stream ignored",
         {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFA1", "CMYK", false)},
         "RGB "},
        {"not dictionary-based ignored",
         {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFA1", "CMYK", true, false)},
         "RGB "},
        // A later qualifying entry without a header hides an earlier readable one.
        {"last without header", {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFA1", std::nullopt)},
         std::nullopt},
        {"no subtype", {intent(std::nullopt, "RGB ")}, std::nullopt},
    };
    for (const Case& c : cases) {
        OutputIntentsSummary intents;
        // The OutputIntents value is marked present and an array, so only the entries vary between
        // cases.
        intents.present = intents.is_array = true;
        intents.entries = c.entries;
        EXPECT_EQ(pdfa_output_color_space(intents), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace karvel
