// Tables read through their structure elements: rows, cell spans, the grids the cells fill,
// and the findings on spans, overlapping cells, caption position and headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/core/object_id.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

struct RoleMapSummary;

// Attribute, class and header items read in one walk, counted against max_object_count: lists
// that many elements share, or that multiply, cannot cost more than that in all.
class ItemBudget {
public:
    explicit ItemBudget(std::size_t limit) noexcept : limit_(limit) {}
    Result<void, PdfError> charge(std::uint64_t items = 1);

private:
    std::uint64_t used_ = 0;
    std::uint64_t limit_;
};

struct TableFindings {
    bool unequal_column_row_spans = false;
    bool unequal_row_column_spans = false;
    std::vector<RuleFailure> intersections;
    std::vector<RuleFailure> undetermined_headers;
    std::vector<RuleFailure> undefined_headers;
};

// What the Table attribute dictionaries of one /A value say about a cell.
struct TableCellAttributes {
    std::uint64_t row_span = 1;
    std::uint64_t column_span = 1;
    bool details_read = false;
    std::vector<std::string_view> headers;
    std::optional<std::string_view> scope;
};

// Reads the tables of one walk. An /A list reached by reference is read once for the walk.
class TableModel {
public:
    TableModel(const pdf::ParsedDocument& document, const RoleMapSummary& role_map,
               const SafetyLimits& limits, ItemBudget& budget) noexcept
        : document_(document), role_map_(role_map), limits_(limits), budget_(budget) {}

    // A Caption among the kids that are neither the first nor the last.
    Result<bool, PdfError> caption_not_first_or_last(const pdf::PdfDictionary& table);

    // The span, intersection and header findings of one Table element. Fails when a span
    // exceeds max_table_span or a grid the grid limits, before the grid is allocated.
    Result<TableFindings, PdfError> inspect(const pdf::PdfDictionary& table);

private:
    struct Kid {
        std::string_view type;
        const pdf::PdfDictionary* dictionary = nullptr;
        std::optional<PdfObjectId> id;
    };
    struct Cell {
        bool header = false;
        std::optional<PdfObjectId> id;
        const pdf::PdfDictionary* dictionary = nullptr;
        TableCellAttributes* attributes = nullptr;
        // Header grid: the top-left slot and the element's /ID.
        std::size_t row = 0;
        std::size_t column = 0;
        std::optional<std::string_view> element_id;
    };

    Result<std::vector<Kid>, PdfError> structure_kids(const pdf::PdfDictionary& element);
    Result<std::vector<Kid>, PdfError> rows(const pdf::PdfDictionary& table);
    Result<std::vector<Cell>, PdfError> row_cells(const Kid& row);
    Result<TableCellAttributes*, PdfError> attributes_of(const pdf::PdfDictionary& cell);
    Result<void, PdfError> for_each_table_attribute(
        const pdf::PdfObject& written,
        const std::function<Result<void, PdfError>(const pdf::PdfDictionary&)>& visit);
    Result<void, PdfError> read_spans(const pdf::PdfObject& written, TableCellAttributes& out);
    Result<void, PdfError> read_details(Cell& cell);

    const pdf::ParsedDocument& document_;
    const RoleMapSummary& role_map_;
    const SafetyLimits& limits_;
    ItemBudget& budget_;
    std::map<PdfObjectId, TableCellAttributes> shared_attributes_;
    std::deque<TableCellAttributes> direct_attributes_;
    // Stands for a cell without /A; never written.
    TableCellAttributes no_attributes_;
};

}  // namespace karvel
