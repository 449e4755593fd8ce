/*
 * Checks how resolved_cmap_reference_name follows a CMap dictionary's /UseCMap entry to a name. A
 * direct name is returned as it is. A reference is followed to the target's /CMapName, which may
 * itself be indirect. A target that yields no name gives an empty answer rather than an error,
 * while a reference loop ends the call with ReferenceDepth.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "karvel/fonts/embedded_cmaps.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;

TEST(ResolvedCmapReferenceName, NamesTheCmapThatUseCMapLeadsTo) {
    const std::string bytes = PdfBuilder()
                                  .object(1, "<< /UseCMap /UniJIS-UCS2-H >>")
                                  .object(2, "<< /UseCMap 10 0 R >>")
                                  .object(3, "<< /UseCMap 11 0 R >>")
                                  .object(4, "<< /UseCMap 13 0 R >>")
                                  .object(5, "<< /UseCMap 99 0 R >>")
                                  .object(6, "<< /UseCMap (UniJIS-UCS2-H) >>")
                                  .object(7, "<< /CMapName /Own-H >>")
                                  .object(8, "<< /UseCMap 30 0 R >>")
                                  .stream(10, "/Type /CMap /CMapName /Base-H", "/CMapName /Other-H def")
                                  .object(11, "<< /CMapName 12 0 R >>")
                                  .object(12, "/Indirect-H")
                                  .stream(13, "/Type /CMap", "/CMapName /Text-H def")
                                  .object(30, "30 0 R")
                                  .build();
    auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    ASSERT_TRUE(loaded.has_value());
    const pdf::ParsedDocument& document = *loaded;
    const SafetyLimits limits;

    // Object 2 yields Base-H from the dictionary of stream 10, not the Other-H in its content.
    // Object 4 gets nothing because stream 13 names itself only in its content. Object 5 points at
    // a missing object, and 6 holds a string.
    const std::pair<std::uint32_t, std::optional<std::string_view>> cases[] = {
        {1, "UniJIS-UCS2-H"}, {2, "Base-H"},     {3, "Indirect-H"}, {4, std::nullopt},
        {5, std::nullopt},    {6, std::nullopt}, {7, std::nullopt},
    };
    for (const auto& [number, expected] : cases) {
        // A success holding nullopt means no name was found, which is a different outcome from an
        // error.
        const auto name = resolved_cmap_reference_name(document, document.object({number, 0})->dictionary_value(), limits);
        ASSERT_TRUE(name.has_value()) << number;
        EXPECT_EQ(*name, expected) << number;
    }
    // Object 30 refers to itself, so following object 8 never reaches a dictionary.
    const auto cycle = resolved_cmap_reference_name(document, document.object({8, 0})->dictionary_value(), limits);
    ASSERT_FALSE(cycle.has_value());
    EXPECT_TRUE(cycle.error().is<PdfError::ReferenceDepth>());
}

}  // namespace
}  // namespace karvel
