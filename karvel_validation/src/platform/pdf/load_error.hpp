// Why a step of loading failed, kept as data. Lenient loading tries many positions and drops
// most failures, so the text is written only when an error leaves the loader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/pdf/parser_error.hpp"

namespace karvel::pdf::internal {

// What a decoded stream is called in an error: "cross-reference stream", "object stream N"
// or "object stream".
enum class StreamSubject : std::uint8_t { CrossReferenceStream, ObjectStream, UnnumberedObjectStream };

class LoadError {
public:
    // `why` is static text; it is shown as is.
    LoadError(PdfParserErrorKind kind, std::string_view why) noexcept : kind_(kind), why_(why) {}
    // "<why> at offset <offset>".
    static LoadError at_offset(PdfParserErrorKind kind, std::string_view why, std::uint64_t offset) noexcept;
    // "<why><number> <generation>".
    static LoadError naming(PdfParserErrorKind kind, std::string_view why, PdfObjectRef id) noexcept;
    // An error whose text was written elsewhere (a filter).
    explicit LoadError(PdfParserError written);

    PdfParserErrorKind kind() const noexcept { return kind_; }
    // Only exceeding the decode limits ends a lenient load.
    bool is_fatal() const noexcept {
        return kind_ == PdfParserErrorKind::Decompress &&
               decompress_ == DecompressFailure::DecodedSizeLimitExceeded;
    }

    // The same error told of an object: "object <n> <g> at offset <position>: ...".
    LoadError in_object(PdfObjectRef id, std::uint64_t position) &&;
    // "object <n> 0 in object stream <container>: ...".
    LoadError in_object_stream(std::uint32_t number, std::uint32_t container) &&;
    // "cross-reference stream at offset <position>: ...".
    LoadError in_cross_reference_stream(std::uint64_t position) &&;
    // "<subject>: ...", keeping the kind; `number` names an object stream.
    LoadError decoding(StreamSubject subject, std::uint32_t number) &&;

    std::string message() const;
    PdfParserError to_parser_error() const;

private:
    enum class Tail : std::uint8_t { Text, Offset, Id, Written };
    enum class Frame : std::uint8_t { Object, Member, CrossReferenceStream, Decoding };
    struct Context {
        Frame frame;
        std::uint8_t subject = 0;
        PdfObjectRef id;
        std::uint64_t position = 0;
    };
    // Contexts held inline; more are folded into written text (deep chains only arise in
    // strict loading, where the error is shown anyway).
    static constexpr std::size_t INLINE_CONTEXTS = 2;

    LoadError wrapped(Context context, PdfParserErrorKind kind, DecompressFailure decompress) &&;

    PdfParserErrorKind kind_;
    DecompressFailure decompress_ = DecompressFailure::None;
    Tail tail_ = Tail::Text;
    std::uint8_t contexts_ = 0;
    std::string_view why_;
    PdfObjectRef id_;
    std::uint64_t offset_ = 0;
    std::optional<PdfParserError> written_;
    std::array<Context, INLINE_CONTEXTS> context_{};  // innermost first
};

}  // namespace karvel::pdf::internal
