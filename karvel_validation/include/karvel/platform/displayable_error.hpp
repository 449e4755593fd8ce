#pragma once

#include <string>

namespace karvel {

// Base of errors that are boxed and carried by other errors; the run-time type
// lets a holder recognise the concrete error without knowing every kind.
class DisplayableError {
public:
    virtual ~DisplayableError() = default;
    virtual std::string display() const = 0;
};

}  // namespace karvel
