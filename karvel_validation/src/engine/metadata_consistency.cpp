/*
 * Checks that the Info dictionary agrees with the XMP packet for the PDF/A Info rules, and builds
 * the generic single-value failure for declared XMP values. An Info key absent from the dictionary
 * passes; a present key must match exactly one XMP value, compared by bytes for text fields and by
 * dates_equivalent for the two dates. Author has its own check against dc:creator, and each date
 * check is skipped when that XMP date already failed its value-type check. Info failures carry the
 * Metadata category and the Info object id.
 */
#include "karvel/engine/metadata_consistency.hpp"

#include <vector>

#include "karvel/platform/quoted_text.hpp"
#include "karvel/xmp/dates.hpp"

namespace karvel {
namespace {

using Comparison = bool (*)(std::string_view info, std::string_view xmp);

// Exact byte comparison, with no trimming or Unicode normalization.
bool bytes_equal(std::string_view info, std::string_view xmp) { return info == xmp; }

// An XMP date whose value type already failed is reported by the value-type rule, not here.
constexpr std::string_view INVALID_CREATE_DATE = "{http://ns.adobe.com/xap/1.0/}CreateDate (date)";
// Both constants are matched by exact string against invalid_predefined_xmp_value_types.
constexpr std::string_view INVALID_MODIFY_DATE = "{http://ns.adobe.com/xap/1.0/}ModifyDate (date)";

// Info failures name the Info dictionary.
void push_info_failure(std::string_view rule_id, std::string message,
                       const PdfDocument& document, ValidationFailures& failures) {
    failures.push(
        failure(rule_id, std::move(message), document.info_object, FailureCategory::Metadata));
}

// Passes when the Info dictionary lacks `key`, or when `xmp_values` is exactly one value that
// `same` accepts against the Info value.
void compare_field(const PdfDocument& document, std::string_view key,
                   std::span<const std::string> xmp_values, std::string_view rule_id,
                   std::string_view xmp_name, Comparison same, ValidationFailures& failures) {
    // When the key is present, an empty XMP list fails, and so do two or more values even if one
    // of them matches.
    const auto entry = document.info.values.find(key);
    if (entry == document.info.values.end()) return;
    const std::string& value = entry->second;
    if (xmp_values.size() == 1 && same(value, xmp_values.front())) return;

    // The message quotes the Info value and then lists every XMP value quoted.
    std::string message = "Info ";
    message.append(key).append(" ");
    append_quoted_text(message, value);
    message.append(" is not equivalent to ").append(xmp_name).append(" ");
    message += quoted_list(xmp_values);
    push_info_failure(rule_id, std::move(message), document, failures);
}

// The Author passes only as the sole item of the sole dc:creator.
void compare_author(const PdfDocument& document, ValidationFailures& failures) {
    const auto entry = document.info.values.find("Author");
    if (entry == document.info.values.end()) return;
    const std::string& author = entry->second;
    const XmpMetadata* xmp = document.xmp ? &*document.xmp : nullptr;
    // Besides exactly one creator value, creator_container_count must also be 1, or the check
    // fails.
    if (xmp && xmp->creator_container_count == 1 && xmp->creators.size() == 1 &&
        xmp->creators.front() == author) {
        return;
    }

    std::string message = "Info Author ";
    append_quoted_text(message, author);
    message += " does not equal the sole dc:creator entry ";
    // Without a packet the message shows None; otherwise the quoted creator list wrapped in
    // Some(...).
    message += xmp ? "Some(" + quoted_list(xmp->creators) + ")" : "None";
    push_info_failure("PDFA1B-INFO-AUTHOR-001", std::move(message), document, failures);
}

}  // namespace

std::optional<ValidationFailure> require_single_declared_value(
    std::optional<std::span<const std::string>> values,
    const std::function<bool(std::string_view)>& accepts, const DeclaredValueRule& rule,
    std::optional<PdfObjectId> object_id) {
    std::string message;
    // Three outcomes: no span gives the missing-declaration message, exactly one accepted value
    // passes, and anything else, including an empty span, lists the declared values.
    if (!values) {
        message.append("XMP has no ").append(rule.declaration_name).append(" declaration");
    } else if (values->size() == 1 && accepts(values->front())) {
        return std::nullopt;
    } else {
        message.append("XMP declares ").append(rule.noun).append(" values ");
        message += quoted_list(*values);
        message.append(", expected exactly ").append(rule.expected);
    }
    return failure(rule.rule_id, std::move(message), object_id, FailureCategory::Metadata);
}

void validate_info_consistency(const PdfDocument& document, ValidationFailures& failures) {
    // Without a packet every XMP list is empty.
    const auto values = [&document](const std::vector<std::string> XmpMetadata::*list) {
        return document.xmp ? std::span<const std::string>(*document.xmp.*list)
                            : std::span<const std::string>();
    };
    compare_field(document, "Title", values(&XmpMetadata::title_x_default),
                  "PDFA1B-INFO-TITLE-001", "dc:title['x-default']", bytes_equal, failures);
    compare_author(document, failures);
    compare_field(document, "Subject", values(&XmpMetadata::description_x_default),
                  "PDFA1B-INFO-SUBJECT-001", "dc:description['x-default']", bytes_equal,
                  failures);
    compare_field(document, "Keywords", values(&XmpMetadata::keywords),
                  "PDFA1B-INFO-KEYWORDS-001", "pdf:Keywords", bytes_equal, failures);
    compare_field(document, "Creator", values(&XmpMetadata::creator_tools),
                  "PDFA1B-INFO-CREATOR-001", "xmp:CreatorTool", bytes_equal, failures);
    compare_field(document, "Producer", values(&XmpMetadata::producers),
                  "PDFA1B-INFO-PRODUCER-001", "pdf:Producer", bytes_equal, failures);
    // The date checks need a packet.
    if (!document.xmp) return;

    const XmpMetadata& xmp = *document.xmp;
    const auto& invalid_types = xmp.invalid_predefined_xmp_value_types;
    // An empty date list skips the check, so an Info CreationDate without xmp:CreateDate passes,
    // unlike the text fields.
    if (!xmp.create_dates.empty() && !invalid_types.contains(INVALID_CREATE_DATE)) {
        compare_field(document, "CreationDate", xmp.create_dates, "PDFA1B-INFO-CREATIONDATE-001",
                      "xmp:CreateDate", dates_equivalent, failures);
    }
    if (!xmp.modify_dates.empty() && !invalid_types.contains(INVALID_MODIFY_DATE)) {
        compare_field(document, "ModDate", xmp.modify_dates, "PDFA1B-INFO-MODDATE-001",
                      "xmp:ModifyDate", dates_equivalent, failures);
    }
}

}  // namespace karvel
