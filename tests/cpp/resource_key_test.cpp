/*
 * Checks the ordering and object accessor of ResourceKey, and how XObjectUse accumulates the
 * routes by which one XObject is reached. The key order is observed through std::map, which
 * iterates keys in sorted order. XObjectUse is filled by repeated record calls before its derived
 * predicates are queried.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "karvel/content/content_support.hpp"
#include "karvel/document/resource_key.hpp"

namespace karvel {
namespace {

using content_support::XObjectUse;
using content_support::XObjectUseKind;

// Every indirect key precedes every direct one. Indirect keys compare by object number, then by
// generation. Direct keys compare bytewise, so the empty string comes first and a string precedes
// its longer extensions.
TEST(ResourceKey, IndirectKeysComeFirstThenNumberGenerationAndBytes) {
    // Inserted shuffled; a map of uses visits them in this order.
    const std::vector<ResourceKey> ordered = {
        ResourceKey::indirect({2, 0}),
        ResourceKey::indirect({2, 1}),
        ResourceKey::indirect({10, 0}),
        ResourceKey::indirect({4294967295u, 65535}),
        ResourceKey::direct(""),
        ResourceKey::direct("page 1/Font"),
        ResourceKey::direct("page 1/Font/x"),
        ResourceKey::direct("page 2/Font"),
        ResourceKey::direct("\xc3\xa9"),  // bytes above 0x7f sort after ASCII
    };
    std::map<ResourceKey, int> uses;
    // Shuffled insertion shows that visiting order comes from the key comparison alone.
    for (std::size_t i : {4, 8, 0, 6, 2, 7, 1, 5, 3}) uses.emplace(ordered[i], 0);
    std::vector<ResourceKey> visited;
    for (const auto& entry : uses) visited.push_back(entry.first);
    EXPECT_EQ(visited, ordered);

    // Only indirect keys expose an object ID; a direct key whose text looks like one still has
    // none.
    EXPECT_EQ(ResourceKey::indirect({5, 1}).object_id(), (PdfObjectId{5, 1}));
    EXPECT_FALSE(ResourceKey::direct("5 1").object_id().has_value());
}

// In these cases Painted, Alternate and SoftMask make an ordinary image, while ExplicitMask and
// Appearance do not. Only Appearance alone lacks a declared role, and adding ExplicitMask gives it
// one.
TEST(XObjectUse, RoutesDecideTheDeclaredRole) {
    struct Case {
        std::vector<XObjectUseKind> routes;
        bool ordinary_image;
        bool declared_role;
    };
    using K = XObjectUseKind;
    const Case cases[] = {
        {{K::Painted}, true, true},
        {{K::Alternate}, true, true},
        {{K::SoftMask}, true, true},
        {{K::ExplicitMask}, false, true},
        {{K::Appearance}, false, false},
        {{K::Appearance, K::ExplicitMask}, false, true},
        {{K::Painted, K::Painted, K::SoftMask}, true, true},
    };
    for (const Case& c : cases) {
        XObjectUse use{ResourceKey::indirect({9, 0})};
        for (K route : c.routes) use.record(route);
        // Every record call counts toward occurrences, duplicates included.
        EXPECT_EQ(use.occurrences, c.routes.size());
        // The route count is the only label that tells the failing case apart.
        EXPECT_EQ(use.is_ordinary_image(), c.ordinary_image) << c.routes.size();
        EXPECT_EQ(use.has_declared_xobject_role(), c.declared_role) << c.routes.size();
    }

    // Flags remember which routes were seen, however often: a second Painted raises occurrences
    // and sets no other flag.
    XObjectUse twice_painted_and_mask{ResourceKey::indirect({9, 0})};
    twice_painted_and_mask.record(K::Painted);
    twice_painted_and_mask.record(K::Painted);
    twice_painted_and_mask.record(K::SoftMask);
    EXPECT_EQ(twice_painted_and_mask.occurrences, 3u);
    EXPECT_TRUE(twice_painted_and_mask.painted);
    EXPECT_TRUE(twice_painted_and_mask.soft_mask);
    EXPECT_FALSE(twice_painted_and_mask.appearance);
}

}  // namespace
}  // namespace karvel
