/*
 * Exercises parse_xmp, which turns an XMP packet string into an XmpMetadata record or an error
 * text. The parsed and error_of helpers assert which of the two a packet must give and unwrap it,
 * and xmp_packet and xmp_description build packets around the fragment under test. The tests cover
 * identification and compared values, identification prefixes, localized titles and language
 * normalization, creator arrays, CDATA, control-character repair, packet headers, locating the RDF
 * root, XML safety limits and UTF-16 input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "karvel/xmp/metadata.hpp"
#include "karvel/xmp/packet_properties.hpp"
#include "xmp_packets.hpp"

namespace karvel {
namespace {

using test::xmp_description;
using test::xmp_packet;
using Texts = std::vector<std::string>;

// Opens rdf:RDF with the rdf and dc prefixes bound; followed by TITLE and a closing tag it forms a
// root whose only visible effect is dc_title_present, a marker that the root was found.
const char* const RDF_OPEN = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
                             " xmlns:dc='http://purl.org/dc/elements/1.1/'>";
const char* const TITLE = "<rdf:Description><dc:title>t</dc:title></rdf:Description>";

// On failure the test is marked failed and a default record is returned, so later expectations
// still run; a successful parse that finds no root must also compare equal to that default, which
// the root-finding test relies on.
XmpMetadata parsed(const std::string& packet) {
    auto record = parse_xmp(packet);
    EXPECT_TRUE(record) << packet << "\n  -> " << record.error();
    return record ? *record : XmpMetadata{};
}

// An unexpected success is a test failure and yields the empty string, so no expected message can
// match by accident.
std::string error_of(const std::string& packet) {
    const auto record = parse_xmp(packet);
    EXPECT_FALSE(record) << packet;
    return record ? std::string() : record.error();
}

TEST(ParseXmp, ReadsTheIdentificationAndTheComparedValues) {
    // part is given as an attribute and conformance as an element; both fill the all-values lists
    // and the single fields, and ModifyDate given through rdf:resource is read as its value.
    const XmpMetadata record = parsed(xmp_packet(
        "<rdf:Description rdf:about='' pdfaid:part='1' xmp:CreatorTool='Writer'>"
        "<pdfaid:conformance>B</pdfaid:conformance>"
        "<pdfuaid:part>1</pdfuaid:part>"
        "<pdf:Producer>Press</pdf:Producer><pdf:Keywords>a, b</pdf:Keywords>"
        "<xmp:CreateDate>2024-01-01T12:00:00Z</xmp:CreateDate>"
        "<xmp:ModifyDate rdf:resource='2024-02-01'/>"
        "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>About</rdf:li></rdf:Alt>"
        "</dc:description>"
        "</rdf:Description>"));
    EXPECT_EQ(record.pdfa_parts, Texts{"1"});
    EXPECT_EQ(record.pdfa_conformances, Texts{"B"});
    EXPECT_EQ(record.pdfa_part, "1");
    EXPECT_EQ(record.pdfa_conformance, "B");
    EXPECT_TRUE(record.pdfa_identification_present);
    EXPECT_TRUE(record.pdfua_identification_present);
    EXPECT_EQ(record.pdfua_parts, Texts{"1"});
    EXPECT_EQ(record.creator_tools, Texts{"Writer"});
    EXPECT_EQ(record.producers, Texts{"Press"});
    EXPECT_EQ(record.keywords, Texts{"a, b"});
    EXPECT_EQ(record.create_dates, Texts{"2024-01-01T12:00:00Z"});
    EXPECT_EQ(record.modify_dates, Texts{"2024-02-01"});
    EXPECT_EQ(record.description_x_default, Texts{"About"});
    // No dc:title is written, so the flag stays false even though dc:description is read.
    EXPECT_FALSE(record.dc_title_present);
    EXPECT_TRUE(record.actual_encoding_is_utf8);

    // Any property of the namespace marks the identification, even one without a value.
    const XmpMetadata amendment_only =
        parsed(xmp_description("<pdfaid:amd><rdf:Description/></pdfaid:amd>"));
    EXPECT_TRUE(amendment_only.pdfa_identification_present);
    EXPECT_FALSE(amendment_only.pdfa_part);

    // The same property in two descriptions of one subject is an error, named by namespace URI and
    // local name rather than by prefix.
    EXPECT_EQ(error_of(xmp_packet("<rdf:Description rdf:about='' pdfaid:part='1'/>"
                                  "<rdf:Description rdf:about=''>"
                                  "<pdfaid:part>1</pdfaid:part></rdf:Description>")),
              "XMP property {http://www.aiim.org/pdfa/ns/id/}part is declared more than once");
}

// Properties of one rdf:Description, then the test numbers expected in each of the two
// prefix-failure sets; the numbers are compared as given.
struct PrefixCase {
    std::string properties;
    std::set<std::uint8_t> pdfaid;
    std::set<std::uint8_t> pdfuaid;
};

TEST(ParseXmp, RecordsIdentificationPropertiesUnderOtherPrefixes) {
    // Binds x and PDFAID to the PDF/A identification namespace and y to the PDF/UA one, so a
    // property can carry the right namespace under a prefix other than pdfaid or pdfuaid.
    const std::string other_ids = " xmlns:x='http://www.aiim.org/pdfa/ns/id/'"
                                  " xmlns:y='http://www.aiim.org/pdfua/ns/id/'"
                                  " xmlns:PDFAID='http://www.aiim.org/pdfa/ns/id/'";
    // Each property reached through another prefix adds its own test number, while one spelled
    // pdfaid or pdfuaid adds none, as the last row shows; PDFAID in upper case still counts as
    // another prefix.
    const std::vector<PrefixCase> cases = {
        {"<rdf:Description rdf:about=''" + other_ids +
             " x:part='1' x:conformance='B'/>",
         {4, 5},
         {}},
        {"<rdf:Description rdf:about=''" + other_ids +
             "><x:part>1</x:part><pdfaid:conformance>B</pdfaid:conformance>"
             "<x:amd>1</x:amd><x:corr>1</x:corr></rdf:Description>",
         {4, 6, 7},
         {}},
        {"<rdf:Description rdf:about=''" + other_ids + " PDFAID:part='1'/>", {4}, {}},
        {"<rdf:Description rdf:about=''" + other_ids +
             " y:part='1' pdfuaid:amd='2005' y:corr='1' pdfaid:part='2'/>",
         {},
         {3, 5}},
        // A default-namespace property has no prefix to be wrong.
        {"<rdf:Description rdf:about=''><part xmlns='http://www.aiim.org/pdfa/ns/id/'>1</part>"
         "</rdf:Description>",
         {},
         {}},
        {"<rdf:Description rdf:about='' pdfaid:part='1' pdfuaid:part='1'/>", {}, {}},
    };
    for (const PrefixCase& c : cases) {
        const XmpMetadata record = parsed(xmp_packet(c.properties));
        EXPECT_EQ(record.identification_prefix_failed_tests, c.pdfaid) << c.properties;
        EXPECT_EQ(record.pdfua_identification_prefix_failed_tests, c.pdfuaid) << c.properties;
    }
}

struct LanguageCase {
    std::string items;
    Texts title;
    bool lang_alt_without_x_default;
};

TEST(ParseXmp, ChoosesTheLocalizedTitle) {
    // Without x-default the first item becomes the title and the flag is set; a single item is
    // taken without setting the flag; an x-default item wins over earlier items.
    const std::vector<LanguageCase> cases = {
        {"<rdf:li xml:lang='de-DE'>Titel</rdf:li><rdf:li xml:lang='en-US'>Title</rdf:li>",
         {"Titel"}, true},
        {"<rdf:li xml:lang='en-US'>Title</rdf:li>", {"Title"}, false},
        {"<rdf:li xml:lang='de'>Titel</rdf:li><rdf:li xml:lang='x-default'>Default</rdf:li>",
         {"Default"}, false},
        // x-Default normalises to x-DEFAULT: not the default, but a language starting with x.
        {"<rdf:li xml:lang='de'>Titel</rdf:li><rdf:li xml:lang='x-Default'>X</rdf:li>",
         {"X"}, true},
        // An item without a language leaves no title and no finding.
        {"<rdf:li xml:lang='de'>Titel</rdf:li><rdf:li>Other</rdf:li>", {}, false},
        {"<rdf:li xml:lang='de'><rdf:Description/></rdf:li><rdf:li xml:lang='en'>T</rdf:li>",
         {}, true},
    };
    // Every row wraps its items in rdf:Alt under dc:title, so dc_title_present holds even where no
    // title text is chosen.
    for (const LanguageCase& c : cases) {
        const XmpMetadata record =
            parsed(xmp_description("<dc:title><rdf:Alt>" + c.items + "</rdf:Alt></dc:title>"));
        EXPECT_TRUE(record.dc_title_present) << c.items;
        EXPECT_EQ(record.title_x_default, c.title) << c.items;
        EXPECT_EQ(record.lang_alt_without_x_default, c.lang_alt_without_x_default) << c.items;
    }
    // A Seq is no language alternative, yet it is judged for the missing default.
    const XmpMetadata seq = parsed(xmp_description(
        "<dc:title><rdf:Seq><rdf:li xml:lang='de'>a</rdf:li><rdf:li xml:lang='fr'>b</rdf:li>"
        "</rdf:Seq></dc:title>"));
    EXPECT_TRUE(seq.title_x_default.empty());
    EXPECT_TRUE(seq.lang_alt_without_x_default);
}

TEST(ParseXmp, NormalizesLanguagesWithSimpleCaseMappings) {
    // An underscore becomes a hyphen, the first subtag is lowered and the second raised, which is
    // also why x-Default becomes x-DEFAULT and no longer matches the default.
    EXPECT_EQ(normalize_xmp_language("EN_us"), "en-US");
    EXPECT_EQ(normalize_xmp_language("x-default"), "x-default");
    EXPECT_EQ(normalize_xmp_language("x-Default"), "x-DEFAULT");
    // One character for one: U+0130 lowers to "i" (not "i" with a combining dot), and U+00DF,
    // without a single-character upper case, stays (not "SS"); the third subtag is lowered.
    EXPECT_EQ(normalize_xmp_language("\xC4\xB0T-stra\xC3\x9F" "e-\xC3\x9C"),
              "it-STRA\xC3\x9F" "E-\xC3\xBC");
}

TEST(ParseXmp, CollectsCreatorsOfOrderedArraysOnly) {
    // Parses a packet whose only property is dc:creator with the given value.
    const auto creators = [](const std::string& value) {
        return parsed(xmp_description("<dc:creator>" + value + "</dc:creator>"));
    };
    const XmpMetadata seq =
        creators("<rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq>");
    EXPECT_EQ(seq.creators, (Texts{"Ann", "Bob"}));
    EXPECT_EQ(seq.creator_container_count, 1u);
    // A Bag still counts as a creator container but contributes no creators.
    const XmpMetadata bag = creators("<rdf:Bag><rdf:li>Ann</rdf:li></rdf:Bag>");
    EXPECT_TRUE(bag.creators.empty());
    EXPECT_EQ(bag.creator_container_count, 1u);
    // One structured item empties the whole list instead of dropping only that item.
    const XmpMetadata partly_structured =
        creators("<rdf:Seq><rdf:li>Ann</rdf:li><rdf:li><rdf:Description/></rdf:li></rdf:Seq>");
    EXPECT_TRUE(partly_structured.creators.empty());
    // The legacy Dublin Core namespace is Dublin Core.
    const XmpMetadata legacy = parsed(xmp_description(
        "<dc11:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc11:title>"
        "<dc11:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc11:creator>"));
    EXPECT_TRUE(legacy.dc_title_present);
    EXPECT_EQ(legacy.title_x_default, Texts{"T"});
    EXPECT_EQ(legacy.creators, Texts{"Ann"});
}

TEST(ParseXmp, RefusesCdataOutsideIxChanges) {
    // CDATA is refused anywhere inside the RDF root, with one exemption: a top-level iX:changes
    // whose only attribute, if it has one, is xml:lang, and only for that property's own content.
    const std::string refused = "CDATA nodes are not accepted by the XMP 2004 RDF parser";
    EXPECT_EQ(error_of(xmp_description("<dc:format><![CDATA[application/pdf]]></dc:format>")),
              refused);
    // Below the top level an iX:changes property is an ordinary one.
    EXPECT_EQ(error_of(xmp_description("<ex:s rdf:parseType='Resource'><iX:changes>"
                                       "<rdf:Bag><rdf:li><![CDATA[x]]></rdf:li></rdf:Bag>"
                                       "</iX:changes></ex:s>")),
              refused);
    // Exempt on its own, yet a CDATA in the sibling dc:format still refuses the packet.
    const std::string exempt = "<iX:changes xml:lang='en'><![CDATA[x]]></iX:changes>";
    EXPECT_EQ(error_of(xmp_description(exempt + "<dc:format><![CDATA[x]]></dc:format>")),
              refused);
    // An attribute other than xml:lang removes the exemption.
    EXPECT_EQ(error_of(xmp_description("<iX:changes ex:a='1'><![CDATA[x]]></iX:changes>")),
              refused);
    // Two top-level descriptions each carrying the exempt property still parse.
    EXPECT_TRUE(parse_xmp(xmp_packet("<rdf:Description>" + exempt + "</rdf:Description>"
                                     "<rdf:Description>" + exempt + "</rdf:Description>")));
    // The text inside the XML comment is not a CDATA section, so the third packet is accepted.
    for (const char* accepted : {
             "<iX:changes><rdf:Bag><rdf:li><![CDATA[x]]></rdf:li></rdf:Bag></iX:changes>",
             "<iX:changes xml:lang='en'><![CDATA[x]]></iX:changes>",
             "<!-- <![CDATA[x]]> --><dc:format>application/pdf</dc:format>",
         }) {
        EXPECT_TRUE(parse_xmp(xmp_description(accepted))) << accepted;
    }
    // Outside rdf:RDF a section is no concern of the RDF rules.
    EXPECT_TRUE(parse_xmp("<x:xmpmeta xmlns:x='adobe:ns:meta/'><![CDATA[x]]>" +
                          std::string(RDF_OPEN) + TITLE + "</rdf:RDF></x:xmpmeta>"));
}

TEST(ParseXmp, ReparsesWithForbiddenControlsReplaced) {
    // Raw byte, decimal reference and hex reference are three spellings of a forbidden control;
    // each is replaced by a space and the packet parsed again, while the tab and newline
    // references survive as real characters.
    for (const char* control : {"\x01", "&#1;", "&#x1F;"}) {
        const XmpMetadata record = parsed(xmp_description(
            std::string("<pdf:Keywords>a&#9;b&#10;c</pdf:Keywords><pdf:Producer>P") + control +
            "Q</pdf:Producer>"));
        EXPECT_EQ(record.producers, Texts{"P Q"}) << control;
        EXPECT_EQ(record.keywords, Texts{"a\tb\nc"}) << control;
    }
    // What the repair does not mend fails with the parser's text for the repaired packet.
    EXPECT_EQ(error_of("<a>&#1;</b>"), "expected 'a' tag, not 'b' at 1:5");
}

TEST(ParseXmp, ReadsTheLastPacketHeaderBeforeTheRoot) {
    // Returns whether the chosen header holds a bytes and an encoding attribute; the end
    // instruction after the root carries both and must not be read.
    const auto header_flags = [](const std::string& header) {
        const XmpMetadata record =
            parsed(header + "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + RDF_OPEN + TITLE +
                   "</rdf:RDF></x:xmpmeta><?xpacket end='w' bytes='1' encoding='x'?>");
        return std::pair(record.packet_header_has_bytes, record.packet_header_has_encoding);
    };
    EXPECT_EQ(header_flags("<?xpacket begin='' id='W5M0' bytes='1024'?>"), std::pair(true, false));
    EXPECT_EQ(header_flags("<?xpacket begin='' bytes = \"1024\" encoding='UTF-8'?>"),
              std::pair(true, true));
    // An unquoted value is not counted.
    EXPECT_EQ(header_flags("<?xpacket begin='' bytes=1024?>"), std::pair(false, false));
    // An unterminated quote clears both flags.
    EXPECT_EQ(header_flags("<?xpacket begin='' id='a' bytes='1024?>"), std::pair(false, false));
    // xbytes='1' still sets the bytes flag; this expectation pins that lookup as it stands.
    EXPECT_EQ(header_flags("<?xpacket begin='' xbytes='1'?>"), std::pair(true, false));
    // Of two headers the later one, which has no bytes, decides.
    EXPECT_EQ(header_flags("<?xpacket bytes='1'?><?xpacket begin=''?>"), std::pair(false, false));
    // Without a header both flags stay false.
    EXPECT_EQ(header_flags(""), std::pair(false, false));
}

TEST(ParseXmp, FindsTheRootInsideTheFirstWrapperOnly) {
    const std::string rdf = std::string(RDF_OPEN) + TITLE + "</rdf:RDF>";
    const std::string wrapper = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>";
    // The first x:xmpmeta holds no rdf:RDF and the rdf:RDF after it is not searched, so nothing is
    // read and the record equals a default one.
    const XmpMetadata empty =
        parsed("<doc>" + wrapper + "<other/></x:xmpmeta>" + rdf + "</doc>");
    EXPECT_EQ(empty, XmpMetadata{});
    // Without a wrapper the root is found at the top or nested in other elements, and inside a
    // wrapper it is found below other elements too.
    EXPECT_TRUE(parsed(rdf).dc_title_present);
    EXPECT_TRUE(parsed("<doc><a/><b>" + rdf + "</b></doc>").dc_title_present);
    EXPECT_TRUE(parsed("<doc>" + wrapper + "<a>" + rdf + "</a></x:xmpmeta></doc>")
                    .dc_title_present);
    // Without a root nothing is checked: broken RDF outside the wrapper does not matter.
    EXPECT_EQ(parsed("<doc>" + wrapper + "</x:xmpmeta>" + RDF_OPEN + "stray</rdf:RDF></doc>"),
              XmpMetadata{});
}

TEST(ParseXmp, ReportsXmlAndSafetyFailuresWithTheirOwnText) {
    // XML errors keep the parser's own text with line and column.
    EXPECT_EQ(error_of("<rdf:Seq xmlns:rdf='u'><rdf:li>x</rdf:Seq>"),
              "expected 'rdf:li' tag, not 'rdf:Seq' at 1:33");
    EXPECT_EQ(error_of("<!DOCTYPE x><x/>"),
              "DTD and XML declarations other than comments or CDATA are disabled");
    EXPECT_EQ(error_of("<x><!-- never closed</x>"), "unterminated XML construct");
    std::string deep;
    // 129 nested elements exceed the limit of 128 by one.
    for (int i = 0; i < 129; ++i) deep = "<e>" + deep + "</e>";
    EXPECT_EQ(error_of(deep), "XML nesting depth exceeds 128");
    std::string wide = "<r>";
    // 100000 empty children exceed the node limit while staying far within the depth limit.
    for (int i = 0; i < 100000; ++i) wide += "<e/>";
    EXPECT_EQ(error_of(wide + "</r>"), "nodes limit reached");
}

TEST(ParseXmp, ReadsUtf16PacketsLikeUtf8Ones) {
    const std::string utf8 = xmp_description("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>"
                                             "Gr\xC3\xBC\xC3\x9F" "e</rdf:li></rdf:Alt></dc:title>");
    // The test text is ASCII but for two characters below U+0100.
    std::string utf16 = "\xFF\xFE";
    // Builds a little-endian UTF-16 packet: an ASCII byte gets a zero high byte, and a two-byte
    // UTF-8 sequence folds into one code unit as ((lead & 0x1F) << 6) | (next & 0x3F), e.g. C3 BC
    // gives 0xC0 | 0x3C = 0xFC, which fits one byte only because no character needs more than 8
    // bits.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte == 0xEF) {  // the packet header's byte-order mark, U+FEFF
            utf16 += "\xFF\xFE";
            // Together with the loop increment this moves past the mark's remaining two bytes.
            i += 2;
        } else if (byte >= 0xC0) {
            utf16 += static_cast<char>(((byte & 0x1F) << 6) |
                                       (static_cast<unsigned char>(utf8[++i]) & 0x3F));
            utf16 += '\0';
        } else {
            utf16 += static_cast<char>(byte);
            utf16 += '\0';
        }
    }
    XmpMetadata expected = parsed(utf8);
    EXPECT_TRUE(expected.actual_encoding_is_utf8);
    // The UTF-16 record may differ only in this flag; every other field, including the decoded
    // title, must match.
    expected.actual_encoding_is_utf8 = false;
    EXPECT_EQ(parsed(utf16), expected);
    EXPECT_EQ(expected.title_x_default, Texts{"Gr\xC3\xBC\xC3\x9F" "e"});
}

}  // namespace
}  // namespace karvel
