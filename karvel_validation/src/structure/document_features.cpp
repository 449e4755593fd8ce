#include "karvel/structure/document_features.hpp"

namespace karvel {

FeatureDemand FeatureDemand::for_profile(ValidationProfile profile) noexcept {
    constexpr std::uint16_t PART_1 = NAME_TREE_FILE_SPECS;
    constexpr std::uint16_t LEVEL_A = TAGGED_TEXT_LANGUAGE | STRUCTURE_RULES | PDFA_ELEMENT_LANGUAGE;
    constexpr std::uint16_t PARTS_2_AND_3 = STRUCTURE_NAMES | OPTIONAL_CONTENT |
                                            OPTIONAL_CONTENT_ORDER | FILE_SPECIFICATIONS |
                                            EMBEDDED_FILE_STREAMS;
    constexpr std::uint16_t PART_2 = EMBEDDED_PDFA_VALIDATION;
    constexpr std::uint16_t PART_3 = ASSOCIATED_FILES;
    constexpr std::uint16_t PDFUA_1 = TAGGED_TEXT_LANGUAGE | STRUCTURE_RULES |
                                      PDFUA_ELEMENT_LANGUAGE | OPTIONAL_CONTENT |
                                      NAME_TREE_FILE_NAMES | FILE_SPECIFICATIONS;

    const std::optional<std::uint8_t> part = profile.pdfa_part();
    if (!part) return FeatureDemand(PDFUA_1);
    std::uint16_t bits = 0;
    if (profile.pdfa_conformance() == 'a') bits |= LEVEL_A;
    if (*part == 1) bits |= PART_1;
    if (*part == 2 || *part == 3) bits |= PARTS_2_AND_3;
    if (*part == 2) bits |= PART_2;
    if (*part == 3) bits |= PART_3;
    return FeatureDemand(bits);
}

}  // namespace karvel
