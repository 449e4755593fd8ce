/*
 * Checks a PDF input against PDF/A syntax limits and layout rules and records what it finds in a
 * SyntaxSummary. `inspect` first judges the header line, the bytes after the last %%EOF, the
 * linearization dictionary and the trailer IDs. An Inspection then walks each normal
 * cross-reference entry: objects the raw scan indexed are judged from their stored raw values, and
 * other offsets are parsed on the spot under a byte budget. Objects the parser holds but no entry
 * named are walked in parsed form, the indirect objects are counted, and each revision's table
 * layout and trailer are checked. The value walkers use explicit stacks and append the owning
 * object id to per-limit lists.
 */
#include "karvel/document/syntax.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "document/byte_search.hpp"
#include "document/raw_parser.hpp"
#include "karvel/platform/checked_arithmetic.hpp"
#include "karvel/platform/pdf/lexical.hpp"

namespace karvel::syntax {
namespace {

// The PDF/A limits; every comparison is strict.
constexpr std::int64_t MIN_INTEGER = -2147483648LL;
// Integers outside [MIN_INTEGER, MAX_INTEGER] are flagged, so -2147483648 and 2147483647
// themselves pass.
constexpr std::int64_t MAX_INTEGER = 2147483647LL;
// A real of magnitude 32767.0 passes for PDF/A-1, while 32767.5 is flagged.
constexpr double MAX_REAL_PDFA_1 = 32767.0;
constexpr double MAX_REAL_PDFA_2 = 3.403e38;
// Only finite, nonzero magnitudes below this count as underflow, so 0.0 is never flagged.
constexpr double MIN_REAL_PDFA_2 = 1.175e-38;
constexpr std::uint64_t MAX_STRING_BYTES_PDFA_1 = 65535;
// The PDF/A-2 string limit is the smaller one: a 40000-byte string lands in the PDF/A-2 list only,
// and a 70000-byte string lands in both.
constexpr std::uint64_t MAX_STRING_BYTES_PDFA_2 = 32767;
constexpr std::uint64_t MAX_NAME_BYTES = 127;
// Arrays count every element, nulls included; dictionaries count only non-null values.
constexpr std::uint64_t MAX_ARRAY_ELEMENTS = 8191;
constexpr std::uint64_t MAX_DICTIONARY_ENTRIES = 4095;
// Compared against the number of cross-reference entries that are not free.
constexpr std::uint64_t MAX_INDIRECT_OBJECTS = 8388607;

// The linearization dictionary must begin in the first kilobyte; its probe has bounds of its own.
constexpr std::uint64_t LINEARIZATION_WINDOW = 1024;
// These caps go to the probe's own RawParser in place of the caller's SafetyLimits.
constexpr std::uint64_t LINEARIZATION_MAX_DEPTH = 128;
constexpr std::uint64_t LINEARIZATION_MAX_NODES = 32768;

// Objects the raw scan did not find are parsed where the cross-reference table points. Those
// parses read distinct objects in a sound file, so together they read the input about once; a
// table whose offsets point again and again into one long run of bytes would have them read it
// once per offset. Past this many times the input, further such offsets are not parsed.
constexpr std::uint64_t UNINDEXED_PARSE_INPUT_MULTIPLE = 4;
// Added to the input multiple so that small inputs still get a budget: a 1000-byte input gets 4000
// + 1048576 = 1052576 bytes.
constexpr std::uint64_t UNINDEXED_PARSE_ALLOWANCE = std::uint64_t{1} << 20;

// Dictionaries up to this size find repeated keys by comparing pairs.
constexpr std::size_t PAIRWISE_KEY_CHECK_MAX = 16;

// Callers keep position below bytes.size(); the cast makes bytes of 128 and above compare as
// unsigned values.
unsigned char byte_at(std::string_view bytes, std::uint64_t position) noexcept {
    return static_cast<unsigned char>(bytes[position]);
}

// An absent string stays absent rather than becoming an empty vector.
std::optional<std::vector<std::uint8_t>> as_byte_vector(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

// NaN and infinities count as out of range for both profiles. For example, 40000.0 goes only to
// the PDF/A-1 list, and 1e-40 goes only to the underflow list.
void record_real(double value, PdfObjectId id, ObjectLimitsSummary& limits) {
    const bool finite = std::isfinite(value);
    const double magnitude = std::fabs(value);
    if (!finite || magnitude > MAX_REAL_PDFA_1) limits.out_of_range_reals.push_back(id);
    if (!finite || magnitude > MAX_REAL_PDFA_2) limits.out_of_range_reals_pdfa_2.push_back(id);
    if (finite && value != 0.0 && magnitude < MIN_REAL_PDFA_2) {
        limits.underflow_reals_pdfa_2.push_back(id);
    }
}

// Raw strings pass their decoded length, so hex digits and escapes are not counted as written.
void record_string_length(std::uint64_t length, PdfObjectId id, ObjectLimitsSummary& limits) {
    if (length > MAX_STRING_BYTES_PDFA_1) limits.overlong_strings.push_back(id);
    if (length > MAX_STRING_BYTES_PDFA_2) limits.overlong_strings_pdfa_2.push_back(id);
}

// `endobj` has an EOL marker before it and a CR or LF right after its six bytes.
bool endobj_layout_valid(std::string_view bytes, std::uint64_t endobj) noexcept {
    // The && chain guards the read: endobj <= size keeps the subtraction from wrapping, and size -
    // endobj > 6 ensures byte endobj + 6 exists, so "endobj" as the input's last six bytes fails.
    return pdf::is_line_start(bytes, endobj) && endobj <= bytes.size() && bytes.size() - endobj > 6 &&
           pdf::is_eol(byte_at(bytes, endobj + 6));
}

// Walks raw values with an explicit stack, keeping its buffers from one value to the next.
//
// The raw parser shares the items of a value it reads twice: a dictionary that is both a
// cross-reference stream's and a trailer, an object whose header stands inside another
// object's value. Such shared items are walked once per walker, under the first object that
// reaches them, so that values nested in one another cannot multiply the work and the findings.
class RawValueWalker {
public:
    // pending_ is cleared on each call, but walked_shared_ is kept, so a shared container already
    // walked under an earlier object is skipped under later ones of the same walker.
    void collect(const RawValue& root, PdfObjectId id, SyntaxSummary& summary) {
        ObjectLimitsSummary& limits = summary.object_limits;
        pending_.clear();
        // A scalar root is judged here; a container root is pushed and handled by the loop.
        visit(root, id, summary);
        while (!pending_.empty()) {
            // The reference is to the value itself, not to the stack slot, so popping right after
            // it keeps it valid; the LIFO order makes the walk depth-first.
            const RawValue& value = *pending_.back();
            pending_.pop_back();
            if (const RawValue::Array* array = value.array()) {
                // insert().second is false when this address was already walked, and then neither
                // its size nor its items are counted again.
                if (array->is_shared() && !walked_shared_.insert(array).second) continue;
                if (array->size() > MAX_ARRAY_ELEMENTS) limits.oversized_arrays.push_back(id);
                for (const RawValue& element : *array) visit(element, id, summary);
            } else if (const RawValue::Dictionary* dictionary = value.dictionary()) {
                if (dictionary->is_shared() && !walked_shared_.insert(dictionary).second) continue;
                collect_dictionary(*dictionary, id, summary);
            }
        }
    }

private:
    // Scalars are judged at once; containers wait on the stack.
    void visit(const RawValue& value, PdfObjectId id, SyntaxSummary& summary) {
        ObjectLimitsSummary& limits = summary.object_limits;
        switch (value.kind()) {
            case RawValue::Kind::Integer: {
                const RawInteger integer = *value.integer();
                if (integer < MIN_INTEGER || integer > MAX_INTEGER) {
                    limits.out_of_range_integers.push_back(id);
                }
                break;
            }
            case RawValue::Kind::Real:
                record_real(*value.real(), id, limits);
                break;
            case RawValue::Kind::Name:
                if (value.name()->size() > MAX_NAME_BYTES) limits.overlong_names.push_back(id);
                break;
            case RawValue::Kind::String: {
                const RawString string = *value.string();
                record_string_length(string.decoded_length, id, limits);
                if (string.is_hex) {
                    // An odd hex_count, such as 3, sets the flag.
                    if (string.hex_count % 2 != 0) summary.has_odd_hex_string = true;
                    if (!string.contains_only_hex) summary.has_non_hex_character = true;
                }
                break;
            }
            case RawValue::Kind::Array:
            case RawValue::Kind::Dictionary:
                // Only a pointer is stored, so the value must outlive this collect call; both the
                // root and its items do.
                pending_.push_back(&value);
                break;
            default:
                break;
        }
    }

    // Only the last occurrence of a repeated key counts, for the entry count and for the walk.
    void collect_dictionary(const RawValue::Dictionary& entries, PdfObjectId id,
                            SyntaxSummary& summary) {
        const std::size_t n = entries.size();
        std::uint64_t non_null = 0;
        auto take = [&](const RawValue::Entry& entry) {
            if (entry.second.kind() != RawValue::Kind::Null) ++non_null;
            visit(entry.second, id, summary);
        };
        // Small dictionaries compare every pair inside a fixed array, with no allocation. For keys
        // A, B, A, index 0 is overridden by index 2, so B and the last A are taken and non_null is
        // at most 2.
        if (n <= PAIRWISE_KEY_CHECK_MAX) {
            std::array<std::string_view, PAIRWISE_KEY_CHECK_MAX> keys;
            for (std::size_t i = 0; i < n; ++i) keys[i] = entries[i].first.view();
            for (std::size_t i = 0; i < n; ++i) {
                bool overridden = false;
                for (std::size_t j = i + 1; j < n && !overridden; ++j) overridden = keys[j] == keys[i];
                if (!overridden) take(entries[i]);
            }
        } else {
            // For larger dictionaries, (key, index) pairs are sorted. Equal keys then come in
            // ascending index, so the last pair of each run is the entry that occurs last.
            keys_.clear();
            for (std::size_t i = 0; i < n; ++i) keys_.emplace_back(entries[i].first.view(), i);
            std::sort(keys_.begin(), keys_.end());
            for (std::size_t k = 0; k < n; ++k) {
                // Skips every pair whose successor has the same key, which leaves one entry per
                // key.
                if (k + 1 < n && keys_[k + 1].first == keys_[k].first) continue;
                take(entries[keys_[k].second]);
            }
        }
        // Nulls do not count: 5000 entries of which 1000 are null give 4000, which is not flagged.
        if (non_null > MAX_DICTIONARY_ENTRIES) summary.object_limits.oversized_dictionaries.push_back(id);
    }

    // Stack of containers still to walk, reused across calls to keep its capacity.
    std::vector<const RawValue*> pending_;
    // Sort buffer for dictionaries above PAIRWISE_KEY_CHECK_MAX, reused in the same way.
    std::vector<std::pair<std::string_view, std::size_t>> keys_;
    // Addresses of shared arrays and dictionaries already walked by this walker.
    std::unordered_set<const void*> walked_shared_;
};

// Applies the same limits to the parser's PdfObject tree. It keeps no shared-item set, raises no
// hex-string flags and does no duplicate-key pass, and it judges a stream through its dictionary
// alone.
class ParsedValueWalker {
public:
    void collect(const pdf::PdfObject& root, PdfObjectId id, ObjectLimitsSummary& limits) {
        pending_.clear();
        visit(root, id, limits);
        drain(id, limits);
    }
    // Entry point for a bare dictionary, which has no PdfObject wrapping it.
    void collect_dictionary(const pdf::PdfDictionary& dictionary, PdfObjectId id,
                            ObjectLimitsSummary& limits) {
        pending_.clear();
        visit_dictionary(dictionary, id, limits);
        drain(id, limits);
    }

private:
    void drain(PdfObjectId id, ObjectLimitsSummary& limits) {
        while (!pending_.empty()) {
            const pdf::PdfObject& value = *pending_.back();
            pending_.pop_back();
            if (value.is_array()) {
                const auto items = value.array_items();
                if (items.size() > MAX_ARRAY_ELEMENTS) limits.oversized_arrays.push_back(id);
                for (const pdf::PdfObject& item : items) visit(item, id, limits);
            } else if (value.is_dictionary()) {
                visit_dictionary(value.dictionary_value(), id, limits);
            } else if (value.is_stream()) {
                // Only the stream dictionary is walked; the stream data is not examined.
                visit_dictionary(value.stream_value().dictionary(), id, limits);
            }
        }
    }

    void visit_dictionary(const pdf::PdfDictionary& dictionary, PdfObjectId id,
                          ObjectLimitsSummary& limits) {
        std::uint64_t non_null = 0;
        for (const pdf::PdfDictionaryEntry& entry : dictionary) {
            if (!entry.value().is_null()) ++non_null;
            visit(entry.value(), id, limits);
        }
        if (non_null > MAX_DICTIONARY_ENTRIES) limits.oversized_dictionaries.push_back(id);
    }

    void visit(const pdf::PdfObject& value, PdfObjectId id, ObjectLimitsSummary& limits) {
        switch (value.kind()) {
            case pdf::PdfObjectKind::Integer: {
                const std::int64_t integer = value.integer_value();
                if (integer < MIN_INTEGER || integer > MAX_INTEGER) {
                    limits.out_of_range_integers.push_back(id);
                }
                break;
            }
            case pdf::PdfObjectKind::Real:
                record_real(static_cast<double>(value.real_value()), id, limits);
                break;
            case pdf::PdfObjectKind::Name:
                if (value.name_bytes().size() > MAX_NAME_BYTES) limits.overlong_names.push_back(id);
                break;
            case pdf::PdfObjectKind::String:
                record_string_length(value.string_bytes().size(), id, limits);
                break;
            case pdf::PdfObjectKind::Array:
            case pdf::PdfObjectKind::Dictionary:
            case pdf::PdfObjectKind::Stream:
                // Containers wait on the stack, as in RawValueWalker.
                pending_.push_back(&value);
                break;
            default:
                break;
        }
    }

    std::vector<const pdf::PdfObject*> pending_;
};

// The cross-reference walk and the rest of the summary, for one input.
class Inspection {
public:
    // The budget is four times the input size plus the allowance; the ternary saturates the
    // product at UINT64_MAX_VALUE before the saturating add, so huge sizes cannot wrap.
    Inspection(std::string_view bytes, const pdf::ParsedDocument& document,
               const SafetyLimits& limits, const RawScanIndex& raw_scan, SyntaxSummary& summary)
        : bytes_(bytes),
          document_(document),
          raw_scan_(raw_scan),
          summary_(summary),
          cache_(limits.max_reference_depth),
          parser_(*RawParser::at(bytes, 0, limits.max_reference_depth, limits.max_object_count,
                                 &cache_)),
          walked_objects_(raw_scan.objects.size(), false),
          parse_budget_(saturating_add(
              bytes.size() > UINT64_MAX_VALUE / UNINDEXED_PARSE_INPUT_MULTIPLE
                  ? UINT64_MAX_VALUE
                  : bytes.size() * UNINDEXED_PARSE_INPUT_MULTIPLE,
              UNINDEXED_PARSE_ALLOWANCE)) {}

    // Must run before walk_unvisited_objects, which reads the visited_ list this call fills.
    void walk_cross_references();
    void walk_unvisited_objects();
    void count_indirect_objects();
    void walk_revisions();

private:
    // What a parse at an offset without an indexed object found, kept for entries that name
    // the same offset again.
    struct ParsedAtOffset {
        // Stays false when the parse was skipped for lack of budget.
        bool header_valid;
        // Where the endobj search begins; it defaults to the entry's own offset.
        std::uint64_t after_value;
    };

    // The index of the raw object at `offset`, if any. Tables list objects mostly in file
    // order, so the search starts next to the previous hit.
    std::optional<std::size_t> indexed_object_at(std::uint64_t offset);
    void inspect_indexed_object(std::size_t index, PdfObjectId id);
    void inspect_object_at(std::uint64_t offset, PdfObjectId id);
    std::uint64_t find_endobj_start(std::uint64_t after_value, PdfObjectId id);

    std::string_view bytes_;
    const pdf::ParsedDocument& document_;
    const RawScanIndex& raw_scan_;
    SyntaxSummary& summary_;
    // Whether the parser's stream positions count in the input; worked out when first needed.
    std::optional<bool> positions_match_;
    // Declared before parser_ because the parser's initializer takes its address.
    RawValueCache cache_;
    RawParser parser_;
    RawValueWalker raw_walker_;
    // Kept apart from raw_walker_ so that trailer dictionaries are walked under id {0, 0} even
    // when an object's walk already reached them.
    RawValueWalker trailer_walker_;
    ParsedValueWalker parsed_walker_;
    // Ascending: the cross-reference entries come in ascending object number.
    std::vector<PdfObjectId> visited_;
    // The value of an object in the file is judged once, under the first entry that names it.
    std::vector<bool> walked_objects_;
    // One record per offset, so a table naming one offset many times parses it only once.
    std::unordered_map<std::uint64_t, ParsedAtOffset> parsed_offsets_;
    std::size_t last_indexed_ = 0;
    // Bytes that parses at offsets without an indexed object may still read.
    std::uint64_t parse_budget_;
};

void Inspection::walk_cross_references() {
    const std::uint64_t header_offset = summary_.header.offset;
    for (const pdf::CrossReferenceEntry& entry : document_.cross_reference_entries()) {
        // Only in-file entries have an offset to check; free and other kinds are skipped.
        if (entry.kind() != pdf::CrossReferenceEntryKind::Normal) continue;
        const PdfObjectId id{entry.number(), entry.generation()};
        // Recorded before the range check, so an entry whose offset lies past the input still
        // keeps walk_unvisited_objects from walking that id.
        visited_.push_back(id);
        // Entry offsets count from the header: with the header at byte 3, offset 100 names byte
        // 103.
        const std::uint64_t offset = saturating_add(entry.offset(), header_offset);
        if (offset >= bytes_.size()) continue;
        if (const std::optional<std::size_t> index = indexed_object_at(offset)) {
            inspect_indexed_object(*index, id);
        } else {
            inspect_object_at(offset, id);
        }
    }
}

std::optional<std::size_t> Inspection::indexed_object_at(std::uint64_t offset) {
    const auto& objects = raw_scan_.objects;
    // Fast path: if the previous hit was index 7 and this offset belongs to objects[8], no search
    // is needed.
    std::size_t at = last_indexed_ + 1;
    if (at >= objects.size() || objects[at].first != offset) {
        // lower_bound requires raw_scan_.objects to be sorted by offset.
        const auto found = std::lower_bound(
            objects.begin(), objects.end(), offset,
            [](const auto& object, std::uint64_t key) { return object.first < key; });
        at = static_cast<std::size_t>(found - objects.begin());
        // Only an exact offset match counts as indexed.
        if (at == objects.size() || objects[at].first != offset) return std::nullopt;
    }
    last_indexed_ = at;
    return at;
}

void Inspection::inspect_indexed_object(std::size_t index, PdfObjectId id) {
    const RawObjectLocation& object = raw_scan_.objects[index].second;
    if (!object.header_valid) summary_.has_invalid_indirect_object_syntax = true;
    // A later entry with the same id replaces the stored location.
    if (object.stream) summary_.raw_stream_locations.insert_or_assign(id, *object.stream);
    if (!object.endobj || !endobj_layout_valid(bytes_, *object.endobj)) {
        summary_.has_invalid_indirect_object_syntax = true;
    }
    // walked_objects_ keeps several entries naming one offset from walking its value more than
    // once.
    if (object.value && !walked_objects_[index]) {
        walked_objects_[index] = true;
        raw_walker_.collect(*object.value, id, summary_);
    }
}

void Inspection::inspect_object_at(std::uint64_t offset, PdfObjectId id) {
    // The default {false, offset} is what remains when no parse happens, so the header counts as
    // invalid and the endobj search starts at the offset.
    auto [known, first_time] = parsed_offsets_.try_emplace(offset, ParsedAtOffset{false, offset});
    // Past the budget the object is passed over: no value, and no header seen to be valid.
    if (first_time && parse_budget_ > 0) {
        RawParser& parser = parser_;
        parser.restart(offset);
        known->second.header_valid = read_object_header_layout(parser);
        parser.skip_space_and_comments();
        const std::optional<RawValue> value = parser.parse_value(0);
        known->second.after_value = parser.position();
        // The bytes this parse consumed are charged against the shared budget.
        const std::uint64_t read = parser.position() - offset;
        // Saturates at zero; once the budget is zero, offsets not seen before are no longer
        // parsed.
        parse_budget_ = read < parse_budget_ ? parse_budget_ - read : 0;
        if (value) raw_walker_.collect(*value, id, summary_);
    }
    // A repeated offset reuses the stored result and so raises the same flags again.
    if (!known->second.header_valid) summary_.has_invalid_indirect_object_syntax = true;
    const std::optional<std::uint64_t> endobj =
        raw_scan_.keyword_positions.next_endobj(find_endobj_start(known->second.after_value, id));
    if (!endobj || !endobj_layout_valid(bytes_, *endobj)) {
        summary_.has_invalid_indirect_object_syntax = true;
    }
}

// A stream's data can hold the bytes "endobj"; the search starts after it when the parser
// knows where the data lies.
std::uint64_t Inspection::find_endobj_start(std::uint64_t after_value, PdfObjectId id) {
    const pdf::PdfObject* object = document_.object({id.object_number, id.generation});
    if (object == nullptr || !object->is_stream()) return after_value;
    const pdf::PdfStream& stream = object->stream_value();
    const std::optional<std::uint64_t> position = stream.data_position();
    if (!position) return after_value;
    // The buffer comparison runs once per inspection, and only when a stream position is needed.
    if (!positions_match_) positions_match_ = parser_positions_match(document_, bytes_);
    // Positions from a parser that read different bytes cannot locate data in this input.
    if (!*positions_match_) return after_value;
    // A stream whose data starts at 200 and holds 50 bytes is searched from 250.
    return saturating_add(*position, stream.data().size());
}

// Objects the parser holds but no normal entry named are judged here in their parsed form.
void Inspection::walk_unvisited_objects() {
    auto visited = visited_.begin();
    for (const pdf::PdfIndirectObject& object : document_.objects()) {
        const PdfObjectId id{object.id.number, object.id.generation};
        while (visited != visited_.end() && *visited < id) ++visited;
        if (visited != visited_.end() && *visited == id) continue;
        parsed_walker_.collect(object.value, id, summary_.object_limits);
    }
}

void Inspection::count_indirect_objects() {
    std::uint64_t count = 0;
    for (const pdf::CrossReferenceEntry& entry : document_.cross_reference_entries()) {
        // Entries of every kind other than Free count, the compressed ones included.
        if (entry.kind() != pdf::CrossReferenceEntryKind::Free) ++count;
    }
    summary_.object_limits.too_many_indirect_objects = count > MAX_INDIRECT_OBJECTS;
}

void Inspection::walk_revisions() {
    for (const Revision& revision : raw_scan_.revisions) {
        if (!revision.spacing_compliant) summary_.has_invalid_xref_subsection_spacing = true;
        if (!revision.eol_compliant) summary_.has_invalid_xref_eol = true;
        // Trailer findings carry id {0, 0}.
        if (revision.trailer) trailer_walker_.collect(*revision.trailer, PdfObjectId{0, 0}, summary_);
    }
}

// The end of the digit run and of the white space and comments after the object number and
// the generation of a candidate header. Candidates inside one digit run share these, so they
// are worked out once per run however long the run or the space after it.
class HeaderTokens {
public:
    explicit HeaderTokens(std::string_view bytes) : parser_(bytes) {}

    struct Layout {
        std::uint64_t number_end;
        std::optional<std::uint64_t> generation_end;
        // Where "obj" must stand.
        std::uint64_t keyword_start = 0;
    };

    // A cache hit happens when start lies inside the previous digit run: after a miss at "123 0
    // obj", a probe one byte later at "23" reuses the same layout.
    Layout at(std::uint64_t start) {
        if (last_ && start >= last_start_ && start < last_->number_end) return *last_;
        parser_.set_position(start);
        // If no digits are found, number_end equals start, which callers treat as no header.
        parser_.take_unsigned_integer_token();
        Layout layout{parser_.position(), std::nullopt};
        parser_.skip_space_and_comments();
        // Without a second integer, generation_end stays empty and keyword_start stays 0.
        if (parser_.take_unsigned_integer_token()) {
            layout.generation_end = parser_.position();
            parser_.skip_space_and_comments();
            layout.keyword_start = parser_.position();
        }
        last_start_ = start;
        last_ = layout;
        return layout;
    }

private:
    RawParser parser_;
    std::uint64_t last_start_ = 0;
    std::optional<Layout> last_;
};

}  // namespace

bool parser_positions_match(const pdf::ParsedDocument& document, std::string_view bytes) noexcept {
    const std::string_view parsed = document.buffer();
    if (parsed.size() != bytes.size()) return false;
    // When both views share one buffer, the pointer test skips the byte comparison.
    return parsed.data() == bytes.data() || std::memcmp(parsed.data(), bytes.data(), bytes.size()) == 0;
}

// Each call uses a fresh walker, so no shared items carry over between calls.
void collect_value_findings(const RawValue& value, PdfObjectId object_id, SyntaxSummary& summary) {
    RawValueWalker().collect(value, object_id, summary);
}

void collect_parser_value_findings(const pdf::PdfObject& object, PdfObjectId object_id,
                                   ObjectLimitsSummary& object_limits) {
    ParsedValueWalker().collect(object, object_id, object_limits);
}

void collect_parser_dictionary_findings(const pdf::PdfDictionary& dictionary,
                                        PdfObjectId object_id, ObjectLimitsSummary& object_limits) {
    ParsedValueWalker().collect_dictionary(dictionary, object_id, object_limits);
}

// Returns the offset and value of the first "N G obj" in the first LINEARIZATION_WINDOW bytes
// after the header line, but only when that value is a dictionary.
std::optional<std::pair<std::uint64_t, RawValue>> first_indirect_dictionary(std::string_view bytes) {
    const std::uint64_t size = bytes.size();
    const std::uint64_t header = byte_search::find_keyword(bytes, 0, "%PDF-");
    if (header >= size) return std::nullopt;
    const std::uint64_t line_end = byte_search::find_eol(bytes, header);
    if (line_end >= size) return std::nullopt;
    std::uint64_t cursor = *pdf::single_eol_end(bytes, line_end);
    // Inputs shorter than the window are scanned only up to their end.
    const std::uint64_t window = std::min(size, LINEARIZATION_WINDOW);
    HeaderTokens tokens(bytes);
    while (cursor < window) {
        const unsigned char byte = byte_at(bytes, cursor);
        if (pdf::is_white(byte)) {
            ++cursor;
            continue;
        }
        if (byte == '%') {
            // Skips a comment to the end of its line.
            cursor = byte_search::find_eol(bytes, cursor);
            continue;
        }
        const HeaderTokens::Layout layout = tokens.at(cursor);
        // Only the first object is considered: a token that is not two integers ends the search.
        if (layout.number_end == cursor || !layout.generation_end) return std::nullopt;
        auto parser = RawParser::at(bytes, layout.keyword_start, LINEARIZATION_MAX_DEPTH,
                                    LINEARIZATION_MAX_NODES);
        // Without "obj", the scan moves one byte on, which usually falls inside the same digit run
        // and so hits the HeaderTokens cache.
        if (!parser || !parser->consume_keyword("obj")) {
            ++cursor;
            continue;
        }
        parser->skip_space_and_comments();
        std::optional<RawValue> value = parser->parse_value(0);
        // A first object that is not a dictionary means there is no linearization dictionary.
        if (!value || value->dictionary() == nullptr) return std::nullopt;
        return std::pair<std::uint64_t, RawValue>(cursor, std::move(*value));
    }
    return std::nullopt;
}

HeaderSummary inspect_header(std::string_view bytes, std::span<const Revision> revisions) {
    HeaderSummary header;
    const std::uint64_t size = bytes.size();
    const std::uint64_t found = byte_search::find_keyword(bytes, 0, "%PDF-");
    if (found < size) {
        header.offset = found;
        const std::uint64_t line_end = byte_search::find_eol(bytes, found);
        if (line_end < size) {
            auto digit = [&](std::uint64_t i) { return pdf::is_digit(byte_at(bytes, i)); };
            // A valid header is "%PDF-d.d" at byte 0 with its line ending at byte 8, as in
            // "%PDF-1.7\n".
            header.has_valid_header =
                found == 0 && line_end == 8 && digit(5) && bytes[6] == '.' && digit(7);
            // For PDF/A-2 and PDF/A-3 the version must be 1.0 through 1.7.
            header.has_valid_pdfa23_header =
                header.has_valid_header && bytes[5] == '1' && bytes[7] >= '0' && bytes[7] <= '7';
            const std::uint64_t next_line = *pdf::single_eol_end(bytes, line_end);
            // The line after the header must be '%' followed by four bytes of value 128 or more.
            header.has_binary_comment =
                next_line < size && bytes[next_line] == '%' && size - next_line >= 5 &&
                std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(next_line + 1),
                            bytes.begin() + static_cast<std::ptrdiff_t>(next_line + 5),
                            [](char c) { return static_cast<unsigned char>(c) >= 128; });
        }
    }

    const std::uint64_t eof = byte_search::rfind_keyword(bytes, size, "%%EOF");
    // With no %%EOF at all, the input counts as having data after EOF.
    if (eof >= size) {
        header.has_post_eof_data = true;
    } else {
        const std::string_view rest = bytes.substr(eof + 5);
        // After %%EOF, only nothing, one EOL byte or "\r\n" is allowed; "\n\n" is flagged.
        header.has_post_eof_data =
            rest.size() > 2 || (rest.size() == 1 && !pdf::is_eol(static_cast<unsigned char>(rest[0]))) ||
            (rest.size() == 2 && rest != "\r\n");
    }

    if (const auto first = first_indirect_dictionary(bytes)) {
        const RawValue& dictionary = first->second;
        const RawValue* linearized = dictionary.dictionary_value("Linearized");
        const RawValue* length = dictionary.dictionary_value("L");
        // Linearized requires the dictionary to start inside the window, a non-null /Linearized,
        // and an /L equal to the input size.
        header.is_linearized = first->first < LINEARIZATION_WINDOW && linearized != nullptr &&
                               linearized->kind() != RawValue::Kind::Null && length != nullptr &&
                               length->integer() == static_cast<RawInteger>(size);
    }

    const Revision* lowest = nullptr;
    const Revision* highest = nullptr;
    // Because of >=, the last revision among equal offsets becomes highest, while < keeps the
    // first one as lowest.
    for (const Revision& revision : revisions) {
        if (lowest == nullptr || revision.offset < lowest->offset) lowest = &revision;
        if (highest == nullptr || revision.offset >= highest->offset) highest = &revision;
    }
    if (highest != nullptr && highest->trailer) {
        header.last_trailer_id = as_byte_vector(trailer_id(bytes, *highest->trailer));
    }
    // The first trailer's ID is read only for linearized inputs.
    if (header.is_linearized && lowest != nullptr && lowest->trailer) {
        header.first_linearized_trailer_id = as_byte_vector(trailer_id(bytes, *lowest->trailer));
    }
    header.has_first_linearized_trailer_id = header.first_linearized_trailer_id.has_value();
    return header;
}

SyntaxSummary inspect(std::string_view bytes, const pdf::ParsedDocument& document,
                      const SafetyLimits& limits, const RawScanIndex& raw_scan) {
    SyntaxSummary summary;
    summary.header = inspect_header(bytes, raw_scan.revisions);
    // The header is summarized first; the Inspection then adds to the same summary in place.
    Inspection inspection(bytes, document, limits, raw_scan, summary);
    // Order matters: walk_unvisited_objects depends on the ids this call collects.
    inspection.walk_cross_references();
    inspection.walk_unvisited_objects();
    inspection.count_indirect_objects();
    inspection.walk_revisions();
    return summary;
}

}  // namespace karvel::syntax

namespace karvel {

std::pair<ValidationPreparation, SyntaxSummary> ValidationPreparation::with_syntax(
    ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits) {
    // The summary is built before preparation is moved, because inspect reads the preparation's
    // document and raw scan.
    SyntaxSummary summary =
        syntax::inspect(bytes, preparation.document, limits, preparation.raw_scan);
    return {std::move(preparation), std::move(summary)};
}

}  // namespace karvel
