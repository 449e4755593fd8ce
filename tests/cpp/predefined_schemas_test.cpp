/*
 * Checks the predefined XMP schema tables in two forms: the original table alone, and the same
 * table preceded by the later schemas that PDF/A parts 2 and 3 use. Type lookups and namespace
 * lookups are checked directly for each form. Packets whose pdfaid:part selects the form are then
 * parsed, and the test checks which properties the record lists as undefined and which as holding
 * the wrong value type.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "karvel/xmp/metadata.hpp"
#include "karvel/xmp/predefined_schemas.hpp"
#include "karvel/xmp/value_types.hpp"
#include "xmp_packets.hpp"

namespace karvel {
namespace {

constexpr std::string_view BASIC = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view PHOTOSHOP = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view EXIF = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view DYNAMIC_MEDIA = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
constexpr std::string_view PDFA_ID = "http://www.aiim.org/pdfa/ns/id/";

// The bytes the lines take, each ended by a line feed.
std::size_t line_bytes(const std::vector<std::string>& lines) {
    // Each line counts its size plus one: {"ab", "c"} gives 3 + 2 = 5.
    return std::accumulate(lines.begin(), lines.end(), std::size_t{0},
                           [](std::size_t sum, const std::string& line) {
                               return sum + line.size() + 1;
                           });
}

TEST(PredefinedXmpTables, HoldEveryPropertyOnce) {
    // false gives the original table alone; true gives the later schemas followed by the original
    // table.
    const std::vector<std::string> original = predefined_xmp2004_lines(false);
    const std::vector<std::string> both = predefined_xmp2004_lines(true);
    EXPECT_EQ(original.size(), 172u);
    EXPECT_EQ(line_bytes(original), 9126u);
    ASSERT_EQ(both.size(), 172u + 110u);
    // The first 110 lines are the later schemas, and the next check requires the rest to equal the
    // original verbatim. A lookup in the combined table therefore meets a later row before the
    // original one.
    const std::vector<std::string> later(both.begin(), both.begin() + 110);
    EXPECT_EQ(line_bytes(later), 6849u);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), both.begin() + 110));

    // No key twice within one table, and every type already a type key.
    for (const auto* table : {&original, &later}) {
        std::set<std::string> keys;
        for (const std::string& line : *table) {
            // Each line reads "{namespace}name=type", split at the first '='. Keys must be unique
            // within a table but may repeat across the two, which is how a later row overrides an
            // original one.
            const std::size_t equals = line.find('=');
            EXPECT_TRUE(keys.insert(line.substr(0, equals)).second) << line;
            const std::string type = line.substr(equals + 1);
            // The type must already be in the form xmp_type_key produces, so lookups never need to
            // normalize it.
            EXPECT_EQ(xmp_type_key(type), type) << line;
        }
    }
    EXPECT_EQ(original.front(), "{http://ns.adobe.com/exif/1.0/}ApertureValue=rational");
    EXPECT_EQ(original.back(), "{http://www.aiim.org/pdfa/ns/id/}part=integer");
    EXPECT_EQ(later.front(), "{http://www.aiim.org/pdfa/ns/id/}corr=text");
}

TEST(PredefinedXmpTables, LaterSchemasComeFirstForParts2And3) {
    struct Row {
        std::string_view namespace_uri;
        std::string_view name;
        std::optional<std::string_view> part_1;
        std::optional<std::string_view> part_2;
    };
    // A nullopt part_1 means the original table lacks the property; the PDF/UA row is in neither
    // table. GPSMeasureMode and SupplementalCategories change type between the tables.
    const std::vector<Row> rows = {
        {BASIC, "CreateDate", "date", "date"},
        {"http://purl.org/dc/elements/1.1/", "title", "lang alt", "lang alt"},
        {"http://ns.adobe.com/xap/1.0/mm/", "History", "seq resourceevent", "seq resourceevent"},
        {PHOTOSHOP, "SupplementalCategories", "text", "bag text"},
        {EXIF, "GPSMeasureMode", "integer", "text"},
        {EXIF, "GPSLatitude", "gpscoordinate", "gpscoordinate"},
        {PDFA_ID, "corr", std::nullopt, "text"},
        {DYNAMIC_MEDIA, "videoFrameSize", std::nullopt, "dimensions"},
        {"http://ns.adobe.com/camera-raw-settings/1.0/", "ToneCurve", std::nullopt, "seq text"},
        {BASIC, "Foo", std::nullopt, std::nullopt},
        {"http://www.aiim.org/pdfua/ns/id/", "part", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(predefined_xmp2004_type(row.namespace_uri, row.name, false), row.part_1)
            << row.name;
        EXPECT_EQ(predefined_xmp2004_type(row.namespace_uri, row.name, true), row.part_2)
            << row.name;
    }
    // The DynamicMedia namespace is predefined only with the later schemas, the PDF/A
    // identification namespace in both forms, and the PDF/UA one in neither.
    EXPECT_FALSE(predefined_xmp2004_namespace(DYNAMIC_MEDIA, false));
    EXPECT_TRUE(predefined_xmp2004_namespace(DYNAMIC_MEDIA, true));
    EXPECT_TRUE(predefined_xmp2004_namespace(PDFA_ID, false));
    EXPECT_FALSE(predefined_xmp2004_namespace("http://www.aiim.org/pdfua/ns/id/", true));
    // Namespaces compare exactly.
    EXPECT_FALSE(predefined_xmp2004_namespace("http://ns.adobe.com/xap/1.0", false));
}

// `part` is the text of pdfaid:part. `undefined` holds expected property keys, and `value_types`
// holds expected "key (type)" entries.
struct PacketCase {
    const char* name;
    std::string part;
    std::string properties;
    std::set<std::string> undefined;
    std::set<std::string> value_types;
};

void PrintTo(const PacketCase& c, std::ostream* out) { *out << c.name; }

// Extra prefix declarations placed on the rdf:Description that each case builds.
const std::string NAMESPACES =
    " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'"
    " xmlns:exif='http://ns.adobe.com/exif/1.0/'"
    " xmlns:xmpDM='http://ns.adobe.com/xmp/1.0/DynamicMedia/'"
    " xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'"
    " xmlns:stRef='http://ns.adobe.com/xap/1.0/sType/ResourceRef#'"
    " xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'";

std::string key(std::string_view namespace_uri, std::string_view rest) {
    return "{" + std::string(namespace_uri) + "}" + std::string(rest);
}

const std::vector<PacketCase>& packet_cases() {
    // An undefined property appears in both sets, with "(undefined)" as its type. An empty element
    // (xmp:ModifyDate) and both GPS coordinate forms pass without a report, and a property in a
    // namespace the selected form does not predefine is not reported at all.
    static const std::vector<PacketCase> cases = {
        {"ConformingValues", "1",
         "<xmp:CreateDate>2024-01-01T10:00:00+01:00</xmp:CreateDate>"
         "<xmp:ModifyDate/>"
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title>"
         "<dc:creator><rdf:Seq><rdf:li>A</rdf:li></rdf:Seq></dc:creator>"
         "<dc:format>application/pdf</dc:format>"
         "<exif:GPSLatitude>12,34.56N</exif:GPSLatitude>"
         "<exif:GPSLongitude>123,34,56E</exif:GPSLongitude>"
         "<xmpMM:DerivedFrom stRef:instanceID='uuid:1' stRef:documentID='uuid:2'/>"
         "<xmpMM:History><rdf:Seq><rdf:li stEvt:action='converted'"
         " stEvt:when='2024-01-01T10:00:00Z'/></rdf:Seq></xmpMM:History>",
         {},
         {}},
        {"CreateDateNotADate", "1", "<xmp:CreateDate>yesterday</xmp:CreateDate>", {},
         {key(BASIC, "CreateDate (date)")}},
        {"UnknownBasicProperty", "1", "<xmp:Foo>1</xmp:Foo>", {key(BASIC, "Foo")},
         {key(BASIC, "Foo (undefined)")}},
        {"TitleWithoutLanguages", "1",
         "<dc:title><rdf:Alt><rdf:li>T</rdf:li></rdf:Alt></dc:title>", {},
         {key("http://purl.org/dc/elements/1.1/", "title (lang alt)")}},
        {"CreatorAsPlainText", "1", "<dc:creator>A</dc:creator>", {},
         {key("http://purl.org/dc/elements/1.1/", "creator (seq propername)")}},
        // The legacy Dublin Core namespace is read as the current one.
        {"LegacyDublinCore", "1", "<dc11:creator>A</dc11:creator>", {},
         {key("http://purl.org/dc/elements/1.1/", "creator (seq propername)")}},
        {"ColorSpaceNotAnInteger", "1", "<exif:ColorSpace>1.0</exif:ColorSpace>", {},
         {key(EXIF, "ColorSpace (integer)")}},
        {"SupplementalCategoriesAsTextInPart1", "1",
         "<photoshop:SupplementalCategories>a</photoshop:SupplementalCategories>", {}, {}},
        {"SupplementalCategoriesAsTextInPart2", "2",
         "<photoshop:SupplementalCategories>a</photoshop:SupplementalCategories>", {},
         {key(PHOTOSHOP, "SupplementalCategories (bag text)")}},
        {"GpsMeasureModeAsTextInPart1", "1", "<exif:GPSMeasureMode>x</exif:GPSMeasureMode>", {},
         {key(EXIF, "GPSMeasureMode (integer)")}},
        {"GpsMeasureModeAsTextInPart2", "2", "<exif:GPSMeasureMode>x</exif:GPSMeasureMode>", {},
         {}},
        {"CorrectionInPart1", "1", "<pdfaid:corr>1</pdfaid:corr>", {key(PDFA_ID, "corr")},
         {key(PDFA_ID, "corr (undefined)")}},
        {"CorrectionInPart2", "2", "<pdfaid:corr>1</pdfaid:corr>", {}, {}},
        // Outside the predefined namespaces for part 1: left to the extension schemas.
        {"DynamicMediaInPart1", "1", "<xmpDM:foo>1</xmpDM:foo>", {}, {}},
        {"DynamicMediaInPart2", "2", "<xmpDM:foo>1</xmpDM:foo><xmpDM:loop>yes</xmpDM:loop>",
         {key(DYNAMIC_MEDIA, "foo")},
         {key(DYNAMIC_MEDIA, "foo (undefined)"), key(DYNAMIC_MEDIA, "loop (boolean)")}},
        // Only "2" or "3" exactly selects the later schemas.
        {"PartWrittenWithALeadingZero", "02", "<pdfaid:corr>1</pdfaid:corr>",
         {key(PDFA_ID, "corr")}, {key(PDFA_ID, "corr (undefined)")}},
        {"DerivedFromWithAForeignField", "1",
         "<xmpMM:DerivedFrom rdf:parseType='Resource'><ex:id>1</ex:id></xmpMM:DerivedFrom>", {},
         {key("http://ns.adobe.com/xap/1.0/mm/", "DerivedFrom (resourceref)")}},
    };
    return cases;
}

class PredefinedXmpPacket : public testing::TestWithParam<PacketCase> {};

// Every packet sets pdfaid:part first, so the part value can select the table used for the
// properties that follow.
TEST_P(PredefinedXmpPacket, ListsUndefinedPropertiesAndWrongShapes) {
    const PacketCase& c = GetParam();
    const std::string packet = test::xmp_packet(
        "<rdf:Description rdf:about=''" + NAMESPACES + "><pdfaid:part>" + c.part +
        "</pdfaid:part>" + c.properties + "</rdf:Description>");
    const auto record = parse_xmp(packet);
    ASSERT_TRUE(record) << record.error();
    // Compared as sets, so neither the order of the record's lists nor a repeated entry affects
    // the result.
    EXPECT_EQ(std::set<std::string>(record->invalid_predefined_xmp_properties.begin(),
                                    record->invalid_predefined_xmp_properties.end()),
              c.undefined);
    EXPECT_EQ(std::set<std::string>(record->invalid_predefined_xmp_value_types.begin(),
                                    record->invalid_predefined_xmp_value_types.end()),
              c.value_types);
}

// Names each instance after its case, so failures and test filters show it as
// Rows/ConformingValues and so on.
INSTANTIATE_TEST_SUITE_P(Rows, PredefinedXmpPacket, testing::ValuesIn(packet_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karvel
