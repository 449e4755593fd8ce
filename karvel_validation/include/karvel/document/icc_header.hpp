// The few fields of an ICC profile header that the PDF/A profile tests read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace karvel {

struct IccHeader {
    std::string device_class;  // header bytes 12 to 15, e.g. "mntr"
    std::string color_space;   // header bytes 16 to 19, e.g. "RGB " with its space
    std::uint8_t version_major = 0;
    std::uint8_t version_minor = 0;

    // Nothing when the profile is too short to hold the colour space.
    static std::optional<IccHeader> parse(std::string_view profile);

    bool conforms_to_pdfa_1_input_profile() const noexcept;
    bool conforms_to_pdfa_2_input_profile() const noexcept;
    bool conforms_to_pdfa_1_output_intent() const noexcept;
    bool conforms_to_pdfa_2_output_intent() const noexcept;

    friend bool operator==(const IccHeader&, const IccHeader&) = default;
};

}  // namespace karvel
