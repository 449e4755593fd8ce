// Runs arbitrary bytes as a page's content stream: the byte-level tokens, inline images, the
// syntax limits and every operator, against resources that name a font, ExtGStates, colour
// spaces and marked-content properties.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/content/content_execution.hpp"
#include "karvel/content/content_tokens.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "fuzz_documents.hpp"

namespace {

namespace pdf = karvel::pdf;
namespace execution = karvel::content_execution;

// Builds a one-page document whose page resources cover each kind the executor looks up: an
// indirect Type3 font and an inline Type1 font, an indirect and an inline ExtGState, an ICCBased
// space reused as DefaultCMYK, a Pattern space, marked-content properties and a shading. Objects
// are numbered 1 to 6 in list order, so the page is 3 0 and the ICC stream is 6 0.
std::string resources_document() {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R /F2 << /Subtype /Type1 >> >>"
        " /ExtGState << /G0 5 0 R /G1 << /OP true /OPM 1 /CA 0.5 >> >>"
        " /ColorSpace << /CS0 [/ICCBased 6 0 R] /DefaultCMYK /CS0 /P0 [/Pattern /DeviceRGB] >>"
        " /Properties << /MC0 << /MCID 1 /Lang (en) >> >> /Shading << /Sh0 << /ColorSpace /CS0 >> >> >> >>",
        "<< /Type /Font /Subtype /Type3 /Encoding << /Differences [65 /A] >> >>",
        "<< /op true /OPM 1 /BM /Multiply >>",
        "<< /N 4 /Length 0 >>\nstream\n\nendstream",
    };
    return karvel::fuzz::pdf_file(objects);
}

// Both the bytes and the parsed document are function-local statics, built once on the first call
// and reused by every later input.
const pdf::ParsedDocument& document() {
    static const std::string bytes = resources_document();
    static const pdf::ParsedDocument parsed = [] {
        auto loaded = pdf::ParsedDocument::load_from_memory(bytes, pdf::PdfLoadOptions{});
        // A failure here means the fixed document is broken, not the fuzz input, so it traps
        // instead of returning.
        if (!loaded) __builtin_trap();
        return std::move(loaded).value();
    }();
    return parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)karvel::content_tokens::is_uncolored_type3_glyph(bytes);

    const pdf::ParsedDocument& parsed = document();
    // The page and its Resources are read without null checks, relying on the fixed document
    // having loaded as built above.
    const pdf::PdfDictionary* page = parsed.object({3, 0})->as_dictionary();
    const pdf::PdfDictionary* resources = page->get("Resources")->as_dictionary();
    karvel::SafetyLimits limits;
    limits.max_reference_depth = 32;
    karvel::content_support::DecodedStreamCache cache;
    // Built from page 3 0 and the value 1, matching the /MCID 1 in the MC0 properties.
    const execution::TaggedTextLanguage tagged{{{3, 0}, 1}};
    execution::ContentExecutor executor(parsed, limits, cache, tagged);
    executor.current_page = 1;
    executor.current_page_object_id = karvel::PdfObjectId{3, 0};
    // The three flags follow the input size, so different lengths run different context settings:
    // size 6 sets the first and third, size 4 only the first, size 9 only the third.
    const execution::ResourceContext context{resources, resources, size % 2 == 0, true,
                                             size % 3 == 0};
    // Graphics state, save stack and marked-content stack are fresh per input, so nothing carries
    // over between runs.
    execution::GraphicsState state;
    std::vector<execution::GraphicsState> saved;
    execution::MarkedContentStack marked;
    (void)executor.execute_stream(std::make_shared<const std::string>(bytes), karvel::PdfObjectId{7, 0},
                                  context, state, saved, marked, "page 1", 0);
    return 0;
}
