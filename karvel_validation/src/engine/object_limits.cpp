/*
 * Turns header, object-limit and stream-syntax findings into PDF/A conformance failures, choosing
 * per profile which findings lists and rules apply. Findings for many objects become one failure
 * whose check count is the number of entries, naming an object only when there is one; single
 * flags become one failure without an object. Part 1 and parts 2 and 3 often share a rule id but
 * read separate lists, and some rules, such as the array, dictionary and xref-stream limits, apply
 * to part 1 only.
 */
#include "karvel/engine/object_limits.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace karvel {
namespace {

// One failure with no object id, for rules that are a single yes-or-no fact.
void push_single(std::string_view rule_id, std::string message, ValidationFailures& failures) {
    failures.push(failure(rule_id, std::move(message), std::nullopt, FailureCategory::Conformance));
}

// One failure for a whole list of objects, counting one failed check per entry. It names an
// object only when the list holds exactly one.
void push_counted(std::string_view rule_id, std::string_view message,
                  std::span<const PdfObjectId> objects, ValidationFailures& failures) {
    // An empty list adds nothing, which lets callers pass an empty span to switch a rule off.
    if (objects.empty()) return;
    // For three objects this pushes one failure with no object id and a check count of 3; for one
    // object it names that object with a count of 1.
    const std::optional<PdfObjectId> object_id =
        objects.size() == 1 ? std::optional(objects.front()) : std::nullopt;
    failures.push_with_check_count(
        failure(rule_id, std::string(message), object_id, FailureCategory::Conformance),
        objects.size());
}

void aggregate(std::span<const RuleFailure> findings, std::string_view rule_id,
               ValidationFailures& failures) {
    // Content findings carry their own messages, so no location is added.
    aggregate_failures_with_location(findings, rule_id, std::nullopt, failures);
}

// "stream object 4 0 contains F; stream object 9 0 contains F, FFilter"
std::string external_data_message(std::span<const StreamFailure> entries) {
    std::string message;
    for (const StreamFailure& entry : entries) {
        // Entries are separated by "; " and each stream's keys by ", ", in list order.
        if (!message.empty()) message += "; ";
        message += "stream object ";
        message += std::to_string(entry.object_id.object_number);
        message += ' ';
        message += std::to_string(entry.object_id.generation);
        message += " contains ";
        for (std::size_t i = 0; i < entry.keys.size(); ++i) {
            if (i > 0) message += ", ";
            message += entry.keys[i];
        }
    }
    return message;
}

}  // namespace

void validate_header(ValidationProfile profile, const HeaderSummary& header,
                     ValidationFailures& failures) {
    // Parts 2 and 3 read a separate header flag; the binary comment and post-EOF checks below
    // apply to every part.
    const bool header_valid =
        profile.is_pdfa_2_or_3() ? header.has_valid_pdfa23_header : header.has_valid_header;
    if (!header_valid) {
        push_single("PDFA1B-HEADER-001",
                    "the file must start with a PDF header in the form %PDF-n.m", failures);
    }
    if (!header.has_binary_comment) {
        push_single("PDFA1B-HEADER-BINARY-COMMENT-001",
                    "the PDF header must be immediately followed by a comment with four bytes "
                    "above 127",
                    failures);
    }
    if (header.has_post_eof_data) {
        push_single("PDFA1B-POST-EOF-DATA-001", "data follows the last %%EOF marker", failures);
    }
}

void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& object_limits,
                            const ContentExecutionSummary& content, ValidationFailures& failures) {
    const bool part_1 = !profile.is_pdfa_2_or_3();

    // Objects of the file. Arrays and dictionaries are limited by PDF/A-1 only.
    struct ObjectLimit {
        std::string_view rule_id;
        std::string_view message;
        std::span<const PdfObjectId> objects;
    };
    // Integers and names read the same list in every part; reals and strings switch lists by part;
    // arrays and dictionaries get an empty span outside part 1, so push_counted skips them.
    const ObjectLimit object_rules[] = {
        {"PDFA1B-INTEGER-RANGE-001", "an integer is outside the inclusive PDF/A-1 range",
         object_limits.out_of_range_integers},
        {"PDFA1B-REAL-RANGE-001", "a real number is outside the inclusive PDF/A range",
         part_1 ? object_limits.out_of_range_reals : object_limits.out_of_range_reals_pdfa_2},
        {"PDFA1B-STRING-LENGTH-001", "a string exceeds the PDF/A string-length limit",
         part_1 ? object_limits.overlong_strings : object_limits.overlong_strings_pdfa_2},
        {"PDFA1B-NAME-LENGTH-001", "a name exceeds the 127-byte PDF/A-1 limit",
         object_limits.overlong_names},
        {"PDFA1B-ARRAY-LENGTH-001", "an array exceeds the 8,191-entry PDF/A-1 limit",
         part_1 ? std::span<const PdfObjectId>(object_limits.oversized_arrays)
                : std::span<const PdfObjectId>()},
        {"PDFA1B-DICTIONARY-LENGTH-001", "a dictionary exceeds the 4,095-entry PDF/A-1 limit",
         part_1 ? std::span<const PdfObjectId>(object_limits.oversized_dictionaries)
                : std::span<const PdfObjectId>()},
    };
    for (const ObjectLimit& rule : object_rules) {
        push_counted(rule.rule_id, rule.message, rule.objects, failures);
    }

    // Content streams; their findings carry their own descriptions.
    aggregate(content.out_of_range_integers, "PDFA1B-INTEGER-RANGE-001", failures);
    if (part_1) {
        // Part 1 checks content reals against the range; parts 2 and 3 check them only for
        // underflow below.
        aggregate(content.out_of_range_reals, "PDFA1B-REAL-RANGE-001", failures);
        aggregate(content.overlong_strings, "PDFA1B-STRING-LENGTH-001", failures);
        aggregate(content.overlong_names, "PDFA1B-NAME-LENGTH-001", failures);
    } else {
        aggregate(content.overlong_strings_pdfa_2, "PDFA1B-STRING-LENGTH-001", failures);
        aggregate(content.overlong_names, "PDFA1B-NAME-LENGTH-001", failures);

        // One failure for the underflows of objects and content together.
        const auto& in_objects = object_limits.underflow_reals_pdfa_2;
        const auto& in_content = content.underflow_reals_pdfa_2;
        if (!in_objects.empty() || !in_content.empty()) {
            // The first object finding is named if there is one, else the first content finding's
            // optional id; two object and three content underflows give one failure with check
            // count 5 naming the first object.
            const std::optional<PdfObjectId> object_id =
                !in_objects.empty() ? std::optional(in_objects.front())
                                    : in_content.front().object_id;
            failures.push_with_check_count(
                failure("PDFA1B-REAL-MINIMUM-001",
                        "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum",
                        object_id, FailureCategory::Conformance),
                in_objects.size() + in_content.size());
        }
    }
    // Not gated by part, so every profile reports it.
    if (object_limits.too_many_indirect_objects) {
        push_single("PDFA1B-INDIRECT-OBJECT-COUNT-001",
                    "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit", failures);
    }
}

void validate_stream_safety(ValidationProfile profile, const StreamSafetySummary& streams,
                            const ContentExecutionSummary& content, ValidationFailures& failures) {
    const bool part_1 = !profile.is_pdfa_2_or_3();

    // All external-data streams become one failure whose message lists each stream and its keys;
    // two entries give a check count of 2 and no object id.
    if (!streams.external_stream_entries.empty()) {
        const auto& entries = streams.external_stream_entries;
        const std::optional<PdfObjectId> object_id =
            entries.size() == 1 ? std::optional(entries.front().object_id) : std::nullopt;
        failures.push_with_check_count(
            failure("PDFA1B-STREAM-EXTERNAL-DATA-001", external_data_message(entries), object_id,
                    FailureCategory::Conformance),
            entries.size());
    }

    if (part_1) {
        push_counted("PDFA1B-STREAM-LZW-001",
                     "a parsed stream declares the forbidden LZWDecode filter",
                     streams.lzw_filters, failures);
        // Cross-reference streams came with PDF 1.5; PDF/A-1 does not permit them.
        if (streams.has_xref_stream || !streams.xref_streams.empty()) {
            // A listed stream count wins, but the flag alone still counts one: has_xref_stream
            // with an empty list gives count 1 and no object id, three listed streams give 3.
            const std::uint64_t count = std::max<std::uint64_t>(
                streams.xref_streams.size(), streams.has_xref_stream ? 1 : 0);
            const std::optional<PdfObjectId> object_id =
                streams.xref_streams.size() == 1 ? std::optional(streams.xref_streams.front())
                                                 : std::nullopt;
            failures.push_with_check_count(
                failure("PDFA1B-XREF-STREAM-001", "the document contains an xref stream",
                        object_id, FailureCategory::Conformance),
                count);
        }
    } else {
        // This list includes LZWDecode, so parts 2 and 3 have no separate LZW row.
        push_counted("PDFA1B-STREAM-FILTER-001",
                     "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, "
                     "including LZWDecode",
                     streams.invalid_filters_pdfa2, failures);
        // The three signature rows apply to parts 2 and 3 only.
        push_counted("PDFA1B-SIGNATURE-BYTERANGE-001",
                     "a signature /ByteRange does not cover the complete PDF except for its "
                     "signature contents",
                     streams.invalid_signature_byte_ranges, failures);
        push_counted("PDFA1B-SIGNATURE-CERTIFICATE-001",
                     "a parsed PKCS#7 signature does not contain a signing certificate",
                     streams.invalid_signature_certificates, failures);
        push_counted("PDFA1B-SIGNATURE-SIGNER-COUNT-001",
                     "a parsed PKCS#7 signature does not contain exactly one signer",
                     streams.invalid_signature_signer_counts, failures);
        // The inline-image context is a single optional string, so this yields at most one
        // failure.
        if (content.inline_image_invalid_filter_context) {
            push_single("PDFA1B-INLINE-IMAGE-FILTER-001",
                        *content.inline_image_invalid_filter_context +
                            " declares a filter that PDF/A-2 and PDF/A-3 do not permit",
                        failures);
        }
    }

    // Stream and content flags merge, so a hex-string fault found in both still gives one failure.
    if (streams.has_odd_hex_string || content.has_odd_hex_string) {
        push_single("PDFA1B-HEX-STRING-LENGTH-001",
                    "a hexadecimal string contains an odd number of non-whitespace characters",
                    failures);
    }
    if (streams.has_non_hex_character || content.has_non_hex_character) {
        push_single("PDFA1B-HEX-STRING-CHARACTERS-001",
                    "a hexadecimal string contains a non-hexadecimal character", failures);
    }
    // Subsection spacing is checked only for part 1; the xref EOL and indirect-object syntax rows
    // that follow apply to every part.
    if (part_1 && streams.has_invalid_xref_subsection_spacing) {
        push_single("PDFA1B-XREF-SUBSECTION-SPACING-001",
                    "an xref subsection header does not separate its numbers with one SPACE "
                    "character",
                    failures);
    }
    if (streams.has_invalid_xref_eol) {
        push_single("PDFA1B-XREF-EOL-001",
                    "the xref keyword is not followed by exactly one EOL marker", failures);
    }
    if (streams.has_invalid_indirect_object_syntax) {
        push_single("PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
                    "an indirect object header or endobj keyword has invalid PDF/A-1 spacing",
                    failures);
    }
    // Length and EOL findings are counted per stream for every part.
    push_counted("PDFA1B-STREAM-LENGTH-001",
                 "a stream /Length does not match its raw content length", streams.invalid_lengths,
                 failures);
    push_counted("PDFA1B-STREAM-EOL-001",
                 "a stream has invalid EOL markers around stream data",
                 streams.invalid_eol_markers, failures);
}

}  // namespace karvel
