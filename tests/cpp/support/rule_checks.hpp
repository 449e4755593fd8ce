// Runs of the rule dispatcher over hand-filled inspection records, and documents loaded with
// their page lists for inspector tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "karvel/document/model.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/engine/inspection.hpp"
#include "karvel/engine/validation_failures.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "pdf_builder.hpp"

namespace karvel::test {

struct ExpectedRule {
    std::string rule_id;  // as reported, with the run's prefix
    std::string message;
    std::optional<PdfObjectId> object_id;
};

// `failures`, evaluated under `profile`, are exactly `expected`, in order, every one a
// Conformance failure, and count `failed_checks`.
void expect_conformance_failures(const ValidationFailures& failures, ValidationProfile profile,
                                 const std::vector<ExpectedRule>& expected,
                                 std::uint64_t failed_checks);

// A full evaluation of `summary` for `profile` reports exactly `expected`, in order, every one
// a Conformance failure, and counts `failed_checks`.
void expect_conformance_failures(const PdfDocument& document, const InspectionSummary& summary,
                                 ValidationProfile profile,
                                 const std::vector<ExpectedRule>& expected,
                                 std::uint64_t failed_checks);

// A summary's lists, named, in field order.
template <class Summary>
using NamedLists = std::vector<std::pair<const char*, std::vector<RuleFailure> Summary::*>>;

// Every finding of `lists` as "list: object: description" ("-" for no object), in list order.
template <class Summary>
std::vector<std::string> finding_lines(const Summary& summary, const NamedLists<Summary>& lists) {
    std::vector<std::string> out;
    for (const auto& [name, list] : lists) {
        for (const RuleFailure& f : summary.*list) {
            const std::string id = f.object_id ? std::to_string(f.object_id->object_number) + " " +
                                                     std::to_string(f.object_id->generation)
                                               : "-";
            out.push_back(std::string(name) + ": " + id + ": " + f.description);
        }
    }
    return out;
}

struct LoadedPages {
    pdf::ParsedDocument document;
    std::vector<PageEntry> pages;
};

// The built file, and the page list of its object 1 when that is a dictionary.
LoadedPages load_with_pages(const PdfBuilder& builder);

}  // namespace karvel::test
