// Following references under the depth bound, typed entry look-ups, inherited attributes and
// the visited set, on documents loaded through the parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using pdf::PdfObject;
using test::PdfBuilder;

// The chain document is sized for this bound: ref(2) must resolve within it and ref(1) must exceed
// it by exactly one hop. Changing the default therefore means resizing the chain.
constexpr std::size_t DEPTH = DEFAULT_MAX_REFERENCE_DEPTH;

// Parses the builder's bytes with default options. A parse failure is reported as a non-fatal
// expectation carrying the error text. A default-constructed document is then returned so the test
// keeps running, and its later look-ups fail on their own.
pdf::ParsedDocument load(const PdfBuilder& builder) {
    const std::string bytes = builder.build();
    auto document = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    // The conditional keeps error() from being called on a successful result, which has no error
    // to display.
    EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().display());
    return document ? std::move(document).value() : pdf::ParsedDocument();
}

// Every test object is written at generation 0, so these references always use it; tests that need
// another generation build the reference by hand.
PdfObject ref(std::uint32_t number) { return PdfObject::reference({number, 0}); }

// Looks up the object at generation 0 and returns its dictionary. When the object is absent or is
// not a dictionary, the expectation fails and reports the number. A shared empty dictionary is
// returned instead, so callers always get a usable reference.
const pdf::PdfDictionary& dictionary_of(const pdf::ParsedDocument& document,
                                        std::uint32_t number) {
    // Function-local static, because the returned reference must outlive this call.
    static const pdf::PdfDictionary empty;
    const PdfObject* object = document.object({number, 0});
    EXPECT_TRUE(object != nullptr && object->is_dictionary()) << number;
    return object != nullptr && object->is_dictionary() ? object->dictionary_value() : empty;
}

// The limit carried by a ReferenceDepth error, or nothing for any other outcome.
template <class T>
std::optional<std::uint64_t> depth_error(const Result<T, PdfError>& result) {
    // A success is not a depth error, even when it found nothing.
    if (result.has_value()) return std::nullopt;
    // The template keyword is required because the type of result.error() depends on T. get_if
    // yields null for any error kind other than ReferenceDepth.
    const auto* error = result.error().template get_if<PdfError::ReferenceDepth>();
    // Returning the limit rather than a flag lets tests check which bound was reported, such as 0,
    // 1, DEPTH or SIZE_MAX.
    return error ? std::optional<std::uint64_t>(error->limit) : std::nullopt;
}

// Objects 1 to 257 form a chain of references ending in a string; 300 refers to itself,
// 301 and 302 to each other; 400 is a string; nothing is numbered 999.
pdf::ParsedDocument chain_document() {
    PdfBuilder builder;
    // Object n holds a reference to n + 1, and the loop stops at 256 so that object 256 points at
    // the string in 257. Following ref(k) therefore takes 258 - k hops: 256 from ref(2) and 257
    // from ref(1).
    for (std::uint32_t n = 1; n < 257; ++n) builder.object(n, std::to_string(n + 1) + " 0 R");
    // Object 300 needs no partner, since its own reference closes the cycle on the first hop; 301
    // and 302 close theirs on the second.
    builder.object(257, "(end)")
        .object(300, "300 0 R")
        .object(301, "302 0 R")
        .object(302, "301 0 R")
        .object(400, "(leaf)");
    return load(builder);
}

TEST(Resolve, ChainOfExactlyTheMaximumResolvesAndOneMoreFails) {
    const pdf::ParsedDocument document = chain_document();
    // ref(2) takes 256 hops to the string, ref(1) one more.
    const auto at_limit = resolve_optional(document, ref(2), DEPTH);
    // The outer result means success and the inner optional means presence; both must hold before
    // the string is read.
    ASSERT_TRUE(at_limit.has_value() && at_limit->has_value());
    EXPECT_EQ((*at_limit)->as_string(), "end");
    // One hop past the bound, the optional and plain forms both fail and report DEPTH as the
    // limit. The _or_none form folds that error into an empty optional.
    EXPECT_EQ(depth_error(resolve_optional(document, ref(1), DEPTH)), DEPTH);
    EXPECT_EQ(depth_error(resolve(document, ref(1), DEPTH)), DEPTH);
    EXPECT_FALSE(resolve_optional_or_none(document, ref(1), DEPTH).has_value());
}

TEST(Resolve, CyclesFailWithTheLimitAndGiveNothingWhenErrorsAreDropped) {
    const pdf::ParsedDocument document = chain_document();
    // Starting at 300 and at 301 covers a one-object loop and a two-object loop; both must end in
    // the depth error instead of endless following.
    for (std::uint32_t start : {300u, 301u}) {
        EXPECT_EQ(depth_error(resolve(document, ref(start), DEPTH)), DEPTH) << start;
        EXPECT_EQ(depth_error(resolve_optional(document, ref(start), DEPTH)), DEPTH) << start;
        // However large the bound, a cycle is noticed when it closes.
        EXPECT_EQ(depth_error(resolve_optional(document, ref(start), SIZE_MAX)), SIZE_MAX);
        // Dropping errors makes a cycle indistinguishable from an absent object.
        EXPECT_FALSE(resolve_optional_or_none(document, ref(start), DEPTH).has_value()) << start;
    }
}

TEST(Resolve, DepthZeroResolvesOnlyDirectObjects) {
    const pdf::ParsedDocument document = chain_document();
    const PdfObject direct = PdfObject::integer(7);
    // A direct object needs no hop, so even depth 0 returns it unchanged.
    const auto itself = resolve(document, direct, 0);
    ASSERT_TRUE(itself.has_value());
    EXPECT_EQ(*itself, direct);
    // Object 400 exists, but reaching it takes one hop, which depth 0 does not allow; the error
    // reports 0 as the limit.
    EXPECT_EQ(depth_error(resolve(document, ref(400), 0)), 0u);
    EXPECT_EQ(depth_error(resolve_optional(document, ref(400), 0)), 0u);
    // The missing object is noticed before the depth bound.
    const auto missing = resolve(document, ref(999), 0);
    ASSERT_FALSE(missing.has_value());
    // Any other error kind would make get_if return null, and the next assertion would stop the
    // test.
    const auto* unexpected = missing.error().get_if<PdfError::UnexpectedObject>();
    ASSERT_NE(unexpected, nullptr);
    EXPECT_EQ(unexpected->what, "missing indirect object");
}

TEST(Resolve, AbsentObjectIsNothingExceptForResolve) {
    const pdf::ParsedDocument document = chain_document();
    // For resolve_optional, a dangling reference is a success holding nothing, so callers can tell
    // absence from failure.
    const auto optional = resolve_optional(document, ref(999), DEPTH);
    ASSERT_TRUE(optional.has_value());
    EXPECT_FALSE(optional->has_value());
    EXPECT_FALSE(resolve_optional_or_none(document, ref(999), DEPTH).has_value());
    // Only resolve, which must produce an object, treats the same dangling reference as an error.
    EXPECT_FALSE(resolve(document, ref(999), DEPTH).has_value());
    // The generation must match as well.
    EXPECT_FALSE(resolve_optional_or_none(document, PdfObject::reference({400, 1}), DEPTH));
}

// Object 1 holds one entry per situation; the others are targets of its references.
pdf::ParsedDocument entries_document() {
    // Targets 20 to 24 are one hop away and hold a name, an integer, a boolean, null and a
    // one-character string. Object 99 is never defined, so /Absent dangles. Objects 30 to 32
    // repeat the self and mutual cycles of the chain document.
    return load(PdfBuilder()
                    .object(1, "<< /Name /N /NameRef 20 0 R /Int 3 /IntRef 21 0 R /Real 3.0 "
                               "/True true /BoolRef 22 0 R /Null null /NullRef 23 0 R "
                               "/Absent 99 0 R /Empty () /Short 24 0 R /Text (xy) "
                               "/SelfRef 30 0 R /CycleRef 31 0 R >>")
                    .object(20, "/Target")
                    .object(21, "7")
                    .object(22, "false")
                    .object(23, "null")
                    .object(24, "(a)")
                    .object(30, "30 0 R")
                    .object(31, "32 0 R")
                    .object(32, "31 0 R"));
}

// Holds the expected answers of each helper for one key. An empty optional means the helper
// returns nothing for that key. The first two bools are the answers of the has_ helpers, and
// contains is the answer of contains_key.
struct EntryCase {
    std::string key;
    std::optional<std::string_view> name;
    std::optional<std::int64_t> integer;
    std::optional<bool> boolean;
    bool non_empty_string;
    bool non_null;
    bool contains;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to label each parameter
// by its key alone in failure output.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.key; }

class EntryHelperTest : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryHelperTest, EachHelperAnswersForTheResolvedValue) {
    const EntryCase& c = GetParam();
    const pdf::ParsedDocument document = entries_document();
    const pdf::PdfDictionary& entries = dictionary_of(document, 1);
    const auto name = resolved_name(document, entries, c.key, DEPTH);
    const auto integer = resolved_integer(document, entries, c.key, DEPTH);
    const auto boolean = resolved_bool(document, entries, c.key, DEPTH);
    const auto non_empty = has_non_empty_string_entry(document, entries, c.key, DEPTH);
    const auto non_null = has_non_null_entry(document, entries, c.key, DEPTH);
    // Every helper must succeed for these keys; only the cycle keys, tested separately, are
    // expected to fail.
    ASSERT_TRUE(name && integer && boolean && non_empty && non_null);
    EXPECT_EQ(*name, c.name);
    EXPECT_EQ(*integer, c.integer);
    EXPECT_EQ(*boolean, c.boolean);
    EXPECT_EQ(*non_empty, c.non_empty_string);
    EXPECT_EQ(*non_null, c.non_null);
    EXPECT_EQ(contains_key(entries, c.key), c.contains);
}

// The helpers judge a value after following its reference, so NameRef, IntRef and BoolRef answer
// like their targets. has_non_null_entry treats a dangling reference (Absent) like null. An empty
// string is non-null but is not a non-empty string. contains_key reports a key holding a direct
// null as absent, and a key never written (Missing) gives false or nothing everywhere.
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryHelperTest,
    testing::Values(
        EntryCase{"Name", "N", {}, {}, false, true, true},
        EntryCase{"NameRef", "Target", {}, {}, false, true, true},
        EntryCase{"Int", {}, 3, {}, false, true, true},
        EntryCase{"IntRef", {}, 7, {}, false, true, true},
        // A real is never an integer.
        EntryCase{"Real", {}, {}, {}, false, true, true},
        EntryCase{"True", {}, {}, true, false, true, true},
        EntryCase{"BoolRef", {}, {}, false, false, true, true},
        EntryCase{"Null", {}, {}, {}, false, false, false},
        // contains_key does not resolve: a reference to null is present.
        EntryCase{"NullRef", {}, {}, {}, false, false, true},
        EntryCase{"Absent", {}, {}, {}, false, false, true},
        EntryCase{"Empty", {}, {}, {}, false, true, true},
        EntryCase{"Short", {}, {}, {}, true, true, true},
        EntryCase{"Text", {}, {}, {}, true, true, true},
        EntryCase{"Missing", {}, {}, {}, false, false, false}));

TEST(EntryHelpers, CyclesFailWithTheLimit) {
    const pdf::ParsedDocument document = entries_document();
    const pdf::PdfDictionary& entries = dictionary_of(document, 1);
    // Every resolving helper passes the cycle's depth error through instead of returning nothing.
    // contains_key still answers true because it only looks at the dictionary.
    for (const char* key : {"SelfRef", "CycleRef"}) {
        EXPECT_EQ(depth_error(resolved_name(document, entries, key, DEPTH)), DEPTH) << key;
        EXPECT_EQ(depth_error(resolved_integer(document, entries, key, DEPTH)), DEPTH) << key;
        EXPECT_EQ(depth_error(resolved_bool(document, entries, key, DEPTH)), DEPTH) << key;
        EXPECT_EQ(depth_error(has_non_empty_string_entry(document, entries, key, DEPTH)), DEPTH);
        EXPECT_EQ(depth_error(has_non_null_entry(document, entries, key, DEPTH)), DEPTH) << key;
        EXPECT_TRUE(contains_key(entries, key));
    }
    // One hop is already too many at depth 0.
    EXPECT_EQ(depth_error(resolved_integer(document, entries, "IntRef", 0)), 0u);
    // A direct value needs no hop, so depth 0 still succeeds; the dereference relies on that
    // success.
    EXPECT_EQ(*resolved_integer(document, entries, "Int", 0), 3);
}

TEST(ObjectNumber, ReadsDirectIntegersAndRealsOnly) {
    // Integers are widened to double, so 3 and 3.0 read the same.
    EXPECT_EQ(object_number(PdfObject::integer(3)), 3.0);
    EXPECT_EQ(object_number(PdfObject::real(3.0f)), 3.0);
    // The single-precision value, widened.
    EXPECT_EQ(object_number(PdfObject::real(0.1f)), static_cast<double>(0.1f));
    // The reference is not followed, even though object 21 would yield 7, and a name spelling a
    // number is not parsed.
    EXPECT_FALSE(object_number(ref(21)).has_value());
    EXPECT_FALSE(object_number(PdfObject::name("3")).has_value());
}

TEST(Accessors, TakeTheValueAsWrittenAndNeverResolve) {
    const pdf::ParsedDocument document =
        load(PdfBuilder()
                 .object(1, "<< /Array [1 2] /Dict << /A 1 >> /Int 5 /Name /N /Real 5.0 >>")
                 .stream(2, "/Type /XObject", "data"));
    const pdf::PdfDictionary& entries = dictionary_of(document, 1);
    // These keys are written just above, so get is dereferenced without a check.
    const PdfObject& array = *entries.get("Array");
    const PdfObject& dictionary = *entries.get("Dict");
    const PdfObject& stream = *document.object({2, 0});

    // Each accessor answers only for its own type and never converts, so a real is not accepted as
    // an integer.
    ASSERT_TRUE(object_as_array(array).has_value());
    EXPECT_EQ(object_as_array(array)->size(), 2u);
    // Pointer equality checks that the accessor returns the object's own dictionary, not a
    // separate one.
    EXPECT_EQ(object_as_dictionary(dictionary), &dictionary.dictionary_value());
    EXPECT_EQ(object_as_integer(*entries.get("Int")), 5);
    EXPECT_FALSE(object_as_integer(*entries.get("Real")).has_value());
    EXPECT_EQ(object_as_name(*entries.get("Name")), "N");
    EXPECT_EQ(object_as_stream(stream), &stream.stream_value());
    // A stream is not a dictionary, but is dictionary-based.
    EXPECT_EQ(object_as_dictionary(stream), nullptr);
    // dictionary_based accepts both dictionaries and streams, giving a stream's own dictionary,
    // and returns null for anything else, such as an array.
    EXPECT_EQ(dictionary_based(stream), &stream.stream_value().dictionary());
    EXPECT_EQ(dictionary_based(dictionary), &dictionary.dictionary_value());
    EXPECT_EQ(dictionary_based(array), nullptr);

    // Object 2 is a stream, but through an unresolved reference every accessor answers nothing.
    const PdfObject to_stream = ref(2);
    EXPECT_FALSE(object_as_array(to_stream).has_value());
    EXPECT_EQ(object_as_dictionary(to_stream), nullptr);
    EXPECT_FALSE(object_as_integer(to_stream).has_value());
    EXPECT_FALSE(object_as_name(to_stream).has_value());
    EXPECT_EQ(object_as_stream(to_stream), nullptr);
    EXPECT_EQ(dictionary_based(to_stream), nullptr);
}

TEST(Visited, KeepsEightInPlaceThenGrowsWithTheSameAnswers) {
    Visited visited;
    // The first eight distinct ids stay in place, and is_spilled turns true only when a ninth
    // arrives. insert returns true for a new id and false for a repeat.
    for (std::uint32_t n = 1; n <= 8; ++n) EXPECT_TRUE(visited.insert(PdfObjectId{n, 0})) << n;
    EXPECT_FALSE(visited.is_spilled());
    for (std::uint32_t n = 1; n <= 8; ++n) EXPECT_FALSE(visited.insert(PdfObjectId{n, 0})) << n;
    // Same number, other generation: a different object.
    EXPECT_TRUE(visited.insert(pdf::PdfObjectRef{1, 1}));
    EXPECT_TRUE(visited.is_spilled());
    // Eight ids at generation 0 plus one at generation 1 make nine, and the repeats add nothing.
    EXPECT_EQ(visited.size(), 9u);
    // After the spill, the ids inserted before it are still found.
    for (std::uint32_t n = 1; n <= 8; ++n) EXPECT_FALSE(visited.insert(PdfObjectId{n, 0})) << n;
    EXPECT_FALSE(visited.insert(PdfObjectId{1, 1}));
    // A new id after spilling still grows the set: 10 is the tenth distinct id.
    EXPECT_TRUE(visited.insert(PdfObjectId{10, 0}));
    EXPECT_EQ(visited.size(), 10u);
}

// 10 is the root of an attribute chain, 11 its child, 12 a page below 11; 13 is a page whose
// parent is a stream; 40 and 41 are each other's parents; 50 has a parent that is absent,
// 51 one that is a number.
pdf::ParsedDocument inheritance_document() {
    // Object 10 has no /Parent, so walks from 12 and 11 stop there. /Rotate and /CropBox are set
    // only on 10. Object 11 has its own /Resources, which is an integer rather than a dictionary.
    return load(PdfBuilder()
                    .object(10, "<< /Type /Pages /Resources << /Font << >> >> /Rotate 90 "
                                "/CropBox 20 0 R >>")
                    .object(11, "<< /Type /Pages /Parent 10 0 R /Resources 5 >>")
                    .object(12, "<< /Type /Page /Parent 11 0 R >>")
                    .object(13, "<< /Type /Page /Parent 14 0 R >>")
                    .stream(14, "/Rotate 180", "")
                    .object(20, "[0 0 10 10]")
                    .object(40, "<< /Parent 41 0 R >>")
                    .object(41, "<< /Parent 40 0 R >>")
                    .object(50, "<< /Parent 99 0 R >>")
                    .object(51, "<< /Parent 7 >>"));
}

using Inherited = Result<std::optional<PdfObject>, PdfError>;

// Runs walk_inherited with only the reference depth changed from the default limits. The extractor
// accepts any value it is given. The result is therefore the raw value at the nearest node holding
// the key, or nothing when no node holds it.
Inherited inherited(const pdf::ParsedDocument& document, std::uint32_t start,
                    std::string_view key, std::size_t max_depth = DEPTH) {
    SafetyLimits limits;
    limits.max_reference_depth = max_depth;
    return walk_inherited(document, dictionary_of(document, start), limits, key,
                          [](const PdfObject& value) -> Inherited { return value; });
}

// Expects the walk to succeed and returns the found value as an integer. It returns nothing when
// the key is absent or the value is not an integer.
std::optional<std::int64_t> inherited_integer(const pdf::ParsedDocument& document,
                                              std::uint32_t start, std::string_view key) {
    const Inherited found = inherited(document, start, key);
    EXPECT_TRUE(found.has_value()) << key;
    return found && *found ? (*found)->as_integer() : std::nullopt;
}

TEST(WalkInherited, TheNearestNodeWithTheKeyDecides) {
    const pdf::ParsedDocument document = inheritance_document();
    // From 12 the walk passes 11, which lacks /Rotate, and takes 90 from 10.
    EXPECT_EQ(inherited_integer(document, 12, "Rotate"), 90);
    EXPECT_EQ(inherited_integer(document, 11, "Rotate"), 90);
    // A stream's dictionary is a parent as well.
    EXPECT_EQ(inherited_integer(document, 13, "Rotate"), 180);
    // The extractor sees the value as written.
    const Inherited crop = inherited(document, 12, "CropBox");
    ASSERT_TRUE(crop && *crop);
    // The reference to 20 is handed over unresolved; resolving it is left to the extractor.
    EXPECT_EQ(**crop, ref(20));

    // /Resources on 11 is a number: the walk stops there and the parent's is not consulted.
    SafetyLimits limits;
    bool extracted = false;
    // This extractor resolves the value and accepts only a dictionary. At 11 it meets the integer
    // 5 and returns nothing. The walk reports that nothing instead of moving on to the dictionary
    // on 10.
    const auto resources = walk_inherited(
        document, dictionary_of(document, 12), limits, "Resources",
        [&](const PdfObject& value) -> Result<std::optional<const pdf::PdfDictionary*>, PdfError> {
            extracted = true;
            // A resolution error would leave the lambda through the macro and become the walk's
            // error.
            KARVEL_TRY_ASSIGN(const auto resolved,
                              resolve_optional(document, value, limits.max_reference_depth));
            const pdf::PdfDictionary* dictionary = resolved ? resolved->as_dictionary() : nullptr;
            if (dictionary == nullptr) return std::nullopt;
            return dictionary;
        });
    ASSERT_TRUE(resources.has_value());
    // The extractor ran, so the walk reached 11's /Resources. The empty result is the extractor's
    // refusal, not a missing key.
    EXPECT_TRUE(extracted);
    EXPECT_FALSE(resources->has_value());
}

TEST(WalkInherited, EndsWithNothingWhereTheChainEnds) {
    const pdf::ParsedDocument document = inheritance_document();
    // Three ways a chain can end: 12 climbs to 10, which has no parent; 50's parent 99 does not
    // exist; 51's parent is an integer. None of these is an error.
    for (std::uint32_t start : {12u, 50u, 51u}) {
        const Inherited found = inherited(document, start, "Missing");
        ASSERT_TRUE(found.has_value()) << start;
        EXPECT_FALSE(found->has_value()) << start;
    }
}

TEST(WalkInherited, ParentCycleAndOverLongChainsFail) {
    const pdf::ParsedDocument document = inheritance_document();
    // Objects 40 and 41 point at each other, so the walk fails with the configured limit, and even
    // SIZE_MAX does not let it run forever.
    EXPECT_EQ(depth_error(inherited(document, 40, "Rotate")), DEPTH);
    EXPECT_EQ(depth_error(inherited(document, 41, "Rotate", SIZE_MAX)), SIZE_MAX);
    // 12 reaches /Rotate on 10 in two steps to parents.
    EXPECT_TRUE(inherited(document, 12, "Rotate", 2).has_value());
    // Two steps are needed, so a bound of 1 fails on the second step and reports 1.
    EXPECT_EQ(depth_error(inherited(document, 12, "Rotate", 1)), 1u);
    // The key on the start node needs no step at all.
    EXPECT_TRUE(inherited(document, 10, "Rotate", 0).has_value());
}

TEST(WalkInherited, PassesTheExtractorsErrorOn) {
    const pdf::ParsedDocument document = inheritance_document();
    // The extractor is called only where the key is found, here on 10. Its error is returned
    // unchanged rather than treated as nothing.
    const auto result = walk_inherited(
        document, dictionary_of(document, 12), SafetyLimits{}, "Rotate",
        [](const PdfObject&) -> Result<std::optional<int>, PdfError> {
            return fail(PdfError::UnexpectedObject{"from the extractor"});
        });
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is<PdfError::UnexpectedObject>());
}

}  // namespace
}  // namespace karvel
