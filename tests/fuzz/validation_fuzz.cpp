// Both runs over arbitrary bytes under small limits, for the profile the first byte picks. The
// report's texts must be UTF-8, its counts must agree with its failures, and the quick run must
// agree with the full one whenever both finish.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "karvel/engine/validation.hpp"
#include "karvel/platform/unicode.hpp"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto profile =
        karvel::ValidationProfile(karvel::ValidationProfile::Value(data[0] % 9));
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    karvel::SafetyLimits limits;
    limits.max_input_size = std::size_t{1} << 20;
    limits.max_decoded_stream_size = std::size_t{1} << 16;
    limits.max_total_decoded_content_size = std::size_t{1} << 18;
    limits.max_object_count = 4096;
    limits.max_reference_depth = 32;
    limits.max_xref_revisions = 32;

    const auto report = karvel::validate_bytes_with_mode(bytes, profile, limits,
                                                         karvel::ValidationMode::Exhaustive);
    if (report) {
        check(karvel::is_valid_utf8(report->display()));
        std::set<std::string> rules;
        for (const karvel::ValidationFailure& failure : report->failures()) {
            rules.insert(failure.rule_id);
        }
        check(report->rules().failed == rules.size());
        check(report->is_compliant() == report->failures().empty());
    } else {
        check(karvel::is_valid_utf8(report.error().display()));
    }
    const auto quick = karvel::validate_bytes_lazy(bytes, profile, limits);
    // The quick run may stop with a content-limit error the full run does not yet reach.
    if (report && quick) check(quick->is_compliant == report->is_compliant());
    return 0;
}
