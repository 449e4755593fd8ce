// The quick runs that judge embedded PDF files, and their bounds over one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "karvel/core/validation_profile.hpp"

namespace karvel {

// Levels of embedded files below the caller's document: one level is a file in the document,
// two a file in that file. Every level holds a whole run on the call stack, and each multiplies
// the work by the number of files per level; portfolios and archives that carry their own
// attachments need two levels.
inline constexpr std::size_t MAX_EMBEDDED_NESTING = 3;

// The profiles an embedded PDF file is tried under, in order: the one it declares when that is
// of part 1 or 2 (any conformance level), else PDF/A-1b and then PDF/A-2b.
std::vector<ValidationProfile> embedded_pdf_profiles(std::optional<ValidationProfile> declared);

}  // namespace karvel
