// What the inspection plan asks of one inspector.
#pragma once

#include <cstdint>

namespace karvel {

enum class InspectionNeed : std::uint8_t {
    // The inspector does its full work.
    Required = 0,
    // No rule of the run needs the inspector's detailed findings.
    NotApplicable = 1,
    // Undecided until the content pass has shown what the document contains; inspectors treat
    // it like Required.
    Unknown = 2,
};

}  // namespace karvel
