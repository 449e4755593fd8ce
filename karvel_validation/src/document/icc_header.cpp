/*
 * Reads the version, device class and colour space from the fixed header of an ICC profile. It
 * then tests them against the accepted sets for PDF/A-1 and PDF/A-2. The four conformance checks
 * differ only in the sets they use and in the major-version ceiling, which is below 3 for PDF/A-1
 * and below 5 for PDF/A-2.
 */
#include "karvel/document/icc_header.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "karvel/document/text_strings.hpp"

namespace karvel {
namespace {

// The header fields read by parse end before byte 20.
constexpr std::size_t HEADER_FIELDS_END = 20;

constexpr std::array<std::string_view, 4> INPUT_DEVICE_CLASSES = {"scnr", "mntr", "prtr", "spac"};
constexpr std::array<std::string_view, 4> INPUT_COLOR_SPACES = {"RGB ", "Lab ", "CMYK", "GRAY"};
constexpr std::array<std::string_view, 2> OUTPUT_DEVICE_CLASSES = {"mntr", "prtr"};
constexpr std::array<std::string_view, 3> OUTPUT_COLOR_SPACES = {"RGB ", "CMYK", "GRAY"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& set, std::string_view text) noexcept {
    return std::find(set.begin(), set.end(), text) != set.end();
}

}  // namespace

std::optional<IccHeader> IccHeader::parse(std::string_view profile) {
    // A profile shorter than 20 bytes gives no header rather than an error.
    if (profile.size() < HEADER_FIELDS_END) return std::nullopt;
    IccHeader header;
    header.device_class = signature(profile.substr(12, 4));
    header.color_space = signature(profile.substr(16, 4));
    // The major version is byte 8, and the minor version is the high nibble of byte 9. For
    // example, bytes 0x02 0x10 give version 2.1.
    header.version_major = static_cast<std::uint8_t>(profile[8]);
    header.version_minor = static_cast<std::uint8_t>(static_cast<std::uint8_t>(profile[9]) >> 4);
    return header;
}

// Major version 4 passes the PDF/A-2 input check but fails this one.
bool IccHeader::conforms_to_pdfa_1_input_profile() const noexcept {
    return one_of(INPUT_DEVICE_CLASSES, device_class) && one_of(INPUT_COLOR_SPACES, color_space) &&
           version_major < 3;
}

bool IccHeader::conforms_to_pdfa_2_input_profile() const noexcept {
    return one_of(INPUT_DEVICE_CLASSES, device_class) && one_of(INPUT_COLOR_SPACES, color_space) &&
           version_major < 5;
}

// Output intents admit only monitor and printer classes, and the Lab space is not accepted.
bool IccHeader::conforms_to_pdfa_1_output_intent() const noexcept {
    return one_of(OUTPUT_DEVICE_CLASSES, device_class) &&
           one_of(OUTPUT_COLOR_SPACES, color_space) && version_major < 3;
}

bool IccHeader::conforms_to_pdfa_2_output_intent() const noexcept {
    return one_of(OUTPUT_DEVICE_CLASSES, device_class) &&
           one_of(OUTPUT_COLOR_SPACES, color_space) && version_major < 5;
}

}  // namespace karvel
