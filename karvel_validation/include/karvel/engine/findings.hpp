// One finding of an inspector. Inspectors know no rule identifiers: they append findings to
// the named lists of their summaries, and the engine turns those lists into failures.
#pragma once

#include <optional>
#include <string>

#include "karvel/document/object_id.hpp"

namespace karvel {

struct RuleFailure {
    // Absent when the finding concerns a direct object or nothing in particular.
    std::optional<PdfObjectId> object_id;
    std::string description;

    friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

}  // namespace karvel
