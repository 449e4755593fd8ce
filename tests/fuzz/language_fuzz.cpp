// Language-tag grammars, PDF text-string decoding and ICC header reading on
// arbitrary bytes: no crash, and the invariants that tie the results together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "karvel/document/icc_header.hpp"
#include "karvel/document/language.hpp"
#include "karvel/document/text_strings.hpp"
#include "karvel/platform/unicode.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void check_tag(std::string_view text) {
    const bool pdfa1 = karvel::is_language_tag(text);
    const bool pdfa23 = karvel::is_language_tag_pdfa23(text);
    const bool pdfua1 = karvel::is_language_tag_pdfua1(text);
    // PDF/A-2/3 only widens PDF/A-1, and PDF/UA-1 differs from it only on the empty text.
    require(!pdfa1 || pdfa23);
    require(pdfua1 == (pdfa23 && !text.empty()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string text = karvel::decode_ondrax_pdf_string(bytes);
    require(karvel::is_valid_utf8(text));
    check_tag(bytes);
    check_tag(text);

    require(karvel::is_valid_utf8(karvel::signature(bytes)));

    const auto header = karvel::IccHeader::parse(bytes);
    require(header.has_value() == (size >= 20));
    if (header) {
        require(!header->conforms_to_pdfa_1_input_profile() ||
                header->conforms_to_pdfa_2_input_profile());
        require(!header->conforms_to_pdfa_1_output_intent() ||
                header->conforms_to_pdfa_2_output_intent());
    }
    return 0;
}
