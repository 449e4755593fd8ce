// Every finding of an inspector's summary as one line of text, list by list, for comparing a
// whole summary at once: "list [object number]: description".
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "karvel/core/findings.hpp"

namespace karvel::test {

template <class Summary>
using NamedList = std::pair<const char*, std::vector<RuleFailure> Summary::*>;

template <class Summary>
std::vector<std::string> finding_lines(const Summary& summary,
                                       std::span<const NamedList<Summary>> lists) {
    std::vector<std::string> out;
    for (const auto& [name, list] : lists) {
        for (const RuleFailure& f : summary.*list) {
            const std::string id = f.object_id ? std::to_string(f.object_id->object_number) : "-";
            out.push_back(std::string(name) + " [" + id + "]: " + f.description);
        }
    }
    return out;
}

}  // namespace karvel::test
