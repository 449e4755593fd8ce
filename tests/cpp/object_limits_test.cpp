// The PDF/A rules on header, implementation limits and streams: facts in, failures out.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/object_limits.hpp"

namespace karvel {
namespace {

using P = ValidationProfile;
using Id = std::optional<PdfObjectId>;

// Object ids for facts and expected failures; OBJ_30 has generation 2, which appears in messages
// as 30 2.
constexpr PdfObjectId OBJ_4{4, 0};
constexpr PdfObjectId OBJ_7{7, 0};
constexpr PdfObjectId OBJ_9{9, 0};
constexpr PdfObjectId OBJ_12{12, 0};
constexpr PdfObjectId OBJ_30{30, 2};

// The facts the three families read.
struct Facts {
    // The inputs of the three validators in one place; the content summary feeds both the
    // object-limit and the stream-safety checks.
    HeaderSummary header;
    ObjectLimitsSummary limits;
    StreamSafetySummary streams;
    ContentExecutionSummary content;

    // A default HeaderSummary raises header failures, as every_fault shows, so the constructor
    // marks the header sound and a fresh Facts raises nothing.
    Facts() {
        header.has_valid_header = true;
        header.has_valid_pdfa23_header = true;
        header.has_binary_comment = true;
    }
};

// Runs header, object-limit and stream-safety validation in that order into one
// ValidationFailures. Entries therefore appear in that order and failed_checks sums all three; the
// emission-order tests depend on this call order.
ValidationFailures evaluate(ValidationProfile profile, const Facts& facts) {
    ValidationFailures failures;
    validate_header(profile, facts.header, failures);
    validate_object_limits(profile, facts.limits, facts.content, failures);
    validate_stream_safety(profile, facts.streams, facts.content, failures);
    return failures;
}

// A content finding. For the integer, real and string rules its description becomes the failure
// message, while the underflow rule keeps its fixed text and takes only the finding's id.
RuleFailure finding(std::string description, Id id = std::nullopt) {
    return {id, std::move(description)};
}

// An expected failure of the Conformance category, with an id only where a single object is named.
ValidationFailure conformance(std::string rule_id, std::string message, Id id = std::nullopt) {
    return {std::move(rule_id), std::move(message), id, FailureCategory::Conformance};
}

// Fixed messages of rules whose failures do not take a finding's description.
const std::string ARRAY = "an array exceeds the 8,191-entry PDF/A-1 limit";
const std::string INTEGER = "an integer is outside the inclusive PDF/A-1 range";
const std::string REAL = "a real number is outside the inclusive PDF/A range";
const std::string STRING = "a string exceeds the PDF/A string-length limit";
const std::string MINIMUM =
    "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum";
const std::string HEX_LENGTH =
    "a hexadecimal string contains an odd number of non-whitespace characters";
const std::string XREF_STREAM = "the document contains an xref stream";

// name labels the trace and set writes the fault into a default Facts. expected lists failures in
// emission order, and failed_checks counts each offending entry even when several collapse into
// one failure.
struct Case {
    const char* name;
    ValidationProfile profile;
    std::function<void(Facts&)> set;
    std::vector<ValidationFailure> expected;
    std::uint64_t failed_checks;
};

TEST(SyntaxRules, FactsBecomeFailures) {
    // The first rows show that a header invalid only for parts 2 and 3 is ignored under 1b and
    // reported under 2b, whose message still speaks of the general %PDF-n.m form.
    const Case cases[] = {
        {"sound facts", P::PdfA2u, [](Facts&) {}, {}, 0},
        {"version 2.0 header under 1b", P::PdfA1b,
         [](Facts& f) { f.header.has_valid_pdfa23_header = false; }, {}, 0},
        {"version 2.0 header under 2b", P::PdfA2b,
         [](Facts& f) { f.header.has_valid_pdfa23_header = false; },
         {conformance("PDFA1B-HEADER-001",
                      "the file must start with a PDF header in the form %PDF-n.m")},
         1},
        {"no binary comment, data after %%EOF", P::PdfA1a,
         [](Facts& f) {
             // Two header faults give two separate failures and two checks, the binary comment
             // first.
             f.header.has_binary_comment = false;
             f.header.has_post_eof_data = true;
         },
         {conformance("PDFA1B-HEADER-BINARY-COMMENT-001",
                      "the PDF header must be immediately followed by a comment with four bytes "
                      "above 127"),
          conformance("PDFA1B-POST-EOF-DATA-001", "data follows the last %%EOF marker")},
         2},

        // A list of object ids names its object only when it has exactly one entry.
        {"one oversized array", P::PdfA1b,
         [](Facts& f) { f.limits.oversized_arrays = {OBJ_7}; },
         {conformance("PDFA1B-ARRAY-LENGTH-001", ARRAY, OBJ_7)}, 1},
        {"three oversized arrays in two objects", P::PdfA1b,
         [](Facts& f) { f.limits.oversized_arrays = {OBJ_7, OBJ_7, OBJ_9}; },
         {conformance("PDFA1B-ARRAY-LENGTH-001", ARRAY)}, 3},
        {"two oversized arrays in one object", P::PdfA1b,
         [](Facts& f) { f.limits.oversized_arrays = {OBJ_7, OBJ_7}; },
         {conformance("PDFA1B-ARRAY-LENGTH-001", ARRAY)}, 2},
        {"arrays and dictionaries are not limited under 2b", P::PdfA2b,
         [](Facts& f) {
             // Part 2 ignores the array and dictionary lists entirely, adding no checks. In the
             // rows above duplicates still count: {OBJ_7, OBJ_7} has two entries, so its failure
             // names no object and failed_checks is 2.
             f.limits.oversized_arrays = {OBJ_7, OBJ_7, OBJ_9};
             f.limits.oversized_dictionaries = {OBJ_7};
         },
         {}, 0},
        {"oversized dictionary", P::PdfA1a,
         [](Facts& f) { f.limits.oversized_dictionaries = {OBJ_30}; },
         {conformance("PDFA1B-DICTIONARY-LENGTH-001",
                      "a dictionary exceeds the 4,095-entry PDF/A-1 limit", OBJ_30)},
         1},

        // The same rule from an object and from content streams: two failures, the object's
        // first.
        {"integers in an object and in content", P::PdfA2b,
         [](Facts& f) {
             // The object's failure uses the fixed message; the content's takes the finding's
             // description and id, on which both findings agree here. failed_checks is 1 + 2 = 3.
             f.limits.out_of_range_integers = {OBJ_4};
             f.content.out_of_range_integers = {finding("page 1 content", OBJ_9),
                                                finding("page 1 content", OBJ_9)};
         },
         {conformance("PDFA1B-INTEGER-RANGE-001", INTEGER, OBJ_4),
          conformance("PDFA1B-INTEGER-RANGE-001", "page 1 content", OBJ_9)},
         3},
        {"reals under 1b", P::PdfA1b,
         [](Facts& f) {
             // Part 1 reads out_of_range_reals and ignores the _pdfa_2 list; the content real is
             // reported without an id, for 2 checks.
             f.limits.out_of_range_reals = {OBJ_4};
             f.limits.out_of_range_reals_pdfa_2 = {OBJ_9};
             f.content.out_of_range_reals = {finding("page 2 content")};
         },
         {conformance("PDFA1B-REAL-RANGE-001", REAL, OBJ_4),
          conformance("PDFA1B-REAL-RANGE-001", "page 2 content")},
         2},
        {"reals under 2b: content reals are not read", P::PdfA2b,
         [](Facts& f) {
             // Part 2 reads the _pdfa_2 list instead and does not read content reals at all, so
             // one check counts.
             f.limits.out_of_range_reals = {OBJ_4};
             f.limits.out_of_range_reals_pdfa_2 = {OBJ_9};
             f.content.out_of_range_reals = {finding("page 2 content")};
         },
         {conformance("PDFA1B-REAL-RANGE-001", REAL, OBJ_9)}, 1},
        {"strings of the PDF/A-2 limit only", P::PdfA1b,
         [](Facts& f) {
             // The _pdfa_2 string lists play no part under part 1.
             f.limits.overlong_strings_pdfa_2 = {OBJ_4};
             f.content.overlong_strings_pdfa_2 = {finding("page 1 content")};
         },
         {}, 0},
        {"strings of the PDF/A-2 limit under 3u", P::PdfA3u,
         [](Facts& f) {
             // Under 3u the same lists raise an object failure and a content failure that keeps
             // the finding's description but has no id.
             f.limits.overlong_strings_pdfa_2 = {OBJ_4};
             f.content.overlong_strings_pdfa_2 = {finding("page 1 content")};
         },
         {conformance("PDFA1B-STRING-LENGTH-001", STRING, OBJ_4),
          conformance("PDFA1B-STRING-LENGTH-001", "page 1 content")},
         2},
        {"underflows only in content", P::PdfA3a,
         [](Facts& f) {
             // Underflows merge into one failure with the fixed MINIMUM message; from two content
             // findings it takes the first one's id, OBJ_12, while counting both.
             f.content.underflow_reals_pdfa_2 = {finding("page 1 content", OBJ_12),
                                                 finding("page 2 content", OBJ_9)};
         },
         {conformance("PDFA1B-REAL-MINIMUM-001", MINIMUM, OBJ_12)}, 2},
        {"underflows in objects and content", P::PdfA2a,
         [](Facts& f) {
             // Objects and content merge too, and the id is the first object entry's, OBJ_9, even
             // with three entries in all, unlike the array rule; 2 + 1 = 3 checks.
             f.limits.underflow_reals_pdfa_2 = {OBJ_9, OBJ_4};
             f.content.underflow_reals_pdfa_2 = {finding("page 1 content", OBJ_12)};
         },
         {conformance("PDFA1B-REAL-MINIMUM-001", MINIMUM, OBJ_9)}, 3},
        {"underflow in content without object", P::PdfA2b,
         [](Facts& f) { f.content.underflow_reals_pdfa_2 = {finding("inline content")}; },
         {conformance("PDFA1B-REAL-MINIMUM-001", MINIMUM)}, 1},
        {"underflows are no fault of PDF/A-1", P::PdfA1b,
         [](Facts& f) {
             // Part 1 has no minimum rule, so neither list counts.
             f.limits.underflow_reals_pdfa_2 = {OBJ_9};
             f.content.underflow_reals_pdfa_2 = {finding("page 1 content", OBJ_12)};
         },
         {}, 0},
        {"too many indirect objects", P::PdfA3b,
         [](Facts& f) { f.limits.too_many_indirect_objects = true; },
         {conformance("PDFA1B-INDIRECT-OBJECT-COUNT-001",
                      "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit")},
         1},

        {"external data in two streams", P::PdfA1b,
         [](Facts& f) {
             // External entries become one failure whose message lists each stream as stream
             // object N G contains its keys, separated by semicolons. With two streams no object
             // is named, and each stream counts once.
             f.streams.external_stream_entries = {{OBJ_4, {"F"}}, {OBJ_9, {"F", "FFilter"}}};
         },
         {conformance("PDFA1B-STREAM-EXTERNAL-DATA-001",
                      "stream object 4 0 contains F; stream object 9 0 contains F, FFilter")},
         2},
        {"external data in one stream", P::PdfA2u,
         [](Facts& f) {
             // A single stream gets its id, and its keys are joined with commas in the order
             // given.
             f.streams.external_stream_entries = {{OBJ_30, {"F", "FFilter", "FDecodeParms"}}};
         },
         {conformance("PDFA1B-STREAM-EXTERNAL-DATA-001",
                      "stream object 30 2 contains F, FFilter, FDecodeParms", OBJ_30)},
         1},
        {"LZW under 1b", P::PdfA1b,
         [](Facts& f) {
             // Part 1 reports lzw_filters under the LZW rule and ignores invalid_filters_pdfa2.
             f.streams.lzw_filters = {OBJ_7};
             f.streams.invalid_filters_pdfa2 = {OBJ_7};
         },
         {conformance("PDFA1B-STREAM-LZW-001",
                      "a parsed stream declares the forbidden LZWDecode filter", OBJ_7)},
         1},
        {"LZW under 2b", P::PdfA2b,
         [](Facts& f) {
             // Parts 2 and 3 use the general filter rule from invalid_filters_pdfa2 and ignore
             // lzw_filters, so the stream counts once.
             f.streams.lzw_filters = {OBJ_7};
             f.streams.invalid_filters_pdfa2 = {OBJ_7};
         },
         {conformance("PDFA1B-STREAM-FILTER-001",
                      "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, "
                      "including LZWDecode",
                      OBJ_7)},
         1},
        {"signatures under 3b", P::PdfA3b,
         [](Facts& f) {
             // Each signature list is its own failure; the certificate list has two entries and so
             // names no object. Checks: 1 + 2 + 1 = 4.
             f.streams.invalid_signature_byte_ranges = {OBJ_12};
             f.streams.invalid_signature_certificates = {OBJ_12, OBJ_30};
             f.streams.invalid_signature_signer_counts = {OBJ_30};
         },
         {conformance("PDFA1B-SIGNATURE-BYTERANGE-001",
                      "a signature /ByteRange does not cover the complete PDF except for its "
                      "signature contents",
                      OBJ_12),
          conformance("PDFA1B-SIGNATURE-CERTIFICATE-001",
                      "a parsed PKCS#7 signature does not contain a signing certificate"),
          conformance("PDFA1B-SIGNATURE-SIGNER-COUNT-001",
                      "a parsed PKCS#7 signature does not contain exactly one signer", OBJ_30)},
         4},
        {"signatures are not judged under 1a", P::PdfA1a,
         [](Facts& f) {
             // Part 1 evaluates no signature rule.
             f.streams.invalid_signature_byte_ranges = {OBJ_12};
             f.streams.invalid_signature_certificates = {OBJ_12};
             f.streams.invalid_signature_signer_counts = {OBJ_12};
         },
         {}, 0},
        {"inline image filter under 2u", P::PdfA2u,
         [](Facts& f) { f.content.inline_image_invalid_filter_context = "page 3 inline image"; },
         {conformance("PDFA1B-INLINE-IMAGE-FILTER-001",
                      "page 3 inline image declares a filter that PDF/A-2 and PDF/A-3 do not "
                      "permit")},
         1},
        {"inline image filter under 1b", P::PdfA1b,
         [](Facts& f) { f.content.inline_image_invalid_filter_context = "page 3 inline image"; },
         {}, 0},
        {"xref stream data without listed streams", P::PdfA1b,
         [](Facts& f) { f.streams.has_xref_stream = true; },
         {conformance("PDFA1B-XREF-STREAM-001", XREF_STREAM)}, 1},
        {"one xref stream, also the document's", P::PdfA1b,
         [](Facts& f) {
             // With the flag and a one-entry list the failure names OBJ_12 and counts once. The
             // flag alone, in the row before, gives one unnamed failure; two listed streams
             // without the flag, in the next, count twice.
             f.streams.has_xref_stream = true;
             f.streams.xref_streams = {OBJ_12};
         },
         {conformance("PDFA1B-XREF-STREAM-001", XREF_STREAM, OBJ_12)}, 1},
        {"two xref streams", P::PdfA1a,
         [](Facts& f) { f.streams.xref_streams = {OBJ_9, OBJ_12}; },
         {conformance("PDFA1B-XREF-STREAM-001", XREF_STREAM)}, 2},
        {"xref streams are permitted under 2b", P::PdfA2b,
         [](Facts& f) {
             // Part 2 permits xref streams, so neither the flag nor the list counts.
             f.streams.has_xref_stream = true;
             f.streams.xref_streams = {OBJ_12};
         },
         {}, 0},
        {"odd hex strings in content and in an object", P::PdfA1b,
         [](Facts& f) {
             // Odd hex strings in objects and in content merge into one failure counted once.
             f.streams.has_odd_hex_string = true;
             f.content.has_odd_hex_string = true;
         },
         {conformance("PDFA1B-HEX-STRING-LENGTH-001", HEX_LENGTH)}, 1},
        {"non-hex character in content", P::PdfA3u,
         [](Facts& f) { f.content.has_non_hex_character = true; },
         {conformance("PDFA1B-HEX-STRING-CHARACTERS-001",
                      "a hexadecimal string contains a non-hexadecimal character")},
         1},
        {"xref syntax under 1b", P::PdfA1b,
         [](Facts& f) {
             // Under part 1 both xref syntax flags fail, subsection spacing first.
             f.streams.has_invalid_xref_subsection_spacing = true;
             f.streams.has_invalid_xref_eol = true;
         },
         {conformance("PDFA1B-XREF-SUBSECTION-SPACING-001",
                      "an xref subsection header does not separate its numbers with one SPACE "
                      "character"),
          conformance("PDFA1B-XREF-EOL-001",
                      "the xref keyword is not followed by exactly one EOL marker")},
         2},
        {"xref spacing is no fault under 2b", P::PdfA2b,
         [](Facts& f) {
             // Parts 2 and 3 drop only the subsection spacing rule; the EOL rule stays.
             f.streams.has_invalid_xref_subsection_spacing = true;
             f.streams.has_invalid_xref_eol = true;
         },
         {conformance("PDFA1B-XREF-EOL-001",
                      "the xref keyword is not followed by exactly one EOL marker")},
         1},
        {"object syntax, stream length and EOL", P::PdfA2b,
         [](Facts& f) {
             // Three failures, the length one unnamed because it has two entries, for 1 + 2 + 1 =
             // 4 checks.
             f.streams.has_invalid_indirect_object_syntax = true;
             f.streams.invalid_lengths = {OBJ_4, OBJ_9};
             f.streams.invalid_eol_markers = {OBJ_9};
         },
         {conformance("PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
                      "an indirect object header or endobj keyword has invalid PDF/A-1 spacing"),
          conformance("PDFA1B-STREAM-LENGTH-001",
                      "a stream /Length does not match its raw content length"),
          conformance("PDFA1B-STREAM-EOL-001",
                      "a stream has invalid EOL markers around stream data", OBJ_9)},
         4},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE attaches the row name to every failure inside the iteration, and a fresh
        // Facts per row keeps rows independent.
        SCOPED_TRACE(c.name);
        Facts facts;
        c.set(facts);
        const ValidationFailures failures = evaluate(c.profile, facts);
        EXPECT_EQ(failures.entries, c.expected);
        // Checked separately because collapsed failures hide how many entries were counted.
        EXPECT_EQ(failures.failed_checks, c.failed_checks);
    }
}

// Every fact at fault: the order of emission, and how many failures each profile family can
// raise at most.
Facts every_fault() {
    // Every fact at fault, each list a single OBJ_4 entry. The header is reset to HeaderSummary{},
    // whose default flags fail the header checks.
    Facts f;
    f.header = HeaderSummary{};
    f.header.has_post_eof_data = true;
    f.limits.out_of_range_integers = {OBJ_4};
    f.limits.out_of_range_reals = {OBJ_4};
    f.limits.out_of_range_reals_pdfa_2 = {OBJ_4};
    f.limits.underflow_reals_pdfa_2 = {OBJ_4};
    // Both the part 1 and the part 2 string lists are set, so each family finds a string fault
    // whichever list it reads.
    f.limits.overlong_strings = {OBJ_4};
    f.limits.overlong_strings_pdfa_2 = {OBJ_4};
    f.limits.overlong_names = {OBJ_4};
    f.limits.oversized_arrays = {OBJ_4};
    f.limits.oversized_dictionaries = {OBJ_4};
    f.limits.too_many_indirect_objects = true;
    f.content.out_of_range_integers = {finding("c")};
    f.content.out_of_range_reals = {finding("c")};
    f.content.underflow_reals_pdfa_2 = {finding("c")};
    f.content.overlong_names = {finding("c")};
    f.content.overlong_strings = {finding("c")};
    f.content.overlong_strings_pdfa_2 = {finding("c")};
    f.content.inline_image_invalid_filter_context = "page 1 inline image";
    f.content.has_odd_hex_string = true;
    f.content.has_non_hex_character = true;
    f.streams.external_stream_entries = {{OBJ_4, {"F"}}};
    f.streams.lzw_filters = {OBJ_4};
    f.streams.invalid_filters_pdfa2 = {OBJ_4};
    f.streams.xref_streams = {OBJ_4};
    f.streams.has_xref_stream = true;
    f.streams.invalid_lengths = {OBJ_4};
    f.streams.invalid_eol_markers = {OBJ_4};
    f.streams.has_invalid_xref_subsection_spacing = true;
    f.streams.has_invalid_xref_eol = true;
    f.streams.has_invalid_indirect_object_syntax = true;
    f.streams.invalid_signature_byte_ranges = {OBJ_4};
    f.streams.invalid_signature_certificates = {OBJ_4};
    f.streams.invalid_signature_signer_counts = {OBJ_4};
    return f;
}

// Only rule ids are compared, so the emission tests pin the order and presence of rules without
// restating messages or ids.
std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> ids;
    for (const ValidationFailure& f : failures.entries) ids.push_back(f.rule_id);
    return ids;
}

TEST(SyntaxRules, EmissionOrderUnderPartOne) {
    for (ValidationProfile profile : {P::PdfA1b, P::PdfA1a}) {
        // Part 1 yields 24 failures: three header rules, six object-limit rules including arrays
        // and dictionaries, then content integers, reals, strings and names, then the object count
        // and the stream and syntax rules. Integer, real, string and name ids each appear twice,
        // once for objects and once for content.
        EXPECT_EQ(rule_ids(evaluate(profile, every_fault())),
                  (std::vector<std::string>{
                      "PDFA1B-HEADER-001",
                      "PDFA1B-HEADER-BINARY-COMMENT-001",
                      "PDFA1B-POST-EOF-DATA-001",
                      "PDFA1B-INTEGER-RANGE-001",
                      "PDFA1B-REAL-RANGE-001",
                      "PDFA1B-STRING-LENGTH-001",
                      "PDFA1B-NAME-LENGTH-001",
                      "PDFA1B-ARRAY-LENGTH-001",
                      "PDFA1B-DICTIONARY-LENGTH-001",
                      "PDFA1B-INTEGER-RANGE-001",
                      "PDFA1B-REAL-RANGE-001",
                      "PDFA1B-STRING-LENGTH-001",
                      "PDFA1B-NAME-LENGTH-001",
                      "PDFA1B-INDIRECT-OBJECT-COUNT-001",
                      "PDFA1B-STREAM-EXTERNAL-DATA-001",
                      "PDFA1B-STREAM-LZW-001",
                      "PDFA1B-XREF-STREAM-001",
                      "PDFA1B-HEX-STRING-LENGTH-001",
                      "PDFA1B-HEX-STRING-CHARACTERS-001",
                      "PDFA1B-XREF-SUBSECTION-SPACING-001",
                      "PDFA1B-XREF-EOL-001",
                      "PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
                      "PDFA1B-STREAM-LENGTH-001",
                      "PDFA1B-STREAM-EOL-001",
                  }))
            << profile.as_str();
    }
}

TEST(SyntaxRules, EmissionOrderUnderPartsTwoAndThree) {
    for (ValidationProfile profile :
         {P::PdfA2b, P::PdfA2a, P::PdfA2u, P::PdfA3b, P::PdfA3a, P::PdfA3u}) {
        // Parts 2 and 3 also yield 24, but a different set. Arrays, dictionaries, content reals,
        // LZW, xref streams and subsection spacing are absent; the merged real minimum, the
        // general filter rule, three signature rules and the inline image rule appear. Every
        // profile in the loop gives the same list.
        EXPECT_EQ(rule_ids(evaluate(profile, every_fault())),
                  (std::vector<std::string>{
                      "PDFA1B-HEADER-001",
                      "PDFA1B-HEADER-BINARY-COMMENT-001",
                      "PDFA1B-POST-EOF-DATA-001",
                      "PDFA1B-INTEGER-RANGE-001",
                      "PDFA1B-REAL-RANGE-001",
                      "PDFA1B-STRING-LENGTH-001",
                      "PDFA1B-NAME-LENGTH-001",
                      "PDFA1B-INTEGER-RANGE-001",
                      "PDFA1B-STRING-LENGTH-001",
                      "PDFA1B-NAME-LENGTH-001",
                      "PDFA1B-REAL-MINIMUM-001",
                      "PDFA1B-INDIRECT-OBJECT-COUNT-001",
                      "PDFA1B-STREAM-EXTERNAL-DATA-001",
                      "PDFA1B-STREAM-FILTER-001",
                      "PDFA1B-SIGNATURE-BYTERANGE-001",
                      "PDFA1B-SIGNATURE-CERTIFICATE-001",
                      "PDFA1B-SIGNATURE-SIGNER-COUNT-001",
                      "PDFA1B-INLINE-IMAGE-FILTER-001",
                      "PDFA1B-HEX-STRING-LENGTH-001",
                      "PDFA1B-HEX-STRING-CHARACTERS-001",
                      "PDFA1B-XREF-EOL-001",
                      "PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
                      "PDFA1B-STREAM-LENGTH-001",
                      "PDFA1B-STREAM-EOL-001",
                  }))
            << profile.as_str();
    }
}

}  // namespace
}  // namespace karvel
