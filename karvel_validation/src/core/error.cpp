/*
 * Builds the messages and the classification for the two error variants. PdfError::display turns
 * each alternative into one sentence with its numbers, and is_safety_limit sorts the alternatives
 * into limit breaches and other failures. ValidationError wraps either an OS read error, a
 * PdfError, or a profile-declaration problem. Its kind() relies on is_safety_limit to split PDF
 * errors into SafetyLimit and Parser.
 */
#include "karvel/core/error.hpp"

#include "karvel/platform/overloaded.hpp"

#include <cstring>
#include <string>

namespace karvel {
namespace {

std::string num(std::uint64_t value) { return std::to_string(value); }

}  // namespace

// The parser error is boxed in a unique_ptr inside the Parse alternative.
PdfError PdfError::parse(pdf::PdfParserError error) {
    return PdfError(Parse{std::make_unique<pdf::PdfParserError>(std::move(error))});
}

// A Parse error counts only when it is the parser's decoded-size error, and UnexpectedObject never
// counts. The generic lambda makes every other alternative count, including InputTooLarge,
// TooManyObjects and ReferenceDepth.
bool PdfError::is_safety_limit() const noexcept {
    return std::visit(
        Overloaded{
            [](const Parse& p) {
                // A null pointer, or one holding another type, makes the cast yield null, so the
                // result is false.
                const auto* parser = dynamic_cast<const pdf::PdfParserError*>(p.error.get());
                return parser != nullptr && parser->is_decoded_size_limit();
            },
            [](const UnexpectedObject&) { return false; },
            [](const auto&) { return true; },
        },
        variant_);
}

std::string PdfError::display() const {
    return std::visit(
        Overloaded{
            [](const InputTooLarge& e) {
                return "input is " + num(e.actual) + " bytes, exceeding the " + num(e.limit) +
                       "-byte limit";
            },
            [](const Parse& e) {
                // A Parse with no stored error prints the prefix with empty detail.
                return "PDF parser rejected the input: " + (e.error ? e.error->display() : "");
            },
            [](const TooManyObjects& e) {
                return "PDF contains " + num(e.actual) + " objects, exceeding the " +
                       num(e.limit) + "-object limit";
            },
            [](const ReferenceDepth& e) {
                return "reference chain exceeds the configured depth of " + num(e.limit);
            },
            [](const UnexpectedObject& e) {
                return "required object has an unexpected type: " + e.what;
            },
            [](const XmpDecodeLimit& e) {
                return "XMP metadata stream exceeds the decoded-size limit: " + e.message;
            },
            [](const IccDecodeLimit& e) {
                return "ICC profile stream exceeds the decoded-size limit: " + e.message;
            },
            [](const ContentDecodeLimit& e) {
                return "a content stream exceeds the decoded-size limit of " + num(e.limit) +
                       " bytes";
            },
            [](const TotalContentDecodeLimit& e) {
                return "content streams exceed the total decoded-size limit of " + num(e.limit) +
                       " bytes";
            },
            [](const TotalDecodedStreamLimit& e) {
                return "decoded content and retained font streams exceed the total decoded-size "
                       "limit of " +
                       num(e.limit) + " bytes";
            },
            [](const FormInvocationLimit& e) {
                return "Form XObject invocations exceed the configured limit of " + num(e.limit);
            },
            [](const TableSpanLimit& e) {
                return "table cell span " + num(e.actual) + " exceeds the configured " +
                       num(e.limit) + " span limit";
            },
            [](const TableGridLimit& e) {
                // For example, 3 rows and 4 columns print "table grid dimensions 3x4 violate
                // configured limits: ..." followed by the three maxima.
                return "table grid dimensions " + num(e.rows) + "x" + num(e.columns) +
                       " violate configured limits: at most " + num(e.max_rows) + " rows, " +
                       num(e.max_columns) + " columns, and " + num(e.max_cells) + " cells";
            },
            [](const UnicodeCmapMappingLimit& e) {
                return "ToUnicode CMap expands to " + num(e.actual) +
                       " mappings, exceeding the configured " + num(e.limit) + "-mapping limit";
            },
            [](const FontDecodeLimit& e) {
                return "embedded font program exceeds the decoded-size limit of " + num(e.limit) +
                       " bytes";
            },
            [](const XfaDecodeLimit& e) {
                return "an XFA stream exceeds the decoded-size limit of " + num(e.limit) +
                       " bytes";
            },
        },
        variant_);
}

ValidationError ValidationError::from_os_error(int os_error) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(os_error, buffer, sizeof buffer);
    // The message is the system text followed by the number, such as "<text> (os error 13)", and
    // the code is kept next to it.
    return ValidationError(
        InputIo{os_error, std::string(text) + " (os error " + std::to_string(os_error) + ")"});
}

// InputIo maps to InputIo, and Pdf maps to SafetyLimit or Parser as is_safety_limit decides. Any
// other alternative maps to Profile.
ValidationErrorKind ValidationError::kind() const noexcept {
    return std::visit(Overloaded{
                          [](const InputIo&) { return ValidationErrorKind::InputIo; },
                          [](const Pdf& p) {
                              return p.error.is_safety_limit() ? ValidationErrorKind::SafetyLimit
                                                               : ValidationErrorKind::Parser;
                          },
                          [](const auto&) { return ValidationErrorKind::Profile; },
                      },
                      variant_);
}

std::string ValidationError::display() const {
    return std::visit(
        Overloaded{
            [](const InputIo& e) { return "could not read input: " + e.text; },
            [](const Pdf& e) { return e.error.display(); },
            [](const MissingProfileDeclaration&) {
                // Wrapped in std::string so that this lambda returns the same type as the others,
                // which std::visit requires.
                return std::string(
                    "document does not declare a PDF/A or PDF/UA validation profile; an explicit "
                    "profile is required");
            },
            [](const InvalidProfileDeclaration& e) {
                return "document has an invalid validation profile declaration: " + e.reason;
            },
        },
        variant_);
}

}  // namespace karvel
