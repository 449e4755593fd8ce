// The finding record every inspector fills. Kept apart from the report so that
// inspectors depend only on this small header.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "karvel/core/object_id.hpp"

namespace karvel {

// One finding of an inspector. Inspectors know no rule identifiers; the
// engine turns findings into failures.
struct RuleFailure {
    std::optional<PdfObjectId> object_id;
    std::string description;

    friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

// "{subject} {detail}": how inspectors word a finding about one named thing.
inline RuleFailure finding_about(std::optional<PdfObjectId> object_id, std::string_view subject,
                                 std::string_view detail) {
    std::string description;
    description.reserve(subject.size() + 1 + detail.size());
    description.append(subject).append(" ").append(detail);
    return RuleFailure{object_id, std::move(description)};
}

}  // namespace karvel
