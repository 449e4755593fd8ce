// The identity of an indirect object, as findings, failures and caches carry it.
#pragma once

#include <compare>
#include <cstdint>

namespace karvel {

struct PdfObjectId {
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;

    // Ordered by object number, then generation.
    friend auto operator<=>(const PdfObjectId&, const PdfObjectId&) = default;
    friend bool operator==(const PdfObjectId&, const PdfObjectId&) = default;
};

}  // namespace karvel
