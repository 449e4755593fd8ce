/*
 * Turns test bytes into a LoadedInput by running the raw scan and the parser on the copy that the
 * result keeps.
 */
#include "loaded_input.hpp"

#include <gtest/gtest.h>

namespace karvel::test {

LoadedInput load_input(std::string bytes, const SafetyLimits& limits) {
    LoadedInput input;
    input.bytes = std::move(bytes);
    auto scan = scan_raw_index(input.bytes, limits);
    // EXPECT_TRUE only records a failure. On failure the member keeps its default value and the
    // test goes on.
    EXPECT_TRUE(scan.has_value());
    if (scan) input.raw_scan = std::move(*scan);
    pdf::PdfLoadOptions options;
    auto document = pdf::ParsedDocument::load_from_memory(std::string_view(input.bytes), options);
    if (!document) {
        // The same options are reused, with only strict switched off.
        options.strict = false;
        document = pdf::ParsedDocument::load_from_memory(std::string_view(input.bytes), options);
    }
    EXPECT_TRUE(document.has_value());
    if (document) input.document = std::move(*document);
    return input;
}

}  // namespace karvel::test
