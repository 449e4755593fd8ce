// Loads arbitrary bytes strictly and leniently, decodes every stream and tokenises what
// decodes as content.
#include <cstddef>
#include <cstdint>
#include <string>

#include "karvel/platform/pdf/content.hpp"
#include "karvel/platform/pdf/document.hpp"

namespace {

constexpr std::size_t LIMIT = std::size_t{1} << 20;

// For each indirect object: self-comparison, dereference, and for streams a decode within LIMIT
// followed by tokenising the decoded bytes as content operations.
void exercise(const karvel::pdf::ParsedDocument& document) {
    for (const karvel::pdf::PdfIndirectObject& object : document.objects()) {
        // Structural equality walks the whole value.
        if (!(object.value == object.value)) __builtin_trap();
        (void)document.dereference(object.value);
        const karvel::pdf::PdfStream* stream = object.value.as_stream();
        if (stream == nullptr) continue;
        // Decode and tokenise failures are normal for fuzz input and are skipped, not checked.
        auto decoded = stream->decode_with_limit(LIMIT);
        if (!decoded) continue;
        auto operations = karvel::pdf::parse_content_operations(std::move(decoded).value());
        if (!operations) continue;
        std::size_t operands = 0;
        // Summing operand counts touches every parsed operation.
        for (const auto& operation : *operations) operands += operation.operands.size();
        (void)operands;
    }
    (void)document.trailer().get("Root");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The same bytes load strictly first and then leniently, so both load paths run on each input;
    // exercise runs only when a load succeeds.
    for (const bool strict : {true, false}) {
        karvel::pdf::PdfLoadOptions options;
        options.strict = strict;
        options.max_decoded_size = LIMIT;
        auto document = karvel::pdf::ParsedDocument::load_from_memory(bytes, options);
        if (document) exercise(*document);
    }
    // The content tokeniser on the raw bytes as well.
    auto operations = karvel::pdf::parse_content_operations(std::string(bytes));
    (void)operations;
    return 0;
}
