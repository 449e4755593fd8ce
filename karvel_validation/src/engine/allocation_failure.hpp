// Exhausted memory as an error value, so that no exception leaves a public function of the
// engine: a run whose input makes it grow without bound under unlimited limits ends with an
// error instead of terminating the process.
#pragma once

#include <cerrno>
#include <new>
#include <stdexcept>

#include "karvel/core/error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::detail {

// `run()`, or the I/O error ENOMEM when an allocation failed on the way. The error is made
// after the exception has unwound the run, so the run's memory is free again by then.
template <class Run>
auto or_allocation_error(Run&& run) -> decltype(run()) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
        // A size past what a container can hold: an allocation that cannot succeed.
    }
    return fail(ValidationError::from_os_error(ENOMEM));
}

}  // namespace karvel::detail
