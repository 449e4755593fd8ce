// Findings as short lines for table tests: "<object number> <generation>: <description>", or
// "-: <description>" for a finding without an object.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "karvel/core/findings.hpp"
#include "karvel/core/object_id.hpp"

namespace karvel::test {

// "12 0", or "-" for none.
std::string describe(const std::optional<PdfObjectId>& id);

std::vector<std::string> finding_lines(const std::vector<RuleFailure>& findings);

template <class Summary>
using NamedList = std::pair<const char*, std::vector<RuleFailure> Summary::*>;

// Every finding of a summary, list by list: "<list> [<object>]: <description>".
template <class Summary>
std::vector<std::string> summary_lines(const Summary& summary,
                                       std::span<const NamedList<Summary>> lists) {
    std::vector<std::string> out;
    for (const auto& [name, list] : lists) {
        for (const RuleFailure& f : summary.*list) {
            out.push_back(std::string(name) + " [" + describe(f.object_id) + "]: " +
                          f.description);
        }
    }
    return out;
}

}  // namespace karvel::test
