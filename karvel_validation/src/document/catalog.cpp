/*
 * Finds the document catalog through the trailer's /Root entry. resolve_catalog returns the
 * dictionary together with its object id only when /Root is an indirect reference to a dictionary
 * whose /Type is /Catalog. Every other shape gives an empty optional, and only resolution failures
 * come back as errors. root_reference_id reads the same reference without resolving it.
 */
#include "karvel/document/catalog.hpp"

#include "karvel/document/object_resolution.hpp"

namespace karvel {

Result<std::optional<Catalog>, PdfError> resolve_catalog(const pdf::ParsedDocument& document,
                                                         const SafetyLimits& limits) {
    // A catalog written in place in the trailer has no identity to report and is not one.
    const pdf::PdfObject* root = document.trailer().get("Root");
    // A missing /Root, or a direct one, is not an error; the catalog is simply absent.
    if (root == nullptr || !root->is_reference()) return std::optional<Catalog>();
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> target,
                      resolve_optional(document, *root, limits.max_reference_depth));
    const pdf::PdfDictionary* dictionary = target ? target->as_dictionary() : nullptr;
    if (dictionary == nullptr) return std::optional<Catalog>();
    const pdf::PdfObject* type = dictionary->get("Type");
    // A dictionary without /Type /Catalog is treated as no catalog.
    if (type == nullptr || type->as_name() != "Catalog") return std::optional<Catalog>();
    return std::optional<Catalog>(Catalog{*dictionary, to_object_id(root->reference_value())});
}

// Returns the id even when the target is missing or is not a catalog.
std::optional<PdfObjectId> root_reference_id(const pdf::ParsedDocument& document) noexcept {
    const pdf::PdfObject* root = document.trailer().get("Root");
    if (root == nullptr || !root->is_reference()) return std::nullopt;
    return to_object_id(root->reference_value());
}

}  // namespace karvel
