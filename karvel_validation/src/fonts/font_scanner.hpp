// The font inspector's working state for one call: the fonts recorded, the caches the checks
// share, and the finding lists they fill.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "karvel/content/content_support.hpp"
#include "karvel/fonts/font_embedding.hpp"
#include "karvel/fonts/font_stream_decoding.hpp"

namespace karvel::font_embedding {

// One text run as the Unicode checks read it.
struct ShownTextRun {
    std::vector<std::uint8_t> shown_bytes;
    bool actual_text_present = false;
    std::optional<PdfObjectId> page_object_id;
    std::optional<std::int64_t> marked_content_id;
};

// One recorded font, built from the content executor's use of it.
struct FontUse {
    pdf::PdfObject object;
    std::optional<PdfObjectId> object_id;
    std::string description;
    std::optional<std::string> subtype;
    // Always false for Type0 and Type3.
    bool embedded = false;
    // Some use of the font shows text in a mode other than 3.
    bool visible = false;
    std::vector<std::uint8_t> shown_bytes;
    std::set<std::uint8_t> unique_shown_bytes;
    std::vector<ShownTextRun> shown_text_actual_text;
};

struct SelectedFont {
    ResourceKey key;
    pdf::PdfObject object;
    std::string description;
};

class Scanner {
public:
    Scanner(const pdf::ParsedDocument& document, const SafetyLimits& limits,
            std::size_t decoded_content_bytes)
        : document(document), limits(limits), streams(decoded_content_bytes) {}

    Result<void, PdfError> record_font(const SelectedFont& font, std::int64_t rendering_mode,
                                       std::span<const std::uint8_t> shown_bytes,
                                       std::span<const content_support::FontTextRun> runs);

    // Fonts used visibly without a usable program, Type0 and Type3 fonts aside, in key order.
    std::vector<RuleFailure> unembedded_fonts() const;

    const pdf::ParsedDocument& document;
    const SafetyLimits& limits;
    // Font programs read for glyphs, ToUnicode and /CIDSet streams.
    FontStreamCache streams;
    std::map<ResourceKey, FontUse> uses;
    // The composite fonts whose descendant is being recorded.
    std::set<ResourceKey> active_descendant_fonts;
    // Fonts already reported for their /Subtype.
    std::set<ResourceKey> unrecognised_fonts;
    // Every list but `failures`, which is filled from `uses` at the end.
    FontEmbeddingSummary findings;
};

}  // namespace karvel::font_embedding
