/*
 * Collects stream and signature findings over a parsed document into a StreamSafetySummary.
 * inspect copies the syntax flags, then Inspection::walk_objects visits each indirect object. Sig
 * dictionaries get a ByteRange coverage check and a DER walk of their PKCS#7 Contents. Streams are
 * paired with their raw location in the input to check the EOL after stream and the declared
 * Length, then scanned for external-file keys, LZWDecode and filters outside the PDF/A-2 list.
 * Afterwards measure_unparsed_raw_streams measures raw streams the parser did not keep as streams.
 * Memo tables keyed by object addresses let arrays, parameters and contents reached through
 * references be evaluated once per inspection.
 */
#include "karvel/document/stream_safety.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/checked_arithmetic.hpp"

namespace karvel::stream_safety {
namespace {

// 06 09 2A 86 48 86 F7 0D 01 07 02: the object identifier 1.2.840.113549.1.7.2, signedData.
constexpr std::string_view SIGNED_DATA_OID =
    "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02";
// DER tag bytes: the universal SEQUENCE, the universal SET, and the constructed context-specific
// [0].
constexpr unsigned char DER_SEQUENCE = 0x30;
constexpr unsigned char DER_SET = 0x31;
constexpr unsigned char DER_CONTEXT_0 = 0xA0;

// Filter arrays are identified by their first element.
using ArrayKey = const pdf::PdfObject*;

// Filter arrays nest by recursion; however high the reference bound is set, they nest no deeper
// than this.
constexpr std::size_t FILTER_NESTING_MAX = 1024;
// Arrays up to this long are judged in place when nothing else can reach them.
constexpr std::size_t UNSHARED_TAIL_MAX = 16;

PdfError too_deep(std::size_t maximum_depth) { return PdfError::ReferenceDepth{maximum_depth}; }

// The tiles of `range`, one element after another, each handed to `visit` as (tag, element
// start, element end, value range); false when one cannot be read or passes the range's end.
template <class Visit>
bool for_each_der_child(std::string_view bytes, DerRange range, Visit&& visit) {
    // A reversed range cannot be tiled. The loop stops only at exactly range.end, so an empty
    // range is accepted with no visits. Trailing bytes that do not form a whole element fail.
    if (range.start > range.end) return false;
    std::size_t offset = range.start;
    while (offset != range.end) {
        const std::optional<DerElement> element = der_tlv(bytes, offset);
        if (!element || element->next > range.end) return false;
        visit(element->tag, offset, element->next, element->value);
        offset = element->next;
    }
    return true;
}

// ----------------------------------------------------------------- filter checks

// The outcome of looking at one place of a filter chain: fine, a finding, or a bound passed.
enum class Verdict : unsigned char { Fine, Found, TooDeep };

// A place of an array whose verdict is not Fine.
struct Event {
    std::size_t position;
    Verdict verdict;
};

// TooDeep becomes a ReferenceDepth error carrying the bound; Found maps to true and Fine to false.
Result<bool, PdfError> to_result(Verdict verdict, std::size_t maximum_depth) {
    if (verdict == Verdict::TooDeep) return fail(too_deep(maximum_depth));
    return verdict == Verdict::Found;
}

// Both filter checks over one document. Arrays are followed with a depth bound and a path of the
// arrays open above, so a chain that contains itself ends as a bound passed. Arrays reached
// through a reference can be shared by many streams, or by many places of one chain; what such
// an array gives is worked out once.
class FilterChecks {
public:
    // nesting_bound_ caps array nesting at the smaller of the reference bound and
    // FILTER_NESTING_MAX. maximum_depth_ stays the bound used to resolve each single reference.
    FilterChecks(const pdf::ParsedDocument& document, std::size_t maximum_depth)
        : document_(document),
          maximum_depth_(maximum_depth),
          nesting_bound_(std::min(maximum_depth, FILTER_NESTING_MAX)) {}

    // The bound a TooDeep verdict passed.
    std::size_t depth_bound() const noexcept { return nesting_bound_; }

    Verdict lzw(const pdf::PdfObject& filter, std::size_t depth);
    Verdict invalid_pdfa2(const pdf::PdfObject& filter, const pdf::PdfObject* decode_parms,
                          std::size_t depth);
    Result<bool, PdfError> allowed(std::string_view name, const pdf::PdfObject* decode_parm) const;

private:
    Verdict lzw_array(std::span<const pdf::PdfObject> items, bool shared, std::size_t depth);
    Verdict invalid_pdfa2_array(std::span<const pdf::PdfObject> items, bool shared,
                                const pdf::PdfObject* decode_parms, std::size_t depth);
    // The elements' verdicts under no decode parameters, for arrays whose later elements get
    // none.
    const std::vector<Event>& pdfa2_events_without_parameters(std::span<const pdf::PdfObject> items,
                                                              std::size_t depth);
    // An array already on the open path means the chain reaches itself; callers report that as
    // TooDeep.
    bool opens_cycle(std::span<const pdf::PdfObject> items) const {
        return std::find(open_.begin(), open_.end(), items.data()) != open_.end();
    }

    const pdf::ParsedDocument& document_;
    std::size_t maximum_depth_;
    std::size_t nesting_bound_;
    // Arrays entered and not yet left, outermost first.
    std::vector<ArrayKey> open_;
    // Final LZW verdicts of arrays reached through a reference.
    std::unordered_map<ArrayKey, Verdict> lzw_shared_;
    // Per-array lists of non-Fine positions judged without parameters, each built once.
    std::unordered_map<ArrayKey, std::vector<Event>> pdfa2_without_parameters_;
    // Verdicts of shared arrays, keyed together with the identity of their parameters, or with
    // null when there are none.
    std::map<std::pair<ArrayKey, const void*>, Verdict> pdfa2_shared_;
};

// A failed resolution becomes TooDeep, and a filter that resolves to nothing is Fine here. Only
// the name LZWDecode is a finding. Other names and values that are not arrays are Fine. Whether an
// array was reached through a reference decides whether its verdict is memoised.
Verdict FilterChecks::lzw(const pdf::PdfObject& filter, std::size_t depth) {
    const auto resolved = resolve_optional(document_, filter, maximum_depth_);
    if (!resolved) return Verdict::TooDeep;
    if (!*resolved) return Verdict::Fine;
    const pdf::PdfObject& value = **resolved;
    if (const auto name = value.as_name()) {
        return *name == "LZWDecode" ? Verdict::Found : Verdict::Fine;
    }
    if (const auto items = value.as_array()) return lzw_array(*items, filter.is_reference(), depth + 1);
    return Verdict::Fine;
}

// The depth and cycle tests come before the memo, so an array reached too deep, or reached on its
// own path, is TooDeep even when a verdict is stored. With nesting_bound_ 1, Filter [[/LZWDecode]]
// enters the outer array at depth 1 and the inner one at 2, which is past the bound.
Verdict FilterChecks::lzw_array(std::span<const pdf::PdfObject> items, bool shared,
                                std::size_t depth) {
    if (depth > nesting_bound_ || opens_cycle(items)) return Verdict::TooDeep;
    if (shared) {
        if (const auto known = lzw_shared_.find(items.data()); known != lzw_shared_.end()) {
            return known->second;
        }
    }
    open_.push_back(items.data());
    Verdict verdict = Verdict::Fine;
    for (const pdf::PdfObject& item : items) {
        verdict = lzw(item, depth);
        // The first non-Fine element decides, and later elements are not examined.
        if (verdict != Verdict::Fine) break;
    }
    open_.pop_back();
    if (shared) lzw_shared_.emplace(items.data(), verdict);
    return verdict;
}

// Unlike lzw, a filter that resolves to nothing, or to anything other than a name or an array, is
// a finding. A name is judged by allowed with the parameters meant for it, and an error from
// allowed becomes TooDeep.
Verdict FilterChecks::invalid_pdfa2(const pdf::PdfObject& filter,
                                    const pdf::PdfObject* decode_parms, std::size_t depth) {
    const auto resolved = resolve_optional(document_, filter, maximum_depth_);
    if (!resolved) return Verdict::TooDeep;
    if (!*resolved) return Verdict::Found;
    const pdf::PdfObject& value = **resolved;
    if (const auto name = value.as_name()) {
        const auto is_allowed = allowed(*name, decode_parms);
        if (!is_allowed) return Verdict::TooDeep;
        return *is_allowed ? Verdict::Fine : Verdict::Found;
    }
    if (const auto items = value.as_array()) {
        return invalid_pdfa2_array(*items, filter.is_reference(), decode_parms, depth + 1);
    }
    return Verdict::Found;
}

// Element i takes element i of array parameters, or the parameters themselves when it is the
// first and they are not an array; every later element takes none. The elements past the
// parameters are judged once per array, so a long shared chain costs no more per stream than
// the stream's own parameters.
Verdict FilterChecks::invalid_pdfa2_array(std::span<const pdf::PdfObject> items, bool shared,
                                          const pdf::PdfObject* decode_parms, std::size_t depth) {
    // The parameters are resolved once here and then paired element by element. A resolution
    // failure returns TooDeep before the array is put on the open path.
    if (depth > nesting_bound_ || opens_cycle(items)) return Verdict::TooDeep;
    std::optional<pdf::PdfObject> parameters;
    bool parameters_shared = false;
    if (decode_parms != nullptr) {
        const auto resolved = resolve_optional(document_, *decode_parms, maximum_depth_);
        if (!resolved) return Verdict::TooDeep;
        parameters = *resolved;
        parameters_shared = decode_parms->is_reference();
    }
    const std::optional<std::span<const pdf::PdfObject>> parameter_items =
        parameters ? parameters->as_array() : std::nullopt;
    // Parameters are identified by the address of their array data or of their dictionary. A
    // parameter value of any other kind has no identity, which turns memoisation off.
    const void* parameters_key = nullptr;
    if (parameters) {
        if (parameter_items) {
            parameters_key = parameter_items->data();
        } else if (const pdf::PdfDictionary* dictionary = parameters->as_dictionary()) {
            parameters_key = dictionary;
        }
    }
    // Only shared parameters of a known identity can be shared with another stream.
    const bool memo = shared && (parameters_key != nullptr ? parameters_shared : !parameters);
    if (memo) {
        if (const auto known = pdfa2_shared_.find({items.data(), parameters_key});
            known != pdfa2_shared_.end()) {
            return known->second;
        }
    }

    open_.push_back(items.data());
    // Array parameters pair with as many elements as they hold, other parameters with the first
    // element only, and no parameters with none. With items [/FlateDecode /DCTDecode /LZWDecode]
    // and a dictionary, head is 1: the first element gets the dictionary and the other two are
    // judged with none.
    const std::size_t with_parameters =
        parameter_items ? parameter_items->size() : (parameters ? 1 : 0);
    Verdict verdict = Verdict::Fine;
    const std::size_t head = std::min(with_parameters, items.size());
    for (std::size_t i = 0; i < head && verdict == Verdict::Fine; ++i) {
        const pdf::PdfObject* parameter = parameter_items ? &(*parameter_items)[i] : &*parameters;
        verdict = invalid_pdfa2(items[i], parameter, depth);
    }
    if (verdict == Verdict::Fine && head < items.size()) {
        // A short tail of an inline array is judged directly; a shared or longer tail uses the
        // cached events for the whole array.
        if (!shared && items.size() - head <= UNSHARED_TAIL_MAX) {
            for (std::size_t i = head; i < items.size() && verdict == Verdict::Fine; ++i) {
                verdict = invalid_pdfa2(items[i], nullptr, depth);
            }
        } else {
            const std::vector<Event>& events = pdfa2_events_without_parameters(items, depth);
            // The events also cover positions below head, so the search starts at head. The first
            // event at or after head is the verdict the direct loop would have reached, and no
            // event means Fine.
            const auto first = std::lower_bound(
                events.begin(), events.end(), head,
                [](const Event& event, std::size_t position) { return event.position < position; });
            if (first != events.end()) verdict = first->verdict;
        }
    }
    open_.pop_back();
    if (memo) pdfa2_shared_.emplace(std::pair(items.data(), parameters_key), verdict);
    return verdict;
}

// Judges every element with no parameters and records only the non-Fine positions, in ascending
// order, which the caller's lower_bound needs. Computed once per array address and reused by later
// streams.
const std::vector<Event>& FilterChecks::pdfa2_events_without_parameters(
    std::span<const pdf::PdfObject> items, std::size_t depth) {
    if (const auto known = pdfa2_without_parameters_.find(items.data());
        known != pdfa2_without_parameters_.end()) {
        return known->second;
    }
    std::vector<Event> events;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Verdict verdict = invalid_pdfa2(items[i], nullptr, depth);
        if (verdict != Verdict::Fine) events.push_back({i, verdict});
    }
    return pdfa2_without_parameters_.emplace(items.data(), std::move(events)).first->second;
}

// Any of the eight listed names is allowed whatever its parameters. Crypt is allowed only when its
// parameters resolve to a dictionary whose Name resolves to Identity. Every other name, and Crypt
// without parameters, is refused. Resolution errors propagate.
Result<bool, PdfError> FilterChecks::allowed(std::string_view name,
                                             const pdf::PdfObject* decode_parm) const {
    static constexpr std::array<std::string_view, 8> ALLOWED = {
        "ASCIIHexDecode", "ASCII85Decode", "FlateDecode", "RunLengthDecode",
        "CCITTFaxDecode", "JBIG2Decode",   "DCTDecode",   "JPXDecode"};
    if (std::find(ALLOWED.begin(), ALLOWED.end(), name) != ALLOWED.end()) return true;
    if (name != "Crypt" || decode_parm == nullptr) return false;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> parameters,
                      resolve_optional(document_, *decode_parm, maximum_depth_));
    const pdf::PdfDictionary* dictionary = parameters ? object_as_dictionary(*parameters) : nullptr;
    if (dictionary == nullptr) return false;
    KARVEL_TRY_ASSIGN(const std::optional<std::string_view> crypt_name,
                      resolved_name(document_, *dictionary, "Name", maximum_depth_));
    return crypt_name == "Identity";
}

// ------------------------------------------------------------------ raw streams

// The bytes before `data_start` are "stream" and CR LF, or "stream" and LF.
bool stream_keyword_has_required_eol(std::string_view bytes, std::uint64_t data_start) noexcept {
    // A data start beyond the input fails, and a bare CR after stream does not qualify.
    if (data_start > bytes.size()) return false;
    const std::string_view before = bytes.substr(0, data_start);
    return before.ends_with("stream\r\n") || before.ends_with("stream\n");
}

// A declared length ends the data at its EOL marker before "endstream", at "endstream", or one
// byte before it, with nothing but that marker in between.
bool declared_stream_end_matches(std::string_view bytes, std::uint64_t start,
                                 std::uint64_t declared, std::uint64_t endstream) noexcept {
    if (declared > UINT64_MAX_VALUE - start) return false;
    const std::uint64_t end = start + declared;
    const std::uint64_t data_end = stream_data_end_before_eol(bytes, endstream).value_or(endstream);
    // With start 100 and declared 20 the end is 120. That is accepted when endstream is 120, or
    // 121 with one CR or LF between, or 122 with CR LF between when 120 is the end
    // stream_data_end_before_eol reports. The overflow test above keeps the end from wrapping.
    if (end != data_end && end != endstream && end + 1 != endstream) return false;
    // The ordering and bound checks run before substr, so it never starts past endstream or past
    // the input.
    if (end > endstream || endstream > bytes.size()) return false;
    const std::string_view between = bytes.substr(end, endstream - end);
    if (!between.empty() && between != "\r" && between != "\n" && between != "\r\n") return false;
    return bytes.substr(endstream).starts_with("endstream");
}

// The declared length counts the CR of a final CR LF: data that ends in 0x0D (binary data,
// the end of a UTF-16LE text) is then followed by LF alone, a valid EOL marker.
bool declared_length_ends_on_final_cr(std::string_view bytes, std::uint64_t start,
                                      std::uint64_t declared, std::uint64_t endstream) noexcept {
    // declared > 0 puts end at start + 1 or later, so endstream = end + 1 is at least 2 and the
    // two bytes before it exist once endstream is within the input.
    if (declared == 0 || declared > UINT64_MAX_VALUE - start) return false;
    const std::uint64_t end = start + declared;
    return end + 1 == endstream && endstream <= bytes.size() && bytes[endstream - 2] == '\r' &&
           bytes[endstream - 1] == '\n';
}

// measured is the data length the input shows, compared with declared. When the declared end
// passes both checks and falls on the CR of a final CR LF, the declared length stands. Otherwise
// the length runs from start to the end stream_data_end_before_eol reports, or is 0 when that end
// is not past start. Without endstream nothing is measured, so the stream is flagged for its EOL.
// It is also flagged for its length unless declared is empty too, since two empty optionals
// compare equal.
void inspect_raw_stream_measurements(PdfObjectId id, std::uint64_t start,
                                     std::optional<std::uint64_t> declared, std::string_view bytes,
                                     std::optional<std::uint64_t> endstream,
                                     StreamSafetySummary& summary) {
    const bool keyword_ok = stream_keyword_has_required_eol(bytes, start);
    std::optional<std::uint64_t> measured;
    if (endstream) {
        if (declared && declared_stream_end_matches(bytes, start, *declared, *endstream) &&
            declared_length_ends_on_final_cr(bytes, start, *declared, *endstream)) {
            measured = declared;
        } else if (const auto data_end = stream_data_end_before_eol(bytes, *endstream)) {
            measured = *data_end > start ? *data_end - start : 0;
        }
    }
    if (!keyword_ok || !measured) summary.invalid_eol_markers.push_back(id);
    if (declared != measured) summary.invalid_lengths.push_back(id);
}

class Inspection {
public:
    // filters_ gets the same reference bound as the inspection, and its memo tables last for the
    // whole walk.
    Inspection(const pdf::ParsedDocument& document, const SafetyLimits& limits,
               std::string_view bytes, const SyntaxSummary& syntax, const RawScanIndex& raw_scan,
               StreamSafetySummary& summary)
        : document_(document),
          maximum_depth_(limits.max_reference_depth),
          bytes_(bytes),
          syntax_(syntax),
          raw_scan_(raw_scan),
          summary_(summary),
          filters_(document, limits.max_reference_depth) {}

    Result<bool, PdfError> walk_objects();
    void measure_unparsed_raw_streams();

private:
    Result<bool, PdfError> inspect_signature(const pdf::PdfDictionary& dictionary, PdfObjectId id);
    Result<bool, PdfError> inspect_stream(const pdf::PdfStream& stream, PdfObjectId id,
                                          const RawStreamLocation* by_id);
    Result<bool, PdfError> measure(const pdf::PdfStream& stream, PdfObjectId id,
                                   std::uint64_t start, std::optional<std::uint64_t> endstream,
                                   std::optional<std::uint64_t> raw_declared_length);
    std::optional<RawStreamLocation> locate(std::string_view content);
    std::optional<SignedDataFacts> signed_data(const pdf::PdfObject& contents,
                                               std::string_view bytes);
    // Parser stream positions are used only when syntax::parser_positions_match says they count in
    // this input. The check runs for the first stream that has a position and is then cached.
    std::optional<std::uint64_t> input_position(const pdf::PdfStream& stream) {
        const std::optional<std::uint64_t> position = stream.data_position();
        if (!position) return std::nullopt;
        if (!positions_match_) positions_match_ = syntax::parser_positions_match(document_, bytes_);
        return *positions_match_ ? position : std::nullopt;
    }

    const pdf::ParsedDocument& document_;
    std::size_t maximum_depth_;
    std::string_view bytes_;
    const SyntaxSummary& syntax_;
    const RawScanIndex& raw_scan_;
    StreamSafetySummary& summary_;
    // Whether the parser's stream positions count in the input; worked out when first needed.
    std::optional<bool> positions_match_;
    FilterChecks filters_;
    // Raw data starts already matched to a stream. Kept as a log; the set is made only when a
    // stream has to be found by its content, which few runs need.
    std::vector<std::uint64_t> used_log_;
    std::unordered_set<std::uint64_t> used_;
    // Signature contents shared through a reference are read once.
    std::unordered_map<const char*, std::optional<SignedDataFacts>> shared_contents_;
};

// Document objects and raw_stream_locations are merged with one forward cursor. An object whose id
// is below a location already passed gets no location here, and inspect_stream then searches by
// position or by content. The first error stops the walk.
Result<bool, PdfError> Inspection::walk_objects() {
    const auto& by_id = syntax_.raw_stream_locations;
    auto located = by_id.begin();
    for (const pdf::PdfIndirectObject& object : document_.objects()) {
        const PdfObjectId id{object.id.number, object.id.generation};
        while (located != by_id.end() && located->first < id) ++located;
        if (const pdf::PdfDictionary* dictionary = object.value.as_dictionary()) {
            KARVEL_TRY(inspect_signature(*dictionary, id));
        } else if (const pdf::PdfStream* stream = object.value.as_stream()) {
            const RawStreamLocation* location =
                located != by_id.end() && located->first == id ? &located->second : nullptr;
            KARVEL_TRY(inspect_stream(*stream, id, location));
        }
    }
    return true;
}

// Only dictionaries whose Type resolves to Sig are checked. The ByteRange finding is recorded
// whatever Contents holds. Contents that is missing, unresolvable, not a string, or not parseable
// SignedData adds no further finding. A signature needs certificates and exactly one signer.
Result<bool, PdfError> Inspection::inspect_signature(const pdf::PdfDictionary& dictionary,
                                                     PdfObjectId id) {
    KARVEL_TRY_ASSIGN(const std::optional<std::string_view> type,
                      resolved_name(document_, dictionary, "Type", maximum_depth_));
    if (type != "Sig") return true;
    KARVEL_TRY_ASSIGN(const bool covers, signature_byte_range_covers_document(
                                             document_, dictionary, maximum_depth_, bytes_.size()));
    if (!covers) summary_.invalid_signature_byte_ranges.push_back(id);
    const pdf::PdfObject* contents = dictionary.get("Contents");
    if (contents == nullptr) return true;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                      resolve_optional(document_, *contents, maximum_depth_));
    if (!resolved || !resolved->is_string()) return true;
    const std::optional<SignedDataFacts> facts =
        signed_data(*contents, resolved->string_bytes());
    if (!facts) return true;
    if (!facts->has_certificates) summary_.invalid_signature_certificates.push_back(id);
    if (facts->signers != 1) summary_.invalid_signature_signer_counts.push_back(id);
    return true;
}

std::optional<SignedDataFacts> Inspection::signed_data(const pdf::PdfObject& contents,
                                                       std::string_view bytes) {
    // Direct contents are parsed every time. Referenced contents are cached by the address of
    // their resolved bytes.
    if (!contents.is_reference()) return parse_pkcs7_signed_data(bytes);
    const auto [known, added] = shared_contents_.try_emplace(bytes.data());
    if (added) known->second = parse_pkcs7_signed_data(bytes);
    return known->second;
}

// A location passed in as by_id wins. Otherwise the parser's position is looked up in the raw
// scan, and failing that the stream is found by its data bytes. With neither a location nor a
// position, the stream is not measured. The filter checks start at depth 0, and a passed bound
// aborts the inspection with an error.
Result<bool, PdfError> Inspection::inspect_stream(const pdf::PdfStream& stream, PdfObjectId id,
                                                  const RawStreamLocation* by_id) {
    const pdf::PdfDictionary& dictionary = stream.dictionary();
    if (const pdf::PdfObject* type = dictionary.get("Type"); type && type->as_name() == "XRef") {
        summary_.xref_streams.push_back(id);
    }

    std::optional<std::uint64_t> position;
    std::optional<RawStreamLocation> location;
    if (by_id != nullptr) {
        location = *by_id;
    } else {
        position = input_position(stream);
        const RawStreamLocation* at = position ? raw_scan_.streams.location_at(*position) : nullptr;
        location = at != nullptr ? std::optional(*at) : locate(stream.data());
    }
    if (location) {
        KARVEL_TRY(measure(stream, id, location->data_start, location->endstream,
                           location->declared_length));
    } else if (position) {
        KARVEL_TRY(measure(stream, id, *position, std::nullopt, std::nullopt));
    }

    StreamFailure external{id, {}};
    // Each of these keys that is present with a non-null value is listed for the stream.
    for (const std::string_view key : {"F", "FFilter", "FDecodeParms"}) {
        if (const pdf::PdfObject* value = dictionary.get(key); value && !value->is_null()) {
            external.keys.push_back(key);
        }
    }
    if (!external.keys.empty()) summary_.external_stream_entries.push_back(std::move(external));

    const pdf::PdfObject* filter = dictionary.get("Filter");
    if (filter != nullptr && !filter->is_null()) {
        KARVEL_TRY_ASSIGN(const bool lzw,
                          to_result(filters_.lzw(*filter, 0), filters_.depth_bound()));
        if (lzw) summary_.lzw_filters.push_back(id);
        KARVEL_TRY_ASSIGN(
            const bool invalid,
            to_result(filters_.invalid_pdfa2(*filter, dictionary.get("DecodeParms"), 0),
                      filters_.depth_bound()));
        if (invalid) summary_.invalid_filters_pdfa2.push_back(id);
    }
    return true;
}

Result<bool, PdfError> Inspection::measure(const pdf::PdfStream& stream, PdfObjectId id,
                                           std::uint64_t start,
                                           std::optional<std::uint64_t> endstream,
                                           std::optional<std::uint64_t> raw_declared_length) {
    // Logged before measuring so that locate passes over this raw start for later streams.
    used_log_.push_back(start);
    // A declared length from the raw scan takes precedence. Otherwise Length is resolved, and a
    // negative or non-integer value leaves declared empty.
    std::optional<std::uint64_t> declared = raw_declared_length;
    if (!declared) {
        if (const pdf::PdfObject* length = stream.dictionary().get("Length")) {
            KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                              resolve_optional(document_, *length, maximum_depth_));
            if (resolved && resolved->is_integer() && resolved->integer_value() >= 0) {
                declared = static_cast<std::uint64_t>(resolved->integer_value());
            }
        }
    }
    inspect_raw_stream_measurements(id, start, declared, bytes_, endstream, summary_);
    return true;
}

// The raw stream whose data equals `content`, by the content hash of the raw index and one
// comparison per candidate; a raw stream already matched to another is passed over.
std::optional<RawStreamLocation> Inspection::locate(std::string_view content) {
    const RawStreamIndex& index = raw_scan_.streams;
    const RawStreamIndex::ContentHashGroups& groups = index.by_content_hash(bytes_);
    const auto group = groups.find(raw_content_hash(content));
    if (group == groups.end()) return std::nullopt;
    // The log is folded into the set here, so matches made since the last search are excluded.
    used_.insert(used_log_.begin(), used_log_.end());
    used_log_.clear();
    const std::uint64_t length = content.size();
    for (const std::size_t candidate : group->second) {
        if (candidate >= index.locations.size() || candidate >= index.ranges.size()) continue;
        const RawStreamLocation& location = index.locations[candidate];
        const std::optional<RawStreamRange>& range = index.ranges[candidate];
        const std::uint64_t start = location.data_start;
        // A candidate is skipped unless its range starts at the location's data start and holds
        // the content's length within the input. The overflow test comes before start + length is
        // formed.
        if (!range || used_.contains(start) || range->start != start ||
            length > UINT64_MAX_VALUE - start || start + length > range->end ||
            start + length > bytes_.size()) {
            continue;
        }
        // The first candidate with equal bytes wins. measure then logs its start, so a later
        // stream with identical data gets the next candidate.
        if (bytes_.substr(start, length) == content) return location;
    }
    return std::nullopt;
}

// Raw locations whose id the parser did not keep as a stream, because it is absent or of another
// type, are still checked for EOL and length. Only the raw declared length is used for them.
void Inspection::measure_unparsed_raw_streams() {
    for (const auto& [id, location] : syntax_.raw_stream_locations) {
        const pdf::PdfObject* object = document_.object({id.object_number, id.generation});
        if (object != nullptr && object->is_stream()) continue;
        inspect_raw_stream_measurements(id, location.data_start, location.declared_length,
                                        bytes_, location.endstream, summary_);
    }
}

}  // namespace

// The syntax flags are copied unchanged. walk_objects runs before measure_unparsed_raw_streams, so
// findings for parsed streams come first in each list.
Result<StreamSafetySummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                              const SafetyLimits& limits, std::string_view bytes,
                                              const SyntaxSummary& syntax,
                                              const RawScanIndex& raw_scan) {
    StreamSafetySummary summary;
    summary.has_odd_hex_string = syntax.has_odd_hex_string;
    summary.has_non_hex_character = syntax.has_non_hex_character;
    summary.has_invalid_xref_subsection_spacing = syntax.has_invalid_xref_subsection_spacing;
    summary.has_invalid_xref_eol = syntax.has_invalid_xref_eol;
    summary.has_invalid_indirect_object_syntax = syntax.has_invalid_indirect_object_syntax;
    summary.has_xref_stream = document.cross_reference_kind() == pdf::CrossReferenceKind::Stream;
    Inspection inspection(document, limits, bytes, syntax, raw_scan, summary);
    KARVEL_TRY(inspection.walk_objects());
    inspection.measure_unparsed_raw_streams();
    return summary;
}

// ByteRange must resolve to four non-negative integers. The first range must start at 0, the
// second must start no earlier than the first ends, and the second must reach the end of the
// input. [0 100 200 50] covers a 250-byte input but not a 260-byte one. A missing or malformed
// ByteRange gives false, not an error; only resolution errors propagate.
Result<bool, PdfError> signature_byte_range_covers_document(const pdf::ParsedDocument& document,
                                                            const pdf::PdfDictionary& dictionary,
                                                            std::size_t maximum_depth,
                                                            std::uint64_t document_length) {
    const pdf::PdfObject* byte_range = dictionary.get("ByteRange");
    if (byte_range == nullptr) return false;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                      resolve_optional(document, *byte_range, maximum_depth));
    const auto items = resolved ? resolved->as_array() : std::nullopt;
    if (!items || items->size() != 4) return false;
    std::array<std::int64_t, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> element,
                          resolve_optional(document, (*items)[i], maximum_depth));
        if (!element || !element->is_integer()) return false;
        values[i] = element->integer_value();
    }
    if (std::any_of(values.begin(), values.end(), [](std::int64_t v) { return v < 0; })) {
        return false;
    }
    const auto [first_start, first_length, second_start, second_length] = values;
    if (first_start != 0 || second_start < first_length) return false;
    // saturating_add keeps a huge second range from wrapping to a small sum.
    return saturating_add(static_cast<std::uint64_t>(second_start),
                          static_cast<std::uint64_t>(second_length)) >= document_length;
}

// Each of these entry points builds its own FilterChecks, so memoised verdicts do not carry over
// between calls.
Result<bool, PdfError> filter_contains_lzw_decode(const pdf::ParsedDocument& document,
                                                  const pdf::PdfObject& filter,
                                                  std::size_t maximum_depth) {
    FilterChecks checks(document, maximum_depth);
    return to_result(checks.lzw(filter, 0), checks.depth_bound());
}

Result<bool, PdfError> filter_contains_invalid_pdfa2_filter(const pdf::ParsedDocument& document,
                                                            const pdf::PdfObject& filter,
                                                            const pdf::PdfObject* decode_parms,
                                                            std::size_t maximum_depth) {
    FilterChecks checks(document, maximum_depth);
    return to_result(checks.invalid_pdfa2(filter, decode_parms, 0), checks.depth_bound());
}

// Judges one name with its own parameters, outside any chain.
Result<bool, PdfError> pdfa2_filter_is_allowed(const pdf::ParsedDocument& document,
                                               std::string_view name,
                                               const pdf::PdfObject* decode_parm,
                                               std::size_t maximum_depth) {
    return FilterChecks(document, maximum_depth).allowed(name, decode_parm);
}

// Reads one tag-and-length header. A first length byte below 0x80 is the length itself. Otherwise
// its low seven bits give 1 to 4 following length bytes, read big-endian. So 30 82 01 00 is a
// SEQUENCE whose 256-byte value follows a 4-byte header. A count of 0 or above 4, or a value
// running past the input, gives nullopt.
std::optional<DerElement> der_tlv(std::string_view bytes, std::size_t offset) noexcept {
    const std::size_t size = bytes.size();
    if (offset > size || size - offset < 2) return std::nullopt;
    const auto tag = static_cast<unsigned char>(bytes[offset]);
    const auto first_length = static_cast<unsigned char>(bytes[offset + 1]);
    std::size_t header = 2;
    std::uint64_t length = first_length;
    if (first_length >= 0x80) {
        const std::size_t count = first_length & 0x7F;
        if (count < 1 || count > 4) return std::nullopt;
        // size - offset is at least 2 here, so the subtraction cannot wrap.
        if (size - offset - 2 < count) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < count; ++i) {
            length = (length << 8) | static_cast<unsigned char>(bytes[offset + 2 + i]);
        }
        header += count;
    }
    const std::size_t value_start = offset + header;
    // value_start is within the input because the length bytes were checked to be present.
    if (length > size - value_start) return std::nullopt;
    const std::size_t value_end = value_start + static_cast<std::size_t>(length);
    return DerElement{tag, {value_start, value_end}, value_end};
}

// Each child is recorded by its whole element, header included, not by its value range.
std::optional<std::vector<DerRange>> der_children(std::string_view bytes, DerRange range) {
    std::vector<DerRange> children;
    const bool tiled = for_each_der_child(
        bytes, range, [&](unsigned char, std::size_t start, std::size_t end, DerRange) {
            children.push_back({start, end});
        });
    if (!tiled) return std::nullopt;
    return children;
}

// ContentInfo ::= SEQUENCE { contentType OID, [0] content }, the content a SignedData SEQUENCE
// whose [0] child holds certificates and whose last SET holds the SignerInfos.
std::optional<SignedDataFacts> parse_pkcs7_signed_data(std::string_view bytes) {
    const std::optional<DerElement> outer = der_tlv(bytes, 0);
    if (!outer || outer->tag != DER_SEQUENCE) return std::nullopt;

    std::size_t outer_count = 0;
    bool is_signed_data = false;
    std::optional<DerElement> content;
    const bool outer_tiled = for_each_der_child(
        bytes, outer->value,
        [&](unsigned char tag, std::size_t start, std::size_t end, DerRange value) {
            if (outer_count == 0) {
                // The first child is compared whole, tag and length bytes included, with the
                // encoded identifier.
                is_signed_data = bytes.substr(start, end - start) == SIGNED_DATA_OID;
            } else if (outer_count == 1 && tag == DER_CONTEXT_0) {
                // Only a [0] second child is taken as the content; further outer children are
                // allowed.
                content = DerElement{tag, value, end};
            }
            ++outer_count;
        });
    if (!outer_tiled || outer_count < 2 || !is_signed_data || !content) return std::nullopt;

    std::optional<DerRange> signed_data;
    const bool content_tiled = for_each_der_child(
        bytes, content->value, [&](unsigned char tag, std::size_t, std::size_t, DerRange value) {
            // The first SEQUENCE inside [0] is taken as the SignedData, and other children are
            // passed over.
            if (!signed_data && tag == DER_SEQUENCE) signed_data = value;
        });
    if (!content_tiled || !signed_data) return std::nullopt;

    bool has_certificates = false;
    std::optional<DerRange> signer_infos;
    const bool signed_data_tiled = for_each_der_child(
        bytes, *signed_data, [&](unsigned char tag, std::size_t, std::size_t, DerRange value) {
            // Any [0] child marks certificates as present. Each SET overwrites the one before,
            // which is how the final SET is kept.
            if (tag == DER_CONTEXT_0) has_certificates = true;
            if (tag == DER_SET) signer_infos = value;
        });
    if (!signed_data_tiled || !signer_infos) return std::nullopt;

    std::size_t signers = 0;
    // Counts the SET's elements without parsing them, though each must still be a whole DER
    // element.
    const bool signers_tiled = for_each_der_child(
        bytes, *signer_infos,
        [&](unsigned char, std::size_t, std::size_t, DerRange) { ++signers; });
    if (!signers_tiled) return std::nullopt;
    return SignedDataFacts{has_certificates, signers};
}

}  // namespace karvel::stream_safety
