// The raw scan, the revision walk and the parser repair on arbitrary bytes:
// no crash, no hang, and results that do not depend on what was reused.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/raw_parser.hpp"
#include "karvel/document/raw_scan.hpp"
#include "karvel/document/repair.hpp"
#include "karvel/document/revisions.hpp"

namespace {

using namespace karvel;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Compares only the top level of two values: kinds must match, then the scalar payload; arrays,
// dictionaries and other kinds count as equal here, and their children are compared by the caller.
bool same_scalar(const RawValue& a, const RawValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case RawValue::Kind::Integer:
            return a.integer() == b.integer();
        case RawValue::Kind::Real: {
            const double x = *a.real();
            const double y = *b.real();
            // Reals compare by bit pattern, so NaNs with equal bits match and 0.0 and -0.0 differ,
            // the opposite of what == gives.
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case RawValue::Kind::Name:
            return a.name() == b.name();
        case RawValue::Kind::String:
            return a.string() == b.string();
        default:
            return true;
    }
}

// Values compare with a stack of their own: without limits they nest as deep as the input.
bool same(const RawValue& a, const RawValue& b) {
    // Pairs still to compare; the first mismatch returns false at once.
    std::vector<std::pair<const RawValue*, const RawValue*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (!same_scalar(*x, *y)) return false;
        if (const auto* items = x->array()) {
            // y's array is dereferenced unchecked, which holds because same_scalar already
            // required equal kinds.
            const auto& others = *y->array();
            if (items->size() != others.size()) return false;
            for (std::size_t i = 0; i < items->size(); ++i) pending.emplace_back(&(*items)[i], &others[i]);
        } else if (const auto* entries = x->dictionary()) {
            const auto& others = *y->dictionary();
            if (entries->size() != others.size()) return false;
            for (std::size_t i = 0; i < entries->size(); ++i) {
                // Entries compare in stored order, so the same keys in a different order count as
                // different.
                if ((*entries)[i].first.view() != others[i].first.view()) return false;
                pending.emplace_back(&(*entries)[i].second, &others[i].second);
            }
        }
    }
    return true;
}

// Counting and decoding a string agree.
void check_strings(std::string_view bytes, const RawValue& top) {
    // Walks the value tree with an explicit stack, like same, visiting every string at any depth.
    std::vector<const RawValue*> pending{&top};
    while (!pending.empty()) {
        const RawValue& value = *pending.back();
        pending.pop_back();
        if (const auto facts = value.string()) {
            check(decode_raw_string(bytes, *facts).size() == facts->decoded_length);
            // The source span must be non-empty and end within the bytes.
            check(facts->source_start < facts->source_end && facts->source_end <= bytes.size());
        }
        if (const auto* items = value.array()) {
            for (const RawValue& item : *items) pending.push_back(&item);
        }
        if (const auto* entries = value.dictionary()) {
            for (const auto& entry : *entries) pending.push_back(&entry.second);
        }
    }
}

// The value after the header at `header`, read by a parser of its own.
std::optional<RawValue> fresh_object_value(std::string_view bytes, std::uint64_t header,
                                           const SafetyLimits& limits) {
    // A new parser reads object number, generation and "obj" from the header, then the value,
    // under the same depth and count limits, so nothing from the scan's own parsing can affect the
    // result.
    RawParser parser = *RawParser::at(bytes, header, limits.max_reference_depth, limits.max_object_count);
    parser.skip_space_and_comments();
    parser.take_unsigned_integer_token();
    parser.skip_space_and_comments();
    parser.take_unsigned_integer_token();
    parser.skip_space_and_comments();
    parser.consume_keyword("obj");
    parser.skip_space_and_comments();
    return parser.parse_value(0);
}

// Positions must be strictly increasing and inside the data, so a duplicate position fails.
void check_ascending(const std::vector<std::uint64_t>& positions, std::size_t size) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
        check(positions[i] < size);
        if (i > 0) check(positions[i - 1] < positions[i]);
    }
}

void exercise(std::string_view bytes, const SafetyLimits& limits) {
    auto scanned = scan_raw_index(bytes, limits);
    // The only accepted scan failure is exceeding the reference depth.
    if (!scanned) {
        check(scanned.error().is<PdfError::ReferenceDepth>());
        return;
    }
    const RawScanIndex& index = *scanned;
    check_ascending(index.keyword_positions.endobj, bytes.size());
    check_ascending(index.keyword_positions.endstream, bytes.size());
    check(index.revisions.size() <= limits.max_xref_revisions);
    // Exactly one indexed object per counted object header.
    check(index.objects.size() == index.object_header_count);
    for (const auto& [header, object] : index.objects) {
        // object_at must return the address of the stored object itself, not a copy.
        check(header < bytes.size() && index.object_at(header) == &object);
        const std::optional<RawValue> fresh = fresh_object_value(bytes, header, limits);
        // The fresh parse must agree on whether a value exists and, when it does, on its whole
        // structure.
        check(fresh.has_value() == object.value.has_value());
        if (object.value) {
            check(same(*fresh, *object.value));
            check_strings(bytes, *object.value);
        }
        // Every stream object must have a location registered at its data start.
        if (object.stream) check(index.streams.location_at(object.stream->data_start) != nullptr);
    }
    for (const Revision& revision : index.revisions) {
        // Each revision parsed on its own from its offset must match the revision walk field by
        // field, trailer included.
        const std::optional<Revision> alone = parse_revision(bytes, revision.offset, limits);
        check(alone.has_value());
        check(alone->spacing_compliant == revision.spacing_compliant);
        check(alone->eol_compliant == revision.eol_compliant);
        check(alone->object_count == revision.object_count);
        check(alone->previous == revision.previous && alone->xref_stream == revision.xref_stream);
        check(alone->trailer.has_value() == revision.trailer.has_value());
        if (revision.trailer) {
            check(same(*alone->trailer, *revision.trailer));
            check_strings(bytes, *revision.trailer);
            (void)trailer_id(bytes, *revision.trailer);
        }
    }
    // Hash groups may leave streams out but can never hold more members than there are stream
    // locations.
    const auto& groups = index.streams.by_content_hash(bytes);
    std::size_t grouped = 0;
    for (const auto& [hash, members] : groups) grouped += members.size();
    check(grouped <= index.streams.locations.size());
}

}  // namespace

// Four passes: default limits, tight limits (depth 6, 40 objects, 3 revisions), unlimited, and the
// repaired bytes under tight limits when repair returns anything.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    exercise(bytes, SafetyLimits{});
    SafetyLimits tight;
    tight.max_reference_depth = 6;
    tight.max_object_count = 40;
    tight.max_xref_revisions = 3;
    exercise(bytes, tight);
    exercise(bytes, SafetyLimits::unlimited());
    if (const std::optional<std::string> repaired = repair_for_parser(bytes)) exercise(*repaired, tight);
    return 0;
}
