// Findings as short lines for table tests: "<object number> <generation>: <description>", or
// "-: <description>" for a finding without an object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "karvel/core/findings.hpp"
#include "karvel/core/object_id.hpp"

namespace karvel::test {

// "12 0", or "-" for none.
std::string describe(const std::optional<PdfObjectId>& id);

std::vector<std::string> finding_lines(const std::vector<RuleFailure>& findings);

}  // namespace karvel::test
