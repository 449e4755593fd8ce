/*
 * Builds a checkable model of a tagged-PDF Table element and reports span, overlap and header
 * problems. Rows are the Table's TR kids plus the TR kids of its THead, TBody and TFoot sections.
 * Cells are their TH and TD kids, each pointing at span attributes read from its Table-owned /A
 * dictionaries. An /A object shared by reference is read once and cached by object id. inspect
 * then makes three passes over the same cells: a first-fit span grid, an intersection grid that
 * stops at the first overlap, and a header grid that places cells, reads their /ID, /Headers and
 * /Scope, and checks that each TD can find its headers. GridLimits checks every grid size before
 * allocation, and every attribute item read is charged to the shared ItemBudget.
 */
#include "karvel/structure/table_model.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <span>
#include <string>

#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/checked_arithmetic.hpp"
#include "karvel/platform/unicode.hpp"
#include "karvel/structure/structure_tree.hpp"

namespace karvel {
namespace {

// Reported as the column count when adding a span to the running column count overflows.
constexpr std::uint64_t MAX_U64 = std::numeric_limits<std::uint64_t>::max();

// An array yields its elements; any other value is treated as a one-item list of itself, so /A may
// hold one dictionary or an array of them. The span refers into value, which must outlive it.
std::span<const pdf::PdfObject> items_of(const pdf::PdfObject& value) noexcept {
    if (const auto items = value.as_array()) return *items;
    return {&value, 1};
}

// True on overflow; sum then holds the wrapped result.
bool add_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) noexcept {
    return __builtin_add_overflow(a, b, &sum);
}

// The grid limits, checked before a grid of that size is allocated.
class GridLimits {
public:
    explicit GridLimits(const SafetyLimits& limits) noexcept : limits_(limits) {}

    // Builds the error from the requested size and the three configured caps, so callers report
    // the size they tried.
    PdfError limit(std::uint64_t rows, std::uint64_t columns) const {
        return PdfError::TableGridLimit{rows, columns, limits_.max_table_grid_rows,
                                        limits_.max_table_grid_columns,
                                        limits_.max_table_grid_cells};
    }

    // The row and column caps are tested first, so the multiplication runs only on bounded values.
    // For example, 3 rows by 4 columns gives 12 cells, which is then compared with the cell cap.
    Result<void, PdfError> ensure(std::uint64_t rows, std::uint64_t columns) const {
        std::uint64_t cells = 0;
        if (rows > limits_.max_table_grid_rows || columns > limits_.max_table_grid_columns ||
            __builtin_mul_overflow(rows, columns, &cells) || cells > limits_.max_table_grid_cells) {
            return fail(limit(rows, columns));
        }
        return {};
    }

    // Adds a span to the running column count and checks the resulting rows-by-columns grid. An
    // overflowing sum is reported as MAX_U64 columns.
    Result<std::uint64_t, PdfError> columns(std::uint64_t so_far, std::uint64_t added,
                                            std::uint64_t rows) const {
        std::uint64_t sum = 0;
        if (add_overflows(so_far, added, sum)) return fail(limit(rows, MAX_U64));
        KARVEL_TRY(ensure(rows, sum));
        return sum;
    }

private:
    // Held by reference, so a GridLimits must not outlive the SafetyLimits it was built from; each
    // one here is a local.
    const SafetyLimits& limits_;
};

// An absent scope never matches; "Both" matches either direction.
bool scoped(const std::optional<std::string_view>& scope, std::string_view direction) noexcept {
    return scope == direction || scope == "Both";
}

}  // namespace

// Compares against the remaining room instead of computing used_ + items, so the test itself
// cannot overflow; used_ never passes limit_ because it grows only on success. For example, with
// limit 10, used 8 and 5 items, 5 > 2 fails and reports 13, leaving used_ at 8.
Result<void, PdfError> ItemBudget::charge(std::uint64_t items) {
    if (items > limit_ - used_) {
        std::uint64_t actual = 0;
        if (add_overflows(used_, items, actual)) actual = MAX_U64;
        return fail(PdfError::TooManyObjects{actual, limit_});
    }
    used_ += items;
    return {};
}

// Kids whose type does not map to a standard type are dropped; the visitor returns false for every
// kid.
Result<std::vector<TableModel::Kid>, PdfError> TableModel::structure_kids(
    const pdf::PdfDictionary& element) {
    std::vector<Kid> kids;
    // A lone kid counts against the bound too.
    if (limits_.max_object_count == 0) return kids;
    KARVEL_TRY(any_structure_kid(document_, element, role_map_, limits_,
                                 [&](const StructureKid& kid) {
                                     if (kid.standard_type) {
                                         kids.push_back({*kid.standard_type, kid.dictionary,
                                                         kid.id});
                                     }
                                     return false;
                                 }));
    return kids;
}

// The rows of a Table: its TR kids, and the TR kids of its sections in their place.
Result<std::vector<TableModel::Kid>, PdfError> TableModel::rows(const pdf::PdfDictionary& table) {
    // Rows are capped while collecting, so a huge Table fails before its rows are stored.
    const GridLimits grid(limits_);
    std::vector<Kid> rows;
    const auto push = [&](const Kid& row) -> Result<void, PdfError> {
        if (rows.size() >= limits_.max_table_grid_rows) {
            // Reports the row count the push would have reached, by one column.
            return fail(grid.limit(static_cast<std::uint64_t>(rows.size()) + 1, 1));
        }
        rows.push_back(row);
        return {};
    };
    KARVEL_TRY_ASSIGN(const std::vector<Kid> kids, structure_kids(table));
    for (const Kid& kid : kids) {
        if (kid.type == "TR") {
            KARVEL_TRY(push(kid));
        } else if (kid.type == "THead" || kid.type == "TBody" || kid.type == "TFoot") {
            KARVEL_TRY_ASSIGN(const std::vector<Kid> section, structure_kids(*kid.dictionary));
            for (const Kid& row : section) {
                if (row.type == "TR") KARVEL_TRY(push(row));
            }
        }
    }
    return rows;
}

// Only TH and TD kids become cells; their attributes are loaded here, while their /ID and header
// details wait for the header grid.
Result<std::vector<TableModel::Cell>, PdfError> TableModel::row_cells(const Kid& row) {
    KARVEL_TRY_ASSIGN(const std::vector<Kid> kids, structure_kids(*row.dictionary));
    std::vector<Cell> cells;
    for (const Kid& kid : kids) {
        if (kid.type != "TH" && kid.type != "TD") continue;
        Cell cell;
        cell.header = kid.type == "TH";
        cell.id = kid.id;
        cell.dictionary = kid.dictionary;
        KARVEL_TRY_ASSIGN(cell.attributes, attributes_of(*kid.dictionary));
        cells.push_back(cell);
    }
    return cells;
}

// Cells share the returned object, so details read through one cell are seen by every other cell
// pointing at it.
Result<TableCellAttributes*, PdfError> TableModel::attributes_of(
    const pdf::PdfDictionary& cell) {
    const pdf::PdfObject* written = cell.get("A");
    // A cell without /A points at the shared default attributes.
    if (written == nullptr) return &no_attributes_;
    if (const auto ref = written->as_reference()) {
        const PdfObjectId id = to_object_id(*ref);
        // An indirect /A already read is reused by object id, so cells referencing the same object
        // share one entry.
        if (const auto known = shared_attributes_.find(id); known != shared_attributes_.end()) {
            return &known->second;
        }
        TableCellAttributes read;
        // On failure nothing is cached for the id, because the entry is built locally first.
        KARVEL_TRY(read_spans(*written, read));
        return &shared_attributes_.emplace(id, std::move(read)).first->second;
    }
    // A direct /A gets its own entry each time; the entry is created before reading, so it stays
    // even if reading fails.
    TableCellAttributes& read = direct_attributes_.emplace_back();
    KARVEL_TRY(read_spans(*written, read));
    return &read;
}

// Each Table attribute dictionary of an /A value, in order; every item read is charged.
Result<void, PdfError> TableModel::for_each_table_attribute(
    const pdf::PdfObject& written,
    const std::function<Result<void, PdfError>(const pdf::PdfDictionary&)>& visit) {
    // An /A that resolves to nothing visits no dictionary.
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> value,
                      resolve_optional(document_, written, limits_.max_reference_depth));
    if (!value) return {};
    const std::span<const pdf::PdfObject> items = items_of(*value);
    // Items past max_object_count are not read at all.
    const std::size_t count = std::min<std::size_t>(items.size(), limits_.max_object_count);
    for (std::size_t i = 0; i < count; ++i) {
        // The budget is charged for each item read, including ones that turn out not to be
        // dictionaries.
        KARVEL_TRY(budget_.charge());
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> item,
                          resolve_optional(document_, items[i], limits_.max_reference_depth));
        const pdf::PdfDictionary* attribute = item ? item->as_dictionary() : nullptr;
        if (attribute == nullptr) continue;
        KARVEL_TRY_ASSIGN(const auto owner, resolved_name(document_, *attribute, "O",
                                                          limits_.max_reference_depth));
        // Attribute dictionaries owned by anything other than Table are skipped.
        if (owner == "Table") KARVEL_TRY(visit(*attribute));
    }
    return {};
}

// The spans of the Table attribute dictionaries, a later one overriding an earlier one.
Result<void, PdfError> TableModel::read_spans(const pdf::PdfObject& written,
                                              TableCellAttributes& out) {
    return for_each_table_attribute(written, [&](const pdf::PdfDictionary& attribute)
                                                 -> Result<void, PdfError> {
        // Both spans are handled the same way, each writing through its pointer into out.
        for (const auto& [key, span] : {std::pair{"RowSpan", &out.row_span},
                                        std::pair{"ColSpan", &out.column_span}}) {
            KARVEL_TRY_ASSIGN(const std::optional<std::int64_t> given,
                              resolved_integer(document_, attribute, key,
                                               limits_.max_reference_depth));
            // A missing, zero or negative span leaves the value already held, so such an entry
            // never overrides an earlier one.
            if (!given || *given <= 0) continue;
            const auto wanted = static_cast<std::uint64_t>(*given);
            // For example, with max_table_span 100, a ColSpan of 250 fails the whole read instead
            // of being clamped.
            if (wanted > limits_.max_table_span) {
                return fail(PdfError::TableSpanLimit{wanted, limits_.max_table_span});
            }
            *span = wanted;
        }
        return {};
    });
}

// The /ID of the cell, and the /Headers and /Scope of its Table attribute dictionaries; read
// only for cells placed in the header grid. A cell taking a shared header list is charged
// for it again.
Result<void, PdfError> TableModel::read_details(Cell& cell) {
    // The /ID is read for each placed cell, even when the attributes are shared.
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* id, resolved_entry(document_, *cell.dictionary, "ID",
                                                                limits_.max_reference_depth));
    // A non-string /ID counts as no ID.
    cell.element_id = id ? id->as_string() : std::nullopt;
    TableCellAttributes& out = *cell.attributes;
    const pdf::PdfObject* written = cell.dictionary->get("A");
    // Shared attributes read through an earlier cell, and cells without /A, skip the reading but
    // are charged for the header list they take; the default attributes hold no headers, so this
    // charges zero.
    if (out.details_read || written == nullptr) return budget_.charge(out.headers.size());
    // Set before reading, so a later cell sharing these attributes never reads them a second time.
    out.details_read = true;
    return for_each_table_attribute(*written, [&](const pdf::PdfDictionary& attribute)
                                                  -> Result<void, PdfError> {
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* headers,
                          resolved_entry(document_, attribute, "Headers",
                                         limits_.max_reference_depth));
        // Headers must be an array; any other value contributes nothing.
        if (const auto list = headers ? headers->as_array() : std::nullopt) {
            const std::size_t taken = std::min<std::size_t>(list->size(), limits_.max_object_count);
            for (std::size_t h = 0; h < taken; ++h) {
                // Each header entry read is charged, and entries past max_object_count are
                // skipped.
                KARVEL_TRY(budget_.charge());
                KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> header,
                                  resolve_optional(document_, (*list)[h],
                                                   limits_.max_reference_depth));
                // Non-string entries are dropped; strings from every Table dictionary are appended
                // in order.
                if (const auto text = header ? header->as_string() : std::nullopt) {
                    out.headers.push_back(*text);
                }
            }
        }
        // Unlike the spans, the first Scope found is kept and later ones are ignored.
        if (!out.scope) {
            KARVEL_TRY_ASSIGN(out.scope, resolved_name(document_, attribute, "Scope",
                                                       limits_.max_reference_depth));
        }
        return {};
    });
}

// True when a Caption kid sits anywhere but the first or last place; with fewer than three kids it
// is always false. For example, [TR, Caption, TR] gives true.
Result<bool, PdfError> TableModel::caption_not_first_or_last(const pdf::PdfDictionary& table) {
    KARVEL_TRY_ASSIGN(const std::vector<Kid> kids, structure_kids(table));
    for (std::size_t i = 1; i + 1 < kids.size(); ++i) {
        if (kids[i].type == "Caption") return true;
    }
    return false;
}

Result<TableFindings, PdfError> TableModel::inspect(const pdf::PdfDictionary& table) {
    const GridLimits grid(limits_);
    TableFindings findings;
    KARVEL_TRY_ASSIGN(const std::vector<Kid> table_rows, rows(table));
    // The row count is bounded by the cap enforced in rows.
    const std::uint64_t row_count = table_rows.size();

    // Span grid, first fit: how wide each row is, and how far down each column is covered.
    // Each row's cells are read here, once, for all three grids.
    KARVEL_TRY(grid.ensure(row_count, 1));
    // column_ends[j] is the row index just past the lowest row covered in column j.
    std::vector<std::vector<Cell>> cells(table_rows.size());
    std::vector<std::uint64_t> column_ends;
    std::vector<std::uint64_t> row_widths;
    for (std::uint64_t i = 0; i < row_count; ++i) {
        KARVEL_TRY_ASSIGN(cells[i], row_cells(table_rows[i]));
        std::uint64_t width = 0;
        // A row starts as wide as its rightmost column still covered by a cell from a row above.
        for (std::size_t j = column_ends.size(); j > 0; --j) {
            if (column_ends[j - 1] > i) {
                width = j;
                break;
            }
        }
        // Each cell is placed first fit in the window [start, start + span), moved right past any
        // covered column.
        for (const Cell& cell : cells[i]) {
            const std::uint64_t span = cell.attributes->column_span;
            std::uint64_t end_row = 0;
            // end_row = i + RowSpan, the first row the cell no longer covers.
            if (add_overflows(i, cell.attributes->row_span, end_row)) {
                return fail(grid.limit(i, 0));
            }
            for (std::uint64_t start = 0;;) {
                KARVEL_TRY_ASSIGN(const std::uint64_t end, grid.columns(start, span, i));
                // The window is checked against the limits before column_ends grows to hold it.
                KARVEL_TRY(grid.ensure(end_row, end));
                if (column_ends.size() < end) column_ends.resize(end, 0);
                std::optional<std::uint64_t> blocked;
                // Scanning from the right finds the rightmost covered column, so the next try can
                // jump past every column it blocks.
                for (std::uint64_t j = end; j > start; --j) {
                    if (column_ends[j - 1] > i) {
                        blocked = j - 1;
                        break;
                    }
                }
                // Trace: row 0 holds A (RowSpan 2) and B; A takes column 0 down to row 2, and B,
                // blocked at 0, takes column 1. Row 1 starts at width 1, and its cell C takes
                // column 1. Widths [2, 2] and ends [2, 2] are equal.
                if (!blocked) {
                    for (std::uint64_t j = start; j < end; ++j) {
                        column_ends[j] = std::max(column_ends[j], end_row);
                    }
                    width = std::max(width, end);
                    break;
                }
                // Every start up to the blocked column covers it too; only their limits count.
                for (std::uint64_t skipped = start + 1; skipped <= *blocked; ++skipped) {
                    KARVEL_TRY_ASSIGN(const std::uint64_t skipped_end,
                                      grid.columns(skipped, span, i));
                    KARVEL_TRY(grid.ensure(end_row, skipped_end));
                }
                // Restarts just past the blocked column; nothing from start to blocked can fit.
                start = *blocked + 1;
            }
        }
        row_widths.push_back(width);
    }
    // True when any two neighbouring values differ; empty or one-item lists count as equal.
    const auto unequal = [](const std::vector<std::uint64_t>& values) {
        return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) !=
               values.end();
    };
    findings.unequal_column_row_spans = unequal(column_ends);
    findings.unequal_row_column_spans = unequal(row_widths);
    // With no rows only the span findings apply.
    if (row_count == 0) return findings;

    // Intersection grid, a cursor per row: the first cell that runs into a placed one.
    std::uint64_t width = 0;
    // The intersection grid is as wide as the column spans of the first row add up to.
    for (const Cell& cell : cells[0]) {
        KARVEL_TRY_ASSIGN(width, grid.columns(width, cell.attributes->column_span, row_count));
    }
    // A first row with no columns skips the intersection check.
    if (width > 0) {
        KARVEL_TRY(grid.ensure(row_count, width));
        // height grows to the lowest bottom of any cell, so spans reaching past the last row still
        // get slots.
        std::uint64_t height = row_count;
        for (std::uint64_t r = 0; r < row_count; ++r) {
            for (const Cell& cell : cells[r]) {
                std::uint64_t bottom = 0;
                if (add_overflows(r, cell.attributes->row_span, bottom)) {
                    return fail(grid.limit(height, width));
                }
                KARVEL_TRY(grid.ensure(bottom, width));
                height = std::max(height, bottom);
            }
        }
        KARVEL_TRY(grid.ensure(height, width));
        // Each slot names its cell: row and index in the row, plus one; 0 is empty.
        std::vector<const Cell*> slots(height * width, nullptr);
        // Set at the first cell that does not fit or that overlaps; it ends the whole pass, so at
        // most one intersection is reported.
        bool done = false;
        for (std::uint64_t r = 0; r < row_count && !done; ++r) {
            std::uint64_t cursor = 0;
            for (const Cell& cell : cells[r]) {
                const std::uint64_t rows_spanned = cell.attributes->row_span;
                const std::uint64_t columns_spanned = cell.attributes->column_span;
                // Each cell starts at the row's cursor, moved past slots already filled from rows
                // above.
                std::uint64_t start = std::min(cursor, width);
                while (start < width && slots[r * width + start] != nullptr) ++start;
                // A cell running past the grid ends the pass without a finding.
                if (start + columns_spanned > width || r + rows_spanned > height) {
                    done = true;
                    break;
                }
                const Cell* found = nullptr;
                // Searches the cell's whole rectangle for a cell already placed there.
                for (std::uint64_t y = r; y < r + rows_spanned && found == nullptr; ++y) {
                    for (std::uint64_t x = start; x < start + columns_spanned; ++x) {
                        if (slots[y * width + x] != nullptr) {
                            found = slots[y * width + x];
                            break;
                        }
                    }
                }
                if (found != nullptr) {
                    // The set reports one finding when both cells have the same id or both lack
                    // one.
                    const std::set<std::optional<PdfObjectId>> ids = {cell.id, found->id};
                    for (const std::optional<PdfObjectId>& id : ids) {
                        findings.intersections.push_back(
                            {id, "a table cell has an intersection with another table cell"});
                    }
                    done = true;
                    break;
                }
                // Only a cell that overlaps nothing fills its rectangle.
                for (std::uint64_t y = r; y < r + rows_spanned; ++y) {
                    std::fill_n(slots.begin() + static_cast<std::ptrdiff_t>(y * width + start),
                                columns_spanned, &cell);
                }
                cursor = start + columns_spanned;
            }
        }
    }

    // Header grid, a cursor per row; a cell that does not fit leaves the headers undetermined.
    std::uint64_t columns = 0;
    // The header grid has the same width rule as the intersection grid, but only row_count rows.
    for (const Cell& cell : cells[0]) {
        KARVEL_TRY_ASSIGN(columns, grid.columns(columns, cell.attributes->column_span, row_count));
    }
    // With no columns the slot list is empty and the later slot checks pass trivially.
    KARVEL_TRY(grid.ensure(row_count, columns));
    std::vector<Cell*> slots(row_count * columns, nullptr);
    const auto slot = [&](std::uint64_t r, std::uint64_t c) -> Cell*& {
        return slots[r * columns + c];
    };
    for (std::uint64_t r = 0; r < row_count; ++r) {
        std::uint64_t cursor = 0;
        bool placed = false;
        for (Cell& cell : cells[r]) {
            const std::uint64_t rows_spanned = cell.attributes->row_span;
            const std::uint64_t columns_spanned = cell.attributes->column_span;
            std::uint64_t start = std::min(cursor, columns);
            while (start < columns && slot(r, start) != nullptr) ++start;
            // The cursor advances before the fit check, but a failed check ends the pass anyway.
            cursor = start + columns_spanned;
            if (start + columns_spanned > columns || r + rows_spanned > row_count) {
                // A cell past the grid edge ends inspection with only the findings so far; no
                // header findings are made.
                return findings;
            }
            for (std::uint64_t y = r; y < r + rows_spanned; ++y) {
                for (std::uint64_t x = start; x < start + columns_spanned; ++x) {
                    // An overlap here ends inspection the same way.
                    if (slot(y, x) != nullptr) return findings;
                }
            }
            // Header details are read only for cells that fit, in placement order.
            KARVEL_TRY(read_details(cell));
            cell.row = r;
            cell.column = start;
            for (std::uint64_t y = r; y < r + rows_spanned; ++y) {
                for (std::uint64_t x = start; x < start + columns_spanned; ++x) slot(y, x) = &cell;
            }
            placed = true;
        }
        // A row in which no cell was placed also leaves the headers undetermined.
        if (columns >= 1 && !placed) return findings;
    }
    // From here every slot holds a cell, which the lookups below dereference without checks.
    if (std::find(slots.begin(), slots.end(), nullptr) != slots.end()) return findings;

    // The /IDs of TH cells, empty ones left out; each view refers into a cell that lives until
    // inspect returns.
    std::set<std::string_view> header_ids;
    bool every_header_scoped = true;
    for (const std::vector<Cell>& row : cells) {
        for (const Cell& cell : row) {
            if (!cell.header) continue;
            if (cell.element_id && !cell.element_id->empty()) header_ids.insert(*cell.element_id);
            every_header_scoped = every_header_scoped && cell.attributes->scope.has_value();
        }
    }
    // When every TH has a scope, and also when there is no TH at all, no header findings are made.
    if (every_header_scoped) return findings;

    // For each slot, whether walking up (left) from the slot before it meets, after the cells
    // that are not TH, a run of TH cells holding one scoped for its column (row).
    const auto is_th = [&](std::uint64_t r, std::uint64_t c) { return slot(r, c)->header; };
    // Row 0 of up and column 0 of left stay 0, and each flag carries down or right past non-TH
    // slots until the next run of TH slots replaces it.
    std::vector<std::uint8_t> up(row_count * columns, 0);
    std::vector<std::uint8_t> left(row_count * columns, 0);
    for (std::uint64_t c = 0; c < columns; ++c) {
        bool run = false;
        bool found = false;
        for (std::uint64_t r = 1; r < row_count; ++r) {
            if (is_th(r - 1, c)) {
                // A TH spanning several rows fills several slots and counts as that many slots of
                // the run.
                run = scoped(slot(r - 1, c)->attributes->scope, "Column") ||
                      (r >= 2 && is_th(r - 2, c) && run);
                found = run;
            }
            up[r * columns + c] = found;
        }
    }
    for (std::uint64_t r = 0; r < row_count; ++r) {
        bool run = false;
        bool found = false;
        for (std::uint64_t c = 1; c < columns; ++c) {
            if (is_th(r, c - 1)) {
                run = scoped(slot(r, c - 1)->attributes->scope, "Row") ||
                      (c >= 2 && is_th(r, c - 2) && run);
                found = run;
            }
            left[r * columns + c] = found;
        }
    }
    // A cell is connected when any column along its top row has a scoped header above, or any row
    // along its left column has one to its left.
    const auto connected = [&](const Cell& cell) {
        for (std::uint64_t c = cell.column; c < cell.column + cell.attributes->column_span; ++c) {
            if (up[cell.row * columns + c]) return true;
        }
        for (std::uint64_t r = cell.row; r < cell.row + cell.attributes->row_span; ++r) {
            if (left[r * columns + cell.column]) return true;
        }
        return false;
    };
    for (std::uint64_t r = 0; r < row_count; ++r) {
        for (std::uint64_t c = 0; c < columns; ++c) {
            const Cell& cell = *slot(r, c);
            // Each cell is handled once, at its top-left slot; TH cells and the cell at the grid's
            // first slot are skipped.
            if (cell.header || cell.row != r || cell.column != c || (r == 0 && c == 0)) continue;
            const std::vector<std::string_view>& headers = cell.attributes->headers;
            // A TD without /Headers is reported only when the scoped headers cannot reach it.
            if (headers.empty()) {
                if (!connected(cell)) {
                    findings.undetermined_headers.push_back(
                        {cell.id, "a TD has no /Headers attribute and its headers cannot be "
                                  "determined algorithmically"});
                }
                continue;
            }
            // An entry counts as unknown when no TH carries that /ID; comparison is byte for byte.
            const bool any_unknown =
                std::any_of(headers.begin(), headers.end(), [&](std::string_view header) {
                    return !header_ids.contains(header);
                });
            // Unknown references are excused when the cell is still connected through scoped
            // headers.
            if (any_unknown && !connected(cell)) {
                std::string unknown;
                for (const std::string_view header : headers) {
                    if (header_ids.contains(header)) continue;
                    if (!unknown.empty()) unknown += ", ";
                    // Only the unknown entries are listed, separated by commas and converted to
                    // UTF-8 with lossy replacement.
                    append_utf8_lossy(unknown, header);
                }
                findings.undefined_headers.push_back(
                    {cell.id, "a TD references undefined header(s) " + unknown +
                                  " and its headers cannot be determined algorithmically"});
            }
        }
    }
    return findings;
}

}  // namespace karvel
