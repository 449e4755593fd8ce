// The structure tree's /ParentTree, read once per run into a table from /StructParent keys to
// the values stored under them, for every annotation, widget and field that asks.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

class ParentTree {
public:
    // The value stored under `key`, as written (unresolved); nothing when the catalog, its
    // /StructTreeRoot or /ParentTree is missing or not a dictionary, or the tree lacks the key.
    // The tree is read on the first call: nodes depth first, /Nums before /Kids, kids in array
    // order, the first pair with a key deciding. Only kids reached through references are
    // searched. A kid that is its own ancestor or a tree deeper than `max_reference_depth`
    // fails with ReferenceDepth, more than `max_object_count` nodes with TooManyObjects. Such a
    // failure stops the read where it happens: keys met before it are still found, any other
    // key fails with it, as a search that stops at its key would.
    Result<std::optional<pdf::PdfObject>, PdfError> find(const pdf::ParsedDocument& document,
                                                         const SafetyLimits& limits,
                                                         std::int64_t key);

private:
    using StoppedBy = std::variant<std::monostate, PdfError::ReferenceDepth,
                                   PdfError::TooManyObjects>;

    void read(const pdf::ParsedDocument& document, const SafetyLimits& limits);

    bool read_ = false;
    // Sorted by key, one entry per key.
    std::vector<std::pair<std::int64_t, pdf::PdfObject>> entries_;
    StoppedBy stopped_by_;
};

}  // namespace karvel
