// Rules that compare what a document says about itself in two places: the identification
// values its XMP declares against the profile of the run, and the Info dictionary against the
// XMP values it has counterparts in. Every failure here is a Metadata failure.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "karvel/document/model.hpp"
#include "karvel/engine/validation_failures.hpp"

namespace karvel {

// The texts of one identification-value rule.
struct DeclaredValueRule {
    std::string_view rule_id;
    // Names the values in the message: "PDF/A part".
    std::string_view noun;
    // Names the property when there is no XMP packet: "pdfuaid:part".
    std::string_view declaration_name;
    // What the profile expects: "one value 1".
    std::string_view expected;
};

// Nothing when `values` holds exactly one value that `accepts`; otherwise the failure, for the
// caller to push. `values` is absent when the document has no XMP packet.
std::optional<ValidationFailure> require_single_declared_value(
    std::optional<std::span<const std::string>> values,
    const std::function<bool(std::string_view)>& accepts, const DeclaredValueRule& rule,
    std::optional<PdfObjectId> object_id);

// Each Info text entry equals its single XMP counterpart byte for byte, and each Info date
// denotes the same instant as its single XMP date. Without an XMP packet every text entry
// fails and the dates are not compared.
void validate_info_consistency(const PdfDocument& document, ValidationFailures& failures);

}  // namespace karvel
