#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "karvel/engine/inspection.hpp"
#include "karvel/structure/document_features.hpp"

namespace karvel {
namespace {

constexpr auto R = InspectionNeed::Required;
constexpr auto N = InspectionNeed::NotApplicable;
constexpr auto U = InspectionNeed::Unknown;

TEST(InspectionStage, NumbersAndRunOrder) {
    // The numbers are what the rule evaluation and the quick driver's stop rule test.
    const std::pair<InspectionStage, int> declared[] = {
        {InspectionStage::DocumentFeatures, 0},
        {InspectionStage::Content, 1},
        {InspectionStage::IccBased, 2},
        {InspectionStage::XObjects, 3},
        {InspectionStage::Graphics, 4},
        {InspectionStage::Annotations, 5},
        {InspectionStage::Actions, 6},
        {InspectionStage::Forms, 7},
        {InspectionStage::DocumentFeaturesComplete, 8},
        {InspectionStage::StreamSafety, 9},
        {InspectionStage::UnicodeNames, 10},
        {InspectionStage::Complete, 11},
    };
    for (const auto& [stage, number] : declared) {
        EXPECT_EQ(static_cast<int>(stage), number);
    }
    static_assert(sizeof(InspectionStage) == 1);

    const std::array<int, 12> run_order = {0, 1, 2, 3, 4, 6, 7, 5, 8, 9, 10, 11};
    for (std::size_t i = 0; i < run_order.size(); ++i) {
        EXPECT_EQ(static_cast<int>(INSPECTION_STAGE_RUN_ORDER[i]), run_order[i]) << "position " << i;
    }
}

TEST(InspectionNeed, Numbers) {
    static_assert(sizeof(InspectionNeed) == 1);
    EXPECT_EQ(static_cast<int>(R), 0);
    EXPECT_EQ(static_cast<int>(N), 1);
    EXPECT_EQ(static_cast<int>(U), 2);
}

TEST(InspectionPlan, ForProfile) {
    struct Case {
        ValidationProfile profile;
        std::uint16_t demand;
        InspectionNeed unicode_names;
    };
    const Case cases[] = {
        {ValidationProfile::PdfA1b, 0x0080, U}, {ValidationProfile::PdfA1a, 0x008b, U},
        {ValidationProfile::PdfA2b, 0x0e64, R}, {ValidationProfile::PdfA2a, 0x0e6f, R},
        {ValidationProfile::PdfA2u, 0x0e64, R}, {ValidationProfile::PdfA3b, 0x1664, R},
        {ValidationProfile::PdfA3a, 0x166f, R}, {ValidationProfile::PdfA3u, 0x1664, R},
        {ValidationProfile::PdfUa1, 0x0333, U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile.as_str());
        EXPECT_EQ(FeatureDemand::for_profile(c.profile).bits(), c.demand);
        const InspectionPlan plan = InspectionPlan::for_profile(c.profile);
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
    const InspectionPlan open{FeatureDemand(0x0e64), U, U, U, U, U, R};

    // One fact true at a time, in the order fonts, xobjects, annotations, forms, actions.
    InspectionNeed InspectionPlan::*const needs[] = {
        &InspectionPlan::font_details, &InspectionPlan::xobjects, &InspectionPlan::annotations,
        &InspectionPlan::forms, &InspectionPlan::actions};
    for (std::size_t i = 0; i < std::size(needs); ++i) {
        std::array<bool, 5> facts{};
        facts[i] = true;
        const InspectionPlan settled =
            open.after_content_discovery(facts[0], facts[1], facts[2], facts[3], facts[4]);
        for (std::size_t j = 0; j < std::size(needs); ++j) {
            EXPECT_EQ(settled.*needs[j], i == j ? R : N) << "fact " << i << ", need " << j;
        }
        EXPECT_EQ(settled.document_features, open.document_features);
        EXPECT_EQ(settled.unicode_names, R);
    }
}

TEST(InspectionPlan, AfterContentDiscoveryLeavesUnicodeNamesAndDecidedNeeds) {
    const InspectionPlan plan{FeatureDemand(0x0333), R, N, U, U, U, U};
    const InspectionPlan settled = plan.after_content_discovery(false, true, true, false, true);
    EXPECT_EQ(settled, (InspectionPlan{FeatureDemand(0x0333), R, N, R, N, R, U}));
}

TEST(FeatureDemand, Bits) {
    const std::pair<std::uint16_t, std::uint16_t> bits[] = {
        {FeatureDemand::TAGGED_TEXT_LANGUAGE, 0x0001},
        {FeatureDemand::STRUCTURE_RULES, 0x0002},
        {FeatureDemand::STRUCTURE_NAMES, 0x0004},
        {FeatureDemand::PDFA_ELEMENT_LANGUAGE, 0x0008},
        {FeatureDemand::PDFUA_ELEMENT_LANGUAGE, 0x0010},
        {FeatureDemand::OPTIONAL_CONTENT, 0x0020},
        {FeatureDemand::OPTIONAL_CONTENT_ORDER, 0x0040},
        {FeatureDemand::NAME_TREE_FILE_SPECS, 0x0080},
        {FeatureDemand::NAME_TREE_FILE_NAMES, 0x0100},
        {FeatureDemand::FILE_SPECIFICATIONS, 0x0200},
        {FeatureDemand::EMBEDDED_FILE_STREAMS, 0x0400},
        {FeatureDemand::EMBEDDED_PDFA_VALIDATION, 0x0800},
        {FeatureDemand::ASSOCIATED_FILES, 0x1000},
    };
    static_assert(sizeof(FeatureDemand) == 2);
    for (const auto& [bit, value] : bits) {
        EXPECT_EQ(bit, value);
    }

    const FeatureDemand ua(0x0333);
    EXPECT_TRUE(ua.contains(FeatureDemand::OPTIONAL_CONTENT));
    EXPECT_FALSE(ua.contains(FeatureDemand::OPTIONAL_CONTENT_ORDER));
    EXPECT_FALSE(ua.needs_structure_names());
    EXPECT_TRUE(FeatureDemand(0x0e64).needs_structure_names());
    EXPECT_FALSE(FeatureDemand().contains(FeatureDemand::NAME_TREE_FILE_SPECS));
}

}  // namespace
}  // namespace karvel
