/*
 * Reads the number tree under the structure tree root's /ParentTree into a sorted list of key and
 * object pairs, and looks keys up in it. ParentTree::find triggers the read on its first call.
 * NumberTreeRead walks the nodes recursively, taking each node's /Nums before its /Kids. The read
 * happens once: if it stops at the reference-depth or object-count limit, the pairs read so far
 * are kept. The limit error is then reported only for keys that are not among them, since such a
 * key may lie in the unread part.
 */
#include "karvel/document/parent_tree.hpp"

#include <algorithm>
#include <span>

#include "karvel/document/catalog.hpp"
#include "karvel/document/object_resolution.hpp"

namespace karvel {
namespace {

// Collects the pairs of a number tree in search order.
class NumberTreeRead {
public:
    NumberTreeRead(const pdf::ParsedDocument& document, const SafetyLimits& limits,
                   std::vector<std::pair<std::int64_t, pdf::PdfObject>>& entries)
        : document_(document), limits_(limits), entries_(entries) {}

    // Recursion is bounded by max_reference_depth.
    Result<void, PdfError> visit(const pdf::PdfDictionary& node, std::size_t depth) {
        const std::size_t max_depth = limits_.max_reference_depth;
        // depth is the node's distance from the /ParentTree root, which is visited at 0.
        if (depth > max_depth) return fail(PdfError::ReferenceDepth{max_depth});
        // steps_ counts every node visited across the whole read, so a wide tree is limited as
        // well as a deep one.
        if (++steps_ > limits_.max_object_count) {
            return fail(PdfError::TooManyObjects{steps_, limits_.max_object_count});
        }
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* nums,
                          resolved_entry(document_, node, "Nums", max_depth));
        if (nums != nullptr && nums->is_array()) {
            const std::span<const pdf::PdfObject> items = nums->array_items();
            // Items are taken two at a time. A trailing item without a partner is ignored, and a
            // pair whose key is not an integer is skipped; for example, [1 a /x b 2 c d] yields
            // keys 1 and 2.
            for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
                if (items[i].is_integer()) {
                    entries_.emplace_back(items[i].integer_value(), items[i + 1]);
                }
            }
        }
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* kids,
                          resolved_entry(document_, node, "Kids", max_depth));
        if (kids == nullptr || !kids->is_array()) return {};
        for (const pdf::PdfObject& kid : kids->array_items()) {
            KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                              resolve_optional(document_, kid, max_depth));
            // Only kids given by reference to a dictionary are followed; direct kids and kids that
            // resolve to nothing are skipped.
            if (!resolved || !resolved->is_dictionary() || !kid.is_reference()) continue;
            const PdfObjectId id = to_object_id(kid.reference_value());
            // A kid already on the path to this node is a cycle and is reported as a depth error.
            // The same kid under two different parents is not a cycle and is read twice.
            if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) {
                return fail(PdfError::ReferenceDepth{max_depth});
            }
            ancestors_.push_back(id);
            Result<void, PdfError> done = visit(resolved->dictionary_value(), depth + 1);
            // The path is restored before the error check, so ancestors_ stays balanced whether or
            // not the child failed.
            ancestors_.pop_back();
            KARVEL_TRY(std::move(done));
        }
        return {};
    }

private:
    const pdf::ParsedDocument& document_;
    const SafetyLimits& limits_;
    std::vector<std::pair<std::int64_t, pdf::PdfObject>>& entries_;
    // The kids on the path to the current node; at most max_reference_depth of them.
    std::vector<PdfObjectId> ancestors_;
    std::uint64_t steps_ = 0;
};

// The /ParentTree dictionary; nothing when a step on the way is missing or of another kind.
Result<const pdf::PdfDictionary*, PdfError> parent_tree_root(const pdf::ParsedDocument& document,
                                                             const SafetyLimits& limits) {
    const std::size_t max_depth = limits.max_reference_depth;
    // A missing catalog, structure tree root or parent tree gives nullptr, not an error.
    KARVEL_TRY_ASSIGN(const std::optional<Catalog> catalog, resolve_catalog(document, limits));
    if (!catalog) return nullptr;
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* root,
                      resolved_entry(document, catalog->dictionary, "StructTreeRoot", max_depth));
    const pdf::PdfDictionary* root_dictionary = root ? dictionary_based(*root) : nullptr;
    if (root_dictionary == nullptr) return nullptr;
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* tree,
                      resolved_entry(document, *root_dictionary, "ParentTree", max_depth));
    return tree ? dictionary_based(*tree) : nullptr;
}

}  // namespace

void ParentTree::read(const pdf::ParsedDocument& document, const SafetyLimits& limits) {
    // read_ is set first, so a read that fails is not repeated by later calls to find.
    read_ = true;
    Result<void, PdfError> done = [&]() -> Result<void, PdfError> {
        KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* root, parent_tree_root(document, limits));
        if (root == nullptr) return {};
        return NumberTreeRead(document, limits, entries_).visit(*root, 0);
    }();
    // Only the two limit errors are kept in stopped_by_. Any other error simply ends the read,
    // keeping the pairs collected so far.
    if (!done) {
        if (const auto* depth = done.error().get_if<PdfError::ReferenceDepth>()) {
            stopped_by_ = *depth;
        } else if (const auto* count = done.error().get_if<PdfError::TooManyObjects>()) {
            stopped_by_ = *count;
        }
    }
    // The first pair of a key wins: stable order, then one entry per key.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // For example, (3,A) (1,B) (3,C) becomes (1,B) (3,A): the stable sort keeps A before C, and
    // unique drops C.
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   entries_.end());
}

Result<std::optional<pdf::PdfObject>, PdfError> ParentTree::find(
    const pdf::ParsedDocument& document, const SafetyLimits& limits, std::int64_t key) {
    if (!read_) read(document, limits);
    // A binary search, valid because read left the pairs sorted by key with no duplicates.
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const auto& entry, std::int64_t k) { return entry.first < k; });
    if (at != entries_.end() && at->first == key) return std::optional<pdf::PdfObject>(at->second);
    // A key that is missing from a read cut short by a limit may be in the unread part, so the
    // limit error is returned instead of "absent".
    if (const auto* depth = std::get_if<PdfError::ReferenceDepth>(&stopped_by_)) {
        return fail(PdfError(*depth));
    }
    if (const auto* count = std::get_if<PdfError::TooManyObjects>(&stopped_by_)) {
        return fail(PdfError(*count));
    }
    return std::optional<pdf::PdfObject>();
}

}  // namespace karvel
