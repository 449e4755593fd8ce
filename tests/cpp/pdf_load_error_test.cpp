// The loader's errors are data until shown: each row builds one as the loader does and
// checks the text and kind it shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/pdf/load_error.hpp"

namespace karvel::pdf::internal {
namespace {

using Kind = PdfParserErrorKind;

// The message holds a byte that is not valid UTF-8. The expected texts show it replaced by the
// UTF-8 replacement character.
PdfParserError filter_error() {
    return PdfParserError(Kind::Decompress, "/FlateDecode data is corrupt: bad \xff header",
                          DecompressFailure::CorruptData);
}

struct Case {
    const char* name;
    // Each row builds its error inside a lambda. This lets a row chain any contexts it needs.
    std::function<LoadError()> make;
    std::string text;
    Kind kind;
    DecompressFailure decompress = DecompressFailure::None;
};

// The rows show contexts prefixed outermost first, each followed by ": ". Object and object-stream
// contexts make the kind IndirectObject, and a cross-reference stream makes it Xref. decoding
// keeps Decompress and the failure reason, while an object-stream member's report drops the
// reason.
TEST(PdfLoadError, ShowsTheTextOfItsContextsOutermostFirst) {
    const Case cases[] = {
        {"plain", [] { return LoadError(Kind::Xref, "no startxref"); }, "no startxref", Kind::Xref},
        {"offset",
         [] { return LoadError::at_offset(Kind::Xref, "no cross-reference section", 18446744073709551615u); },
         "no cross-reference section at offset 18446744073709551615", Kind::Xref},
        {"syntax in an object",
         [] {
             return LoadError::at_offset(Kind::Syntax, "unexpected '>'", 41).in_object({7, 2}, 30);
         },
         "object 7 2 at offset 30: unexpected '>' at offset 41", Kind::IndirectObject},
        {"another header",
         [] {
             return LoadError::naming(Kind::IndirectObject, "the header names object ", {8, 65535})
                 .in_object({7, 0}, 0);
         },
         "object 7 0 at offset 0: the header names object 8 65535", Kind::IndirectObject},
        {"cross-reference stream",
         [] {
             return LoadError(Kind::IndirectObject, "missing endobj")
                 .in_object({0, 0}, 12)
                 .in_cross_reference_stream(12);
         },
         "cross-reference stream at offset 12: object 0 0 at offset 12: missing endobj", Kind::Xref},
        {"filter of a cross-reference stream",
         [] { return LoadError(filter_error()).decoding(StreamSubject::CrossReferenceStream, 0); },
         "cross-reference stream: /FlateDecode data is corrupt: bad \xef\xbf\xbd header", Kind::Decompress,
         DecompressFailure::CorruptData},
        {"filter of an unnumbered object stream",
         [] { return LoadError(filter_error()).decoding(StreamSubject::UnnumberedObjectStream, 9); },
         "object stream: /FlateDecode data is corrupt: bad \xef\xbf\xbd header", Kind::Decompress,
         DecompressFailure::CorruptData},
        {"member of an object stream",
         [] {
             return LoadError(filter_error())
                 .decoding(StreamSubject::ObjectStream, 9)
                 .in_object_stream(5, 9);
         },
         "object 5 0 in object stream 9: object stream 9: /FlateDecode data is corrupt: bad "
         "\xef\xbf\xbd header",
         Kind::IndirectObject},
        // A failure inside one object stream that another one's loading needed.
        {"more contexts than held inline",
         [] {
             // Four contexts stacked on the decode error. The text keeps every one, in order.
             return LoadError(filter_error())
                 .decoding(StreamSubject::ObjectStream, 9)
                 .in_object_stream(5, 9)
                 .in_object_stream(3, 4)
                 .in_object({2, 0}, 100);
         },
         "object 2 0 at offset 100: object 3 0 in object stream 4: object 5 0 in object stream 9: "
         "object stream 9: /FlateDecode data is corrupt: bad \xef\xbf\xbd header",
         Kind::IndirectObject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadError error = c.make();
        const PdfParserError shown = error.to_parser_error();
        EXPECT_EQ(shown.message(), c.text);
        EXPECT_EQ(shown.kind(), c.kind);
        EXPECT_EQ(shown.decompress_failure(), c.decompress);
        // The kind is already the outermost one before conversion to a parser error.
        EXPECT_EQ(error.kind(), c.kind);
    }
}

// The size-limit failure stays fatal alone and under decoding, but not once it is wrapped as a
// member of an object stream. A corrupt-data failure is never fatal.
TEST(PdfLoadError, OnlyTheDecodeLimitIsFatalThroughItsContexts) {
    const auto limit = [] {
        return LoadError(PdfParserError(Kind::Decompress, "decoded stream exceeds configured limit",
                                        DecompressFailure::DecodedSizeLimitExceeded));
    };
    EXPECT_TRUE(limit().is_fatal());
    EXPECT_TRUE(limit().decoding(StreamSubject::ObjectStream, 3).is_fatal());
    EXPECT_FALSE(limit().decoding(StreamSubject::ObjectStream, 3).in_object_stream(1, 3).is_fatal());
    EXPECT_FALSE(LoadError(filter_error()).is_fatal());
}

}  // namespace
}  // namespace karvel::pdf::internal
