// The identity of an indirect object, as findings, failures and the document model carry it.
#pragma once

#include <compare>
#include <cstdint>

namespace karvel {

struct PdfObjectId {
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;

    friend bool operator==(const PdfObjectId&, const PdfObjectId&) = default;
    friend auto operator<=>(const PdfObjectId&, const PdfObjectId&) = default;
};

}  // namespace karvel
