// Whole runs from input bytes to report: one row per fixture and profile, with every rule the
// report must name, in report order.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/validation.hpp"
#include "icc_profiles.hpp"
#include "pdf_builder.hpp"
#include "qpdf_rewrite.hpp"
#include "xmp_packets.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;

// Appended to every trailer built below, so each document carries a trailer /ID whose two entries
// are the same string.
constexpr const char* TRAILER_ID =
    "/ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]";

// A one-page document declaring PDF/A part `part`, conformance `conformance`, with a
// metadata stream and a trailer ID: what PDF/A asks of the document level. `more_xmp` joins
// the identification's description.
PdfBuilder pdfa_document(const std::string& header, int part, char conformance,
                         const std::string& more_xmp = "") {
    // Objects 1 to 4 are the catalog, page tree, page and metadata stream. Helpers below overwrite
    // 1 or 3 to add entries, and they rely on these numbers.
    PdfBuilder builder(header);
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>")
        .stream(4, "/Type /Metadata /Subtype /XML",
                test::xmp_description("<pdfaid:part>" + std::to_string(part) +
                                      "</pdfaid:part><pdfaid:conformance>" + conformance +
                                      "</pdfaid:conformance>" + more_xmp))
        .trailer(std::string("/Root 1 0 R ") + TRAILER_ID);
    return builder;
}

// Headers for versions 1.4 and 1.7, each followed by a second comment line of escaped bytes. Part
// 1 fixtures use the first, and later parts the second.
const std::string PDF_14 = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
const std::string PDF_17 = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";

// Declares part 1 conformance B under a 1.4 header; this is the baseline that must pass PDF/A-1b
// with no failures.
std::string conforming_pdfa_1b() { return pdfa_document(PDF_14, 1, 'B').build(); }

// Declares part 2 under a 2.0 header. Part 2 rejects the header, while part 1 rejects only the
// declared part, as the rows show.
std::string pdf_20_declaring_2b() {
    return pdfa_document("%PDF-2.0\n%\xE2\xE3\xCF\xD3\n", 2, 'B').build();
}

// PdfBuilder::minimal with a trailer /ID but no /Metadata, so no profile can be read from it.
std::string without_metadata() {
    return PdfBuilder::minimal().trailer(std::string("/Root 1 0 R ") + TRAILER_ID).build();
}

// A page whose content stream decodes to `size` bytes.
PdfBuilder with_content(PdfBuilder builder, std::size_t size) {
    builder.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> "
                      "/Contents 7 0 R >>")
        .stream(7, "", std::string(size, ' '));
    return builder;
}

// Three arrays one element longer than PDF/A-1 allows, two of them in one object.
std::string three_oversized_arrays() {
    // Each array gets 8192 zeros, one more than the 8,191 in the expected message. Object 5 holds
    // two copies and object 6 holds one.
    std::string array = "[";
    for (int i = 0; i < 8192; ++i) array += "0 ";
    array += "]";
    return pdfa_document(PDF_14, 1, 'B')
        .object(5, "<< /A " + array + " /B " + array + " >>")
        .object(6, array)
        .build();
}

// An extension schema for "urn:ex" that declares ex:count as an Integer.
const std::string EXTENSION_SCHEMA =
    "<pdfaExtension:schemas xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/'"
    " xmlns:pdfaSchema='http://www.aiim.org/pdfa/ns/schema#'"
    " xmlns:pdfaProperty='http://www.aiim.org/pdfa/ns/property#'"
    " xmlns:other='http://www.aiim.org/pdfa/ns/schema#'><rdf:Bag>"
    "<rdf:li rdf:parseType='Resource'>"
    "<pdfaSchema:schema>Example</pdfaSchema:schema>"
    "<pdfaSchema:namespaceURI>urn:ex</pdfaSchema:namespaceURI>"
    "<pdfaSchema:prefix>ex</pdfaSchema:prefix>"
    "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType='Resource'>"
    "<pdfaProperty:name>count</pdfaProperty:name>"
    "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>"
    "<pdfaProperty:category>internal</pdfaProperty:category>"
    "<pdfaProperty:description>a count</pdfaProperty:description>"
    "</rdf:li></rdf:Seq></pdfaSchema:property>"
    "</rdf:li></rdf:Bag></pdfaExtension:schemas>";

// A declared extension property and the compact forms of a resource reference and event.
std::string declared_and_compact_metadata() {
    // Expected to pass PDF/A-1b: ex:count is declared by the schema, and DerivedFrom and the
    // History event write their fields as attributes.
    return pdfa_document(PDF_14, 1, 'B',
                         EXTENSION_SCHEMA + "<ex:count>3</ex:count>"
                         "<xmpMM:DerivedFrom xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'"
                         " xmlns:stRef='http://ns.adobe.com/xap/1.0/sType/ResourceRef#'"
                         " stRef:instanceID='uuid:1' stRef:documentID='uuid:2'/>"
                         "<xmpMM:History xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'"
                         " xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'>"
                         "<rdf:Seq><rdf:li stEvt:action='converted'"
                         " stEvt:when='2024-01-01T10:00:00Z'/></rdf:Seq></xmpMM:History>")
        .build();
}

// The container written as a Seq, the schema's prefix field under another prefix.
std::string miswritten_extension_schema() {
    std::string schema = EXTENSION_SCHEMA;
    // Two rewrites: both tags of the container's rdf:Bag become rdf:Seq, and the pdfaSchema:prefix
    // tags become other:prefix.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"rdf:Bag>", "rdf:Seq>"},
                                   {"pdfaSchema:prefix>", "other:prefix>"}}) {
        // Every occurrence is replaced, opening and closing tags alike. The search resumes past
        // the inserted text, so a replacement is never matched again.
        for (std::size_t at = schema.find(from); at != std::string::npos;
             at = schema.find(from, at + to.size())) {
            schema.replace(at, from.size(), to);
        }
    }
    return pdfa_document(PDF_14, 1, 'B', schema).build();
}

std::string undeclared_extension_properties() {
    // Properties in urn:b and urn:a with no extension schema for either. The expected message
    // lists them in sorted order, {urn:a}y first, not in document order.
    return pdfa_document(PDF_14, 1, 'B',
                         "<b:x xmlns:b='urn:b'>1</b:x><a:y xmlns:a='urn:a'>2</a:y>")
        .build();
}

// An Info creation date beside an XMP one that is no date at all.
std::string create_date_not_a_date(int part) {
    // Part 1 uses the 1.4 header. Part 2 also gets an ex:count with no schema declaring it, which
    // adds the undeclared-property failures of the part 2 row. The /CreationDate in Info object 5
    // is a date, while XMP CreateDate is not.
    return pdfa_document(part == 1 ? PDF_14 : PDF_17, part, 'B',
                         "<xmp:CreateDate>yesterday</xmp:CreateDate>" +
                             std::string(part == 1 ? "" : "<ex:count>3</ex:count>"))
        .object(5, "<< /CreationDate (D:20240101000000Z) >>")
        .trailer(std::string("/Root 1 0 R /Info 5 0 R ") + TRAILER_ID)
        .build();
}

// A PDF/A document of part `part`, conformance `conformance`, whose catalog carries `catalog`
// and whose page carries `page` besides what the conforming one has; `objects` are added.
std::string pdfa_with(int part, char conformance, const std::string& catalog,
                      const std::string& page = "/MediaBox [0 0 612 792] /Resources << >>",
                      const std::map<std::uint32_t, std::string>& objects = {}) {
    // Overwrites the catalog and page of pdfa_document and keeps metadata 4. Entries in `objects`
    // are written last and can replace any of these.
    PdfBuilder builder = pdfa_document(part == 1 ? PDF_14 : PDF_17, part, conformance);
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R " + catalog + " >>")
        .object(3, "<< /Type /Page /Parent 2 0 R " + page + " >>");
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder.build();
}

// A PDF/UA-1 document with a title and a catalog /Lang, and `catalog` besides.
std::string pdfua_with(const std::string& catalog,
                       const std::map<std::uint32_t, std::string>& objects = {},
                       const std::string& lang = "/Lang (en) ") {
    // Builds the same objects 1 to 4 as pdfa_document. Here the metadata declares pdfuaid:part 1
    // and a dc:title, and the catalog carries `lang` unless the caller passes it empty.
    PdfBuilder builder(PDF_17);
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R " + lang + catalog +
                          " >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>")
        .stream(4, "/Type /Metadata /Subtype /XML",
                test::xmp_description("<pdfuaid:part>1</pdfuaid:part><dc:title><rdf:Alt>"
                                      "<rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt>"
                                      "</dc:title>"))
        .trailer(std::string("/Root 1 0 R ") + TRAILER_ID);
    // Added last, so a caller's object 2 replaces the one-page tree, as
    // pdfua_annotation_on_two_pages does.
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder.build();
}

// Catalog fragments. MARKED sets /Marked true, SHOWS_TITLE sets /DisplayDocTitle true, and TAGGED
// adds an empty StructTreeRoot to MARKED. Each ends in a space so they can be joined.
const std::string MARKED = "/MarkInfo << /Marked true >> ";
const std::string SHOWS_TITLE = "/ViewerPreferences << /DisplayDocTitle true >> ";
const std::string TAGGED = MARKED + "/StructTreeRoot << /Type /StructTreeRoot >> ";
// The message shared by every missing or unusable structure tree root failure below.
const std::string STRUCT_TREE_ROOT =
    "the document catalog must contain a StructTreeRoot entry describing the logical structure "
    "hierarchy";

// A tagged PDF/UA-1 document whose structure tree, object 6, has the RoleMap `role_map` and
// the kids `kids` of a Document element, object 7; `objects` are added.
std::string pdfua_tree(const std::string& role_map, const std::string& kids,
                       const std::map<std::uint32_t, std::string>& objects = {},
                       const std::string& lang = "/Lang (en) ") {
    // emplace keeps an entry already in `objects`, so a caller can supply its own object 6 or 7 in
    // place of the default tree.
    std::map<std::uint32_t, std::string> all = objects;
    all.emplace(6, "<< /Type /StructTreeRoot /RoleMap << " + role_map + " >> /K [7 0 R] >>");
    all.emplace(7, "<< /Type /StructElem /S /Document /P 6 0 R /Pg 3 0 R /K [" + kids + "] >>");
    return pdfua_with(MARKED + SHOWS_TITLE + "/StructTreeRoot 6 0 R ", all, lang);
}

// The same tree in a level-A document of part `part`, with the catalog's /Lang (en).
std::string pdfa_tree(int part, const std::string& role_map, const std::string& kids,
                      const std::map<std::uint32_t, std::string>& objects = {}) {
    // Unlike pdfua_tree, no /ViewerPreferences is added, and the catalog /Lang is fixed.
    std::map<std::uint32_t, std::string> all = objects;
    all.emplace(6, "<< /Type /StructTreeRoot /RoleMap << " + role_map + " >> /K [7 0 R] >>");
    all.emplace(7, "<< /Type /StructElem /S /Document /P 6 0 R /Pg 3 0 R /K [" + kids + "] >>");
    return pdfa_with(part, 'A', MARKED + "/Lang (en) /StructTreeRoot 6 0 R ",
                     "/MediaBox [0 0 612 792] /Resources << >>", all);
}

std::string embedded_files_and_optional_content(int part) {
    // Part 1 reports both the EmbeddedFiles entry and OCProperties, while part 2 accepts both, as
    // the rows show.
    return pdfa_with(part, 'B',
                     "/Names << /EmbeddedFiles << /Names [] >> >> /OCProperties << /OCGs [] >>");
}

// The conforming PDF/A-2u document with a user password, written by qpdf.
std::optional<std::string> encrypted_with_user_password() {
    // If qpdf_rewrite gives no bytes, the row fails at the fixture assertion in the test body.
    return test::qpdf_rewrite(pdfa_document(PDF_17, 2, 'U').build(),
                              "--encrypt user owner 128 --use-aes=y --");
}

// A PDF/A document with one GTS_PDFA1 output intent per entry of `profiles`, each naming the
// profile stream of that object number (a version-`major` printer or display profile).
std::string with_output_profiles(int part, const std::vector<std::uint32_t>& profiles,
                                 const std::string& device_class = "prtr",
                                 const std::string& space = "CMYK", int major = 2) {
    // Each number in `profiles` adds one output intent and a profile stream with that number. For
    // example, {5, 5, 7} gives three intents but only two distinct streams, and the identity rule
    // reports just 5 0 and 7 0 as different.
    PdfBuilder builder = pdfa_document(part == 1 ? PDF_14 : PDF_17, part, 'B');
    std::string intents;
    for (const std::uint32_t number : profiles) {
        intents += "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (x) "
                   "/DestOutputProfile " + std::to_string(number) + " 0 R >> ";
        // /N follows the colour space: 4 components for CMYK, 3 otherwise.
        builder.stream(number, space == "CMYK" ? "/N 4" : "/N 3",
                       test::icc_profile(device_class, space, major));
    }
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [" +
                          intents + "] >>");
    return builder.build();
}

// A DeviceN space of nine colorants, four of them spot colours, in a resource dictionary.
std::string nine_component_devicen(int part) {
    // The nine colorant names make nine components, and function 7 is the tint transform. The
    // resources live in object 6, where the part 1 and part 2 failures are both located.
    return pdfa_with(part, 'B', "", "/MediaBox [0 0 612 792] /Resources 6 0 R",
                     {{6, "<< /ColorSpace << /CS0 [/DeviceN [/Cyan /Magenta /Yellow /Black /A /B "
                          "/C /D /E] /DeviceCMYK 7 0 R] >> >>"},
                      {7, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"}});
}

// A PDF/A-1b page listing annotations 10 and up, one per entry of `annotations`, all drawn
// by appearance stream 9; the catalog carries `catalog` and `objects` are added.
std::string pdfa_1b_annotations(const std::vector<std::string>& annotations,
                                const std::string& catalog = "",
                                const std::map<std::uint32_t, std::string>& objects = {}) {
    std::string annots;
    std::map<std::uint32_t, std::string> all = objects;
    // Annotation i becomes object 10 + i, so the third is object 12, and the annotations are
    // listed on the page in order. Each shares /F 4 and appearance stream 9.
    for (std::size_t i = 0; i < annotations.size(); ++i) {
        const auto number = static_cast<std::uint32_t>(10 + i);
        annots += std::to_string(number) + " 0 R ";
        all[number] = "<< /Type /Annot /Rect [10 10 20 20] /F 4 /AP << /N 9 0 R >> " +
                      annotations[i] + " >>";
    }
    // Stream 9 is written raw with /Length 0 and an empty body, and it overwrites any object 9 the
    // caller gave.
    all[9] = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream";
    return pdfa_with(1, 'B', catalog,
                     "/MediaBox [0 0 612 792] /Resources << >> /Annots [" + annots + "]", all);
}

// An output intent whose ICC profile (object 8) is a version 2.1 display profile of
// `color_space`.
std::string with_output_intent(const std::string& color_space,
                               const std::vector<std::string>& annotations) {
    // Builds a 128-byte ICC header: the size in its first word, version bytes 2 and 0x10, device
    // class mntr, the given colour space, an XYZ connection space and the acsp signature.
    std::string profile(128, '\0');
    profile[3] = static_cast<char>(128);
    profile[8] = 2;
    profile[9] = 0x10;
    profile.replace(12, 4, "mntr");
    // replace writes the whole argument over four bytes, so the colour space must be a
    // four-character code; this is why "RGB " keeps its trailing space.
    profile.replace(16, 4, color_space);
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    // The RGB row passes with /C [1 0 0] while the CMYK row fails, so the colour space of the
    // intent decides whether annotation colours are allowed.
    const int components = color_space == "CMYK" ? 4 : 3;
    return pdfa_1b_annotations(
        annotations,
        "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (x) "
        "/DestOutputProfile 8 0 R >>]",
        {{8, "<< /N " + std::to_string(components) + " /Length 128 >>\nstream\n" + profile +
                 "\nendstream"}});
}

// A tagged PDF/UA-1 document of two pages that both list Text annotation 10, tagged as an
// Annot element but without /Contents or /Alt; the first page has /Tabs /R.
std::string pdfua_annotation_on_two_pages() {
    // Object 2 is replaced to list pages 3 and 5, which both name annotation 10. Parent tree entry
    // 0 points at Annot element 22, whose OBJR reaches object 10. The /Tabs /R on page 3 draws the
    // tabs failure; the /Tabs /S on page 5 does not.
    return pdfua_with(
        TAGGED + SHOWS_TITLE + "/StructTreeRoot 20 0 R",
        {{2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Tabs /R "
             "/Annots [10 0 R] /StructParents 1 >>"},
         {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Tabs /S "
             "/Annots [10 0 R] /StructParents 2 >>"},
         {9, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\n"
             "endstream"},
         {10, "<< /Type /Annot /Subtype /Text /Rect [10 10 20 20] /F 4 /AP << /N 9 0 R >> "
              "/StructParent 0 >>"},
         {20, "<< /Type /StructTreeRoot /K 23 0 R /ParentTree 21 0 R >>"},
         {21, "<< /Nums [0 22 0 R] >>"},
         {22, "<< /Type /StructElem /S /Annot /P 23 0 R /K << /Type /OBJR /Obj 10 0 R >> >>"},
         {23, "<< /Type /StructElem /S /Document /P 20 0 R /K [22 0 R] >>"}});
}

// A PDF/A-1b page listing Widget 10 with `widget`; the catalog carries `catalog`.
std::string pdfa_1b_widget(const std::string& widget, const std::string& catalog = "",
                           const std::map<std::uint32_t, std::string>& objects = {}) {
    // The widget is always object 10 and overwrites any caller object 10; `widget` supplies its
    // /Rect and any appearance.
    std::map<std::uint32_t, std::string> all = objects;
    all[10] = "<< /Type /Annot /Subtype /Widget /F 4 " + widget + " >>";
    return pdfa_with(1, 'B', catalog,
                     "/MediaBox [0 0 612 792] /Resources << >> /Annots [10 0 R]", all);
}

// A conforming PDF/UA-1 document whose AcroForm 6 has the XFA stream 7 holding `config`.
std::string pdfua_xfa(const std::string& config) {
    // The XFA array pairs the packet name config with stream 7, whose /Length is the exact byte
    // count of `config`.
    return pdfua_with(TAGGED + SHOWS_TITLE + "/AcroForm 6 0 R",
                      {{6, "<< /Fields [] /XFA [(config) 7 0 R] >>"},
                       {7, "<< /Length " + std::to_string(config.size()) + " >>\nstream\n" +
                               config + "\nendstream"}});
}

// An XFA config whose dynamicRender is required, which the rows count as dynamic XFA.
const std::string DYNAMIC_CONFIG =
    "<config xmlns='http://www.xfa.org/schema/xci/3.0/'><present><pdf>"
    "<dynamicRender>required</dynamicRender></pdf></present></config>";

struct ExpectedFailure {
    // The rule id that must appear at this position in the report's failure list.
    std::string rule_id;
    // Checked when given.
    std::optional<std::string> message;
    // Always compared, so nullopt requires a failure that carries no object id.
    std::optional<PdfObjectId> object_id;
};

// One end-to-end row: a fixture builder, the profile to validate against, the failures in report
// order, and the number of failed checks.
struct EndToEndCase {
    const char* name;
    // Returns the bytes, or nothing when the fixture could not be made.
    std::function<std::optional<std::string>()> fixture;
    ValidationProfile profile;
    std::vector<ExpectedFailure> failures;
    // Counted apart from failures because one rule can fail several checks; for example, three
    // annotations give one failure and 3 failed checks.
    std::uint64_t failed_checks;
};

void PrintTo(const EndToEndCase& c, std::ostream* out) { *out << c.name; }

const std::vector<EndToEndCase>& end_to_end_cases() {
    // Built once on first use. In every row, the rule ids appear in ascending order, matching the
    // report order the test compares against.
    static const std::vector<EndToEndCase> cases = {
        {"ConformingPdfA1b", conforming_pdfa_1b, ValidationProfile::PdfA1b, {}, 0},
        {"Pdf20HeaderUnderPart2",
         pdf_20_declaring_2b,
         ValidationProfile::PdfA2b,
         {{"PDFA2B-HEADER-001", "the file must start with a PDF header in the form %PDF-n.m"}},
         1},
        // Part 1 accepts any version number; only the declared part is wrong.
        {"Pdf20HeaderUnderPart1",
         pdf_20_declaring_2b,
         ValidationProfile::PdfA1b,
         {{"PDFA1B-ID-PART-001",
           "XMP declares PDF/A part values [\"2\"], expected exactly one value 1",
           PdfObjectId{4, 0}}},
         1},
        // Only the encryption rule can judge a document whose objects cannot be read.
        {"UndecryptableUnderPdfA2u",
         encrypted_with_user_password,
         ValidationProfile::PdfA2u,
         {{"PDFA2U-ENCRYPTION-001", "PDF/A-1b does not permit encryption"}},
         1},
        {"NoMetadataUnderPdfA1b",
         without_metadata,
         ValidationProfile::PdfA1b,
         {{"PDFA1B-ID-SCHEMA-001", "XMP does not contain the PDF/A Identification schema"},
          {"PDFA1B-METADATA-STRUCTURE-001",
           "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML"}},
         2},
        {"NoMetadataUnderPdfUa1",
         without_metadata,
         ValidationProfile::PdfUa1,
         {{"PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration"},
          {"PDFUA1-ID-SCHEMA-001", "XMP does not contain the PDF/UA Identification schema"},
          {"PDFUA1-METADATA-STRUCTURE-001",
           "the document catalog Metadata entry must resolve to a stream with /Type /Metadata "
           "and /Subtype /XML"},
          {"PDFUA1-METADATA-TITLE-001",
           "the catalog Metadata stream must contain a dc:title entry"},
          // An untagged catalog without structure tree or viewer preferences.
          {"PDFUA1-STRUCT-TREE-ROOT-001", STRUCT_TREE_ROOT, PdfObjectId{1, 0}},
          {"PDFUA1-TAGGED-DOCUMENT-001",
           "the document catalog MarkInfo dictionary must contain boolean /Marked true",
           PdfObjectId{1, 0}},
          {"PDFUA1-VIEWER-PREFERENCES-001",
           "the document catalog ViewerPreferences dictionary must contain boolean "
           "/DisplayDocTitle true",
           PdfObjectId{1, 0}}},
         7},
        {"DeclaredAndCompactMetadata", declared_and_compact_metadata, ValidationProfile::PdfA1b,
         {}, 0},
        {"MiswrittenExtensionSchema",
         miswritten_extension_schema,
         ValidationProfile::PdfA1b,
         {{"PDFA1B-XMP-EXTENSION-CONTAINER-001",
           "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag",
           PdfObjectId{4, 0}},
          {"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001",
           "an extension schema definition has an invalid pdfaSchema:prefix field",
           PdfObjectId{4, 0}}},
         2},
        {"UndeclaredExtensionProperties",
         undeclared_extension_properties,
         ValidationProfile::PdfA1b,
         {{"PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
           "XMP extension properties are absent from the current extension schemas: "
           "{urn:a}y, {urn:b}x",
           PdfObjectId{4, 0}},
          {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
           "XMP extension properties use incompatible declared value shapes: "
           "{urn:a}y (undefined), {urn:b}x (undefined)",
           PdfObjectId{4, 0}}},
         2},
        // The value type failure stands in for the Info date rule.
        {"CreateDateNotADateUnderPdfA1b",
         [] { return create_date_not_a_date(1); },
         ValidationProfile::PdfA1b,
         {{"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
           "XMP predefined-schema properties use incompatible value shapes: "
           "{http://ns.adobe.com/xap/1.0/}CreateDate (date)",
           PdfObjectId{4, 0}}},
         1},
        {"CreateDateNotADateAndAnUndeclaredPropertyUnderPdfA2b",
         [] { return create_date_not_a_date(2); },
         ValidationProfile::PdfA2b,
         {{"PDFA2B-XMP-EXTENSION-PROPERTY-DEFINITION-001", std::nullopt, PdfObjectId{4, 0}},
          {"PDFA2B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001", std::nullopt, PdfObjectId{4, 0}},
          {"PDFA2B-XMP-PREDEFINED-VALUE-TYPE-001", std::nullopt, PdfObjectId{4, 0}},
          {"PDFA2B-XMP-PROPERTY-DEFINITION-001",
           "XMP contains a property not defined by a predefined or declared extension schema",
           PdfObjectId{4, 0}}},
         4},
        {"EmbeddedFilesAndOptionalContentUnderPart1",
         [] { return embedded_files_and_optional_content(1); },
         ValidationProfile::PdfA1b,
         {{"PDFA1B-NAMES-EMBEDDED-FILES-001",
           "the catalog Names dictionary contains an EmbeddedFiles entry", PdfObjectId{1, 0}},
          {"PDFA1B-OPTIONAL-CONTENT-001", "the document catalog contains an OCProperties entry",
           PdfObjectId{1, 0}}},
         2},
        {"EmbeddedFilesAndOptionalContentUnderPart2",
         [] { return embedded_files_and_optional_content(2); },
         ValidationProfile::PdfA2b, {}, 0},
        {"TinyMediaBoxAndDuplicateConfigurationNames",
         [] {
             // The /D configuration and the one in /Configs share /Name A, reported as
             // configuration 1. Separately, a 2 by 2 MediaBox is too small.
             return pdfa_with(2, 'B',
                              "/OCProperties << /D << /Name (A) >> /Configs [<< /Name (A) >>] "
                              ">>",
                              "/MediaBox [0 0 2 2] /Resources << >>");
         },
         ValidationProfile::PdfA2b,
         {{"PDFA2B-OPTIONAL-CONTENT-DUPLICATE-NAME-001",
           "optional-content configuration 1 duplicates /Name A"},
          {"PDFA2B-PAGE-BOUNDARY-001", "page 1 has an invalid /MediaBox size", PdfObjectId{3, 0}}},
         2},
        {"LevelAWithoutMarkInfo", [] { return pdfa_with(1, 'A', ""); },
         ValidationProfile::PdfA1a,
         {{"PDFA1A-STRUCT-TREE-ROOT-001", STRUCT_TREE_ROOT, PdfObjectId{1, 0}},
          {"PDFA1A-TAGGED-DOCUMENT-001",
           "the document catalog MarkInfo dictionary must contain boolean /Marked true",
           PdfObjectId{1, 0}}},
         2},
        {"TaggedLevelA", [] { return pdfa_with(1, 'A', TAGGED); }, ValidationProfile::PdfA1a,
         {}, 0},
        {"ConformingPdfUa1", [] { return pdfua_with(TAGGED + SHOWS_TITLE); },
         ValidationProfile::PdfUa1, {}, 0},
        {"SuspectsUnderPdfUa1",
         [] {
             // /MarkInfo is indirect here, so the Suspects failure names object 6. The empty
             // direct StructTreeRoot draws no failure.
             return pdfua_with("/MarkInfo 6 0 R /StructTreeRoot << >> " + SHOWS_TITLE,
                               {{6, "<< /Marked true /Suspects true >>"}});
         },
         ValidationProfile::PdfUa1,
         {{"PDFUA1-SUSPECTS-001",
           "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
           PdfObjectId{6, 0}}},
         1},
        {"NoViewerPreferencesUnderPdfUa1", [] { return pdfua_with(TAGGED); },
         ValidationProfile::PdfUa1,
         {{"PDFUA1-VIEWER-PREFERENCES-001",
           "the document catalog ViewerPreferences dictionary must contain boolean "
           "/DisplayDocTitle true",
           PdfObjectId{1, 0}}},
         1},
        {"NoStructTreeRootUnderPdfUa1", [] { return pdfua_with(MARKED + SHOWS_TITLE); },
         ValidationProfile::PdfUa1,
         {{"PDFUA1-STRUCT-TREE-ROOT-001", STRUCT_TREE_ROOT, PdfObjectId{1, 0}}},
         1},
        // A stream is no usable root, but it is there.
        {"StructTreeRootAStreamUnderPdfUa1",
         [] {
             // Under PDF/UA-1 the stream root counts as present.
             return pdfua_with(MARKED + SHOWS_TITLE + "/StructTreeRoot 6 0 R ",
                               {{6, "<< /Length 0 >>\nstream\n\nendstream"}});
         },
         ValidationProfile::PdfUa1, {}, 0},
        {"StructTreeRootAStreamUnderPdfA2a",
         [] {
             // Under PDF/A-2a the same stream root is reported, located at object 6 where the root
             // itself lives.
             return pdfa_with(2, 'A', MARKED + "/StructTreeRoot 6 0 R ",
                              "/MediaBox [0 0 612 792] /Resources << >>",
                              {{6, "<< /Length 0 >>\nstream\n\nendstream"}});
         },
         ValidationProfile::PdfA2a,
         {{"PDFA2A-STRUCT-TREE-ROOT-001", STRUCT_TREE_ROOT, PdfObjectId{6, 0}}},
         1},
        {"RoleMapCycleAndUnmappedTypeUnderPdfUa1",
         [] {
             // RoleMap maps Foo to Bar and back, which is a cycle, and maps Baz to Qux, which is
             // not standard. The kid of type P needs no mapping.
             return pdfua_tree("/Foo /Bar /Bar /Foo /Baz /Qux",
                               "<< /S /Baz /P 7 0 R >> << /S /P /P 7 0 R >>");
         },
         ValidationProfile::PdfUa1,
         {{"PDFUA1-STRUCT-TREE-ROLE-MAP-001",
           "every non-standard structure type must resolve through RoleMap to a standard "
           "structure type",
           PdfObjectId{6, 0}},
          {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001",
           "the StructTreeRoot RoleMap must not contain a circular mapping", PdfObjectId{6, 0}}},
         2},
        {"ListItemOutsideListAndFigureWithoutAltUnderPdfUa1",
         [] {
             // Element 8 is an LI directly under Document rather than under an L. The Figure is
             // direct, so its failure has no object id.
             return pdfua_tree("", "8 0 R << /S /Figure /P 7 0 R >>",
                               {{8, "<< /S /LI /P 7 0 R >>"}});
         },
         ValidationProfile::PdfUa1,
         {{"PDFUA1-FIGURE-ALTERNATIVE-TEXT-001",
           "a Figure structure element has neither a non-empty /Alt nor an /ActualText string"},
          {"PDFUA1-LI-PARENT-001",
           "an LI structure element is not contained in an L structure element",
           PdfObjectId{8, 0}}},
         2},
        // Alternative text without a language counts only when the catalog has no /Lang.
        {"AltTextWithCatalogLangUnderPdfUa1",
         [] { return pdfua_tree("", "<< /S /Figure /P 7 0 R /Alt (a chart) >>"); },
         ValidationProfile::PdfUa1, {}, 0},
        {"AltTextWithoutAnyLangUnderPdfUa1",
         [] { return pdfua_tree("", "<< /S /Figure /P 7 0 R /Alt (a chart) >>", {}, ""); },
         ValidationProfile::PdfUa1,
         {{"PDFUA1-ALT-TEXT-LANGUAGE-001",
           "a structure element /Alt string has no local, inherited, or catalog /Lang"}},
         1},
        {"AltTextUnderAnElementLangUnderPdfUa1",
         [] {
             // The Figure inherits (de) from its Sect parent, so its /Alt has a language even
             // though the catalog has none.
             return pdfua_tree("", "<< /S /Sect /P 7 0 R /Lang (de) /K "
                                   "<< /S /Figure /P 7 0 R /Alt (ein Bild) >> >>",
                               {}, "");
         },
         ValidationProfile::PdfUa1, {}, 0},
        {"StandardTypeRemappedAndElementLangUnderPdfA1a",
         [] { return pdfa_tree(1, "/P /Span", "<< /S /P /P 7 0 R /Lang (e1) >>"); },
         ValidationProfile::PdfA1a,
         {{"PDFA1A-LANG-001", "structure element /Lang is not an RFC 1766 language identifier"},
          {"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001",
           "a standard structure type must not be remapped", PdfObjectId{6, 0}}},
         2},
        // The PDF/A-2/3 rule allows digits after the first subtag.
        {"ElementLangWithDigitsUnderPdfA2a",
         [] { return pdfa_tree(2, "", "<< /S /P /P 7 0 R /Lang (en-1) >>"); },
         ValidationProfile::PdfA2a, {}, 0},
        {"InvalidBaseFontUnderPart2",
         [] {
             // BaseFont is an escaped name whose bytes are not valid UTF-8, and part 2 reports it
             // at font object 6.
             return pdfa_with(2, 'B', "",
                              "/MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >>",
                              {{6, "<< /Type /Font /Subtype /Type1 /BaseFont /#C3#28 >>"}});
         },
         ValidationProfile::PdfA2b,
         {{"PDFA2B-UNICODE-NAME-001", "a font /BaseFont name is not valid UTF-8",
           PdfObjectId{6, 0}}},
         1},
        {"Version4DisplayOutputProfileUnderPart1",
         [] { return with_output_profiles(1, {5}, "mntr", "RGB ", 4); },
         ValidationProfile::PdfA1b,
         {{"PDFA1B-OUTPUTINTENT-001",
           "5 0: ICC output profile has class mntr, colour space RGB , and version 4.0",
           PdfObjectId{5, 0}}},
         1},
        {"Version4DisplayOutputProfileUnderPart2",
         [] { return with_output_profiles(2, {5}, "mntr", "RGB ", 4); }, ValidationProfile::PdfA2b,
         {}, 0},
        {"OutputProfilesFiveFiveSeven", [] { return with_output_profiles(1, {5, 5, 7}); },
         ValidationProfile::PdfA1b,
         {{"PDFA1B-OUTPUTINTENT-IDENTITY-001",
           "output intents reference different indirect destination profiles: 5 0 and 7 0",
           PdfObjectId{1, 0}}},
         1},
        {"NineComponentDeviceNUnderPart1", [] { return nine_component_devicen(1); },
         ValidationProfile::PdfA1b,
         {{"PDFA1B-DEVICEN-COMPONENTS-001",
           "an object uses a DeviceN colour space with 9 components", PdfObjectId{6, 0}}},
         1},
        {"NineComponentDeviceNUnderPart2", [] { return nine_component_devicen(2); },
         ValidationProfile::PdfA2b,
         {{"PDFA2B-DEVICEN-COLORANTS-001",
           "a DeviceN colour space has a spot colour without a matching /Colorants entry",
           PdfObjectId{6, 0}}},
         1},
        // One failure for three annotations on three objects, one failed check each.
        {"ThreeForbiddenAnnotationSubtypes",
         [] {
             // Objects 10 to 12 are listed. The single failure's message names annotation 0, and
             // failed_checks is 3.
             return pdfa_1b_annotations({"/Subtype /Movie", "/Subtype /Sound", "/Subtype /3D"});
         },
         ValidationProfile::PdfA1b,
         {{"PDFA1B-ANNOTATION-SUBTYPE-001",
           "annotation 0 on page 1 has a missing or forbidden /Subtype"}},
         3},
        {"AnnotationOpacityUnderPart1",
         [] { return pdfa_1b_annotations({"/Subtype /Text /CA 0.5"}); },
         ValidationProfile::PdfA1b,
         {{"PDFA1B-ANNOTATION-OPACITY-001", "annotation 0 on page 1 has /CA other than 1",
           PdfObjectId{10, 0}}},
         1},
        {"AnnotationColourWithRgbIntent",
         [] { return with_output_intent("RGB ", {"/Subtype /Square /C [1 0 0]"}); },
         ValidationProfile::PdfA1b, {}, 0},
        {"AnnotationColourWithCmykIntent",
         [] { return with_output_intent("CMYK", {"/Subtype /Square /C [1 0 0]"}); },
         ValidationProfile::PdfA1b,
         {{"PDFA1B-ANNOTATION-COLOR-001", "annotation 0 on page 1 contains /C or /IC",
           PdfObjectId{10, 0}}},
         1},
        // Listed on two pages, the annotation is checked once.
        {"AnnotationOnTwoPagesUnderPdfUa1",
         pdfua_annotation_on_two_pages,
         ValidationProfile::PdfUa1,
         {{"PDFUA1-ANNOTATION-CONTENTS-ALT-001",
           "annotation 0 on page 1 has neither a non-empty /Contents entry nor a non-empty /Alt "
           "entry in its enclosing structure element",
           PdfObjectId{10, 0}},
          {"PDFUA1-PAGE-TABS-001", "page 1 has annotations but no /Tabs /S entry",
           PdfObjectId{3, 0}}},
         2},
        {"NeedAppearancesTrueUnderPart1",
         [] {
             // The AcroForm is object 6, so the failure names it. The direct dictionary with
             // /NeedAppearances false in the next row passes.
             return pdfa_1b_annotations({}, "/AcroForm 6 0 R",
                                        {{6, "<< /Fields [] /NeedAppearances true >>"}});
         },
         ValidationProfile::PdfA1b,
         {{"PDFA1B-ACROFORM-NEED-APPEARANCES-001",
           "the catalog AcroForm has /NeedAppearances true or a non-boolean value",
           PdfObjectId{6, 0}}},
         1},
        {"NeedAppearancesFalseUnderPart1",
         [] {
             return pdfa_1b_annotations({}, "/AcroForm << /Fields [] /NeedAppearances false >>");
         },
         ValidationProfile::PdfA1b, {}, 0},
        {"NeedAppearancesNullUnderPart2",
         [] { return pdfa_with(2, 'B', "/AcroForm << /Fields [] /NeedAppearances null >>"); },
         ValidationProfile::PdfA2b, {}, 0},
        {"WidgetWithoutAppearanceUnderPart1",
         [] { return pdfa_1b_widget("/Rect [10 10 20 20]"); },
         ValidationProfile::PdfA1b,
         {{"PDFA1B-WIDGET-APPEARANCE-001",
           "Widget annotation 0 on page 1 has no appearance dictionary", PdfObjectId{10, 0}}},
         1},
        // A widget of no size needs no appearance.
        {"ZeroSizeWidgetWithoutAppearanceUnderPart1",
         [] { return pdfa_1b_widget("/Rect [10 10 10 10]"); },
         ValidationProfile::PdfA1b, {}, 0},
        {"DynamicXfaUnderPdfUa1",
         [] { return pdfua_xfa(DYNAMIC_CONFIG); },
         ValidationProfile::PdfUa1,
         {{"PDFUA1-DYNAMIC-XFA-001", "the catalog AcroForm contains dynamic XFA",
           PdfObjectId{6, 0}}},
         1},
        // The DTD is refused, never expanded: the packet counts as not dynamic.
        {"XfaConfigWithDoctypeUnderPdfUa1",
         [] { return pdfua_xfa("<!DOCTYPE config [<!ENTITY r 'required'>]>" + DYNAMIC_CONFIG); },
         ValidationProfile::PdfUa1, {}, 0},
        // Structure types join the resource names, though a level-B profile judges nothing
        // else of the tree.
        {"InvalidStructureTypeUnderPart2",
         [] {
             // Only the /S name of the direct kid is reported; element 6's /Lang (1) is not judged
             // under level B.
             return pdfa_with(2, 'B', "/StructTreeRoot << /K [<< /S /#C3#28 >> 6 0 R] >>",
                              "/MediaBox [0 0 612 792] /Resources << >>",
                              {{6, "<< /S /LI /Lang (1) >>"}});
         },
         ValidationProfile::PdfA2b,
         {{"PDFA2B-UNICODE-NAME-001", "a structure element /S name is not valid UTF-8"}},
         1},
        // One failure for the rule, no object id (two objects), one failed check per array.
        {"ThreeOversizedArraysInTwoObjects",
         three_oversized_arrays,
         ValidationProfile::PdfA1b,
         {{"PDFA1B-ARRAY-LENGTH-001", "an array exceeds the 8,191-entry PDF/A-1 limit"}},
         3},
    };
    return cases;
}

class EndToEnd : public testing::TestWithParam<EndToEndCase> {};

TEST_P(EndToEnd, ReportsExactlyTheseRules) {
    const EndToEndCase& c = GetParam();
    const std::optional<std::string> bytes = c.fixture();
    // An empty optional means the fixture could not be made, for example when qpdf_rewrite gave
    // nothing.
    ASSERT_TRUE(bytes.has_value()) << "fixture could not be made";
    // Runs in ValidationMode::Exhaustive with default limits. The lazy run below is checked only
    // for its verdict.
    const auto report = validate_bytes_with_mode(*bytes, c.profile, SafetyLimits{},
                                                 ValidationMode::Exhaustive);
    // The run itself must succeed; rule failures belong in the report, not in an error.
    ASSERT_TRUE(report.has_value()) << report.error().display();
    std::string actual;
    // All failures are joined into one string that is printed with each mismatch.
    for (const ValidationFailure& failure : report->failures()) actual += failure.display() + "\n";
    // The sizes must match before the loop indexes both lists in step.
    ASSERT_EQ(report->failures().size(), c.failures.size()) << actual;
    for (std::size_t i = 0; i < c.failures.size(); ++i) {
        const ValidationFailure& failure = report->failures()[i];
        const ExpectedFailure& expected = c.failures[i];
        EXPECT_EQ(failure.rule_id, expected.rule_id) << actual;
        if (expected.message) EXPECT_EQ(failure.message, *expected.message);
        EXPECT_EQ(failure.object_id, expected.object_id) << failure.rule_id;
    }
    // This counts failed checks, not failures; the oversized-array row, for example, expects one
    // failure and 3 failed checks.
    EXPECT_EQ(report->checks().failed, c.failed_checks) << actual;

    // The counts follow from the failures and the profile's fixed total.
    std::vector<std::string> distinct;
    // Consecutive equal ids are merged. This counts distinct rules only because each row lists a
    // rule's failures together.
    for (const ExpectedFailure& failure : c.failures) {
        if (distinct.empty() || distinct.back() != failure.rule_id) distinct.push_back(failure.rule_id);
    }
    // The profile's fixed number of implemented checks, which is the total for the rule counts.
    const std::uint64_t total = implemented_check_count(c.profile);
    // With N the total and d the distinct failing rules, rules() must equal {N, N - d, d}. For
    // example, two failing rules give {N, N - 2, 2}.
    EXPECT_EQ(report->rules(), (ValidationCounts{total, total - distinct.size(), distinct.size()}));
    // Compliant exactly when the row expects no failure.
    EXPECT_EQ(report->is_compliant(), c.failures.empty());

    // The quick run agrees on the verdict.
    const auto quick = validate_bytes_lazy(*bytes, c.profile, SafetyLimits{});
    ASSERT_TRUE(quick.has_value()) << quick.error().display();
    EXPECT_EQ(quick->is_compliant, c.failures.empty());
}

// Rows are named after EndToEndCase::name.
INSTANTIATE_TEST_SUITE_P(Rows, EndToEnd, testing::ValuesIn(end_to_end_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Default limits except the decoded-stream size, which is set to `bytes`.
SafetyLimits decoded_stream_limit(std::uint64_t bytes) {
    SafetyLimits limits;
    limits.max_decoded_stream_size = bytes;
    return limits;
}

// A quick-run row: a fixture, an optional profile and limits, plus either a verdict or an error
// matcher.
struct QuickCase {
    const char* name;
    std::function<std::string()> fixture;
    // Nothing means the profile is taken from the document's own declaration.
    std::optional<ValidationProfile> profile;
    SafetyLimits limits;
    // Nothing: the run must fail with the error checked by `error_is`.
    std::optional<bool> compliant;
    // Used only when `compliant` is empty.
    std::function<bool(const ValidationError&)> error_is;
};

// Names quick rows in gtest output.
void PrintTo(const QuickCase& c, std::ostream* out) { *out << c.name; }

// Returns a matcher that accepts a ValidationError::Pdf whose PdfError holds the alternative
// `Variant`. Any other error kind, or a Pdf error of another kind, is rejected.
template <class Variant>
std::function<bool(const ValidationError&)> pdf_error() {
    return [](const ValidationError& error) {
        // get_if gives null for any other ValidationError alternative, and the matcher then
        // answers false.
        const auto* pdf = error.get_if<ValidationError::Pdf>();
        return pdf != nullptr && std::holds_alternative<Variant>(pdf->error.variant());
    };
}

const std::vector<QuickCase>& quick_cases() {
    // Each quick row expects either a verdict or an error. The content rows turn on the limit: 200
    // decoded bytes against a 100-byte limit is an error, while exactly 100 stays within it and
    // yields non-compliance. An XFA packet padded with 5000 spaces exceeds 4096.
    static const std::vector<QuickCase> cases = {
        {"ConformingUnderItsDeclaredProfile", conforming_pdfa_1b, std::nullopt, {}, true, {}},
        // Part 1 conformance B accepts a declared A.
        {"DeclaredLevelAUnderPdfA1b",
         [] { return pdfa_document(PDF_14, 1, 'A').build(); },
         ValidationProfile::PdfA1b, {}, true, {}},
        {"DeclaredLevelAUnderPdfA2b",
         [] { return pdfa_document(PDF_14, 2, 'A').build(); },
         ValidationProfile::PdfA2b, {}, false, {}},
        // Found by the evaluation after the content stage.
        {"OversizedArrays", three_oversized_arrays, ValidationProfile::PdfA1b, {}, false, {}},
        // Already not conforming, yet the content over the limit is still the run's error.
        {"FailedPreflightStillEnforcesContentLimits",
         [] { return with_content(PdfBuilder::minimal().trailer("/Root 1 0 R"), 200).build(); },
         ValidationProfile::PdfA1b, decoded_stream_limit(100), std::nullopt,
         pdf_error<PdfError::ContentDecodeLimit>()},
        {"FailedPreflightWithinContentLimits",
         [] { return with_content(PdfBuilder::minimal().trailer("/Root 1 0 R"), 100).build(); },
         ValidationProfile::PdfA1b, decoded_stream_limit(100), false, {}},
        {"OversizedXfaPacket",
         [] { return pdfua_xfa(DYNAMIC_CONFIG + std::string(5000, ' ')); },
         ValidationProfile::PdfUa1, decoded_stream_limit(4096), std::nullopt,
         pdf_error<PdfError::XfaDecodeLimit>()},
        {"NoProfileAndNoDeclaration", without_metadata, std::nullopt, {}, std::nullopt,
         [](const ValidationError& error) {
             // With no profile given and no metadata, there is no profile to validate against.
             return error.is<ValidationError::MissingProfileDeclaration>();
         }},
    };
    return cases;
}

class QuickRun : public testing::TestWithParam<QuickCase> {};

TEST_P(QuickRun, AnswersOrFails) {
    const QuickCase& c = GetParam();
    // Lazy run with the row's profile, which may be empty, and the row's limits.
    const auto result = validate_bytes_lazy(c.fixture(), c.profile, c.limits);
    // A verdict is expected, and the result's is_compliant must match it.
    if (c.compliant) {
        ASSERT_TRUE(result.has_value()) << result.error().display();
        EXPECT_EQ(result->is_compliant, *c.compliant);
    } else {
        // No verdict is expected: the run must fail, and error_is must accept the error.
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(c.error_is(result.error())) << result.error().display();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, QuickRun, testing::ValuesIn(quick_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FullRun, OversizedXfaPacketIsTheRunsError) {
    // The exhaustive run meets the same oversized packet and must fail with the same
    // XfaDecodeLimit rather than list it as a finding.
    const auto report =
        validate_bytes_with_mode(pdfua_xfa(DYNAMIC_CONFIG + std::string(5000, ' ')),
                                 ValidationProfile::PdfUa1, decoded_stream_limit(4096),
                                 ValidationMode::Exhaustive);
    ASSERT_FALSE(report.has_value());
    EXPECT_TRUE(pdf_error<PdfError::XfaDecodeLimit>()(report.error())) << report.error().display();
}

TEST(FullRun, DeclaredProfileAndTheRunsDocumentModel) {
    // With no profile given, the run takes PdfA1b from the declared part 1 conformance B. The
    // model reports header 1.4, one page, and the four objects 1 to 4 that pdfa_document writes.
    const auto report = validate_bytes_with_mode(conforming_pdfa_1b(), std::nullopt, SafetyLimits{},
                                                 ValidationMode::Exhaustive);
    ASSERT_TRUE(report.has_value()) << report.error().display();
    EXPECT_EQ(report->profile(), ValidationProfile::PdfA1b);
    EXPECT_EQ(report->document().version, "1.4");
    EXPECT_EQ(report->document().page_count, 1u);
    EXPECT_EQ(report->document().object_count, 4u);

    // The document without metadata declares no profile, so the run fails instead of producing a
    // report.
    const auto missing = validate_bytes_with_mode(without_metadata(), std::nullopt, SafetyLimits{},
                                                  ValidationMode::Exhaustive);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().is<ValidationError::MissingProfileDeclaration>());
}

}  // namespace
}  // namespace karvel
