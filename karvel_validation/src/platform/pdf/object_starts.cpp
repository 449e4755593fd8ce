/*
 * Keeps a sorted list of object start offsets that bounds how far each object is parsed.
 * use_entries fills it from the normal cross-reference entries that lie inside the input. scan
 * instead fills it with the position of every "<number> <generation> obj" header found by
 * searching the text, and also keeps those headers sorted by id for headers_of. next and contains
 * binary-search the same list, so their answers depend on which filler ran last. scan does its
 * work only on its first call.
 */
#include "platform/pdf/object_starts.hpp"

#include <algorithm>
#include <limits>

#include "platform/pdf/load_syntax.hpp"

namespace karvel::pdf::internal {

void ObjectStarts::use_entries(std::span<const CrossReferenceEntry> entries, std::size_t input_size) {
    starts_.clear();
    for (const CrossReferenceEntry& entry : entries) {
        // Free and compressed entries have no file offset, and an offset at or past the end cannot
        // start an object.
        if (entry.kind() == CrossReferenceEntryKind::Normal && entry.offset() < input_size)
            starts_.push_back(static_cast<std::size_t>(entry.offset()));
    }
    // Sorting and deduplicating let next and contains binary-search; two entries at one offset
    // give one start.
    std::sort(starts_.begin(), starts_.end());
    starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
}

void ObjectStarts::scan(std::string_view s) {
    if (scanned_ready_) return;
    scanned_ready_ = true;
    std::size_t from = 0;
    while (true) {
        const std::size_t obj = s.find("obj", from);
        if (obj == std::string_view::npos) break;
        // Moving past the match even when it is rejected keeps the search from finding the same
        // "obj" again.
        from = obj + 3;
        if (obj + 3 < s.size() && is_regular(s[obj + 3])) continue;
        // Backwards: white space, generation digits, white space, number digits.
        std::size_t p = obj;
        std::size_t white = 0;
        while (p > 0 && is_white(s[p - 1])) --p, ++white;
        // At least one white-space character must come before "obj", which also rejects the tail
        // of "endobj".
        if (white == 0) continue;
        const std::size_t generation_end = p;
        while (p > 0 && is_digit(s[p - 1])) --p;
        if (p == generation_end) continue;
        const std::size_t generation_start = p;
        white = 0;
        while (p > 0 && is_white(s[p - 1])) --p, ++white;
        if (white == 0) continue;
        const std::size_t number_end = p;
        while (p > 0 && is_digit(s[p - 1])) --p;
        // A number glued to a preceding regular character is skipped, so "x12 0 obj" gives no
        // header.
        if (p == number_end || (p > 0 && is_regular(s[p - 1]))) continue;
        std::size_t at = p;
        std::uint64_t number = 0;
        std::uint64_t generation = 0;
        if (!read_unsigned(s, at, std::numeric_limits<std::uint32_t>::max(), number)) continue;
        at = generation_start;
        if (!read_unsigned(s, at, 0xFFFF, generation)) continue;
        // p is where the number's first digit sits. Because the search moves forward, headers are
        // pushed in ascending position.
        scanned_.push_back({PdfObjectRef{static_cast<std::uint32_t>(number),
                                         static_cast<std::uint16_t>(generation)},
                            p});
    }
    scanned_by_id_ = scanned_;
    // stable_sort keeps headers of one id in position order, which is the order headers_of
    // returns.
    std::stable_sort(scanned_by_id_.begin(), scanned_by_id_.end(),
                     [](const ScannedHeader& a, const ScannedHeader& b) { return a.id < b.id; });
    starts_.clear();
    // scanned_ is already ascending by position, so the starts need no sort here.
    for (const ScannedHeader& header : scanned_) starts_.push_back(header.position);
}

std::size_t ObjectStarts::next(std::size_t position, std::size_t input_size) const {
    // upper_bound finds the first start strictly greater, so an object at a start is bounded by
    // the following start, not by itself.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
    return it == starts_.end() ? input_size : *it;
}

bool ObjectStarts::contains(std::size_t position) const {
    return std::binary_search(starts_.begin(), starts_.end(), position);
}

std::span<const ScannedHeader> ObjectStarts::headers_of(PdfObjectRef id) const {
    // The probe's position is ignored because only ids are compared.
    const auto range = std::equal_range(
        scanned_by_id_.begin(), scanned_by_id_.end(), ScannedHeader{id, 0},
        [](const ScannedHeader& a, const ScannedHeader& b) { return a.id < b.id; });
    return {range.first, range.second};
}

}  // namespace karvel::pdf::internal
