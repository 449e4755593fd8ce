// The facts of the stream-safety inspection: external stream data, filters, cross-reference
// streams, stream lengths and EOL markers, signatures, and the raw syntax flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/model.hpp"
#include "karvel/document/raw_scan.hpp"
#include "karvel/document/syntax.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// A stream whose dictionary points at data outside the file.
struct StreamFailure {
    PdfObjectId object_id;
    // The keys found, from "F", "FFilter" and "FDecodeParms" in that order; static texts.
    std::vector<std::string_view> keys;

    friend bool operator==(const StreamFailure&, const StreamFailure&) = default;
};

// Lists follow the order in which objects are visited; an id occurs at most once per list.
struct StreamSafetySummary {
    std::vector<StreamFailure> external_stream_entries;
    std::vector<PdfObjectId> lzw_filters;
    std::vector<PdfObjectId> invalid_filters_pdfa2;
    std::vector<PdfObjectId> xref_streams;
    // The cross-reference data of the parsed document is a stream.
    bool has_xref_stream = false;
    std::vector<PdfObjectId> invalid_lengths;
    std::vector<PdfObjectId> invalid_eol_markers;
    // The five raw syntax flags, copied from the syntax summary.
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    bool has_invalid_xref_subsection_spacing = false;
    bool has_invalid_xref_eol = false;
    bool has_invalid_indirect_object_syntax = false;
    std::vector<PdfObjectId> invalid_signature_byte_ranges;
    std::vector<PdfObjectId> invalid_signature_certificates;
    std::vector<PdfObjectId> invalid_signature_signer_counts;

    friend bool operator==(const StreamSafetySummary&, const StreamSafetySummary&) = default;
};

namespace stream_safety {

// Every object of the document in ascending (number, generation), then the raw streams the
// parser does not hold. `bytes` is the input as given. Of the limits only `max_reference_depth`
// is read, as the bound of every reference resolution; passing it is the only error.
Result<StreamSafetySummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                              const SafetyLimits& limits, std::string_view bytes,
                                              const SyntaxSummary& syntax,
                                              const RawScanIndex& raw_scan);

// The signature's /ByteRange is four non-negative integers starting at 0, the second range not
// before the first, reaching at least to the end of the document.
Result<bool, PdfError> signature_byte_range_covers_document(const pdf::ParsedDocument& document,
                                                            const pdf::PdfDictionary& dictionary,
                                                            std::size_t maximum_depth,
                                                            std::uint64_t document_length);

// The filter is or holds the name LZWDecode.
Result<bool, PdfError> filter_contains_lzw_decode(const pdf::ParsedDocument& document,
                                                  const pdf::PdfObject& filter,
                                                  std::size_t maximum_depth);
// Some filter of the chain is outside the PDF/A-2 set; an unresolvable filter counts as one.
// `decode_parms` is the stream's /DecodeParms, when it has one.
Result<bool, PdfError> filter_contains_invalid_pdfa2_filter(const pdf::ParsedDocument& document,
                                                            const pdf::PdfObject& filter,
                                                            const pdf::PdfObject* decode_parms,
                                                            std::size_t maximum_depth);
// One filter name with its decode parameters, when given.
Result<bool, PdfError> pdfa2_filter_is_allowed(const pdf::ParsedDocument& document,
                                               std::string_view name,
                                               const pdf::PdfObject* decode_parm,
                                               std::size_t maximum_depth);

// ------------------------------------------------------------------------ DER

struct DerRange {
    std::size_t start;
    std::size_t end;

    friend bool operator==(const DerRange&, const DerRange&) = default;
};

struct DerElement {
    unsigned char tag;
    // The value's bytes.
    DerRange value;
    // The byte after the element.
    std::size_t next;

    friend bool operator==(const DerElement&, const DerElement&) = default;
};

// The definite-length element at `offset`: one tag byte, a short length or one to four length
// bytes, and a value that lies inside `bytes`. None for anything else, the indefinite form
// included.
std::optional<DerElement> der_tlv(std::string_view bytes, std::size_t offset) noexcept;

// The (element start, element end) of each element inside `range`; the elements must tile the
// range exactly. None when one cannot be read or passes the range's end.
std::optional<std::vector<DerRange>> der_children(std::string_view bytes, DerRange range);

struct SignedDataFacts {
    bool has_certificates;
    std::size_t signers;

    friend bool operator==(const SignedDataFacts&, const SignedDataFacts&) = default;
};

// The shape of a PKCS#7 ContentInfo holding SignedData: whether it carries certificates and how
// many SignerInfos it has. Nothing is verified. None when the bytes are not of that shape.
std::optional<SignedDataFacts> parse_pkcs7_signed_data(std::string_view bytes);

}  // namespace stream_safety
}  // namespace karvel
