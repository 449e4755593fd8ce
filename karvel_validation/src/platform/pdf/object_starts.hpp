// Where objects begin in the file: the offsets of the cross-reference data (strict loading)
// or the "<number> <generation> obj" headers found by scanning (lenient loading). Each
// object is parsed no further than the next start.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "karvel/platform/pdf/document.hpp"

namespace karvel::pdf::internal {

struct ScannedHeader {
    PdfObjectRef id;
    std::size_t position;
};

class ObjectStarts {
public:
    // The starts are the offsets of the normal entries that lie inside the input.
    void use_entries(std::span<const CrossReferenceEntry> entries, std::size_t input_size);
    // Scans the input for object headers (once) and makes their positions the starts.
    void scan(std::string_view input);

    // The first start after `position`, else the end of the input.
    std::size_t next(std::size_t position, std::size_t input_size) const;
    bool contains(std::size_t position) const;

    // The headers found by the scan, by position.
    std::span<const ScannedHeader> headers() const noexcept { return scanned_; }
    // The headers of object `id`, by position.
    std::span<const ScannedHeader> headers_of(PdfObjectRef id) const;

private:
    std::vector<std::size_t> starts_;
    std::vector<ScannedHeader> scanned_;  // by position
    std::vector<ScannedHeader> scanned_by_id_;
    bool scanned_ready_ = false;
};

}  // namespace karvel::pdf::internal
