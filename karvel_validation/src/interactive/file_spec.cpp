/*
 * Reports a file specification dictionary that holds an /EF key, returning a RuleFailure named
 * after the caller's context, or nothing otherwise.
 */
#include "karvel/interactive/file_spec.hpp"

#include <string>

#include "karvel/document/object_resolution.hpp"

namespace karvel::file_spec {

Result<std::optional<RuleFailure>, PdfError> inspect(const pdf::ParsedDocument& document,
                                                     const pdf::PdfObject& value,
                                                     const SafetyLimits& limits,
                                                     std::string_view context) {
    std::optional<PdfObjectId> id;
    // Only a reference carries an object id; a direct specification yields a finding without one.
    if (const auto ref = value.as_reference()) id = to_object_id(*ref);
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                      resolve_optional(document, value, limits.max_reference_depth));
    const pdf::PdfDictionary* specification = resolved ? dictionary_based(*resolved) : nullptr;
    // /EF is not resolved: a reference to anything counts as an embedded file.
    if (specification == nullptr || !contains_key(*specification, "EF")) {
        return std::optional<RuleFailure>();
    }
    std::string description(context);
    description.append(" contains an EF entry");
    return std::optional<RuleFailure>(RuleFailure{id, std::move(description)});
}

}  // namespace karvel::file_spec
