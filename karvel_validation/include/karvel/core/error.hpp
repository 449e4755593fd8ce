// The two error types of a run: PdfError from every loading and inspection step,
// ValidationError from the drivers to their caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "karvel/platform/displayable_error.hpp"
#include "karvel/platform/pdf/parser_error.hpp"

namespace karvel {

// Holds exactly one of the alternatives below. Parse owns a std::unique_ptr, so the variant, and
// with it every PdfError, can only be moved, never copied.
class PdfError {
public:
    struct InputTooLarge { std::uint64_t actual; std::uint64_t limit; };
    struct Parse { std::unique_ptr<DisplayableError> error; };
    struct TooManyObjects { std::uint64_t actual; std::uint64_t limit; };
    struct ReferenceDepth { std::uint64_t limit; };
    struct UnexpectedObject { std::string what; };
    struct XmpDecodeLimit { std::string message; };
    struct IccDecodeLimit { std::string message; };
    struct ContentDecodeLimit { std::uint64_t limit; };
    struct TotalContentDecodeLimit { std::uint64_t limit; };
    struct TotalDecodedStreamLimit { std::uint64_t limit; };
    struct FormInvocationLimit { std::uint64_t limit; };
    struct TableSpanLimit { std::uint64_t actual; std::uint64_t limit; };
    struct TableGridLimit {
        std::uint64_t rows, columns, max_rows, max_columns, max_cells;
    };
    struct UnicodeCmapMappingLimit { std::uint64_t actual; std::uint64_t limit; };
    struct FontDecodeLimit { std::uint64_t limit; };
    struct XfaDecodeLimit { std::uint64_t limit; };

    using Variant = std::variant<InputTooLarge, Parse, TooManyObjects, ReferenceDepth,
                                 UnexpectedObject, XmpDecodeLimit, IccDecodeLimit,
                                 ContentDecodeLimit, TotalContentDecodeLimit,
                                 TotalDecodedStreamLimit, FormInvocationLimit, TableSpanLimit,
                                 TableGridLimit, UnicodeCmapMappingLimit, FontDecodeLimit,
                                 XfaDecodeLimit>;

    // Implicit on purpose: a function returning PdfError or a Result of it can return an
    // alternative directly, such as PdfError::ContentDecodeLimit{limit}. The requires clause keeps
    // this template from matching a PdfError argument, which leaves the ordinary move constructor
    // to handle it.
    template <class V>
        requires std::is_constructible_v<Variant, V &&>
    PdfError(V&& variant) : variant_(std::forward<V>(variant)) {}

    // Boxes an error of the object-model parser.
    static PdfError parse(pdf::PdfParserError error);

    const Variant& variant() const noexcept { return variant_; }
    // Returns null when a different alternative is held. Otherwise it returns a pointer into
    // variant_, which is valid only as long as this error is.
    template <class V>
    const V* get_if() const noexcept { return std::get_if<V>(&variant_); }
    template <class V>
    bool is() const noexcept { return std::holds_alternative<V>(variant_); }

    bool is_safety_limit() const noexcept;
    std::string display() const;

private:
    Variant variant_;
};

enum class ValidationErrorKind { InputIo = 0, Parser = 1, SafetyLimit = 2, Profile = 3 };

// Either wraps a PdfError as Pdf, or reports an I/O failure or a missing or invalid profile
// declaration. Because Pdf holds a move-only PdfError, a ValidationError can be moved but not
// copied.
class ValidationError {
public:
    // An operating-system error while reading the input: errno and the system's text.
    struct InputIo { int os_error; std::string text; };
    struct Pdf { PdfError error; };
    struct MissingProfileDeclaration {};
    struct InvalidProfileDeclaration { std::string reason; };

    using Variant = std::variant<InputIo, Pdf, MissingProfileDeclaration, InvalidProfileDeclaration>;

    template <class V>
        requires std::is_constructible_v<Variant, V &&>
    ValidationError(V&& variant) : variant_(std::forward<V>(variant)) {}
    // Pdf is an aggregate, and the variant cannot be built directly from a PdfError, so the
    // template constructor above rejects a PdfError. This overload wraps the error in Pdf instead.
    ValidationError(PdfError error) : variant_(Pdf{std::move(error)}) {}

    // The I/O error for errno `os_error`, with the system's description.
    static ValidationError from_os_error(int os_error);

    const Variant& variant() const noexcept { return variant_; }
    template <class V>
    const V* get_if() const noexcept { return std::get_if<V>(&variant_); }
    template <class V>
    bool is() const noexcept { return std::holds_alternative<V>(variant_); }

    ValidationErrorKind kind() const noexcept;
    std::string display() const;

private:
    Variant variant_;
};

}  // namespace karvel
