/*
 * Checks the XObjects recorded during content execution and gathers rule findings about them into
 * one XObjectSummary. inspect visits each recorded use once, resolves its /Subtype, and sends it
 * to one Inspector. Images used as ordinary images or as explicit masks go to inspect_image, and
 * JPEG 2000 data is read from that path only for ordinary images. Forms with a declared XObject
 * role, and any appearance use, go to inspect_form, and a /Subtype /PS is recorded directly. Each
 * finding pairs the object id, when there is one, with a text. The first error from resolving or
 * decoding stops the whole inspection and is returned in place of the summary.
 */
#include "karvel/content/xobject.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/jpeg2000.hpp"

namespace karvel::xobject {
namespace {

// The image's direct /Filter names JPXDecode, alone or in an array.
bool has_jpx_filter(const pdf::PdfDictionary& image) noexcept {
    const pdf::PdfObject* filter = image.get("Filter");
    if (filter == nullptr) return false;
    if (filter->as_name() == "JPXDecode") return true;
    const auto filters = filter->as_array();
    // An empty array yields false, and JPXDecode counts at any position in the array.
    return filters && std::any_of(filters->begin(), filters->end(), [](const pdf::PdfObject& f) {
               return f.as_name() == "JPXDecode";
           });
}

// The JPEG 2000 data of an image stream: the stored bytes when JPXDecode is its only filter,
// otherwise the data decoded through the filters before it, into `decoded`.
Result<std::string_view, PdfError> jpx_stream_bytes(const pdf::PdfStream& stream,
                                                    const SafetyLimits& limits,
                                                    std::string& decoded) {
    // The same limit caps the stored bytes on the pass-through path and the decoded output on the
    // other path.
    const std::uint64_t limit = limits.max_decoded_stream_size;
    const pdf::PdfObject* filter = stream.dictionary().get("Filter");
    // Only a bare name takes this path, so an array, even one holding only JPXDecode, goes through
    // decode_with_limit below.
    if (filter != nullptr && filter->as_name() == "JPXDecode") {
        // An oversized JPX stream fails the whole inspection rather than being skipped, and it is
        // reported like a decode overrun.
        if (stream.data().size() > limit) return fail(PdfError(PdfError::ContentDecodeLimit{limit}));
        return stream.data();
    }
    auto result = stream.decode_with_limit(limit);
    if (!result.has_value()) {
        // The parser's size error becomes ContentDecodeLimit with the same limit, which
        // is_safety_limit counts as a safety limit. Any other decode error is wrapped as a Parse
        // error.
        if (result.error().is_decoded_size_limit()) {
            return fail(PdfError(PdfError::ContentDecodeLimit{limit}));
        }
        return fail(PdfError::parse(std::move(result).error()));
    }
    // The returned view points into `decoded`, so the caller's string must outlive every use of
    // the bytes.
    decoded = std::move(result).value();
    return std::string_view(decoded);
}

// True when every depth lies in 1..38 and all depths are equal. {8,8,8} passes, {8,16} and {0}
// fail, and an empty list passes.
bool is_allowed_depth_run(const std::vector<std::uint32_t>& depths) noexcept {
    for (std::size_t i = 0; i < depths.size(); ++i) {
        if (depths[i] < 1 || depths[i] > 38) return false;
        if (i > 0 && depths[i] != depths[i - 1]) return false;
    }
    return true;
}

// Holds the document and the limits by reference, so both must outlive it. Findings pile up in the
// public summary, which inspect moves out at the end. depth_ is the reference depth passed to
// every resolution.
class Inspector {
public:
    Inspector(const pdf::ParsedDocument& document, const SafetyLimits& limits)
        : document_(document), limits_(limits), depth_(limits.max_reference_depth) {}

    XObjectSummary summary;

    // `ordinary` marks a use as an ordinary image and `explicit_mask` marks a use as a mask. One
    // image can be both, and each flag enables its own checks.
    Result<void, PdfError> inspect_image(const pdf::PdfDictionary& image,
                                         const pdf::PdfObject& object,
                                         std::optional<PdfObjectId> id, bool ordinary,
                                         bool explicit_mask) {
        // The data of an image reached only as a mask is never read.
        if (ordinary && has_jpx_filter(image)) {
            if (const pdf::PdfStream* stream = object.as_stream()) {
                KARVEL_TRY(inspect_jpeg2000(*stream, id));
            }
        }
        // The key only has to be present; its value is not examined.
        if (contains_key(image, "OPI")) add(summary.image_opi, id, "image dictionary contains /OPI");
        if (contains_key(image, "Alternates")) {
            add(summary.image_alternates, id, "image dictionary contains /Alternates");
        }
        if (contains_key(image, "Interpolate")) {
            KARVEL_TRY_ASSIGN(const std::optional<bool> interpolate,
                              resolved_bool(document_, image, "Interpolate", depth_));
            // If resolution yields no value, the empty optional still compares unequal to false
            // and the finding is recorded. Only a resolved false stays silent.
            if (interpolate != false) {
                add(summary.image_interpolate, id, "image dictionary /Interpolate is not false");
            }
        }
        KARVEL_TRY_ASSIGN(const std::optional<std::int64_t> bits,
                          resolved_integer(document_, image, "BitsPerComponent", depth_));
        // Without a resolvable /BitsPerComponent, neither the mask check nor the depth checks run.
        if (!bits) return {};
        const std::string value = std::to_string(*bits);
        // A mask must have 1 bit per component. For example, 8 records "image mask dictionary has
        // /BitsPerComponent 8".
        if (explicit_mask && *bits != 1) {
            add(summary.mask_bits_per_component, id,
                "image mask dictionary has /BitsPerComponent " + value);
        }
        const pdf::PdfObject* image_mask = image.get("ImageMask");
        // Stencil masks (/ImageMask true) and images reached only as masks skip the depth checks
        // below.
        if (!ordinary || (image_mask != nullptr && image_mask->as_boolean() == true)) return {};
        // Depths 1, 2, 4 and 8 pass both lists. A depth of 16 is recorded only in the first list,
        // and 12 is recorded in both.
        const bool part_1_depth = *bits == 1 || *bits == 2 || *bits == 4 || *bits == 8;
        if (!part_1_depth) {
            add(summary.image_bits_per_component, id,
                "image dictionary has /BitsPerComponent " + value);
        }
        if (!part_1_depth && *bits != 16) {
            add(summary.image_bits_per_component_pdfa2, id,
                "image dictionary has /BitsPerComponent " + value);
        }
        return {};
    }

    Result<void, PdfError> inspect_jpeg2000(const pdf::PdfStream& stream,
                                            std::optional<PdfObjectId> id) {
        // Declared before the call because `bytes` may view this string.
        std::string decoded;
        KARVEL_TRY_ASSIGN(const std::string_view bytes, jpx_stream_bytes(stream, limits_, decoded));
        const jpeg2000::HeaderFacts facts = jpeg2000::read_header(bytes);
        auto& lists = summary.jpeg2000_failures;
        // Checked only when the header reports a channel count. Counts 1, 3 and 4 pass, and 2
        // records "has 2 colour channels".
        if (facts.channels && *facts.channels != 1 && *facts.channels != 3 &&
            *facts.channels != 4) {
            add(lists[0], id, "has " + std::to_string(*facts.channels) + " colour channels");
        }
        // With zero or one colour specification method this is skipped. With two or more,
        // approx_one must be exactly 1.
        if (facts.methods.size() >= 2 && facts.approx_one != 1) {
            add(lists[1], id, "has an invalid number of APPROX=1 colour specifications");
        }
        // Any method outside 1..3 flags the image. The five slots of jpeg2000_failures each hold a
        // different kind of failure.
        if (std::any_of(facts.methods.begin(), facts.methods.end(),
                        [](std::uint8_t method) { return method < 1 || method > 3; })) {
            add(lists[2], id, "has an invalid JPEG2000 colour method");
        }
        if (facts.enum_cs == 19u) add(lists[3], id, "uses enumerated colour space 19 (CIEJab)");
        // No depths at all counts as allowed.
        if (!is_allowed_depth_run(facts.depths)) {
            add(lists[4], id, "has an invalid or inconsistent bit depth");
        }
        return {};
    }

    Result<void, PdfError> inspect_form(const pdf::PdfDictionary& form,
                                        std::optional<PdfObjectId> id) {
        if (contains_key(form, "OPI")) add(summary.form_opi, id, "Form dictionary contains /OPI");
        KARVEL_TRY_ASSIGN(const auto subtype_2, resolved_name(document_, form, "Subtype2", depth_));
        // A /Subtype2 of /PS decides the case on its own. Otherwise a /PS entry counts only if it
        // resolves to a stream.
        bool postscript = subtype_2 == "PS";
        if (!postscript) {
            KARVEL_TRY_ASSIGN(const pdf::PdfObject* ps, resolved_entry(document_, form, "PS", depth_));
            postscript = ps != nullptr && ps->is_stream();
        }
        if (postscript) {
            add(summary.form_postscript, id, "Form dictionary contains /PS or /Subtype2 /PS");
        }
        if (contains_key(form, "Ref")) add(summary.form_reference, id, "Form dictionary contains /Ref");
        return {};
    }

private:
    // Every finding goes through here, so each one carries the same optional id that the use was
    // found under.
    static void add(std::vector<RuleFailure>& findings, std::optional<PdfObjectId> id,
                    std::string text) {
        findings.push_back({id, std::move(text)});
    }

    const pdf::ParsedDocument& document_;
    const SafetyLimits& limits_;
    std::size_t depth_;
};

}  // namespace

Result<XObjectSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                         const ContentExecutionSummary& content,
                                         const SafetyLimits& limits, InspectionNeed need) {
    // No resolution is done and an empty summary is returned.
    if (need == InspectionNeed::NotApplicable) return XObjectSummary{};
    Inspector inspector(document, limits);
    for (const auto& [key, use] : content.xobjects) {
        // Uses that are not dictionary based produce no finding at all.
        const pdf::PdfDictionary* dictionary = dictionary_based(use.object);
        if (dictionary == nullptr) continue;
        const std::optional<PdfObjectId> id = key.object_id();
        KARVEL_TRY_ASSIGN(const auto subtype, resolved_name(document, *dictionary, "Subtype",
                                                            limits.max_reference_depth));
        // The continue keeps an image out of the form and PS tests. An image with neither role
        // falls through, and an appearance use can still send it to inspect_form.
        if (subtype == "Image" && (use.is_ordinary_image() || use.explicit_mask)) {
            KARVEL_TRY(inspector.inspect_image(*dictionary, use.object, id,
                                               use.is_ordinary_image(), use.explicit_mask));
            continue;
        }
        // Appearance uses are checked as forms whatever their /Subtype.
        if ((subtype == "Form" && use.has_declared_xobject_role()) || use.appearance) {
            KARVEL_TRY(inspector.inspect_form(*dictionary, id));
        }
        if (subtype == "PS" && use.has_declared_xobject_role()) {
            inspector.summary.postscript_xobject.push_back({id, "XObject has /Subtype /PS"});
        }
    }
    // Moved out so the Inspector's findings are not copied.
    return std::move(inspector.summary);
}

}  // namespace karvel::xobject
