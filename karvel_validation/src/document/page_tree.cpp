/*
 * Flattens a document's page tree into a list of PageEntry values, in the order of a depth-first
 * walk of /Kids. PageTreeWalk keeps the Pages nodes whose kids are still being walked on its own
 * stack. run takes the next kid of the innermost node, and visit either records a page or pushes a
 * new node. A page reached through a reference is stored by object id and a direct page by its
 * dictionary; PageEntry::resolve turns either back into a dictionary. The walk fails on a node
 * that is neither Page nor Pages, on a reference to a node already on the current path, and when
 * the depth or node count passes its limit.
 */
#include "karvel/document/page_tree.hpp"

#include <cstddef>
#include <span>
#include <string_view>

#include "karvel/document/object_resolution.hpp"

namespace karvel {
namespace {

// A Pages node whose kids are being walked.
struct OpenNode {
    std::span<const pdf::PdfObject> kids;
    // Index of the next kid to visit; the node is popped once this reaches kids.size().
    std::size_t next;
    std::optional<PdfObjectId> id;  // when the node was reached through a reference
};

// The walk keeps its own stack: the tree's depth is the input's choice.
class PageTreeWalk {
public:
    PageTreeWalk(const pdf::ParsedDocument& document, const SafetyLimits& limits)
        : document_(document), limits_(limits) {}

    Result<std::vector<PageEntry>, PdfError> run(const pdf::PdfObject& root) {
        // The root is visited like any kid; if it is itself a Page, the list holds that one page
        // and the loop never runs.
        KARVEL_TRY(visit(root));
        while (!open_.empty()) {
            OpenNode& node = open_.back();
            if (node.next == node.kids.size()) {
                open_.pop_back();
                continue;
            }
            // The kid lives in the document, so growing the stack leaves it in place.
            const pdf::PdfObject& kid = node.kids[node.next++];
            // `node` is not touched after this call, because visit may push onto open_ and move
            // the element it refers to.
            KARVEL_TRY(visit(kid));
        }
        return std::move(pages_);
    }

private:
    // One node at the depth of the open nodes above it: a page is listed, a Pages node opened.
    Result<void, PdfError> visit(const pdf::PdfObject& value) {
        const std::size_t max_depth = limits_.max_reference_depth;
        // The depth is the number of open Pages nodes. For example, with a limit of 3, any node
        // below three open Pages nodes fails.
        if (open_.size() >= max_depth) return fail(PdfError::ReferenceDepth{max_depth});
        // steps_ counts every node visited in the whole walk, pages included, and is never reset.
        if (++steps_ > limits_.max_object_count) {
            return fail(PdfError::TooManyObjects{steps_, limits_.max_object_count});
        }

        std::optional<PdfObjectId> id;
        pdf::PdfObject node = value;
        if (value.is_reference()) {
            id = to_object_id(value.reference_value());
            // A reference back to a node that is still open is a cycle and is reported as a depth
            // error.
            if (is_open(*id)) return fail(PdfError::ReferenceDepth{max_depth});
            KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                              resolve_optional(document_, value, max_depth));
            // A reference that resolves to nothing, like any non-dictionary node, is skipped
            // without error.
            if (!resolved) return {};
            node = *resolved;
        }
        const pdf::PdfDictionary* dictionary = node.as_dictionary();
        if (dictionary == nullptr) return {};

        const pdf::PdfObject* type = dictionary->get("Type");
        const std::optional<std::string_view> type_name =
            type == nullptr ? std::nullopt : type->as_name();
        if (type_name == "Page") {
            // A referenced page keeps its id so it can be looked up again in the document; a
            // direct page keeps its dictionary.
            pages_.push_back(id ? PageEntry::indirect(*id) : PageEntry::direct(*dictionary));
            return {};
        }
        // A missing /Type, or a /Type that is not a name, also lands here, because type_name is
        // then empty.
        if (type_name != "Pages") {
            return fail(PdfError::UnexpectedObject{
                "page tree node has a missing or unrecognized /Type"});
        }

        const pdf::PdfObject* kids = dictionary->get("Kids");
        // A Pages node without /Kids, or whose /Kids is not an array, adds nothing and is not
        // opened.
        if (kids == nullptr) return {};
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> kids_value,
                          resolve_optional(document_, *kids, max_depth));
        if (kids_value && kids_value->is_array()) {
            // The node carries its own id, so is_open can catch a later reference to it while its
            // kids are walked.
            open_.push_back({kids_value->array_items(), 0, id});
        }
        return {};
    }

    // Only the nodes on the current path count: a kid shared by two parents is no cycle.
    bool is_open(PdfObjectId id) const noexcept {
        for (const OpenNode& node : open_) {
            if (node.id == id) return true;
        }
        return false;
    }

    const pdf::ParsedDocument& document_;
    const SafetyLimits& limits_;
    std::vector<OpenNode> open_;
    std::vector<PageEntry> pages_;
    // Total nodes visited, checked against max_object_count.
    std::uint64_t steps_ = 0;
};

}  // namespace

const pdf::PdfDictionary* PageEntry::resolve(const pdf::ParsedDocument& document) const noexcept {
    // A direct page holds its dictionary. Otherwise the stored id is looked up, and a missing or
    // non-dictionary object gives nullptr.
    if (const auto* dictionary = std::get_if<pdf::PdfDictionary>(&value_)) return dictionary;
    const pdf::PdfObject* object = document.object(to_object_ref(std::get<PdfObjectId>(value_)));
    return object == nullptr ? nullptr : object->as_dictionary();
}

Result<std::vector<PageEntry>, PdfError> collect_pages(const pdf::ParsedDocument& document,
                                                       const pdf::PdfDictionary& catalog,
                                                       const SafetyLimits& limits) {
    const pdf::PdfObject* pages = catalog.get("Pages");
    // A catalog without /Pages yields an empty list rather than an error.
    if (pages == nullptr) return std::vector<PageEntry>();
    return PageTreeWalk(document, limits).run(*pages);
}

Result<const pdf::PdfDictionary*, PdfError> inherited_page_resources(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& page,
    const SafetyLimits& limits) {
    using Found = std::optional<const pdf::PdfDictionary*>;
    // The callback resolves each /Resources value that walk_inherited offers. A value that
    // resolves to nothing gives an empty Found; a value that is not a dictionary gives a Found
    // holding nullptr.
    KARVEL_TRY_ASSIGN(
        const Found found,
        walk_inherited(document, page, limits, "Resources",
                       [&](const pdf::PdfObject& value) -> Result<Found, PdfError> {
                           KARVEL_TRY_ASSIGN(
                               const std::optional<pdf::PdfObject> resources,
                               resolve_optional(document, value, limits.max_reference_depth));
                           if (!resources) return Found();
                           return Found(resources->as_dictionary());
                       }));
    // When no value was found, the result is nullptr.
    return found.value_or(nullptr);
}

}  // namespace karvel
