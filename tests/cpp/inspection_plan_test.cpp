/*
 * Tests how each validation profile maps to a feature-demand bitmask and to an initial inspection
 * plan, and how the plan's needs are later settled. for_profile leaves the five content needs
 * Unknown and sets unicode_names per profile. after_fact settles a single need from an optional
 * fact. after_content_discovery applies five facts in the order fonts, xobjects, annotations,
 * forms, actions, and leaves unicode_names unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "karvel/engine/inspection.hpp"
#include "karvel/structure/document_features.hpp"

namespace karvel {
namespace {

// These one-letter aliases keep the case tables narrow.
constexpr auto R = InspectionNeed::Required;
constexpr auto N = InspectionNeed::NotApplicable;
constexpr auto U = InspectionNeed::Unknown;

TEST(InspectionPlan, ForProfile) {
    using F = FeatureDemand;
    // LEVEL_A is added for the "a" conformance rows. The Part 2 and Part 3 sets share
    // PARTS_2_AND_3 and differ by one bit each.
    constexpr std::uint16_t LEVEL_A =
        F::TAGGED_TEXT_LANGUAGE | F::STRUCTURE_RULES | F::PDFA_ELEMENT_LANGUAGE;
    constexpr std::uint16_t PARTS_2_AND_3 = F::STRUCTURE_NAMES | F::OPTIONAL_CONTENT |
                                            F::OPTIONAL_CONTENT_ORDER | F::FILE_SPECIFICATIONS |
                                            F::EMBEDDED_FILE_STREAMS;
    constexpr std::uint16_t PART_2 = PARTS_2_AND_3 | F::EMBEDDED_PDFA_VALIDATION;
    constexpr std::uint16_t PART_3 = PARTS_2_AND_3 | F::ASSOCIATED_FILES;
    struct Case {
        ValidationProfile profile;
        std::uint16_t demand;
        InspectionNeed unicode_names;
    };
    // The "u" rows equal the "b" rows. Parts 2 and 3 start with unicode_names Required, while Part
    // 1 and UA leave it Unknown.
    const Case cases[] = {
        {ValidationProfile::PdfA1b, F::NAME_TREE_FILE_SPECS, U},
        {ValidationProfile::PdfA1a, F::NAME_TREE_FILE_SPECS | LEVEL_A, U},
        {ValidationProfile::PdfA2b, PART_2, R},
        {ValidationProfile::PdfA2a, PART_2 | LEVEL_A, R},
        {ValidationProfile::PdfA2u, PART_2, R},
        {ValidationProfile::PdfA3b, PART_3, R},
        {ValidationProfile::PdfA3a, PART_3 | LEVEL_A, R},
        {ValidationProfile::PdfA3u, PART_3, R},
        {ValidationProfile::PdfUa1,
         F::TAGGED_TEXT_LANGUAGE | F::STRUCTURE_RULES | F::PDFUA_ELEMENT_LANGUAGE |
             F::OPTIONAL_CONTENT | F::NAME_TREE_FILE_NAMES | F::FILE_SPECIFICATIONS,
         U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile.as_str());
        EXPECT_EQ(FeatureDemand::for_profile(c.profile), FeatureDemand(c.demand));
        const InspectionPlan plan = InspectionPlan::for_profile(c.profile);
        // Fields in order are document_features, then the five needs in the order font_details,
        // xobjects, annotations, forms, actions, then unicode_names.
        EXPECT_EQ(plan, (InspectionPlan{FeatureDemand(c.demand), U, U, U, U, U, c.unicode_names}));
        // The content pass never settles the resource-name need.
        EXPECT_EQ(plan.after_content_discovery(true, true, true, true, true).unicode_names,
                  c.unicode_names);
    }
}

TEST(InspectionPlan, AfterFact) {
    struct Case {
        InspectionNeed need;
        std::optional<bool> fact;
        InspectionNeed settled;
    };
    // A need that is already decided ignores the fact. Unknown becomes Required on true and
    // NotApplicable on false, and stays Unknown when the fact is absent.
    const Case cases[] = {
        {R, true, R}, {R, false, R}, {R, std::nullopt, R},
        {N, true, N}, {N, false, N}, {N, std::nullopt, N},
        {U, true, R}, {U, false, N}, {U, std::nullopt, U},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InspectionPlan::after_fact(c.need, c.fact), c.settled)
            << static_cast<int>(c.need) << " with fact "
            << (c.fact ? (*c.fact ? "true" : "false") : "absent");
    }
}

TEST(InspectionPlan, AfterContentDiscoverySettlesEachNeedFromItsOwnFact) {
    const InspectionPlan open = InspectionPlan::for_profile(ValidationProfile::PdfA2b);

    // One fact true at a time, in the order fonts, xobjects, annotations, forms, actions.
    InspectionNeed InspectionPlan::*const needs[] = {
        &InspectionPlan::font_details, &InspectionPlan::xobjects, &InspectionPlan::annotations,
        &InspectionPlan::forms, &InspectionPlan::actions};
    for (std::size_t i = 0; i < std::size(needs); ++i) {
        // Value-initialisation makes every fact false except the one set to true.
        std::array<bool, 5> facts{};
        facts[i] = true;
        const InspectionPlan settled =
            open.after_content_discovery(facts[0], facts[1], facts[2], facts[3], facts[4]);
        for (std::size_t j = 0; j < std::size(needs); ++j) {
            EXPECT_EQ(settled.*needs[j], i == j ? R : N) << "fact " << i << ", need " << j;
        }
        EXPECT_EQ(settled.document_features, open.document_features);
        // PdfA2b starts with unicode_names Required, and discovery leaves it that way.
        EXPECT_EQ(settled.unicode_names, R);
    }
}

TEST(InspectionPlan, AfterContentDiscoveryLeavesUnicodeNamesAndDecidedNeeds) {
    const FeatureDemand demand = FeatureDemand::for_profile(ValidationProfile::PdfUa1);
    const InspectionPlan plan{demand, R, N, U, U, U, U};
    // Facts (false, true, true, false, true) leave font_details R and xobjects N as they were.
    // They turn annotations into R, forms into N and actions into R, while unicode_names stays U.
    const InspectionPlan settled = plan.after_content_discovery(false, true, true, false, true);
    EXPECT_EQ(settled, (InspectionPlan{demand, R, N, R, N, R, U}));
}

TEST(FeatureDemand, Contains) {
    const FeatureDemand ua = FeatureDemand::for_profile(ValidationProfile::PdfUa1);
    EXPECT_TRUE(ua.contains(FeatureDemand::OPTIONAL_CONTENT));
    // The UA mask holds OPTIONAL_CONTENT but not OPTIONAL_CONTENT_ORDER. STRUCTURE_NAMES is
    // present only in the Part 2 and Part 3 masks, which is why needs_structure_names is false for
    // UA and true for PdfA2b.
    EXPECT_FALSE(ua.contains(FeatureDemand::OPTIONAL_CONTENT_ORDER));
    EXPECT_FALSE(ua.needs_structure_names());
    EXPECT_TRUE(FeatureDemand::for_profile(ValidationProfile::PdfA2b).needs_structure_names());
    EXPECT_FALSE(FeatureDemand().contains(FeatureDemand::NAME_TREE_FILE_SPECS));
}

}  // namespace
}  // namespace karvel
