// An input with what loading hands the inspectors: its raw scan and the parsed document.
#pragma once

#include <string>

#include "karvel/core/limits.hpp"
#include "karvel/document/raw_scan.hpp"
#include "karvel/platform/pdf/document.hpp"

namespace karvel::test {

struct LoadedInput {
    std::string bytes;
    RawScanIndex raw_scan;
    pdf::ParsedDocument document;
};

// Scans `bytes` and parses them strictly, or leniently when the strict parse fails; a test
// failure is recorded when neither works.
LoadedInput load_input(std::string bytes, const SafetyLimits& limits = SafetyLimits{});

}  // namespace karvel::test
