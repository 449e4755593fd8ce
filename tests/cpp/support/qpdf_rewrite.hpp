// Runs the qpdf command-line tool (an independent PDF writer) over a document.
#pragma once

#include <optional>
#include <string>

namespace karvel::test {

// The bytes qpdf writes for `bytes` given `arguments` (placed before the file names); nothing
// when qpdf cannot be run or fails.
std::optional<std::string> qpdf_rewrite(const std::string& bytes, const std::string& arguments);

}  // namespace karvel::test
