// The key under which a resource in use (font, XObject, colour space, ICC profile) is recorded.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "karvel/core/object_id.hpp"

namespace karvel {

class ResourceKey {
public:
    // A resource named by an indirect reference.
    static ResourceKey indirect(PdfObjectId id) { return ResourceKey(id); }
    // A resource written in place, identified by a text that the recording code chooses.
    static ResourceKey direct(std::string text) { return ResourceKey(std::move(text)); }

    bool is_indirect() const noexcept { return value_.index() == 0; }
    std::optional<PdfObjectId> object_id() const noexcept {
        if (const auto* id = std::get_if<PdfObjectId>(&value_)) return *id;
        return std::nullopt;
    }

    // Every indirect key sorts before every direct one; indirect keys by object number, then
    // generation; direct keys by their text, byte by byte. Maps of uses iterate in this order.
    friend auto operator<=>(const ResourceKey&, const ResourceKey&) = default;
    friend bool operator==(const ResourceKey&, const ResourceKey&) = default;

private:
    explicit ResourceKey(PdfObjectId id) : value_(id) {}
    explicit ResourceKey(std::string text) : value_(std::move(text)) {}

    std::variant<PdfObjectId, std::string> value_;
};

}  // namespace karvel
