/*
 * Turns raw PDF bytes into a parsed document by trying strict and lenient parses of the input and,
 * when one exists, of a repaired copy. The order of attempts depends on whether a repair was
 * produced and where the header sits; the first success wins and its attempt is recorded.
 * load_document keeps only the document. prepare_for_validation_with_font_summary runs the whole
 * preparation in order: input size limit, raw scan, load, object count limit, page collection for
 * unencrypted files, then normalize. It stops at the first error.
 */
#include "karvel/document/loading.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "document/load_attempts.hpp"
#include "karvel/document/catalog.hpp"
#include "karvel/document/model.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/document/repair.hpp"

namespace karvel {
namespace detail {
namespace {

using pdf::ParsedDocument;
using pdf::PdfLoadOptions;
using pdf::PdfParserError;
using pdf::PdfParserErrorKind;
using Parsed = Result<ParsedDocument, PdfParserError>;

// Only a failure on an indirect object earns a lenient retry; any other parse error ends the
// sequence at once.
bool failed_on_object(const Parsed& parsed) {
    return !parsed && parsed.error().kind() == PdfParserErrorKind::IndirectObject;
}

// The two ways of parsing a whole buffer; they behave alike. The input is borrowed, a
// repaired copy shared with the document that is parsed from it.
template <class Buffer>
Parsed read(const Buffer& buffer, const PdfLoadOptions& options) {
    return pdf::PdfReader(ParsedDocument(), buffer, options).read();
}
template <class Buffer>
Parsed load(const Buffer& buffer, const PdfLoadOptions& options) {
    return ParsedDocument::load_from_memory(buffer, options);
}

// Both helpers move out of the result, so parsed must hold a success here and an error in
// rejected.
Result<AttemptedLoad, PdfError> loaded(Parsed& parsed, LoadAttempt attempt) {
    return AttemptedLoad{std::move(parsed).value(), attempt};
}

PdfError rejected(Parsed& parsed) { return PdfError::parse(std::move(parsed).error()); }

}  // namespace

Result<AttemptedLoad, PdfError> load_document_attempts(std::string_view input,
                                                       const RawScanIndex& raw_scan,
                                                       const SafetyLimits& limits) {
    // The raw scan's object count is checked before any parse is attempted.
    KARVEL_TRY(raw_scan.enforce_object_limit(limits));
    const pdf::BorrowedBuffer bytes{input};
    PdfLoadOptions strict;
    strict.max_decoded_size = limits.max_decoded_stream_size;
    // The lenient options copy the strict ones, decoded size cap included, and differ only in
    // strictness.
    PdfLoadOptions lenient = strict;
    lenient.strict = false;

    std::optional<std::string> repair = repair_for_parser(input);
    if (!repair) {
        // Without a repair: strict read, then a lenient load only after an object failure. When
        // both fail, the strict read's error is the one reported.
        Parsed a = read(bytes, strict);
        if (a) return loaded(a, LoadAttempt::StrictInput);
        if (failed_on_object(a)) {
            Parsed b = load(bytes, lenient);
            if (b) return loaded(b, LoadAttempt::LenientInput);
        }
        return fail(rejected(a));
    }

    // Owned by this load alone, unless the document is parsed from it and keeps it.
    std::shared_ptr<const std::string> repaired =
        std::make_shared<const std::string>(std::move(*repair));
    repair.reset();
    {
        // The block ends this failed result's life before the later attempts run.
        Parsed a = read(repaired, strict);
        if (a) return loaded(a, LoadAttempt::StrictRepaired);
    }

    // Leading bytes mean the header is found past offset 0; four junk bytes before "%PDF-" give
    // header 4. A header at 0, or none at all, takes the later path.
    const std::size_t header = input.find("%PDF-");
    if (header != std::string_view::npos && header > 0) {
        // From here only the input is parsed, so the repaired copy is released.
        repaired.reset();
        Parsed b = load(bytes, lenient);
        if (b) return loaded(b, LoadAttempt::LenientInputAfterLeadingBytes);
        // No second strict read of the repaired copy: the parser answers the same bytes alike.
        Parsed d = load(bytes, strict);
        if (d) return loaded(d, LoadAttempt::StrictInputAfterLeadingBytes);
        // The error of this last strict load is reported, not that of the lenient one.
        return fail(rejected(d));
    }

    Parsed b = load(bytes, strict);
    if (b) return loaded(b, LoadAttempt::StrictInputAfterRepaired);
    // The repaired copy gets a lenient read only after both the strict and the lenient read of the
    // input fail, and only when the strict failure was on an object.
    if (failed_on_object(b)) {
        {
            Parsed c = load(bytes, lenient);
            if (c) return loaded(c, LoadAttempt::LenientInputAfterRepaired);
        }
        Parsed d = load(repaired, lenient);
        if (d) return loaded(d, LoadAttempt::LenientRepaired);
    }
    // Whatever failed after it, the strict load of the input supplies the reported error.
    return fail(rejected(b));
}

}  // namespace detail

// Same loading sequence, with the record of which attempt succeeded dropped.
Result<pdf::ParsedDocument, PdfError> load_document(std::string_view bytes,
                                                    const RawScanIndex& raw_scan,
                                                    const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(detail::AttemptedLoad load,
                      detail::load_document_attempts(bytes, raw_scan, limits));
    return std::move(load.document);
}

// A null /Encrypt counts as unencrypted; any other value, a reference included, counts as
// encrypted.
bool encryption_status(const pdf::ParsedDocument& document) noexcept {
    const pdf::PdfObject* encrypt = document.trailer().get("Encrypt");
    return encrypt != nullptr && !encrypt->is_null();
}

Result<ValidationPreparation, PdfError> PdfDocument::prepare_for_validation_with_font_summary(
    std::string_view bytes, const SafetyLimits& limits, bool with_font_summary) {
    // Checked before the raw scan, so an oversized input does no parsing work.
    if (bytes.size() > limits.max_input_size)
        return fail(PdfError::InputTooLarge{bytes.size(), limits.max_input_size});
    ValidationPreparation preparation;
    KARVEL_TRY_ASSIGN(preparation.raw_scan, scan_raw_index(bytes, limits));
    KARVEL_TRY_ASSIGN(preparation.document, load_document(bytes, preparation.raw_scan, limits));
    const pdf::ParsedDocument& document = preparation.document;
    // The object count limit applies to the parsed document as well as to the raw scan checked
    // during loading.
    if (document.object_count() > limits.max_object_count)
        return fail(PdfError::TooManyObjects{document.object_count(), limits.max_object_count});

    std::optional<std::size_t> page_count;
    // Encrypted documents get no page collection, so pages and page_count stay empty. normalize
    // then returns after its trailer facts, since it applies the same encryption test.
    if (!encryption_status(document)) {
        KARVEL_TRY_ASSIGN(const std::optional<Catalog> catalog, resolve_catalog(document, limits));
        if (catalog) {
            KARVEL_TRY_ASSIGN(preparation.pages,
                              collect_pages(document, catalog->dictionary, limits));
        } else {
            // A document without a catalog gets an empty page list, so page_count is 0 rather than
            // unknown.
            preparation.pages.emplace();
        }
        // Passing the count spares normalize a second walk of the page tree.
        page_count = preparation.pages->size();
    }
    KARVEL_TRY_ASSIGN(preparation.normalized,
                      normalize(document, limits, page_count, with_font_summary));
    return preparation;
}

Result<ValidationPreparation, PdfError> PdfDocument::prepare_for_validation(
    std::string_view bytes, const SafetyLimits& limits) {
    // Both wrappers fix only whether normalize counts fonts.
    return prepare_for_validation_with_font_summary(bytes, limits, true);
}

Result<ValidationPreparation, PdfError> PdfDocument::prepare_for_validation_without_font_summary(
    std::string_view bytes, const SafetyLimits& limits) {
    return prepare_for_validation_with_font_summary(bytes, limits, false);
}

}  // namespace karvel
