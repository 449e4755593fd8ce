// Language-tag grammars, PDF text-string decoding, object text, the ASCIIHex fallback decoder
// and ICC header reading on arbitrary bytes: no crash, and the invariants that tie the results
// together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/document/ascii_hex_stream.hpp"
#include "karvel/document/icc_header.hpp"
#include "karvel/document/language.hpp"
#include "karvel/document/text_strings.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/unicode.hpp"

namespace {

using karvel::pdf::PdfObject;

void require(bool condition) {
    if (!condition) std::abort();
}

// Runs all three grammars on one text and checks how their accepted sets relate.
void check_tag(std::string_view text) {
    const bool pdfa1 = karvel::language::is_language_tag(text);
    const bool pdfa23 = karvel::language::is_language_tag_pdfa23(text);
    const bool pdfua1 = karvel::language::is_language_tag_pdfua1(text);
    // PDF/A-2/3 only widens PDF/A-1, and PDF/UA-1 differs from it only on the empty text.
    require(!pdfa1 || pdfa23);
    // So PDF/UA-1 accepts exactly what PDF/A-2/3 accepts, except the empty text, which it refuses.
    require(pdfua1 == (pdfa23 && !text.empty()));
}

// Wraps the data in a stream whose dictionary names only ASCIIHexDecode and decodes it under
// `limit`.
void check_ascii_hex(std::string_view data, std::uint64_t limit) {
    const karvel::pdf::PdfDictionaryEntry filter[] = {
        {"Filter", PdfObject::name("ASCIIHexDecode")}};
    const karvel::pdf::PdfStream stream(karvel::pdf::PdfDictionary(filter, nullptr), data,
                                        std::nullopt, nullptr);
    const auto result = karvel::decode_ascii_hex_stream(stream, limit);
    // The outer result must hold a value for any data; the inner optional may be empty, and when
    // filled its bytes stay within the limit.
    require(result.has_value());
    if (result->has_value()) require(result->value().size() <= limit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string text = karvel::decode_ondrax_pdf_string(bytes);
    require(karvel::is_valid_utf8(text));
    // Tags are checked on the raw bytes and on their decoded text, which differ whenever decoding
    // changes the bytes.
    check_tag(bytes);
    check_tag(text);

    require(karvel::is_valid_utf8(karvel::signature(bytes)));
    const PdfObject items[] = {
        PdfObject::name(bytes), PdfObject::string(bytes, karvel::pdf::PdfStringForm::Literal)};
    // The same bytes go in as a name and as a literal string inside one array, so the
    // object-to-text path sees arbitrary bytes in both forms.
    require(karvel::is_valid_utf8(karvel::ondrax_object_string(PdfObject::array(items))));

    // The limit is the first byte, 0 to 255, or 0 for empty input, so small caps are hit often.
    check_ascii_hex(bytes, size == 0 ? 0 : data[0]);

    const auto header = karvel::IccHeader::parse(bytes);
    // Parsing must succeed exactly when at least 20 bytes are present, whatever their content.
    require(header.has_value() == (size >= 20));
    if (header) {
        // A profile meeting a PDF/A-1 rule must also meet the matching PDF/A-2 rule, for both
        // input profiles and output intents.
        require(!header->conforms_to_pdfa_1_input_profile() ||
                header->conforms_to_pdfa_2_input_profile());
        require(!header->conforms_to_pdfa_1_output_intent() ||
                header->conforms_to_pdfa_2_output_intent());
    }
    return 0;
}
