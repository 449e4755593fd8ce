// Reading the input and the file and options forms of the two runs. The runs themselves are
// in validation_run.cpp.
#include "karvel/engine/validation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stdexcept>

#include "engine/allocation_failure.hpp"

namespace karvel {
namespace {

// Closes the descriptor on every path out of read_file.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

// Whether a failed call is made again: only one a signal interrupted, and only while the
// caller does not ask to stop. errno stays the call's own for the error.
bool retry_interrupted(const StopOnSignal& stop_on_signal) {
    if (errno != EINTR) return false;
    if (!stop_on_signal) return true;
    const bool stop = stop_on_signal();
    errno = EINTR;
    return !stop;
}

int open_for_reading(const std::filesystem::path& path, const StopOnSignal& stop_on_signal) {
    // A NUL would end the name early and open another file.
    if (path.native().find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && retry_interrupted(stop_on_signal));
    return fd;
}

// The first buffer: the reported size and one byte more, to see the end without a second
// allocation; a small start for inputs that report no size.
constexpr std::uint64_t UNSIZED_START = 64 * 1024;
// One read call asks for at most this much.
constexpr std::size_t MAX_READ_CHUNK = std::size_t{1} << 30;

Result<std::string, ValidationError> read_whole_file(const std::filesystem::path& path,
                                                     const SafetyLimits& limits,
                                                     const StopOnSignal& stop_on_signal) {
    const FileDescriptor file(open_for_reading(path, stop_on_signal));
    if (file.get() < 0) return fail(ValidationError::from_os_error(errno));

    struct stat status;
    if (::fstat(file.get(), &status) != 0) return fail(ValidationError::from_os_error(errno));
    const std::uint64_t limit = limits.max_input_size;
    const std::uint64_t reported = status.st_size > 0 ? std::uint64_t(status.st_size) : 0;
    if (reported > limit) return fail(PdfError(PdfError::InputTooLarge{reported, limit}));

    // Reading one byte past the limit tells a file at the limit from one beyond it.
    const std::uint64_t most =
        limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
    std::string bytes;
    std::uint64_t filled = 0;
    // The size comes from the input; a file too large to hold is an error of reading it
    // (ENOMEM, from the caller's guard).
    bytes.resize(std::min({most, std::max(reported + 1, UNSIZED_START),
                           std::uint64_t(bytes.max_size())}));
    while (filled < most) {
        if (filled == bytes.size()) {
            const std::uint64_t grown = std::min(
                {most, std::uint64_t(bytes.size()) * 2, std::uint64_t(bytes.max_size())});
            if (grown == bytes.size()) throw std::length_error("input exceeds a string");
            bytes.resize(grown);
        }
        const std::size_t room = std::min<std::uint64_t>(bytes.size() - filled, MAX_READ_CHUNK);
        const ssize_t count = ::read(file.get(), bytes.data() + filled, room);
        if (count < 0) {
            if (retry_interrupted(stop_on_signal)) continue;
            return fail(ValidationError::from_os_error(errno));
        }
        if (count == 0) break;
        filled += std::uint64_t(count);
    }
    if (filled > limit) return fail(PdfError(PdfError::InputTooLarge{filled, limit}));
    bytes.resize(filled);
    return bytes;
}

}  // namespace

Result<std::string, ValidationError> read_file(const std::filesystem::path& path,
                                               const SafetyLimits& limits,
                                               const StopOnSignal& stop_on_signal) {
    return detail::or_allocation_error(
        [&] { return read_whole_file(path, limits, stop_on_signal); });
}

Result<ValidationReport, ValidationError> validate_pdf(const std::filesystem::path& path,
                                                       const ValidationOptions& options) {
    return detail::or_allocation_error([&]() -> Result<ValidationReport, ValidationError> {
        KARVEL_TRY_ASSIGN(const std::string bytes,
                          read_file(path, options.limits, options.stop_on_signal));
        KARVEL_TRY_ASSIGN(ValidationReport report,
                          validate_bytes_with_mode(bytes, options.profile, options.limits,
                                                   ValidationMode::Exhaustive));
        return std::move(report).with_source(path);
    });
}

Result<ValidationReport, ValidationError> validate_pdf_bytes(std::string_view bytes,
                                                             const ValidationOptions& options) {
    return validate_bytes_with_mode(bytes, options.profile, options.limits,
                                    ValidationMode::Exhaustive);
}

Result<ComplianceResult, ValidationError> validate_pdf_lazy(const std::filesystem::path& path,
                                                            const ValidationOptions& options) {
    KARVEL_TRY_ASSIGN(const std::string bytes,
                      read_file(path, options.limits, options.stop_on_signal));
    return validate_bytes_lazy(bytes, options.profile, options.limits);
}

Result<bool, ValidationError> is_pdf_compliant(const std::filesystem::path& path,
                                               const ValidationOptions& options) {
    KARVEL_TRY_ASSIGN(const ComplianceResult result, validate_pdf_lazy(path, options));
    return result.is_compliant;
}

Result<bool, ValidationError> is_pdf_compliant_bytes(std::string_view bytes,
                                                     const ValidationOptions& options) {
    KARVEL_TRY_ASSIGN(const ComplianceResult result,
                      validate_bytes_lazy(bytes, options.profile, options.limits));
    return result.is_compliant;
}

}  // namespace karvel
