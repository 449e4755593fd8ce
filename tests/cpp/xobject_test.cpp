// The image and form XObject inspector over use records filled as the content executor fills
// them, JPEG 2000 data included.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "karvel/content/xobject.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using content_support::XObjectUse;
using content_support::XObjectUseKind;
using Lines = std::vector<std::string>;
using Findings = std::vector<RuleFailure> XObjectSummary::*;

// Pairs each list's printed name with a pointer to that vector member of XObjectSummary. lines()
// walks this table in order, so expectations list findings in this order, and a list missing from
// it is never printed.
const std::pair<const char*, Findings> LISTS[] = {
    {"image_alternates", &XObjectSummary::image_alternates},
    {"image_opi", &XObjectSummary::image_opi},
    {"image_interpolate", &XObjectSummary::image_interpolate},
    {"image_bits_per_component", &XObjectSummary::image_bits_per_component},
    {"image_bits_per_component_pdfa2", &XObjectSummary::image_bits_per_component_pdfa2},
    {"mask_bits_per_component", &XObjectSummary::mask_bits_per_component},
    {"form_opi", &XObjectSummary::form_opi},
    {"form_postscript", &XObjectSummary::form_postscript},
    {"form_reference", &XObjectSummary::form_reference},
    {"postscript_xobject", &XObjectSummary::postscript_xobject},
};

std::string describe(const RuleFailure& f) {
    // A finding without an object id, as for a direct XObject, prints "-" in place of "number
    // generation".
    const std::string id = f.object_id ? std::to_string(f.object_id->object_number) + " " +
                                             std::to_string(f.object_id->generation)
                                       : "-";
    return id + ": " + f.description;
}

// Every finding as "list id: description", lists in field order, the JPEG 2000 lists as
// "jpeg2000[i]".
Lines lines(const XObjectSummary& summary) {
    Lines out;
    for (const auto& [name, list] : LISTS) {
        // summary.*list reads the member that the pointer names.
        for (const RuleFailure& f : summary.*list) out.push_back(std::string(name) + " " + describe(f));
    }
    // The slot index is printed, so a finding in slot 4 reads "jpeg2000[4]", and slots appear in
    // index order.
    for (std::size_t i = 0; i < summary.jpeg2000_failures.size(); ++i) {
        for (const RuleFailure& f : summary.jpeg2000_failures[i]) {
            out.push_back("jpeg2000[" + std::to_string(i) + "] " + describe(f));
        }
    }
    return out;
}

// Big-endian, keeping only the low 16 bits: u16(0x0102) is the bytes 0x01 0x02. u32 joins the high
// and low halves.
std::string u16(std::uint32_t value) { return {char(value >> 8 & 0xFF), char(value & 0xFF)}; }
std::string u32(std::uint32_t value) { return u16(value >> 16) + u16(value & 0xFFFF); }
std::string box(const std::string& type, const std::string& body) {
    // The length counts the 8 header bytes (4 of length, 4 of type) plus the body, so a 2-byte
    // body gives 10.
    return u32(std::uint32_t(8 + body.size())) + type + body;
}
std::string ihdr(std::uint32_t channels, std::uint8_t bpc) {
    // The body is two 4-byte fields of 1, the 2-byte channel count, the depth byte, then three
    // fixed bytes as written.
    return box("ihdr", u32(1) + u32(1) + u16(channels) + char(bpc) + char(7) + '\0' + '\0');
}
std::string colr(std::uint8_t method, std::uint8_t approx, std::uint32_t enum_cs) {
    // The body is the method byte, a zero byte, the approximation byte, then the 4-byte enumerated
    // colour space.
    return box("colr", std::string{char(method), '\0', char(approx)} + u32(enum_cs));
}
// A JP2 file whose header holds `header_boxes`.
std::string jp2(const std::string& header_boxes) {
    // The codestream box holds only two bytes, so these files exercise header boxes without
    // component data.
    return box("jP  ", "\r\n\x87\n") + box("jp2h", header_boxes) + box("jp2c", "\xFF\x4F");
}
// A codestream whose SIZ has one component entry per depth.
std::string codestream(const std::vector<std::uint8_t>& ssiz) {
    // The body is 2 bytes, 32 zero bytes and the 2-byte component count, followed by three bytes
    // per component, each led by its depth.
    std::string body = u16(0) + std::string(32, '\0') + u16(std::uint32_t(ssiz.size()));
    for (std::uint8_t depth : ssiz) body += std::string{char(depth), '\1', '\1'};
    // The length counts its own two bytes but not the four leading bytes. For {7, 7} the body is 2
    // + 32 + 2 + 6 = 42 bytes and the length is 44.
    return "\xFF\x4F\xFF\x51" + u16(std::uint32_t(body.size() + 2)) + body;
}

std::string deflate(const std::string& data) {
    // compressBound gives the largest possible output. compress then sets size to the bytes
    // actually written, and the string is cut to that.
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    // EXPECT is used because an ASSERT cannot appear in a function returning a value. On failure
    // the output is still returned.
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(data.data()), uLong(data.size())),
              Z_OK);
    out.resize(size);
    return out;
}

struct Reach {
    std::uint32_t number;
    XObjectUseKind kind;
};

struct Stream {
    std::string dictionary;
    // The data defaults to one byte, enough for cases that only judge the dictionary.
    std::string data = "x";
};

struct Fixture {
    explicit Fixture(const std::map<std::uint32_t, Stream>& streams) {
        test::PdfBuilder builder = test::PdfBuilder::minimal();
        builder.trailer("/Root 1 0 R");
        for (const auto& [number, stream] : streams) {
            builder.stream(number, stream.dictionary, stream.data);
        }
        auto loaded = pdf::ParsedDocument::load_from_memory(builder.build(), {});
        EXPECT_TRUE(loaded.has_value());
        // If loading fails, the check is marked failed and construction continues with a default
        // document. reach then stops at its null-object assertion.
        if (loaded) document = std::move(loaded).value();
    }

    void reach(const std::vector<Reach>& reaches) {
        for (const Reach& r : reaches) {
            const ResourceKey key = ResourceKey::indirect({r.number, 0});
            const pdf::PdfObject* object = document.object({r.number, 0});
            // An ASSERT in a void function returns at once, so later reaches go unrecorded.
            ASSERT_NE(object, nullptr);
            // try_emplace keeps the existing use when a number is reached again, so repeated
            // reaches add their kinds to one record instead of replacing it.
            auto [use, added] = content.xobjects.try_emplace(key, XObjectUse{key, *object});
            use->second.record(r.kind);
        }
    }

    Result<XObjectSummary, PdfError> inspect(InspectionNeed need = InspectionNeed::Required,
                                             const SafetyLimits& limits = {}) const {
        // The need defaults to Required and the limits to a default SafetyLimits.
        return xobject::inspect(document, content, limits, need);
    }

    pdf::ParsedDocument document;
    ContentExecutionSummary content;
};

struct Case {
    const char* name;
    Stream stream;
    std::vector<XObjectUseKind> routes;
    Lines expected;
};

// Every case puts the XObject under test at object 5 and an empty-dictionary stream at object 6,
// which FormEntries' /PS 6 0 R points to. In FormPsNotAStream a string /PS is not flagged.
TEST(XObjectInspector, JudgesOneXObjectByItsRoutes) {
    using K = XObjectUseKind;
    const std::string image = "/Subtype /Image /Width 1 /Height 1 ";
    const std::string jpx = image + "/Filter /JPXDecode ";
    // In these rows, /BitsPerComponent 3 lands in both image lists but 16 only in the first, and
    // an image mask is exempt. An appearance is judged as a Form whatever its subtype, and
    // /Subtype /PS is not flagged on that route. A truncated codestream gives neither a finding
    // nor an error.
    const Case cases[] = {
        {"ImageEntries", {image + "/OPI << >> /Alternates [] /Interpolate true"}, {K::Painted},
         {"image_alternates 5 0: image dictionary contains /Alternates",
          "image_opi 5 0: image dictionary contains /OPI",
          "image_interpolate 5 0: image dictionary /Interpolate is not false"}},
        {"InterpolateFalse", {image + "/Interpolate false /OPI null"}, {K::Painted}, {}},
        {"InterpolateNotBoolean", {image + "/Interpolate 0"}, {K::Alternate},
         {"image_interpolate 5 0: image dictionary /Interpolate is not false"}},
        {"SixteenBits", {image + "/BitsPerComponent 16"}, {K::Painted},
         {"image_bits_per_component 5 0: image dictionary has /BitsPerComponent 16"}},
        {"ThreeBits", {image + "/BitsPerComponent 3"}, {K::SoftMask},
         {"image_bits_per_component 5 0: image dictionary has /BitsPerComponent 3",
          "image_bits_per_component_pdfa2 5 0: image dictionary has /BitsPerComponent 3"}},
        {"StencilMask", {image + "/ImageMask true /BitsPerComponent 2"}, {K::Painted}, {}},
        // A mask's data is not read, however broken.
        {"ExplicitMask", {jpx + "/BitsPerComponent 8", jp2(ihdr(2, 7))}, {K::ExplicitMask},
         {"mask_bits_per_component 5 0: image mask dictionary has /BitsPerComponent 8"}},
        {"MaskAndPainted", {image + "/BitsPerComponent 3"}, {K::ExplicitMask, K::Painted},
         {"image_bits_per_component 5 0: image dictionary has /BitsPerComponent 3",
          "image_bits_per_component_pdfa2 5 0: image dictionary has /BitsPerComponent 3",
          "mask_bits_per_component 5 0: image mask dictionary has /BitsPerComponent 3"}},
        // An appearance is judged as a Form whatever its subtype.
        {"ImageOnlyAsAppearance", {image + "/OPI << >> /BitsPerComponent 3"}, {K::Appearance},
         {"form_opi 5 0: Form dictionary contains /OPI"}},
        {"FormEntries", {"/Subtype /Form /OPI << >> /Subtype2 /PS /PS 6 0 R /Ref << >>"},
         {K::Painted},
         {"form_opi 5 0: Form dictionary contains /OPI",
          "form_postscript 5 0: Form dictionary contains /PS or /Subtype2 /PS",
          "form_reference 5 0: Form dictionary contains /Ref"}},
        {"FormPsNotAStream", {"/Subtype /Form /PS (x)"}, {K::Painted}, {}},
        {"AppearanceWithoutSubtype", {"/Ref << >>"}, {K::Appearance},
         {"form_reference 5 0: Form dictionary contains /Ref"}},
        {"PostScript", {"/Subtype /PS"}, {K::Painted},
         {"postscript_xobject 5 0: XObject has /Subtype /PS"}},
        {"PostScriptAppearance", {"/Subtype /PS"}, {K::Appearance}, {}},
        {"JpxTwoChannels", {jpx, codestream({7, 7})}, {K::Painted},
         {"jpeg2000[0] 5 0: has 2 colour channels"}},
        {"JpxMixedDepths", {jpx, codestream({7, 15})}, {K::Painted},
         {"jpeg2000[0] 5 0: has 2 colour channels",
          "jpeg2000[4] 5 0: has an invalid or inconsistent bit depth"}},
        {"JpxCieJab", {jpx, jp2(ihdr(3, 7) + colr(1, 0, 19))}, {K::Painted},
         {"jpeg2000[3] 5 0: uses enumerated colour space 19 (CIEJab)"}},
        {"JpxTwoSpecsWithoutApprox", {jpx, jp2(colr(1, 0, 16) + colr(2, 0, 0))}, {K::Painted},
         {"jpeg2000[1] 5 0: has an invalid number of APPROX=1 colour specifications"}},
        {"JpxOneSpec", {jpx, jp2(colr(1, 0, 16))}, {K::Painted}, {}},
        {"JpxMethodFour", {jpx, jp2(colr(4, 1, 0))}, {K::Painted},
         {"jpeg2000[2] 5 0: has an invalid JPEG2000 colour method"}},
        {"JpxDifferingDepths", {jpx, jp2(ihdr(3, 0xFF))}, {K::Painted},
         {"jpeg2000[4] 5 0: has an invalid or inconsistent bit depth"}},
        {"JpxInArray", {image + "/Filter [/FlateDecode /JPXDecode]", deflate(codestream({7, 7}))},
         {K::Painted}, {"jpeg2000[0] 5 0: has 2 colour channels"}},
        {"JpxTruncated", {jpx, codestream({7, 7}).substr(0, 20)}, {K::Painted}, {}},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case keeps one case's uses out of the next.
        Fixture fixture({{5, c.stream}, {6, {""}}});
        std::vector<Reach> reaches;
        // Each route is a separate reach of object 5, so one use records them all.
        for (XObjectUseKind kind : c.routes) reaches.push_back({5, kind});
        fixture.reach(reaches);
        const auto summary = fixture.inspect();
        ASSERT_TRUE(summary.has_value()) << c.name;
        EXPECT_EQ(lines(*summary), c.expected) << c.name;
    }
}

TEST(XObjectInspector, EachXObjectOnceInKeyOrder) {
    using K = XObjectUseKind;
    Fixture fixture({{5, {"/Subtype /Image /OPI << >>"}}, {9, {"/Subtype /Form /OPI << >>"}}});
    // 9 and 5 are each reached twice with different kinds, yet each yields one finding. Within
    // image_opi the indirect object 5 comes before the direct key.
    fixture.reach({{9, K::Painted}, {5, K::Painted}, {9, K::Painted}, {5, K::SoftMask}});
    // A direct XObject carries no object id.
    fixture.content.xobjects.emplace(
        ResourceKey::direct("page 1/XObject /Im0"),
        XObjectUse{ResourceKey::direct("page 1/XObject /Im0"), *fixture.document.object({5, 0}),
                   true});
    // The direct use shares object 5's dictionary, so it gets the same image finding, printed with
    // "-".
    const auto summary = fixture.inspect();
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(lines(*summary), (Lines{"image_opi 5 0: image dictionary contains /OPI",
                                      "image_opi -: image dictionary contains /OPI",
                                      "form_opi 9 0: Form dictionary contains /OPI"}));

    const auto not_applicable = fixture.inspect(InspectionNeed::NotApplicable);
    ASSERT_TRUE(not_applicable.has_value());
    // With NotApplicable the same recorded uses give a summary equal to an empty one.
    EXPECT_EQ(*not_applicable, XObjectSummary{});
}

TEST(XObjectInspector, JpegDataErrorsEndTheRun) {
    const std::string jpx = "/Subtype /Image /Filter /JPXDecode";
    struct ErrorCase {
        const char* name;
        Stream stream;
        std::uint64_t limit;
        bool decode_limit;
    };
    // 100 raw bytes fail against a limit of 99. The deflated case fails on its 100 decoded bytes
    // although its compressed data is shorter. Corrupt Flate data gives a Parse error instead of a
    // limit error.
    const ErrorCase cases[] = {
        {"RawOverLimit", {jpx, std::string(100, 'j')}, 99, true},
        {"DecodedOverLimit",
         {"/Subtype /Image /Filter [/FlateDecode /JPXDecode]", deflate(std::string(100, 'j'))},
         99,
         true},
        {"CorruptFlate",
         {"/Subtype /Image /Filter [/FlateDecode /JPXDecode]", "not flate data"},
         1000,
         false},
    };
    for (const ErrorCase& c : cases) {
        Fixture fixture({{5, c.stream}});
        fixture.reach({{5, XObjectUseKind::Painted}});
        SafetyLimits limits;
        limits.max_decoded_stream_size = c.limit;
        const auto summary = fixture.inspect(InspectionNeed::Required, limits);
        // ASSERT ends the whole test at the first case that unexpectedly succeeds.
        ASSERT_FALSE(summary.has_value()) << c.name;
        if (c.decode_limit) {
            const auto* error = summary.error().get_if<PdfError::ContentDecodeLimit>();
            ASSERT_NE(error, nullptr) << c.name;
            EXPECT_EQ(error->limit, c.limit);
        } else {
            EXPECT_TRUE(summary.error().is<PdfError::Parse>()) << summary.error().display();
        }
    }
    // At the limit the data is read.
    Fixture fixture({{5, {jpx, std::string(100, 'j')}}});
    fixture.reach({{5, XObjectUseKind::Painted}});
    SafetyLimits limits;
    limits.max_decoded_stream_size = 100;
    EXPECT_TRUE(fixture.inspect(InspectionNeed::Required, limits).has_value());
}

}  // namespace
}  // namespace karvel
