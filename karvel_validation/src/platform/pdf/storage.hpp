// What a loaded document owns: the arena of values and the tables, and the parsed buffer
// unless the caller lent it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/platform/pdf/document.hpp"
#include "platform/pdf/arena.hpp"

namespace karvel::pdf::internal {

// Indirect objects in ascending (number, generation), with a lookup by identity.
class ObjectTable {
public:
    void assign(std::vector<PdfIndirectObject> objects);
    std::span<const PdfIndirectObject> objects() const noexcept { return objects_; }
    const PdfObject* find(PdfObjectRef id) const noexcept;

private:
    std::vector<PdfIndirectObject> objects_;
    // Object number -> index in objects_, when numbers are dense enough to afford it.
    std::vector<std::uint32_t> dense_;
};

struct DocumentStorage {
    std::string_view buffer;
    // Keeps `buffer` alive; null when it was lent.
    std::shared_ptr<const std::string> buffer_owner;
    Arena arena;
    ObjectTable objects;
    std::vector<CrossReferenceEntry> cross_reference;
    const PdfDictionary* trailer = nullptr;
    std::string version;
    CrossReferenceKind cross_reference_kind = CrossReferenceKind::Table;
    std::optional<DecryptionState> decryption;
    const PdfDictionary* encryption_dictionary = nullptr;
};

}  // namespace karvel::pdf::internal
