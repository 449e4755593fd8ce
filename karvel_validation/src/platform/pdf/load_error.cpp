/*
 * Builds LoadError values and writes out their text. A constructor sets the tail: static text
 * alone, text plus an offset, text plus an object id, or a PdfParserError whose text was written
 * elsewhere. Each in_* or decoding wrapper pushes one context frame, and message() writes the
 * frames outermost first, each followed by ": ", then the tail. The text is produced only in
 * message() and to_parser_error(), or when a third frame has to fold the first two into written_.
 */
#include "platform/pdf/load_error.hpp"

#include <utility>

namespace karvel::pdf::internal {

namespace {

void append_number(std::string& text, std::uint64_t value) { text += std::to_string(value); }

// Writes "<number> <generation>", such as "12 0".
void append_id(std::string& text, PdfObjectRef id) {
    append_number(text, id.number);
    text += ' ';
    append_number(text, id.generation);
}

}  // namespace

LoadError LoadError::at_offset(PdfParserErrorKind kind, std::string_view why,
                               std::uint64_t offset) noexcept {
    LoadError error(kind, why);
    error.tail_ = Tail::Offset;
    error.offset_ = offset;
    return error;
}

LoadError LoadError::naming(PdfParserErrorKind kind, std::string_view why, PdfObjectRef id) noexcept {
    LoadError error(kind, why);
    error.tail_ = Tail::Id;
    error.id_ = id;
    return error;
}

// The kind and decompress failure are read from `written` in the initializer list, before the body
// moves it into written_.
LoadError::LoadError(PdfParserError written)
    : kind_(written.kind()), decompress_(written.decompress_failure()), tail_(Tail::Written) {
    written_.emplace(std::move(written));
}

LoadError LoadError::wrapped(Context context, PdfParserErrorKind kind,
                             DecompressFailure decompress) && {
    // When both inline slots are full, the whole current text (frames plus tail) is frozen into
    // written_ and the slots are emptied. The new frame then becomes the only one, and message()
    // prints it before the frozen text.
    if (contexts_ == INLINE_CONTEXTS) {
        written_.emplace(to_parser_error());
        tail_ = Tail::Written;
        contexts_ = 0;
    }
    // Frames are stored in the order they were added, so the innermost is at index 0.
    context_[contexts_++] = context;
    // The wrapper's kind and decompress failure replace the current ones; decoding passes the old
    // ones back so that they stay unchanged.
    kind_ = kind;
    decompress_ = decompress;
    return std::move(*this);
}

LoadError LoadError::in_object(PdfObjectRef id, std::uint64_t position) && {
    // Marks the error as IndirectObject and clears any decompress failure, so is_fatal is false
    // after this wrap.
    return std::move(*this).wrapped({Frame::Object, 0, id, position},
                                    PdfParserErrorKind::IndirectObject, DecompressFailure::None);
}

LoadError LoadError::in_object_stream(std::uint32_t number, std::uint32_t container) && {
    // The generation is printed as 0, and the container number is carried in the position field.
    return std::move(*this).wrapped({Frame::Member, 0, PdfObjectRef{number, 0}, container},
                                    PdfParserErrorKind::IndirectObject, DecompressFailure::None);
}

LoadError LoadError::in_cross_reference_stream(std::uint64_t position) && {
    return std::move(*this).wrapped({Frame::CrossReferenceStream, 0, PdfObjectRef{}, position},
                                    PdfParserErrorKind::Xref, DecompressFailure::None);
}

LoadError LoadError::decoding(StreamSubject subject, std::uint32_t number) && {
    // Both values are read before *this is moved, so a size-limit failure still counts as fatal
    // after this wrap.
    const PdfParserErrorKind kind = kind_;
    const DecompressFailure decompress = decompress_;
    return std::move(*this).wrapped(
        {Frame::Decoding, static_cast<std::uint8_t>(subject), PdfObjectRef{number, 0}, 0}, kind,
        decompress);
}

std::string LoadError::message() const {
    std::string text;
    // i-- > 0 counts from contexts_ - 1 down to 0, so the most recently added frame is printed
    // first.
    for (std::size_t i = contexts_; i-- > 0;) {
        const Context& context = context_[i];
        switch (context.frame) {
            case Frame::Object:
                text += "object ";
                append_id(text, context.id);
                text += " at offset ";
                append_number(text, context.position);
                break;
            case Frame::Member:
                text += "object ";
                append_number(text, context.id.number);
                text += " 0 in object stream ";
                append_number(text, context.position);
                break;
            case Frame::CrossReferenceStream:
                text += "cross-reference stream at offset ";
                append_number(text, context.position);
                break;
            case Frame::Decoding:
                // Only ObjectStream prints a number; the other subjects ignore id.
                switch (static_cast<StreamSubject>(context.subject)) {
                    case StreamSubject::CrossReferenceStream:
                        text += "cross-reference stream";
                        break;
                    case StreamSubject::ObjectStream:
                        text += "object stream ";
                        append_number(text, context.id.number);
                        break;
                    case StreamSubject::UnnumberedObjectStream:
                        text += "object stream";
                        break;
                }
                break;
        }
        text += ": ";
    }
    switch (tail_) {
        case Tail::Text:
            text += why_;
            break;
        case Tail::Offset:
            text += why_;
            text += " at offset ";
            append_number(text, offset_);
            break;
        // No space is inserted, so `why` carries its own spacing: "missing object " gives "missing
        // object 7 0".
        case Tail::Id:
            text += why_;
            append_id(text, id_);
            break;
        case Tail::Written:
            // A written tail may already hold frames that were folded into it; those appear after
            // the frames still held inline.
            text += written_->message();
            break;
    }
    return text;
}

PdfParserError LoadError::to_parser_error() const {
    // Writes the message anew on each call, using the current kind and decompress failure.
    return PdfParserError(kind_, message(), decompress_);
}

}  // namespace karvel::pdf::internal
