// The object model as the loader builds it: every kind of value, dictionaries, references,
// structural equality and stream decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "karvel/platform/pdf/document.hpp"
#include "pdf_builder.hpp"
#include "pdf_fixtures.hpp"

namespace karvel::pdf {
namespace {

using test::PdfBuilder;

ParsedDocument load(const std::string& bytes) {
    // Default options: strict loading with the default decoded-size limit.
    auto document = ParsedDocument::load_from_memory(std::string_view(bytes), PdfLoadOptions{});
    EXPECT_TRUE(document.has_value()) << document.error().message();
    // A failed load is recorded through EXPECT_TRUE, and an empty document is returned instead of
    // aborting the test.
    return document ? std::move(document).value() : ParsedDocument();
}

// A minimal document whose object 4 is `body`.
ParsedDocument load_with(const std::string& body) {
    // Objects 1 to 3 come from the minimal builder; every value case is object 4.
    return load(PdfBuilder::minimal().object(4, body).build());
}

struct ValueCase {
    const char* name;
    const char* source;
    std::function<void(const PdfObject&)> check;
};

void expect_string(const PdfObject& object, std::string_view bytes, PdfStringForm form) {
    ASSERT_TRUE(object.is_string());
    EXPECT_EQ(object.string_bytes(), bytes);
    EXPECT_EQ(object.string_form(), form);
}

const std::vector<ValueCase>& value_cases() {
    // The cases pin down parsing rules: integers past the int64 range become reals, reals are
    // single precision and overflow to infinity, an incomplete #xx escape in a name stays literal,
    // and an odd final hex digit acts as if followed by 0.
    static const std::vector<ValueCase> cases = {
        {"Null", "null", [](const PdfObject& o) { EXPECT_TRUE(o.is_null()); }},
        {"True", "true", [](const PdfObject& o) { EXPECT_EQ(o.as_boolean(), true); }},
        {"False", "false", [](const PdfObject& o) { EXPECT_EQ(o.as_boolean(), false); }},
        {"Integer", "-17", [](const PdfObject& o) { EXPECT_EQ(o.as_integer(), -17); }},
        {"IntegerWithPlus", "+5", [](const PdfObject& o) { EXPECT_EQ(o.as_integer(), 5); }},
        {"LargestInteger", "9223372036854775807",
         [](const PdfObject& o) { EXPECT_EQ(o.as_integer(), INT64_MAX); }},
        {"SmallestInteger", "-9223372036854775808",
         [](const PdfObject& o) { EXPECT_EQ(o.as_integer(), INT64_MIN); }},
        {"IntegerBeyondRangeIsReal", "9223372036854775808",
         [](const PdfObject& o) { EXPECT_EQ(o.as_real(), 9223372036854775808.0f); }},
        {"Real", "3.25", [](const PdfObject& o) { EXPECT_EQ(o.as_real(), 3.25f); }},
        {"RealSinglePrecision", "0.1", [](const PdfObject& o) { EXPECT_EQ(o.as_real(), 0.1f); }},
        {"RealLeadingPoint", "-.5", [](const PdfObject& o) { EXPECT_EQ(o.as_real(), -0.5f); }},
        {"RealTrailingPoint", "4.", [](const PdfObject& o) { EXPECT_EQ(o.as_real(), 4.0f); }},
        {"RealBeyondSinglePrecision", "1000000000000000000000000000000000000000000.0",
         [](const PdfObject& o) { EXPECT_TRUE(std::isinf(*o.as_real())); }},
        {"Name", "/Type", [](const PdfObject& o) { EXPECT_EQ(o.as_name(), "Type"); }},
        {"NameEscapes", "/A#20B#2f", [](const PdfObject& o) { EXPECT_EQ(o.as_name(), "A B/"); }},
        {"NameIncompleteEscapeStays", "/a#2", [](const PdfObject& o) { EXPECT_EQ(o.as_name(), "a#2"); }},
        {"EmptyName", "/", [](const PdfObject& o) { EXPECT_EQ(o.as_name(), ""); }},
        {"LiteralString", "(ABC)",
         [](const PdfObject& o) { expect_string(o, "ABC", PdfStringForm::Literal); }},
        {"LiteralEscapes", R"((a\nb\(c\)\\\101\0))",
         [](const PdfObject& o) {
             expect_string(o, std::string_view("a\nb(c)\\A\0", 9), PdfStringForm::Literal);
         }},
        {"LiteralNestedParentheses", "(a(b)c)",
         [](const PdfObject& o) { expect_string(o, "a(b)c", PdfStringForm::Literal); }},
        {"LiteralEndOfLineReadsAsLf", "(a\r\nb\rc)",
         [](const PdfObject& o) { expect_string(o, "a\nb\nc", PdfStringForm::Literal); }},
        {"LiteralLineContinuation", "(ab\\\r\ncd)",
         [](const PdfObject& o) { expect_string(o, "abcd", PdfStringForm::Literal); }},
        {"HexString", "<414243>",
         [](const PdfObject& o) { expect_string(o, "ABC", PdfStringForm::Hexadecimal); }},
        {"HexStringOddDigitsAndSpaces", "<41 42\n4>",
         [](const PdfObject& o) { expect_string(o, "AB@", PdfStringForm::Hexadecimal); }},
        {"EmptyHexString", "<>",
         [](const PdfObject& o) { expect_string(o, "", PdfStringForm::Hexadecimal); }},
        {"Array", "[1 /A (s) [2.5] null]",
         [](const PdfObject& o) {
             // as_array gives an optional view; the nested [2.5] is reached through array_items on
             // element 3.
             const auto items = o.as_array();
             ASSERT_TRUE(items.has_value());
             ASSERT_EQ(items->size(), 5u);
             EXPECT_EQ((*items)[0].as_integer(), 1);
             EXPECT_EQ((*items)[1].as_name(), "A");
             EXPECT_EQ((*items)[2].as_string(), "s");
             EXPECT_EQ((*items)[3].array_items()[0].as_real(), 2.5f);
             EXPECT_TRUE((*items)[4].is_null());
         }},
        {"ReferencesInsideArray", "[1 0 R 2 5 R 3]",
         [](const PdfObject& o) {
             // Each "n g R" triple becomes one reference item, so seven tokens give three items,
             // and the trailing 3 stays an integer.
             const auto items = o.array_items();
             ASSERT_EQ(items.size(), 3u);
             EXPECT_EQ(items[0].as_reference(), (PdfObjectRef{1, 0}));
             EXPECT_EQ(items[1].as_reference(), (PdfObjectRef{2, 5}));
             EXPECT_EQ(items[2].as_integer(), 3);
         }},
        {"Comment", "[1 % a comment ]\n2]",
         [](const PdfObject& o) { EXPECT_EQ(o.array_items().size(), 2u); }},
    };
    return cases;
}

// Prints only the case name when googletest reports a failing parameter.
void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class ObjectValue : public testing::TestWithParam<ValueCase> {};

TEST_P(ObjectValue, ParsesAsWritten) {
    // Each case is checked through a full document load, not by parsing the value alone.
    const ParsedDocument document = load_with(GetParam().source);
    const PdfObject* object = document.object({4, 0});
    ASSERT_NE(object, nullptr);
    GetParam().check(*object);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ObjectValue, testing::ValuesIn(value_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PdfDictionaryTest, KeepsSourceOrderAndTellsNullFromMissing) {
    const ParsedDocument document = load_with("<< /Z 1 /A null /M (x) >>");
    // The sample holds a key with an explicit null and later a missing key.
    const PdfDictionary* dictionary = document.object({4, 0})->as_dictionary();
    ASSERT_NE(dictionary, nullptr);
    std::vector<std::string_view> keys;
    // Iteration follows the source order Z, A, M, not a sorted order.
    for (const PdfDictionaryEntry& entry : *dictionary) keys.push_back(entry.key());
    EXPECT_EQ(keys, (std::vector<std::string_view>{"Z", "A", "M"}));
    ASSERT_NE(dictionary->get("A"), nullptr);
    // An explicit null is a present entry with a null value; a missing key gives nullptr from get
    // and false from contains.
    EXPECT_TRUE(dictionary->get("A")->is_null());
    EXPECT_EQ(dictionary->get("B"), nullptr);
    EXPECT_FALSE(dictionary->contains("B"));
}

TEST(PdfDictionaryTest, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    // Small dictionaries are searched in order, large ones through a sorted index.
    for (const int extra : {0, 30}) {
        std::string source = "<< /B 1 /A 2 ";
        // Keys go in descending order (K30 down to K1 when extra is 30), so lookups cannot rely on
        // source order being sorted.
        for (int i = extra; i > 0; --i) source += "/K" + std::to_string(i) + " " + std::to_string(i) + " ";
        source += "/B 3 >>";
        const ParsedDocument document = load_with(source);
        const PdfDictionary* dictionary = document.object({4, 0})->as_dictionary();
        ASSERT_NE(dictionary, nullptr);
        // The repeated /B counts once, so size is 2 + extra.
        EXPECT_EQ(dictionary->size(), std::size_t(2 + extra));
        EXPECT_EQ(dictionary->entries()[0].key(), "B");
        EXPECT_EQ(dictionary->entries()[0].value().as_integer(), 3);
        EXPECT_EQ(dictionary->entries()[1].key(), "A");
        EXPECT_EQ(dictionary->get("B")->as_integer(), 3);
        for (int i = 1; i <= extra; ++i) {
            ASSERT_NE(dictionary->get("K" + std::to_string(i)), nullptr) << i;
            EXPECT_EQ(dictionary->get("K" + std::to_string(i))->as_integer(), i);
            // K_i sits at index 2 + extra - i; with extra 30, K30 is at 2 and K1 at 31.
            EXPECT_EQ(dictionary->entries()[2 + extra - i].key(), "K" + std::to_string(i));
        }
        EXPECT_EQ(dictionary->get("K0"), nullptr);
    }
}

TEST(IndirectObjectTest, ReferenceValuedObjectStaysAReference) {
    // Object 4 refers to 5; objects 6 and 7 refer to each other.
    const ParsedDocument document = load(PdfBuilder::minimal()
                                             .object(4, "5 0 R")
                                             .object(5, "(target)")
                                             .object(6, "7 0 R")
                                             .object(7, "6 0 R")
                                             .build());
    const PdfObject* object = document.object({4, 0});
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->as_reference(), (PdfObjectRef{5, 0}));
    // dereference follows the reference from object 4 to the string in object 5.
    const PdfObject* target = document.dereference(*object);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->as_string(), "target");
    // A cycle never ends in a value.
    EXPECT_EQ(document.dereference(*document.object({6, 0})), nullptr);
}

TEST(IndirectObjectTest, MissingObjectGivesNothing) {
    // Both array items name objects that are absent: 99 does not exist, and 4 exists only with
    // generation 0.
    const ParsedDocument document = load_with("[99 0 R 4 1 R]");
    EXPECT_EQ(document.object({99, 0}), nullptr);
    EXPECT_EQ(document.object({4, 1}), nullptr);  // right number, wrong generation
    const auto items = document.object({4, 0})->array_items();
    EXPECT_EQ(document.dereference(items[0]), nullptr);
    EXPECT_EQ(document.dereference(items[1]), nullptr);
}

TEST(IndirectObjectTest, ObjectsInAscendingOrder) {
    const ParsedDocument document = load(PdfBuilder::minimal()
                                             .object(9, "1")
                                             .object(5, "2", 3)
                                             .object(7, "3")
                                             .build());
    std::vector<PdfObjectRef> ids;
    for (const PdfIndirectObject& object : document.objects()) ids.push_back(object.id);
    // Objects come back in ascending order by number, with the minimal builder's 1 to 3 first.
    EXPECT_EQ(ids, (std::vector<PdfObjectRef>{{1, 0}, {2, 0}, {3, 0}, {5, 3}, {7, 0}, {9, 0}}));
    EXPECT_EQ(document.object({5, 3})->as_integer(), 2);
}

struct EqualityCase {
    const char* left;
    const char* right;
    bool equal;
};

void PrintTo(const EqualityCase& c, std::ostream* out) { *out << c.left << " vs " << c.right; }

class StructuralEquality : public testing::TestWithParam<EqualityCase> {};

TEST_P(StructuralEquality, ComparesKindAndValue) {
    const EqualityCase& c = GetParam();
    // Both values sit in one array so they are parsed in the same context and compared as items.
    const ParsedDocument document =
        load_with(std::string("[") + c.left + " " + c.right + "]");
    const auto items = document.object({4, 0})->array_items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0] == items[1], c.equal) << c.left << " vs " << c.right;
    // Compared in both directions, so equality must be symmetric.
    EXPECT_EQ(items[1] == items[0], c.equal) << c.right << " vs " << c.left;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, StructuralEquality,
    testing::Values(EqualityCase{"(ABC)", "<414243>", false}, EqualityCase{"(ABC)", "(ABC)", true},
                    EqualityCase{"<414243>", "<41 42 43>", true}, EqualityCase{"1", "1.0", false},
                    EqualityCase{"1.5", "1.50", true}, EqualityCase{"/A", "(A)", false},
                    EqualityCase{"null", "null", true}, EqualityCase{"true", "false", false},
                    EqualityCase{"[1 2]", "[1 2]", true}, EqualityCase{"[1 2]", "[2 1]", false},
                    EqualityCase{"[1 2]", "[1 2 3]", false},
                    EqualityCase{"<< /A 1 /B 2 >>", "<< /B 2 /A 1 >>", true},
                    EqualityCase{"<< /A 1 >>", "<< /A 1 /B null >>", false},
                    EqualityCase{"<< /A [1 (x)] >>", "<< /A [1 <78>] >>", false},
                    EqualityCase{"5 0 R", "5 0 R", true}, EqualityCase{"5 0 R", "5 1 R", false}));

TEST(PdfStreamTest, DataAndItsPosition) {
    const std::string bytes =
        PdfBuilder::minimal().stream(4, "/Type /XObject", "hello\nworld").build();
    const ParsedDocument document = load(bytes);
    const PdfStream* stream = document.object({4, 0})->as_stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->data(), "hello\nworld");
    ASSERT_TRUE(stream->data_position().has_value());
    // data_position is the byte offset of the stream data in the source, so the same 11 bytes are
    // found there.
    EXPECT_EQ(bytes.substr(*stream->data_position(), 11), "hello\nworld");
    EXPECT_EQ(stream->dictionary().get("Type")->as_name(), "XObject");
    // A stream is not reported as a dictionary; its dictionary is reached through
    // as_stream()->dictionary().
    EXPECT_EQ(document.object({4, 0})->as_dictionary(), nullptr);
}

// One decode case: extra stream entries, raw data, the decode limit, and either the decoded bytes
// or the expected failure.
struct DecodeCase {
    const char* name;
    std::string entries;  // stream dictionary entries besides /Length
    std::string data;
    std::size_t limit;
    std::string expected;  // the decoded bytes, when no failure is expected
    DecompressFailure failure = DecompressFailure::None;
};

const std::vector<DecodeCase>& decode_cases() {
    // PNG "Up" predictor rows of 3 columns: the second row adds the first.
    static const std::string predicted("\x02\x01\x02\x03\x02\x01\x01\x01", 8);
    static const std::vector<DecodeCase> cases = {
        {"NoFilter", "", "plain", 100, "plain"},
        {"Flate", "/Filter /FlateDecode", test::deflate_bytes("inflated"), 100, "inflated"},
        {"FlateInArray", "/Filter [/Fl]", test::deflate_bytes("inflated"), 100, "inflated"},
        {"StopsBeforeImageFilter", "/Filter [/FlateDecode /JPXDecode]",
         test::deflate_bytes("codestream"), 100, "codestream"},
        {"FilterAndParametersByReference", "/Filter 5 0 R /DecodeParms 6 0 R",
         test::deflate_bytes(predicted), 100, std::string("\x01\x02\x03\x02\x03\x04", 6)},
        {"CryptIdentityPassesThrough",
         "/Filter [/Crypt /ASCIIHexDecode] /DecodeParms [<< /Name /Identity >> null]", "414243>",
         100, "ABC"},
        {"UnknownFilter", "/Filter /NoSuchDecode", "x", 100, "",
         DecompressFailure::UnsupportedFilter},
        {"CorruptFlate", "/Filter /FlateDecode", "not zlib data", 100, "",
         DecompressFailure::CorruptData},
        {"FilterNotAName", "/Filter 12", "x", 100, "", DecompressFailure::CorruptData},
        {"DecodedBeyondLimit", "/Filter /FlateDecode", test::deflate_bytes(std::string(200, 'a')), 100,
         "", DecompressFailure::DecodedSizeLimitExceeded},
        {"StoredBeyondLimit", "", std::string(101, 'a'), 100, "",
         DecompressFailure::DecodedSizeLimitExceeded},
    };
    return cases;
}

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class StreamDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(StreamDecode, ThroughTheFilterChain) {
    const DecodeCase& c = GetParam();
    // Objects 5 and 6 are added to every document, though only the by-reference case uses them.
    const ParsedDocument document = load(PdfBuilder::minimal()
                                             .stream(4, c.entries, c.data)
                                             .object(5, "/FlateDecode")
                                             .object(6, "<< /Predictor 12 /Columns 3 >>")
                                             .build());
    const PdfStream* stream = document.object({4, 0})->as_stream();
    ASSERT_NE(stream, nullptr);
    // The limit is per call, independent of the load options.
    const auto decoded = stream->decode_with_limit(c.limit);
    if (c.failure == DecompressFailure::None) {
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_EQ(*decoded, c.expected);
    } else {
        ASSERT_FALSE(decoded.has_value());
        // Every decode failure has the Decompress kind, with the specific reason in
        // decompress_failure.
        EXPECT_EQ(decoded.error().kind(), PdfParserErrorKind::Decompress);
        EXPECT_EQ(decoded.error().decompress_failure(), c.failure) << decoded.error().message();
        EXPECT_FALSE(decoded.error().message().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, StreamDecode, testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PdfStreamTest, ErrorTextQuotingFileBytesIsValidUtf8) {
    // The filter name carries a byte that is no UTF-8; the message quotes it.
    const ParsedDocument document =
        load(PdfBuilder::minimal().stream(4, "/Filter /Bad#FF#C3", "x").build());
    const PdfStream* stream = document.object({4, 0})->as_stream();
    ASSERT_NE(stream, nullptr);
    const auto decoded = stream->decode_with_limit(100);
    ASSERT_FALSE(decoded.has_value());
    // Each of the two bytes becomes U+FFFD (EF BF BD) in the displayed message.
    EXPECT_EQ(decoded.error().display(), "unsupported filter /Bad\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PdfStreamTest, FlateBombStopsAtTheLimitWithPeakMemoryNearIt) {
    constexpr std::size_t LIMIT = std::size_t{32} << 20;
    const std::string bomb = test::deflate_zeros(std::size_t{1} << 30);
    const ParsedDocument document =
        load(PdfBuilder::minimal().stream(4, "/Filter /FlateDecode", bomb).build());
    const PdfStream* stream = document.object({4, 0})->as_stream();
    ASSERT_NE(stream, nullptr);
    // Resets the high-water mark so VmHWM afterwards reflects only the decode.
    test::reset_memory_peak();
    const std::size_t before = test::memory_status("VmRSS");
    const auto decoded = stream->decode_with_limit(LIMIT);
    const std::size_t peak = test::memory_status("VmHWM");
    ASSERT_FALSE(decoded.has_value());
    EXPECT_TRUE(decoded.error().is_decoded_size_limit()) << decoded.error().message();
    // Taking min(before, peak) keeps the unsigned difference from wrapping if the peak reads below
    // the baseline.
    const std::size_t growth = peak - std::min(before, peak);
    std::printf("stream flate bomb: peak resident growth %.1f MiB under a %zu MiB limit\n",
                static_cast<double>(growth) / (1 << 20), LIMIT >> 20);
    // Peak growth may exceed the 32 MiB limit by at most 8 MiB, far below the 1 GiB the data would
    // inflate to.
    EXPECT_LT(growth, LIMIT + (std::size_t{8} << 20));
}

}  // namespace
}  // namespace karvel::pdf
