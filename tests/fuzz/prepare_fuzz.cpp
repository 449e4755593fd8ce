// The whole preparation of arbitrary bytes under small limits: raw scan, the load attempts,
// the page list and the normalised model. Every text of the model must be UTF-8, and the
// model must agree with the parsed document and the page list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "karvel/document/model.hpp"
#include "karvel/platform/unicode.hpp"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void check_text(const std::string& text) { check(karvel::is_valid_utf8(text)); }

// Cross-checks the normalised model against the parsed document and the page list kept in the same
// preparation.
void check_model(const karvel::ValidationPreparation& preparation) {
    const karvel::PdfDocument& model = preparation.normalized;
    check(model.object_count == preparation.document.object_count());
    check(model.version == preparation.document.version());
    check(std::is_sorted(model.trailer_keys.begin(), model.trailer_keys.end()));
    for (const std::string& key : model.trailer_keys) check_text(key);
    // With encrypted content unavailable, the model must be encrypted, have no page list, zero
    // pages, empty Info and neither XMP nor an XMP error; the later checks need pages, so they are
    // skipped.
    if (model.encrypted_content_unavailable) {
        check(model.encrypted && !preparation.pages && model.page_count == 0);
        check(model.info.values.empty() && !model.xmp && !model.xmp_parse_error);
        return;
    }
    // Otherwise a page list must exist and match page_count, and pages may only be counted when a
    // catalog was found.
    check(preparation.pages && preparation.pages->size() == model.page_count);
    check(model.catalog_present || model.page_count == 0);
    for (const auto& [key, value] : model.info.values) {
        check_text(key);
        check_text(value);
    }
    if (model.xmp_parse_error) check_text(*model.xmp_parse_error);
    // A parsed XMP packet and an XMP parse error never occur together.
    check(!(model.xmp && model.xmp_parse_error));
    const karvel::OutputIntentsSummary& intents = model.output_intents_summary;
    // An absent OutputIntents entry must leave no array flag and no entries.
    check(intents.present || (!intents.is_array && intents.entries.empty()));
    for (const karvel::OutputIntentSummary& entry : intents.entries) {
        if (entry.subtype) check_text(*entry.subtype);
        if (entry.dest_output_profile_decode_error) check_text(*entry.dest_output_profile_decode_error);
        // Each entry has at most one of a decoded profile header and a decode error.
        check(!(entry.dest_output_profile_header && entry.dest_output_profile_decode_error));
    }
    check(model.fonts.embedded <= model.fonts.total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    karvel::SafetyLimits limits;
    // Small limits keep each input fast: 1 MiB of input, 64 KiB per decoded stream, 4096 objects,
    // depth 32 and 32 revisions.
    limits.max_input_size = std::size_t{1} << 20;
    limits.max_decoded_stream_size = std::size_t{1} << 16;
    limits.max_object_count = 4096;
    limits.max_reference_depth = 32;
    limits.max_xref_revisions = 32;
    auto prepared = karvel::PdfDocument::prepare_for_validation(bytes, limits);
    if (prepared) check_model(*prepared);
    return 0;
}
