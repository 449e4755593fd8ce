// The finding record every inspector fills. Kept apart from the report so that
// inspectors depend only on this small header.
#pragma once

#include <optional>
#include <string>

#include "karvel/core/object_id.hpp"

namespace karvel {

// One finding of an inspector. Inspectors know no rule identifiers; the
// engine turns findings into failures.
struct RuleFailure {
    std::optional<PdfObjectId> object_id;
    std::string description;

    friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

}  // namespace karvel
