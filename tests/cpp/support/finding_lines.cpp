/*
 * Formats findings as one text line each, in their input order, so tests can compare them with
 * expected tables.
 */
#include "finding_lines.hpp"

namespace karvel::test {

std::string describe(const std::optional<PdfObjectId>& id) {
    if (!id) return "-";
    return std::to_string(id->object_number) + " " + std::to_string(id->generation);
}

std::vector<std::string> finding_lines(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& f : findings) {
        out.push_back(describe(f.object_id) + ": " + f.description);
    }
    return out;
}

}  // namespace karvel::test
