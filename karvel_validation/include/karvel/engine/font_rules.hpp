// The rules on what the font inspector records, for PDF/A and for PDF/UA-1.
#pragma once

#include <vector>

#include "karvel/core/validation_profile.hpp"
#include "karvel/engine/validation_failures.hpp"
#include "karvel/fonts/font_embedding.hpp"

namespace karvel {

// Dictionary entries, font files, CMaps, subsets, TrueType encodings and cmaps, glyphs, widths
// and graphics-state nesting, each list under the variant of the profile's part.
void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& fonts,
                                ValidationFailures& failures);

// Fonts shown visibly without an embedded program.
void validate_font_embedding(const FontEmbeddingSummary& fonts, ValidationFailures& failures);

// The Unicode-mapping findings less those that a Type 3 font's glyph names exempt.
std::vector<RuleFailure> remove_type3_unicode_exemptions(const FontEmbeddingSummary& fonts);

// The font rules of PDF/UA-1.
void validate_pdfua_fonts(const FontEmbeddingSummary& fonts, ValidationFailures& failures);

}  // namespace karvel
