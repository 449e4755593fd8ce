// The colour rules through the dispatcher: output intents and their profiles, the ICC-based and
// DeviceN findings, and the device colour spaces in use against the PDF/A output colour space.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "karvel/content/icc_based.hpp"
#include "karvel/engine/color_rules.hpp"
#include "karvel/engine/output_color_space.hpp"
#include "karvel/engine/rule_evaluation.hpp"
#include "pdf_builder.hpp"
#include "support/document_records.hpp"
#include "support/rule_checks.hpp"

namespace karvel {
namespace {

using P = ValidationProfile;
using Id = std::optional<PdfObjectId>;

// The object expected for document-level findings, such as profile identity and the forbidden
// profile reference.
constexpr PdfObjectId CATALOG{1, 0};

using Expected = test::ExpectedRule;

struct RuleCase {
    const char* name;
    ValidationProfile profile;
    std::function<void(InspectionSummary&, PdfDocument&)> change;
    std::vector<Expected> expected;
    // failed_checks counts every raw finding fed in, while expected lists the reported rows.
    // Duplicates within one rule become one row but still count each time, so the part 1 colour
    // row has 3 rows for 4 checks.
    std::uint64_t failed_checks;
};

// Lets gtest print a failing row by its name rather than by its bytes.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

IccHeader header(std::string device_class, std::string space, std::uint8_t major) {
    // The minor version is always 0, which is why the messages read "version 4.0" and "version
    // 2.0".
    return IccHeader{std::move(device_class), std::move(space), major, 0};
}

// A dictionary output intent of subtype `subtype` whose indirect profile `profile` has
// `profile_header`.
OutputIntentSummary intent(std::string subtype, Id profile,
                           std::optional<IccHeader> profile_header) {
    // Every presence and stream flag is set, so rows vary only by subtype, profile id and header.
    // An empty id is a direct profile, reported as "direct profile:" instead of an object id.
    OutputIntentSummary entry;
    entry.is_dictionary_based = true;
    entry.subtype_present = true;
    entry.subtype = std::move(subtype);
    entry.dest_output_profile_present = true;
    entry.dest_output_profile_id = profile;
    entry.dest_output_profile_is_stream = true;
    entry.dest_output_profile_header = std::move(profile_header);
    return entry;
}

const IccHeader PRINTER_CMYK = header("prtr", "CMYK", 2);
const IccHeader DISPLAY_RGB_4 = header("mntr", "RGB ", 4);

std::function<void(InspectionSummary&, PdfDocument&)> intents(
    std::vector<OutputIntentSummary> entries) {
    // Each call installs its own copy of the entries and marks the intents as a present array. The
    // inspection summary is left alone.
    return [entries](InspectionSummary&, PdfDocument& document) {
        document.output_intents_summary.present = true;
        document.output_intents_summary.is_array = true;
        document.output_intents_summary.entries = entries;
    };
}

// The object id defaults to none, which marks a direct object in the reported message.
RuleFailure finding(std::string description, Id id = std::nullopt) {
    return {id, std::move(description)};
}

const std::vector<RuleCase>& rule_cases() {
    // A function-local static, so the reference handed to INSTANTIATE_TEST_SUITE_P outlives each
    // call. In the identity row the two intents on 5 0 agree and the direct profile is not named.
    // 7 0 is the first id that differs; 8 0 adds nothing further and only one failure is counted.
    static const std::vector<RuleCase> cases = {
        {"Version4DisplayProfileFailsPart1", P::PdfA1b,
         intents({intent("GTS_PDFA1", PdfObjectId{5, 0}, DISPLAY_RGB_4)}),
         {{"PDFA1B-OUTPUTINTENT-001",
           "5 0: ICC output profile has class mntr, colour space RGB , and version 4.0",
           PdfObjectId{5, 0}}},
         1},
        {"Version4DisplayProfilePassesPart2", P::PdfA2b,
         intents({intent("GTS_PDFA1", PdfObjectId{5, 0}, DISPLAY_RGB_4)}), {}, 0},
        {"TwoFailingProfilesAreJoined", P::PdfA2b,
         intents({intent("GTS_PDFA1", PdfObjectId{5, 0}, header("mntr", "Lab ", 2)),
                  intent("GTS_PDFA1", std::nullopt, std::nullopt)}),
         {{"PDFA2B-OUTPUTINTENT-001",
           "5 0: ICC output profile has class mntr, colour space Lab , and version 2.0; "
           "direct profile: ICC output profile is shorter than the 20-byte header prefix "
           "required by this check",
           std::nullopt}},
         1},
        {"DecodeErrorIsTheFinding", P::PdfA1b,
         [](InspectionSummary& s, PdfDocument& d) {
             // With a decode error and no header, the error text becomes the whole message after
             // the object id "6 0".
             OutputIntentSummary entry = intent("GTS_PDFA1", PdfObjectId{6, 0}, std::nullopt);
             entry.dest_output_profile_decode_error = "could not decode ICC output profile "
                                                      "stream: corrupt";
             // The intents helper's function is called at once with this row's summary and
             // document.
             intents({entry})(s, d);
         },
         {{"PDFA1B-OUTPUTINTENT-001",
           "6 0: could not decode ICC output profile stream: corrupt", PdfObjectId{6, 0}}},
         1},
        {"ProfilesFiveFiveSevenAreOneIdentityFailure", P::PdfA1b,
         intents({intent("GTS_PDFA1", PdfObjectId{5, 0}, PRINTER_CMYK),
                  intent("GTS_PDFA1", PdfObjectId{5, 0}, PRINTER_CMYK),
                  intent("GTS_PDFX", std::nullopt, PRINTER_CMYK),
                  intent("GTS_PDFX", PdfObjectId{7, 0}, PRINTER_CMYK),
                  intent("GTS_PDFX", PdfObjectId{8, 0}, PRINTER_CMYK)}),
         {{"PDFA1B-OUTPUTINTENT-IDENTITY-001",
           "output intents reference different indirect destination profiles: 5 0 and 7 0",
           CATALOG}},
         1},
        {"PdfxProfileReferenceOnlyForPart2", P::PdfA3u,
         [](InspectionSummary& s, PdfDocument& d) {
             OutputIntentSummary entry = intent("GTS_PDFX", PdfObjectId{5, 0}, PRINTER_CMYK);
             entry.dest_output_profile_ref_present = true;
             // The same entry is used twice, so both intents name profile 5 0 and no identity
             // failure arises; only the reference entry is reported.
             intents({entry, entry})(s, d);
         },
         {{"PDFA3U-OUTPUTINTENT-PROFILE-REF-001",
           "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry", CATALOG}},
         1},
        {"DeviceSpacesWithoutAnOutputIntent", P::PdfA1b,
         [](InspectionSummary& s, PdfDocument&) {
             // With no output intent the PDF/A-1 output colour space is None. The context strings
             // reach the messages unchanged, and DeviceGray is worded as having no output colour
             // space defined.
             s.icc_based.device_rgb_context = "page 1/DefaultRGB";
             s.icc_based.device_cmyk_context = "page 2/cs";
             s.icc_based.device_gray_context = "content default DeviceGray";
         },
         {{"PDFA1B-DEVICE-RGB-001",
           "DeviceRGB is selected in page 1/DefaultRGB, but the PDF/A-1 output colour space is "
           "None",
           std::nullopt},
          {"PDFA1B-DEVICE-CMYK-001",
           "DeviceCMYK is selected in page 2/cs, but the PDF/A-1 output colour space is None",
           std::nullopt},
          {"PDFA1B-DEVICE-GRAY-001",
           "DeviceGray is selected in content default DeviceGray, but no PDF/A-1 output colour "
           "space is defined",
           std::nullopt}},
         3},
        // The last PDF/A intent decides; a PDF/X intent after it does not count.
        {"LastPdfaIntentDecidesTheOutputColourSpace", P::PdfA2b,
         [](InspectionSummary& s, PdfDocument& d) {
             intents({intent("GTS_PDFA1", PdfObjectId{5, 0}, header("prtr", "RGB ", 2)),
                      intent("GTS_PDFA1", PdfObjectId{5, 0}, PRINTER_CMYK),
                      intent("GTS_PDFX", PdfObjectId{5, 0}, header("prtr", "RGB ", 2))})(s, d);
             // The last PDF/A intent has a CMYK profile, so DeviceCMYK and DeviceGray pass and
             // only DeviceRGB fails. The message still says PDF/A-1 under a part 2 profile.
             s.icc_based.device_rgb_context = "page 1/cs";
             s.icc_based.device_cmyk_context = "page 1/cs";
             s.icc_based.device_gray_context = "page 1/cs";
         },
         {{"PDFA2B-DEVICE-RGB-001",
           "DeviceRGB is selected in page 1/cs, but the PDF/A-1 output colour space is "
           "Some(\"CMYK\")",
           std::nullopt}},
         1},
        {"ColourFindingsUnderPart1", P::PdfA1a,
         [](InspectionSummary& s, PdfDocument&) {
             // Under part 1, only failures, component_failures and invalid_devicen_components are
             // reported. The _pdfa2 list, colorants and separations are not. Rule ids keep the
             // PDFA1B prefix for PdfA1a. The two equal component findings give one row, so 1 + 2 +
             // 1 = 4 checks.
             s.icc_based.failures = {finding("ICCBased profile is shorter", std::nullopt)};
             s.icc_based.failures_pdfa2 = {finding("not read for part 1")};
             s.icc_based.component_failures = {finding("has /N None", PdfObjectId{9, 0}),
                                               finding("has /N None", PdfObjectId{9, 0})};
             s.icc_based.invalid_devicen_components = {finding("page 1/cs uses 9")};
             s.icc_based.invalid_devicen_colorants = {finding("not read for part 1")};
             s.icc_based.inconsistent_separations = {finding("not read for part 1")};
         },
         {{"PDFA1B-ICCBASED-001", "direct profile: ICCBased profile is shorter", std::nullopt},
          {"PDFA1B-ICCBASED-COMPONENTS-001", "has /N None", PdfObjectId{9, 0}},
          {"PDFA1B-DEVICEN-COMPONENTS-001", "direct DeviceN space: page 1/cs uses 9",
           std::nullopt}},
         4},
        {"ColourFindingsUnderPart2", P::PdfA2b,
         [](InspectionSummary& s, PdfDocument&) {
             // Under part 2 the _pdfa2 components list is read in place of the plain one, and
             // failures is not read. The two colorant findings give one row and the two separation
             // findings give another, so 1 + 2 + 2 = 5 checks.
             s.icc_based.failures = {finding("not read for part 2")};
             s.icc_based.invalid_devicen_components = {finding("not read for part 2")};
             s.icc_based.invalid_devicen_components_pdfa2 = {
                 finding("uses 33", PdfObjectId{12, 0})};
             s.icc_based.invalid_devicen_colorants = {finding("spot", std::nullopt),
                                                      finding("spot", PdfObjectId{12, 0})};
             s.icc_based.inconsistent_separations = {finding("Separation /S"),
                                                     finding("Separation /S")};
         },
         {{"PDFA2B-DEVICEN-COMPONENTS-001", "uses 33", PdfObjectId{12, 0}},
          {"PDFA2B-DEVICEN-COLORANTS-001", "direct DeviceN space: spot", std::nullopt},
          {"PDFA2B-SEPARATION-CONSISTENCY-001", "Separation /S", std::nullopt}},
         5},
    };
    return cases;
}

class ColorRules : public testing::TestWithParam<RuleCase> {};

TEST_P(ColorRules, ReportsTheseFailuresInThisOrder) {
    const RuleCase& c = GetParam();
    // The row's change is applied before evaluation under the row's profile. The ordered findings
    // and the failed-check total are then both compared.
    test::expect_conformance_failures(test::evaluate_changed(c.profile, c.change), c.profile,
                                      c.expected, c.failed_checks);
}

// Each instantiated test is named after its row's name field.
INSTANTIATE_TEST_SUITE_P(Rows, ColorRules, testing::ValuesIn(rule_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// From the use the executor records for `1 0 0 rg` on a page without DefaultRGB to the
// failure: and DeviceGray passes beside a CMYK output intent.
TEST(DeviceColorRules, RecordedUsesThroughInspectorAndRules) {
    // The minimal document's page has no DefaultRGB, so a DeviceRGB selection there is a direct
    // use.
    const std::string bytes = test::PdfBuilder::minimal().build();
    auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    ASSERT_TRUE(loaded.has_value());
    ContentExecutionSummary execution;
    // Two selections as the executor records them: the colour space name object and where it was
    // chosen.
    execution.selected_color_spaces = {
        {pdf::PdfObject::name("DeviceRGB"), "page 1/DefaultRGB"},
        {pdf::PdfObject::name("DeviceGray"), "page 1/DefaultGray"}};
    // The inspector turns these recorded selections into the device-space contexts that the rules
    // read.
    const auto colors = icc_based::inspect(*loaded, execution, SafetyLimits{});
    ASSERT_TRUE(colors.has_value());

    // Only the output intents are built, the output colour space is derived from them, and the
    // device-space check is run alone. Each failure is flattened to "rule message" for comparison.
    const auto failures_with = [&](const std::vector<OutputIntentSummary>& entries) {
        OutputIntentsSummary intents;
        intents.entries = entries;
        ValidationFailures failures;
        validate_device_color_spaces(pdfa_output_color_space(intents), *colors, failures);
        std::vector<std::string> out;
        for (const ValidationFailure& f : failures.entries) out.push_back(f.rule_id + " " + f.message);
        return out;
    };
    // With no intent, both DeviceRGB and DeviceGray fail, in that order.
    EXPECT_EQ(failures_with({}),
              (std::vector<std::string>{
                  "PDFA1B-DEVICE-RGB-001 DeviceRGB is selected in page 1/DefaultRGB, but the "
                  "PDF/A-1 output colour space is None",
                  "PDFA1B-DEVICE-GRAY-001 DeviceGray is selected in page 1/DefaultGray, but no "
                  "PDF/A-1 output colour space is defined"}));
    // Beside a CMYK PDF/A intent, DeviceGray passes and only DeviceRGB fails, naming Some("CMYK").
    EXPECT_EQ(failures_with({intent("GTS_PDFA1", PdfObjectId{5, 0}, PRINTER_CMYK)}),
              (std::vector<std::string>{
                  "PDFA1B-DEVICE-RGB-001 DeviceRGB is selected in page 1/DefaultRGB, but the "
                  "PDF/A-1 output colour space is Some(\"CMYK\")"}));
}

}  // namespace
}  // namespace karvel
