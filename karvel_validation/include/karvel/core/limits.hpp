// The configurable bounds of one run. A bound exceeded ends the run with a PdfError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace karvel {

// The byte bounds are powers of two: 268435456 bytes is 256 MiB and 33554432 bytes is 32 MiB.
inline constexpr std::uint64_t DEFAULT_MAX_INPUT_SIZE = 268435456;
inline constexpr std::size_t DEFAULT_MAX_DECODED_STREAM_SIZE = 33554432;
inline constexpr std::size_t DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE = 268435456;
inline constexpr std::size_t DEFAULT_MAX_FORM_INVOCATIONS = 10000;
inline constexpr std::size_t DEFAULT_MAX_OBJECT_COUNT = 1000000;
inline constexpr std::size_t DEFAULT_MAX_REFERENCE_DEPTH = 256;
inline constexpr std::size_t DEFAULT_MAX_XREF_REVISIONS = 1024;
inline constexpr std::size_t DEFAULT_MAX_TABLE_SPAN = 1024;
inline constexpr std::size_t DEFAULT_MAX_TABLE_GRID_ROWS = 1024;
inline constexpr std::size_t DEFAULT_MAX_TABLE_GRID_COLUMNS = 1024;
inline constexpr std::size_t DEFAULT_MAX_TABLE_GRID_CELLS = 1000000;
inline constexpr std::size_t DEFAULT_MAX_UNICODE_CMAP_MAPPINGS = 1000000;

// With std::size_t 64 bits wide, the std::size_t bounds and the std::uint64_t input bound share
// the same range. Their maxima in unlimited() are then the same value.
static_assert(sizeof(std::size_t) == 8, "limits are 64-bit wide");

// An aggregate in which each member starts at the DEFAULT_ constant of the same name. A
// value-initialized SafetyLimits{} therefore gives the default run.
struct SafetyLimits {
    std::uint64_t max_input_size = DEFAULT_MAX_INPUT_SIZE;
    std::size_t max_decoded_stream_size = DEFAULT_MAX_DECODED_STREAM_SIZE;
    std::size_t max_total_decoded_content_size = DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE;
    std::size_t max_form_invocations = DEFAULT_MAX_FORM_INVOCATIONS;
    std::size_t max_object_count = DEFAULT_MAX_OBJECT_COUNT;
    std::size_t max_reference_depth = DEFAULT_MAX_REFERENCE_DEPTH;
    std::size_t max_xref_revisions = DEFAULT_MAX_XREF_REVISIONS;
    std::size_t max_table_span = DEFAULT_MAX_TABLE_SPAN;
    std::size_t max_table_grid_rows = DEFAULT_MAX_TABLE_GRID_ROWS;
    std::size_t max_table_grid_columns = DEFAULT_MAX_TABLE_GRID_COLUMNS;
    std::size_t max_table_grid_cells = DEFAULT_MAX_TABLE_GRID_CELLS;
    std::size_t max_unicode_cmap_mappings = DEFAULT_MAX_UNICODE_CMAP_MAPPINGS;

    // Every configurable bound out of reach; the fixed bounds still hold.
    static constexpr SafetyLimits unlimited() noexcept {
        constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
        // The positional initializers follow the member order: one std::uint64_t maximum, then
        // eleven std::size_t maxima, twelve in all. If a field is added and this list is not
        // extended, the new field keeps its default, which is a finite bound. Reordering the
        // fields shifts which value each one receives.
        return SafetyLimits{std::numeric_limits<std::uint64_t>::max(), max, max, max, max, max,
                            max, max, max, max, max, max};
    }

    // Two SafetyLimits are equal only when all twelve bounds are equal.
    friend bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

}  // namespace karvel
