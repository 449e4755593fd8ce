// Scans arbitrary bytes, loads them leniently and runs the syntax and stream-safety inspections
// over them; reads the same bytes as DER and as a PKCS#7 signature.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "karvel/document/raw_scan.hpp"
#include "karvel/document/stream_safety.hpp"
#include "karvel/document/syntax.hpp"
#include "karvel/platform/pdf/document.hpp"

namespace {

namespace pdf = karvel::pdf;

// These limits are small enough for the fuzzer to reach. Decoded streams are capped at 1 << 20 =
// 1048576 bytes.
karvel::SafetyLimits fuzz_limits() {
    karvel::SafetyLimits limits;
    limits.max_object_count = 20000;
    limits.max_reference_depth = 64;
    limits.max_xref_revisions = 64;
    limits.max_decoded_stream_size = std::size_t{1} << 20;
    return limits;
}

// Each step needs the result of the step before it, so a failed raw scan or a failed load returns
// before the later inspections run.
void inspect(std::string_view bytes) {
    const karvel::SafetyLimits limits = fuzz_limits();
    auto raw_scan = karvel::scan_raw_index(bytes, limits);
    if (!raw_scan) return;
    const karvel::HeaderSummary header = karvel::syntax::inspect_header(bytes, raw_scan->revisions);
    // The flag and the optional must agree. A flag without an id, or an id without the flag,
    // traps.
    if (header.has_first_linearized_trailer_id != header.first_linearized_trailer_id.has_value()) {
        __builtin_trap();
    }
    pdf::PdfLoadOptions options;
    // Lenient loading lets damaged files reach the syntax and stream inspections. The decoded-size
    // cap matches the safety limit.
    options.strict = false;
    options.max_decoded_size = limits.max_decoded_stream_size;
    auto document = pdf::ParsedDocument::load_from_memory(bytes, options);
    if (!document) return;
    const karvel::SyntaxSummary syntax =
        karvel::syntax::inspect(bytes, *document, limits, *raw_scan);
    // The header summary built during the full inspection must equal the one built from the header
    // alone.
    if (syntax.header != header) __builtin_trap();
    auto streams = karvel::stream_safety::inspect(*document, limits, bytes, syntax, *raw_scan);
    // A reference-depth error is the only failure tolerated from the stream inspection. Any other
    // error traps.
    if (!streams && !streams.error().is<karvel::PdfError::ReferenceDepth>()) __builtin_trap();
}

void read_der(std::string_view bytes) {
    namespace safety = karvel::stream_safety;
    (void)safety::parse_pkcs7_signed_data(bytes);
    if (const auto element = safety::der_tlv(bytes, 0)) {
        // The element's value range must be ordered and end within the input.
        if (element->value.end > bytes.size() || element->value.start > element->value.end) {
            __builtin_trap();
        }
        if (const auto children = safety::der_children(bytes, element->value)) {
            // The children must tile the value range exactly, each one non-empty and starting
            // where the previous one ended. For example, value [2,10) with children [2,5) and
            // [5,10) passes, while [2,4) and [5,10) traps.
            std::size_t expected = element->value.start;
            for (const safety::DerRange& child : *children) {
                if (child.start != expected || child.end <= child.start) __builtin_trap();
                expected = child.end;
            }
            if (expected != element->value.end) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Both readers run on the same bytes, so one input exercises the PDF and DER paths.
    inspect(bytes);
    read_der(bytes);
    return 0;
}
