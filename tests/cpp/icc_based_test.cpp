// The colour-space inspector over recorded colour-space uses (filled here as content execution
// would fill them) and over every DeviceN array of the document.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "karvel/content/icc_based.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "icc_profiles.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using test::icc_profile;
using test::PdfBuilder;
using Lines = std::vector<std::string>;

// Findings with no object id print as "-: description", which is how findings reported against a
// content context show up, such as "-: page 1/cs uses …". Otherwise the object number and
// generation lead, so object {10, 0} with description "x" gives "10 0: x".
std::string describe(const RuleFailure& f) {
    if (!f.object_id) return "-: " + f.description;
    return std::to_string(f.object_id->object_number) + " " +
           std::to_string(f.object_id->generation) + ": " + f.description;
}

// Findings keep their order and duplicates, so comparing against a Lines value also checks how
// many findings there are and in what order they came.
Lines lines(const std::vector<RuleFailure>& findings) {
    Lines out;
    for (const RuleFailure& f : findings) out.push_back(describe(f));
    return out;
}

// A loaded document and the colour-space uses recorded against it. A use names an object of
// the document: its value is that object as the executor would have recorded it, resolved.
class Uses {
public:
    // The builder's bytes are loaded with default options. If loading fails, only a test failure
    // is recorded and the document stays default-constructed, so later use() lookups fail their
    // own expectations instead of crashing.
    explicit Uses(const PdfBuilder& builder) {
        auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(builder.build()), {});
        EXPECT_TRUE(loaded.has_value());
        if (loaded) document_ = std::move(loaded).value();
    }

    // Looks up object `number` at generation 0 and records it with its context string. If the
    // object is missing, a default PdfObject is recorded instead, so the number of recorded uses
    // still matches the calls. The method returns *this so uses can be chained.
    Uses& use(std::uint32_t number, std::string context) {
        const pdf::PdfObject* value = document_.object({number, 0});
        EXPECT_NE(value, nullptr) << number;
        execution_.selected_color_spaces.push_back(
            {value ? *value : pdf::PdfObject(), std::move(context)});
        return *this;
    }
    // Records a bare name operand such as "DeviceRGB", "G" or "CMYK" without looking anything up
    // in the document.
    Uses& use_name(std::string_view name, std::string context) {
        execution_.selected_color_spaces.push_back({pdf::PdfObject::name(name), std::move(context)});
        return *this;
    }
    // Sets the flag that the device-space test expects to report as "content default DeviceGray".
    Uses& default_gray() {
        execution_.uses_default_gray = true;
        return *this;
    }

    // Returns the raw result, so tests that expect the run to end can inspect the PdfError.
    Result<IccBasedSummary, PdfError> inspect(const SafetyLimits& limits = {}) const {
        return icc_based::inspect(document_, execution_, limits);
    }
    // For runs expected to succeed. On error, the error's display text goes into the failure
    // message and an empty summary is returned, so the comparisons that follow fail instead of
    // dereferencing an error.
    IccBasedSummary summary(const SafetyLimits& limits = {}) const {
        auto result = inspect(limits);
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().display());
        return result ? std::move(result).value() : IccBasedSummary{};
    }

private:
    // Holds the loaded document. It is default-constructed when loading fails.
    pdf::ParsedDocument document_;
    // Collects the colour-space uses and the DeviceGray flag that use(), use_name() and
    // default_gray() record. Each call to summary() sees everything recorded so far.
    ContentExecutionSummary execution_;
};

// Objects 1-3 of a one-page document, then `objects`.
PdfBuilder document(const std::map<std::uint32_t, std::string>& objects = {}) {
    PdfBuilder builder = PdfBuilder::minimal();
    builder.trailer("/Root 1 0 R");
    // A std::map iterates in ascending key order, so the extra objects are added by increasing
    // number.
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder;
}

// ------------------------------------------------------------------------- ICC profiles

struct ProfileCase {
    // Names the generated test through the INSTANTIATE_TEST_SUITE_P lambda, so it must be a valid,
    // unique test-name identifier.
    const char* name;
    std::string dictionary;  // entries of the profile stream 10
    std::string data;
    // Expected lines of summary.failures. failures_pdfa2 and component_failures below hold the
    // expected lines of the fields with those names.
    Lines failures;
    Lines failures_pdfa2;
    Lines component_failures;
};

// Makes gtest print a parameter as its row name instead of dumping the struct.
void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.name; }

const std::vector<ProfileCase>& profile_cases() {
    // In these rows, version 4.2 fails only the first list while version 5.0 fails both lists. An
    // indirect /N (11 0 R, whose object holds 4) is reported as None. An XYZ profile matches no
    // /N. The 19-byte row falls below the 20-byte header prefix and also leaves the data colour
    // space unknown.
    static const std::vector<ProfileCase> cases = {
        {"Version2DisplayRgbPasses", "/N 3", icc_profile("mntr", "RGB ", 2, 1), {}, {}, {}},
        {"Version4DisplayRgbFailsPart1Only", "/N 3", icc_profile("mntr", "RGB ", 4, 2),
         {"10 0: ICCBased profile has class \"mntr\", colour space \"RGB \", and version 4.2"},
         {},
         {}},
        {"Version5FailsBothParts", "/N 1", icc_profile("prtr", "GRAY", 5),
         {"10 0: ICCBased profile has class \"prtr\", colour space \"GRAY\", and version 5.0"},
         {"10 0: ICCBased profile has class \"prtr\", colour space \"GRAY\", and version 5.0"},
         {}},
        {"ThreeComponentsOnACmykProfile", "/N 3", icc_profile("prtr", "CMYK", 2), {}, {},
         {"10 0: ICCBased profile has /N Some(3) and data colour space \"CMYK\""}},
        {"ComponentsByReferenceCountAsAbsent", "/N 11 0 R", icc_profile("prtr", "CMYK", 2), {}, {},
         {"10 0: ICCBased profile has /N None and data colour space \"CMYK\""}},
        {"XyzMatchesNoComponentCount", "/N 3", icc_profile("scnr", "XYZ ", 2),
         {"10 0: ICCBased profile has class \"scnr\", colour space \"XYZ \", and version 2.0"},
         {"10 0: ICCBased profile has class \"scnr\", colour space \"XYZ \", and version 2.0"},
         {"10 0: ICCBased profile has /N Some(3) and data colour space \"XYZ \""}},
        {"NineteenBytesAreTooShort", "/N 3", icc_profile("mntr", "RGB ", 2, 0, 19),
         {"10 0: ICCBased profile is shorter than the 20-byte header prefix required by this "
          "check"},
         {},
         {"10 0: ICCBased profile is too short to determine its data colour space"}},
    };
    // The static table is built once and returned by reference for testing::ValuesIn.
    return cases;
}

class IccProfiles : public testing::TestWithParam<ProfileCase> {};

TEST_P(IccProfiles, JudgesTheHeaderAndComponents) {
    const ProfileCase& c = GetParam();
    // Object 11 gives "/N 11 0 R" a target, and object 12 is the ICCBased array that refers to
    // profile stream 10.
    PdfBuilder builder = document({{11, "4"}, {12, "[/ICCBased 10 0 R]"}});
    builder.stream(10, c.dictionary, c.data);
    const IccBasedSummary summary = Uses(builder).use(12, "page 1/cs").summary();
    EXPECT_EQ(lines(summary.failures), c.failures);
    EXPECT_EQ(lines(summary.failures_pdfa2), c.failures_pdfa2);
    EXPECT_EQ(lines(summary.component_failures), c.component_failures);
}

INSTANTIATE_TEST_SUITE_P(Rows, IccProfiles, testing::ValuesIn(profile_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Stream 10 claims FlateDecode, but its data is not deflated. This yields a finding rather than an
// error, and profile 14 (version 4) is still judged afterwards. Findings follow the order of the
// uses, 10 then 14. Neither profile adds to failures_pdfa2, which matches the version-4 row of the
// table.
TEST(IccProfiles, UndecodableProfileIsAFindingAndTheRunGoesOn) {
    PdfBuilder builder = document({{12, "[/ICCBased 10 0 R]"}, {13, "[/ICCBased 14 0 R]"}});
    builder.stream(10, "/N 3 /Filter /FlateDecode", "not deflated at all")
        .stream(14, "/N 3", icc_profile("mntr", "RGB ", 4));
    const IccBasedSummary summary = Uses(builder).use(12, "page 1/cs").use(13, "page 2/cs").summary();
    ASSERT_EQ(summary.failures.size(), 2u);
    EXPECT_TRUE(summary.failures[0].description.starts_with(
        "could not decode ICCBased profile stream: "))
        << summary.failures[0].description;
    EXPECT_EQ(summary.failures[0].object_id, (PdfObjectId{10, 0}));
    EXPECT_EQ(summary.failures[1].object_id, (PdfObjectId{14, 0}));
    EXPECT_EQ(lines(summary.component_failures),
              Lines{"10 0: could not decode the ICCBased profile colour space"});
    EXPECT_TRUE(summary.failures_pdfa2.empty());
}

// A profile used on ten pages, and as the base of an Indexed space, is judged once.
TEST(IccProfiles, OneProfileUsedOnManyPagesGivesOneFinding) {
    // Object 13 holds its own ICCBased array as the Indexed base, yet it names the same stream 10.
    // The 11 uses below therefore yield a single finding in each list, keyed by profile object.
    // Setting /N 4 on an RGB profile gives the component finding.
    PdfBuilder builder =
        document({{12, "[/ICCBased 10 0 R]"}, {13, "[/Indexed [/ICCBased 10 0 R] 1 <00ff>]"}});
    builder.stream(10, "/N 4", icc_profile("mntr", "RGB ", 4));
    Uses uses(builder);
    for (int page = 1; page <= 10; ++page) uses.use(12, "page " + std::to_string(page) + "/cs");
    uses.use(13, "page 11/cs");
    const IccBasedSummary summary = uses.summary();
    EXPECT_EQ(lines(summary.failures),
              Lines{"10 0: ICCBased profile has class \"mntr\", colour space \"RGB \", and "
                    "version 4.0"});
    EXPECT_EQ(lines(summary.component_failures),
              Lines{"10 0: ICCBased profile has /N Some(4) and data colour space \"RGB \""});
}

// The profile is 4096 bytes against a 1024-byte decoded limit. Unlike an undecodable profile, this
// ends the run with IccDecodeLimit instead of adding a finding.
TEST(IccProfiles, ProfileOverTheDecodedSizeLimitEndsTheRun) {
    PdfBuilder builder = document({{12, "[/ICCBased 10 0 R]"}});
    builder.stream(10, "/N 3", icc_profile("mntr", "RGB ", 2, 0, 4096));
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1024;
    const auto result = Uses(builder).use(12, "page 1/cs").inspect(limits);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is<PdfError::IccDecodeLimit>());
    EXPECT_TRUE(result.error().display().starts_with(
        "ICC profile stream exceeds the decoded-size limit: ICCBased profile: "))
        << result.error().display();
}

// ------------------------------------------------------------------ device colour spaces

TEST(DeviceColorSpaces, FirstContextOfEachSpaceIsKept) {
    // The expected contexts show that only the first use of each device space is kept.
    // default_gray() is recorded before the "G" name, so Gray keeps the default context. The
    // Indexed base DeviceRGB on page 1 beats the later DeviceRGB name. The Separation alternate on
    // page 2 beats the later "CMYK" name. Spaces met as a base or alternate get "/alternate or
    // base" appended to their context.
    PdfBuilder builder = document({{12, "[/Indexed /DeviceRGB 1 <000000ffffff>]"},
                                   {13, "[/Separation /Spot /DeviceCMYK 14 0 R]"},
                                   {14, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}});
    const IccBasedSummary summary = Uses(builder)
                                        .default_gray()
                                        .use_name("G", "page 1/inline image")
                                        .use(12, "page 1/cs")
                                        .use_name("DeviceRGB", "page 2/DefaultRGB")
                                        .use(13, "page 2/XObject /Im1")
                                        .use_name("CMYK", "page 3/K")
                                        .summary();
    EXPECT_EQ(summary.device_gray_context, "content default DeviceGray");
    EXPECT_EQ(summary.device_rgb_context, "page 1/cs/alternate or base");
    EXPECT_EQ(summary.device_cmyk_context, "page 2/XObject /Im1/alternate or base");
}

TEST(DeviceColorSpaces, NothingUsedLeavesEveryContextAbsent) {
    // A Pattern name records no device space, and a document with no DeviceN arrays gives the
    // document walk nothing to report, so the whole summary equals the default.
    const IccBasedSummary summary = Uses(document()).use_name("Pattern", "page 1/cs").summary();
    EXPECT_EQ(summary, IccBasedSummary{});
}

// ------------------------------------------------------------------------------- DeviceN

// `count` colorant names: process colorants first, then spot names.
std::string colorants(int count) {
    // Spot names are numbered by their position, so they start at /Spot4. For example,
    // colorants(5) gives "[/Cyan /Magenta /Yellow /Black  /Spot4 ]", with two spaces because the
    // spot branch begins with its own space.
    static const char* const PROCESS[] = {"/Cyan", "/Magenta", "/Yellow", "/Black"};
    std::string names = "[";
    for (int i = 0; i < count; ++i) {
        names += i < 4 ? PROCESS[i] : " /Spot" + std::to_string(i);
        names += ' ';
    }
    return names + "]";
}

struct DeviceNCase {
    const char* name;
    // Expected lines for invalid_devicen_components. The next two fields hold the expected lines
    // for the _pdfa2 list and for invalid_devicen_colorants.
    std::string space;  // object 12, selected in content and present in the document
    Lines components;
    Lines components_pdfa2;
    Lines colorants;
};

void PrintTo(const DeviceNCase& c, std::ostream* out) { *out << c.name; }

// The content-context form of the nine-component finding, printed with the "-: " prefix.
const std::string COUNT_9 = "page 1/cs uses a DeviceN colour space with 9 components";
// The document-walk form of the same finding, reported against holding object 12.
const std::string DOCUMENT_9 = "12 0: an object uses a DeviceN colour space with 9 components";

const std::vector<DeviceNCase>& devicen_cases() {
    // In these rows, two components pass, while 9, 32 and 33 components fail the first list. Only
    // 33 fails the _pdfa2 list. Each failure appears twice: first for the content use, with no
    // object id, and then from the document walk under object 12. A spot name without a /Colorants
    // entry is reported the same two ways.
    static const std::vector<DeviceNCase> cases = {
        {"ProcessColorantsOnly", "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 20 0 R]", {}, {}, {}},
        {"SpotWithoutAttributes", "[/DeviceN [/Cyan /Spot1] /DeviceCMYK 20 0 R]", {}, {},
         {"-: page 1/cs uses a spot colour without a matching DeviceN /Colorants entry",
          "12 0: a DeviceN colour space has a spot colour without a matching /Colorants entry"}},
        {"SpotDefinedByColorants",
         "[/DeviceN [/Cyan /Spot1] /DeviceCMYK 20 0 R << /Colorants << /Spot1 null >> >>]", {},
         {}, {}},
        {"NineComponentsContentFirstThenTheObject",
         "[/DeviceN " + colorants(9) + " /DeviceCMYK 20 0 R << /Colorants 21 0 R >>]",
         {"-: " + COUNT_9, DOCUMENT_9},
         {},
         {}},
        {"ThirtyTwoComponentsOnlyForPart1",
         "[/DeviceN " + colorants(32) + " /DeviceCMYK 20 0 R << /Colorants 21 0 R >>]",
         {"-: page 1/cs uses a DeviceN colour space with 32 components",
          "12 0: an object uses a DeviceN colour space with 32 components"},
         {},
         {}},
        {"ThirtyThreeComponentsForBothParts",
         "[/DeviceN " + colorants(33) + " /DeviceCMYK 20 0 R << /Colorants 21 0 R >>]",
         {"-: page 1/cs uses a DeviceN colour space with 33 components",
          "12 0: an object uses a DeviceN colour space with 33 components"},
         {"-: page 1/cs uses a DeviceN colour space with 33 components",
          "12 0: an object uses a DeviceN colour space with 33 components"},
         {}},
    };
    return cases;
}

class DeviceN : public testing::TestWithParam<DeviceNCase> {};

TEST_P(DeviceN, CountsComponentsAndChecksColorants) {
    const DeviceNCase& c = GetParam();
    // Builds /Colorants entries for /Spot4 through /Spot32, which covers every spot name
    // colorants(33) produces, so the counting rows raise no colorant findings.
    std::string defined = "<<";
    for (int i = 4; i < 33; ++i) defined += " /Spot" + std::to_string(i) + " null";
    // The same object is used twice with the same context, yet each expected list holds one
    // content line, so repeated identical uses are reported once.
    const IccBasedSummary summary =
        Uses(document({{12, c.space},
                       {20, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
                       {21, defined + " >>"}}))
            .use(12, "page 1/cs")
            .use(12, "page 1/cs")
            .summary();
    EXPECT_EQ(lines(summary.invalid_devicen_components), c.components);
    EXPECT_EQ(lines(summary.invalid_devicen_components_pdfa2), c.components_pdfa2);
    EXPECT_EQ(lines(summary.invalid_devicen_colorants), c.colorants);
}

INSTANTIATE_TEST_SUITE_P(Rows, DeviceN, testing::ValuesIn(devicen_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Spaces written in place anywhere are reported under the object that holds them, once each
// however often other objects refer to it.
TEST(DeviceN, DocumentWalkReportsTheHoldingObject) {
    // This inline DeviceN has nine colorants and no attributes dictionary, so each holding object
    // also gets a colorant finding, two in all. Object 15 refers back to 14 twice, and 14 links on
    // to 15 through /Next, yet each object is reported once and the walk ends.
    const std::string nine = "[/DeviceN " + colorants(9) + " /DeviceCMYK 20 0 R]";
    const IccBasedSummary summary =
        Uses(document({{14, "<< /ColorSpace << /CS0 " + nine + " >> /Next 15 0 R >>"},
                       {15, "[14 0 R 14 0 R << /A [" + nine + "] >>]"},
                       {20, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}}))
            .summary();
    EXPECT_EQ(lines(summary.invalid_devicen_components),
              (Lines{"14 0: an object uses a DeviceN colour space with 9 components",
                     "15 0: an object uses a DeviceN colour space with 9 components"}));
    EXPECT_EQ(summary.invalid_devicen_colorants.size(), 2u);
}

// A valid file with a long outline: the walk must not descend along /Next.
TEST(DeviceN, LongOutlineChainIsWalkedWithoutRecursion) {
    // Object 1 is replaced by a catalog that points to outline root 10. Items 11 through 50010
    // chain through /Next, and the last one has none. With no colour spaces present, the summary
    // stays empty, so the test checks only that the walk finishes.
    constexpr std::uint32_t ITEMS = 50000;
    PdfBuilder builder = document();
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>")
        .object(10, "<< /First 11 0 R /Count " + std::to_string(ITEMS) + " >>");
    for (std::uint32_t i = 0; i < ITEMS; ++i) {
        const std::uint32_t number = 11 + i;
        std::string body = "<< /Title (x) /Parent 10 0 R";
        if (i + 1 < ITEMS) body += " /Next " + std::to_string(number + 1) + " 0 R";
        builder.object(number, body + " >>");
    }
    EXPECT_EQ(Uses(builder).summary(), IccBasedSummary{});
}

// --------------------------------------------------------------------------- Separation

const std::string TINT_ENTRIES = "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]";
// Streams 14 and 15 below carry this identical code, so their tint transforms are equal in content
// even though they are different objects.
const std::string TINT_CODE = "{dup dup dup}";

// Uses 12 and 13 have equal alternates and transforms held in different objects, and 16 has no
// transform; the test expects none of these to be reported.
TEST(Separations, EqualAlternatesAndTintTransformsAreConsistent) {
    PdfBuilder builder = document({{12, "[/Separation /Spot1 /DeviceCMYK 14 0 R]"},
                                   {13, "[/Separation /Spot1 /DeviceCMYK 15 0 R]"},
                                   {16, "[/Separation /Spot1 /DeviceCMYK]"},
                                   {17, "[/Indexed [/Separation /Spot1 /DeviceRGB 14 0 R] 1 <0011>]"}});
    builder.stream(14, TINT_ENTRIES, TINT_CODE).stream(15, TINT_ENTRIES, TINT_CODE);
    Uses uses(builder);
    uses.use(12, "page 1/cs").use(13, "page 2/cs").use(16, "page 3/cs");
    // Uses accumulate across summary() calls, so the next summary re-inspects these three uses
    // together with the new ones.
    EXPECT_TRUE(uses.summary().inconsistent_separations.empty());

    // Another alternate, met through an Indexed base, once per use.
    uses.use(17, "page 4/cs").use(17, "page 5/cs");
    // Object 17's Separation has a DeviceRGB alternate and is used twice. It gives one line per
    // use, and neither line has an object id.
    EXPECT_EQ(lines(uses.summary().inconsistent_separations),
              (Lines{"-: Separation /Spot1 has inconsistent alternate space or tint transform",
                     "-: Separation /Spot1 has inconsistent alternate space or tint transform"}));
}

TEST(Separations, DifferentLengthsAreInconsistent) {
    PdfBuilder builder = document({{12, "[/Separation /Spot1 /DeviceCMYK 14 0 R]"},
                                   {13, "[/Separation /Spot1 /DeviceCMYK 15 0 R]"}});
    // The two transforms differ only by one trailing space in the stream data. Two uses give a
    // single finding.
    builder.stream(14, TINT_ENTRIES, TINT_CODE).stream(15, TINT_ENTRIES, TINT_CODE + " ");
    EXPECT_EQ(Uses(builder).use(12, "page 1/cs").use(13, "page 1/cs").summary()
                  .inconsistent_separations.size(),
              1u);
}

// Tint transforms that share parts along many paths: each pair of objects is compared once.
TEST(Separations, SharedPartsAreComparedOnce) {
    // Objects 100 through 159 and 200 through 259 are arrays that each name the next object twice,
    // ending in streams 160 and 260. That gives 2^60 paths through each transform, so the
    // comparison must remember pairs it has already compared.
    std::map<std::uint32_t, std::string> objects = {
        {12, "[/Separation /Spot1 /DeviceCMYK 100 0 R]"},
        {13, "[/Separation /Spot1 /DeviceCMYK 200 0 R]"}};
    constexpr std::uint32_t LEVELS = 60;
    for (std::uint32_t first : {100u, 200u}) {
        for (std::uint32_t k = 0; k < LEVELS; ++k) {
            const std::string next = std::to_string(first + k + 1) + " 0 R";
            objects[first + k] = "[" + next + " " + next + "]";
        }
    }
    PdfBuilder builder = document(objects);
    builder.stream(100 + LEVELS, TINT_ENTRIES, TINT_CODE)
        .stream(200 + LEVELS, TINT_ENTRIES, TINT_CODE);
    const auto start = std::chrono::steady_clock::now();
    const IccBasedSummary summary = Uses(builder).use(12, "page 1/cs").use(13, "page 1/cs").summary();
    EXPECT_TRUE(summary.inconsistent_separations.empty());
    // The time bound is what detects an exponential comparison, since the result alone would be
    // the same either way.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Objects 14 and 15 each contain a reference to themselves. Comparing the two transforms reaches
// the reference-depth limit, and the whole run ends with that error.
TEST(Separations, ReferenceCycleInAComparedTintTransformIsReferenceDepth) {
    const auto result =
        Uses(document({{12, "[/Separation /Spot1 /DeviceCMYK 14 0 R]"},
                       {13, "[/Separation /Spot1 /DeviceCMYK 15 0 R]"},
                       {14, "[14 0 R]"},
                       {15, "[15 0 R]"}}))
            .use(12, "page 1/cs")
            .use(13, "page 1/cs")
            .inspect();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is<PdfError::ReferenceDepth>()) << result.error().display();
}

// Unlike an undecodable ICC profile, undecodable tint transforms end the run, with the exact error
// text below.
TEST(Separations, UndecodableTintTransformEndsTheRun) {
    PdfBuilder builder = document({{12, "[/Separation /Spot1 /DeviceCMYK 14 0 R]"},
                                   {13, "[/Separation /Spot1 /DeviceCMYK 15 0 R]"}});
    builder.stream(14, TINT_ENTRIES + " /Filter /FlateDecode", "garbage")
        .stream(15, TINT_ENTRIES + " /Filter /FlateDecode", "garbage");
    const auto result = Uses(builder).use(12, "page 1/cs").use(13, "page 1/cs").inspect();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(),
              "required object has an unexpected type: could not decode Separation stream");
}

}  // namespace
}  // namespace karvel
