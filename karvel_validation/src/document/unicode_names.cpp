/*
 * Finds PDF names that are not valid UTF-8 among the resources reachable from each page: a font
 * dictionary's /BaseFont, and the colourant names of Separation and DeviceN colour space arrays.
 * inspect resolves each page's inherited resources and hands them to one NameWalk, whose pending
 * stack, visited set of indirect objects and map of already-walked resources dictionaries persist
 * from page to page. A finding carries the identity of the last indirect object followed to reach
 * it, or the page's identity when none was followed. After every page is walked, inspect sorts the
 * findings by object and text and drops exact duplicates.
 */
#include "karvel/document/unicode_names.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel::unicode_names {
namespace {

// Recorded when a dictionary whose /Type resolves to Font has a /BaseFont that resolves to a name
// failing is_valid_utf8; an absent /BaseFont records nothing.
constexpr std::string_view INVALID_BASE_FONT = "a font /BaseFont name is not valid UTF-8";

// An object still to be examined, with the identity its findings carry, its depth below the
// page's resources dictionary, and whether a reference was followed to reach it.
struct Pending {
    // Left empty for the root item, because the resources dictionary itself is handed straight to
    // examine_dictionary.
    pdf::PdfObject value;
    std::optional<PdfObjectId> owner;
    // Each dictionary entry, array item or followed reference adds one; examine compares it with
    // max_reference_depth before doing anything else.
    std::size_t depth;
    // Once set by a followed reference it is copied to every descendant, so it stays true below
    // that point; only findings with it false are kept for replay on later pages.
    bool behind_reference;
};

// One walk over the resources of every page. The stack is explicit because the depth bound is
// the caller's choice; objects are examined in the order a depth-first walk meets them, which
// decides the owner of an object reached along several paths.
class NameWalk {
public:
    NameWalk(const pdf::ParsedDocument& document, const SafetyLimits& limits)
        : document_(document), limits_(limits) {}

    // Examines the resources dictionary, then pops the stack until it is empty; an error from any
    // step ends the walk and is returned as is. The dictionary's address is its identity, so
    // resources inherited by several pages are recognised when the same dictionary object comes
    // back.
    Result<void, PdfError> walk(const pdf::PdfDictionary& resources,
                                std::optional<PdfObjectId> owner) {
        // Walked again, resources shared by several pages meet only references already
        // followed: what they give again is their findings in place, under the new page.
        auto [walked, first] = walked_.try_emplace(&resources);
        // Example: pages 3 0 and 4 0 share resources holding a direct font with a bad /BaseFont;
        // page 3 records it under 3 0, and page 4 gets the same text under 4 0 from this list.
        // Findings behind references are not replayed, because visited_ would skip those objects
        // and they already carry their own identity.
        if (!first) {
            for (const std::string& description : walked->second) {
                failures_.push_back({owner, description});
            }
            return {};
        }
        // Points into the map's node; an unordered_map keeps references to its elements valid
        // across later inserts, so this stays usable while the walk runs.
        in_place_ = &walked->second;
        Pending root{pdf::PdfObject(), owner, 0, false};
        KARVEL_TRY(examine_dictionary(resources, root));
        while (!pending_.empty()) {
            // Copied before pop_back, which would otherwise destroy the element the reference
            // names.
            const Pending next = pending_.back();
            pending_.pop_back();
            KARVEL_TRY(examine(next));
        }
        return {};
    }

    // Moves the list out, so call it once, after the last walk.
    std::vector<RuleFailure> take_failures() { return std::move(failures_); }

private:
    std::size_t max_depth() const noexcept { return limits_.max_reference_depth; }

    Result<void, PdfError> examine(const Pending& item) {
        // A value past the bound fails the whole inspection with ReferenceDepth rather than being
        // skipped.
        if (item.depth > max_depth()) return fail(PdfError::ReferenceDepth{max_depth()});
        const pdf::PdfObject& value = item.value;
        switch (value.kind()) {
            case pdf::PdfObjectKind::Reference: {
                const PdfObjectId id = to_object_id(value.reference_value());
                // Keyed by object number and generation; a second meeting, on this page or any
                // later one, is ignored, so the object's findings appear only under its first
                // owner.
                if (!visited_.insert(key(id)).second) return {};
                KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> target,
                                  resolve_optional(document_, value, max_depth()));
                // The resolved object becomes its own owner, one level deeper and behind a
                // reference; when resolution yields nothing, the path ends here.
                if (target) pending_.push_back({*target, id, item.depth + 1, true});
                return {};
            }
            case pdf::PdfObjectKind::Array: {
                const std::span<const pdf::PdfObject> items = value.array_items();
                // Every array is first checked as a possible colour space, then its items are
                // pushed for the general walk.
                KARVEL_TRY(examine_color_space(items, item));
                push_reversed(items, item);
                return {};
            }
            case pdf::PdfObjectKind::Dictionary:
                return examine_dictionary(value.dictionary_value(), item);
            case pdf::PdfObjectKind::Stream:
                return examine_dictionary(value.stream_value().dictionary(), item);
            default:
                return {};
        }
    }

    Result<void, PdfError> examine_dictionary(const pdf::PdfDictionary& dictionary,
                                              const Pending& item) {
        KARVEL_TRY_ASSIGN(const std::optional<std::string_view> type,
                          resolved_name(document_, dictionary, "Type", max_depth()));
        // False when /Type is absent or resolves to any other name, so untyped dictionaries are
        // never checked as fonts.
        if (type == "Font") {
            KARVEL_TRY_ASSIGN(const std::optional<std::string_view> base_font,
                              resolved_name(document_, dictionary, "BaseFont", max_depth()));
            if (base_font && !is_valid_utf8(*base_font)) {
                record(item, std::string(INVALID_BASE_FONT));
            }
        }
        // Pushed last to first, so the entries are examined in their written order.
        const std::span<const pdf::PdfDictionaryEntry> entries = dictionary.entries();
        // Example: entries A, B, C are pushed as C, B, A, so A is popped first.
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            pending_.push_back(
                {entry->value(), item.owner, item.depth + 1, item.behind_reference});
        }
        return {};
    }

    // Same reversal as in examine_dictionary, so array items are examined in index order.
    void push_reversed(std::span<const pdf::PdfObject> items, const Pending& item) {
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            pending_.push_back({*it, item.owner, item.depth + 1, item.behind_reference});
        }
    }

    // Every array met is read as a colour space: only a direct family name counts.
    Result<void, PdfError> examine_color_space(std::span<const pdf::PdfObject> items,
                                               const Pending& item) {
        if (items.empty()) return {};
        // as_name does not follow references, so a family given through a reference is not
        // recognised.
        const std::optional<std::string_view> family = items[0].as_name();
        if (family == "Separation") {
            // A Separation array holding only its family name has no colourant to check.
            if (items.size() >= 2) {
                KARVEL_TRY(examine_name(items[1], item, "Separation colourant"));
            }
        } else if (family == "DeviceN" && items.size() >= 2) {
            // The names array may be indirect and is resolved here; anything that is not an array
            // after resolution is ignored.
            KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> names,
                              resolve_optional(document_, items[1], max_depth()));
            if (!names || !names->is_array()) return {};
            for (const pdf::PdfObject& name : names->array_items()) {
                KARVEL_TRY(examine_name(name, item, "DeviceN colourant"));
            }
        }
        return {};
    }

    Result<void, PdfError> examine_name(const pdf::PdfObject& value, const Pending& item,
                                        std::string_view what) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> name,
                          resolve_optional(document_, value, max_depth()));
        // Nothing is recorded when the value resolves to nothing, to a non-name, or to a name that
        // is valid UTF-8.
        if (!name || !name->is_name() || is_valid_utf8(name->name_bytes())) return {};
        // With what = "DeviceN colourant" this gives "a DeviceN colourant name is not valid
        // UTF-8".
        std::string description = "a ";
        description.append(what).append(" name is not valid UTF-8");
        record(item, std::move(description));
        return {};
    }

    void record(const Pending& item, std::string description) {
        // Only findings reached without following a reference are kept for replay when the same
        // resources dictionary is met again on another page.
        if (!item.behind_reference) in_place_->push_back(description);
        failures_.push_back({item.owner, std::move(description)});
    }

    static std::uint64_t key(PdfObjectId id) noexcept {
        // Generation in the low 16 bits, object number above it: object 12 generation 0 gives 12
        // << 16 = 786432.
        return (std::uint64_t{id.object_number} << 16) | id.generation;
    }

    const pdf::ParsedDocument& document_;
    const SafetyLimits& limits_;
    // The explicit depth-first stack; items are pushed in reverse so they pop in written order.
    std::vector<Pending> pending_;
    // Shared by every page: an indirect object is examined once, under its first owner.
    std::unordered_set<std::uint64_t> visited_;
    // The findings in place (no reference followed) of each resources dictionary walked.
    std::unordered_map<const pdf::PdfDictionary*, std::vector<std::string>> walked_;
    // Null until the first walk sets it to that walk's entry in walked_.
    std::vector<std::string>* in_place_ = nullptr;
    std::vector<RuleFailure> failures_;
};

}  // namespace

// NotApplicable returns an empty summary without walking. A page whose dictionary does not
// resolve, or which has no resources, is skipped; any error from resolving resources or walking
// aborts the whole inspection.
Result<UnicodeNameSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                             std::span<const PageEntry> pages,
                                             const SafetyLimits& limits, InspectionNeed need) {
    if (need == InspectionNeed::NotApplicable) return UnicodeNameSummary{};
    NameWalk walk(document, limits);
    for (const PageEntry& page : pages) {
        const pdf::PdfDictionary* dictionary = page.resolve(document);
        if (dictionary == nullptr) continue;
        KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* resources,
                          inherited_page_resources(document, *dictionary, limits));
        if (resources == nullptr) continue;
        KARVEL_TRY(walk.walk(*resources, page.object_id()));
    }

    UnicodeNameSummary summary{walk.take_failures()};
    std::vector<RuleFailure>& failures = summary.failures;
    // stable_sort keeps the walk order among findings that compare equal on both keys.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const RuleFailure& left, const RuleFailure& right) {
                         if (left.object_id != right.object_id) {
                             return left.object_id < right.object_id;
                         }
                         return left.description < right.description;
                     });
    // std::unique removes only adjacent equal findings, which the sort has brought together;
    // duplicates arise when the same page identity appears twice and its in-place findings are
    // replayed under it.
    failures.erase(std::unique(failures.begin(), failures.end()), failures.end());
    return summary;
}

}  // namespace karvel::unicode_names
