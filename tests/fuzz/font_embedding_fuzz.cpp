// Arbitrary bytes as the stored data of an embedded font file: the first byte picks the
// descriptor key, the stream's /Subtype and its filter. The font inspector decodes the stream
// under a small cap, reads the program's tables to decide whether it is embedded, and the
// stream cache keeps and counts the same stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/fonts/font_embedding.hpp"
#include "karvel/fonts/font_stream_decoding.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "fuzz_documents.hpp"

namespace {

namespace pdf = karvel::pdf;

std::string font_document(unsigned char selector, std::string_view data) {
    static constexpr const char* KEYS[] = {"FontFile", "FontFile2", "FontFile3", "FontFile3"};
    static constexpr const char* SUBTYPES[] = {"", "", "/Subtype /Type1C", "/Subtype /OpenType"};
    static constexpr const char* FILTERS[] = {"", "/Filter /FlateDecode",
                                              "/Filter /ASCIIHexDecode", "/Filter /Unknown"};
    const unsigned kind = selector & 3;
    const unsigned filter = (selector >> 2) & 3;
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /A /DescendantFonts [4 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A /FontDescriptor 5 0 R >>",
        std::string("<< /Type /FontDescriptor /") + KEYS[kind] + " 6 0 R >>",
        std::string("<< ") + SUBTYPES[kind] + " " + FILTERS[filter] +
            " /Length " + std::to_string(data.size()) + " >>\nstream\n" + std::string(data) +
            "\nendstream",
    };
    return karvel::fuzz::pdf_file(objects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string bytes = font_document(
        data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    auto loaded = pdf::ParsedDocument::load_from_memory(bytes, pdf::PdfLoadOptions{});
    if (!loaded) return 0;
    const pdf::ParsedDocument& document = *loaded;

    karvel::SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    limits.max_total_decoded_content_size = 1 << 20;

    karvel::ContentExecutionSummary content;
    content.fonts.push_back(karvel::content_support::FontUse{
        karvel::ResourceKey::indirect({3, 0}), pdf::PdfObject::reference({3, 0}),
        "font object 3 0", 0, {0x41}, {}});
    (void)karvel::font_embedding::inspect(document, content, limits,
                                          karvel::InspectionNeed::Required);

    if (const pdf::PdfObject* stream = document.object({6, 0});
        stream != nullptr && stream->is_stream()) {
        karvel::FontStreamCache cache(0);
        const pdf::PdfObject named = pdf::PdfObject::reference({6, 0});
        (void)cache.stream(named, stream->stream_value(), limits);
        (void)cache.stream(named, stream->stream_value(), limits);
    }
    return 0;
}
