/*
 * Loads a PDF from bytes into a shared DocumentStorage and exposes it through ParsedDocument.
 * PdfReader builds a Loader, whose run reads the header, then the cross-reference data or, when
 * lenient and that fails, a table rebuilt by scanning. It then sets up decryption from the
 * trailer, loads all objects and fills the storage. ObjectTable holds the loaded objects and finds
 * them by id, through a dense index when numbers are compact. ParsedDocument copies share one
 * storage, and each accessor returns an empty value when there is none.
 */
#include "karvel/platform/pdf/document.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "karvel/platform/checked_arithmetic.hpp"
#include "platform/pdf/cross_reference.hpp"
#include "platform/pdf/lexer.hpp"
#include "platform/pdf/load_error.hpp"
#include "platform/pdf/object_loader.hpp"
#include "platform/pdf/reconstruction.hpp"
#include "platform/pdf/storage.hpp"

namespace karvel::pdf {
namespace internal {

// find's binary search needs objects sorted by id. When the largest number is at most four times
// the count plus 1024 (for example, 100 objects numbered up to 1424), dense_ maps each number to
// its first index; otherwise find falls back to binary search.
void ObjectTable::assign(std::vector<PdfIndirectObject> objects) {
    objects_ = std::move(objects);
    dense_.clear();
    if (objects_.empty()) return;
    const std::uint64_t max_number = objects_.back().id.number;
    if (max_number <= 4 * std::uint64_t{objects_.size()} + 1024) {
        dense_.assign(max_number + 1, std::numeric_limits<std::uint32_t>::max());
        // Walking backwards leaves each slot holding the lowest index for its number, where that
        // number's generations begin.
        for (std::size_t i = objects_.size(); i-- > 0;)
            dense_[objects_[i].id.number] = static_cast<std::uint32_t>(i);
    }
}

const PdfObject* ObjectTable::find(PdfObjectRef id) const noexcept {
    if (!dense_.empty()) {
        if (id.number >= dense_.size()) return nullptr;
        // Unused slots hold the largest 32-bit value, which fails the bound. Otherwise the
        // consecutive entries with this number are scanned for a matching generation.
        for (std::uint32_t i = dense_[id.number];
             i < objects_.size() && objects_[i].id.number == id.number; ++i) {
            if (objects_[i].id.generation == id.generation) return &objects_[i].value;
        }
        return nullptr;
    }
    const auto it = std::lower_bound(
        objects_.begin(), objects_.end(), id,
        [](const PdfIndirectObject& object, PdfObjectRef key) { return object.id < key; });
    if (it == objects_.end() || it->id != id) return nullptr;
    return &it->value;
}

namespace {

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
// Object and cross-reference streams may decode, together, to this multiple of the input size
// beyond one stream's limit.
constexpr std::size_t DECODE_BUDGET_FACTOR = 32;

// Saturates at NONE instead of wrapping.
std::size_t saturating_multiply(std::size_t a, std::size_t b) {
    return (b != 0 && a > NONE / b) ? NONE : a * b;
}

// The steps of a load: the header, the cross-reference data (or the table rebuilt by
// scanning), decryption, then every object.
class Loader {
public:
    Loader(std::string_view buffer, std::shared_ptr<const std::string> owner,
           const PdfLoadOptions& options)
        : storage_(std::make_shared<DocumentStorage>()),
          input_(buffer),
          options_(options),
          strict_(options.strict) {
        storage_->buffer = buffer;
        storage_->buffer_owner = std::move(owner);
        // The budget is the per-stream limit plus 32 times the input size, saturating: a 1 MB
        // input allows 32 MB beyond max_decoded_size.
        decode_budget_ = saturating_add(
            options.max_decoded_size, saturating_multiply(input_.size(), DECODE_BUDGET_FACTOR));
    }

    Result<std::shared_ptr<DocumentStorage>, LoadError> run();

private:
    Result<void, LoadError> read_header();

    std::shared_ptr<DocumentStorage> storage_;
    std::string_view input_;
    const PdfLoadOptions& options_;
    bool strict_;
    std::size_t header_ = 0;
    std::size_t decode_budget_ = 0;
};

// Finds the first %PDF- and records its offset and version. Strict reading wants it at byte 0,
// with a version of digits and dots that starts with a digit and ends the line: '%PDF-1.7\n' gives
// '1.7'. Lenient reading takes up to 16 regular characters.
Result<void, LoadError> Loader::read_header() {
    const std::size_t found = input_.find("%PDF-");
    if (found == std::string_view::npos) return {};  // no header: version ""
    if (strict_ && found > 0)
        return fail(LoadError::at_offset(PdfParserErrorKind::Header,
                                         "bytes before the %PDF- header", found));
    header_ = found;
    std::size_t pos = found + 5;
    const std::size_t start = pos;
    if (strict_) {
        while (pos < input_.size() && (is_digit(input_[pos]) || input_[pos] == '.')) ++pos;
        const bool ends_line =
            pos >= input_.size() || input_[pos] == '\r' || input_[pos] == '\n';
        // An empty version, one starting with a dot, or other bytes before the line end all fail.
        if (pos == start || !is_digit(input_[start]) || !ends_line)
            return fail(LoadError(PdfParserErrorKind::Header, "malformed PDF version"));
    } else {
        while (pos < input_.size() && pos - start < 16 && is_regular(input_[pos])) ++pos;
    }
    storage_->version = std::string(input_.substr(start, pos - start));
    return {};
}

// Encryption needs the trailer from the cross-reference data or the rebuild, and object streams
// load after the normal entries.
Result<std::shared_ptr<DocumentStorage>, LoadError> Loader::run() {
    KARVEL_TRY(read_header());
    ObjectLoader objects(*storage_, options_, decode_budget_);
    objects.set_header_offset(header_);
    if (!strict_) objects.starts().scan(input_);

    const PdfDictionary* trailer = nullptr;
    CrossReferenceKind kind = CrossReferenceKind::Table;
    bool rebuilt = false;
    auto cross_reference = read_cross_reference(objects, header_);
    if (cross_reference) {
        trailer = cross_reference->trailer;
        kind = cross_reference->kind;
        objects.set_entries(std::move(cross_reference->entries));
    } else {
        // Strict reading and fatal errors stop here; other failures fall back to rebuilding the
        // table by scanning.
        if (strict_ || cross_reference.error().is_fatal()) return fail(std::move(cross_reference).error());
        // Streams kept by the failed attempt are dropped, so they do not mix with the rebuilt
        // table.
        objects.forget_cross_reference_streams();
        KARVEL_TRY_ASSIGN(const Reconstruction reconstruction, rebuild(objects, header_));
        trailer = reconstruction.trailer;
        kind = reconstruction.kind;
        rebuilt = true;
    }

    KARVEL_TRY(objects.setup_encryption(*trailer));
    // The scan read every object without the key: read them again, decrypted.
    if (rebuilt && objects.decrypting()) objects.reload_encrypted();
    KARVEL_TRY(objects.load_normal_entries());
    // Only a rebuilt table has its object streams discovered before they are loaded.
    if (rebuilt) KARVEL_TRY(discover_object_streams(objects));
    KARVEL_TRY(objects.load_object_streams());
    std::vector<PdfIndirectObject> loaded = objects.take_objects();

    // Once decrypted, the trailer no longer names the encryption dictionary.
    if (objects.decrypting()) {
        // The trailer is copied as name/value pairs without /Encrypt into a new dictionary; the
        // original dictionary is left unchanged.
        std::vector<PdfObject> pairs;
        for (const PdfDictionaryEntry& entry : *trailer) {
            if (entry.key() == "Encrypt") continue;
            pairs.push_back(PdfObject::name(entry.key()));
            pairs.push_back(entry.value());
        }
        trailer = objects.make_dictionary(pairs);
    }
    storage_->objects.assign(std::move(loaded));
    storage_->cross_reference = objects.take_entries();
    storage_->trailer = trailer;
    storage_->cross_reference_kind = kind;
    storage_->encryption_dictionary = objects.encryption_dictionary();
    return storage_;
}

}  // namespace
}  // namespace internal

// -------------------------------------------------------------------------------------------------
// ParsedDocument

namespace {
// Returned by trailer() when there is no storage, so callers always get a reference.
const PdfDictionary EMPTY_DICTIONARY;
}

ParsedDocument::ParsedDocument() noexcept = default;
ParsedDocument::~ParsedDocument() = default;
ParsedDocument::ParsedDocument(const ParsedDocument&) noexcept = default;
ParsedDocument::ParsedDocument(ParsedDocument&&) noexcept = default;
ParsedDocument& ParsedDocument::operator=(const ParsedDocument&) noexcept = default;
ParsedDocument& ParsedDocument::operator=(ParsedDocument&&) noexcept = default;
ParsedDocument::ParsedDocument(std::shared_ptr<const internal::DocumentStorage> storage) noexcept
    : storage_(std::move(storage)) {}

Result<ParsedDocument, PdfParserError> ParsedDocument::load_from_memory(
    std::shared_ptr<const std::string> buffer, const PdfLoadOptions& options) {
    return PdfReader(ParsedDocument(), std::move(buffer), options).read();
}

Result<ParsedDocument, PdfParserError> ParsedDocument::load_from_memory(
    std::string_view buffer, const PdfLoadOptions& options) {
    return PdfReader(ParsedDocument(), buffer, options).read();
}

Result<ParsedDocument, PdfParserError> ParsedDocument::load_from_memory(
    BorrowedBuffer buffer, const PdfLoadOptions& options) {
    return PdfReader(ParsedDocument(), buffer, options).read();
}

std::string_view ParsedDocument::version() const noexcept {
    return storage_ ? std::string_view(storage_->version) : std::string_view();
}

const PdfDictionary& ParsedDocument::trailer() const noexcept {
    return storage_ && storage_->trailer ? *storage_->trailer : EMPTY_DICTIONARY;
}

CrossReferenceKind ParsedDocument::cross_reference_kind() const noexcept {
    return storage_ ? storage_->cross_reference_kind : CrossReferenceKind::Table;
}

std::span<const CrossReferenceEntry> ParsedDocument::cross_reference_entries() const noexcept {
    if (!storage_) return {};
    return storage_->cross_reference;
}

std::span<const PdfIndirectObject> ParsedDocument::objects() const noexcept {
    if (!storage_) return {};
    return storage_->objects.objects();
}

const PdfObject* ParsedDocument::object(PdfObjectRef id) const noexcept {
    return storage_ ? storage_->objects.find(id) : nullptr;
}

// Follows references at most max_hops times. With max_hops 2, a chain of two references resolves,
// but a third reference in a row gives null; with max_hops 0, any reference gives null. A
// reference to a missing object gives null, and a non-reference is returned as is.
const PdfObject* ParsedDocument::dereference(const PdfObject& value,
                                             std::size_t max_hops) const noexcept {
    const PdfObject* current = &value;
    for (std::size_t hops = 0; current->is_reference(); ++hops) {
        if (hops == max_hops) return nullptr;
        current = object(current->reference_value());
        if (current == nullptr) return nullptr;
    }
    return current;
}

const DecryptionState* ParsedDocument::decryption() const noexcept {
    return storage_ && storage_->decryption ? &*storage_->decryption : nullptr;
}

const PdfDictionary* ParsedDocument::encryption_dictionary() const noexcept {
    return storage_ ? storage_->encryption_dictionary : nullptr;
}

std::string_view ParsedDocument::buffer() const noexcept {
    return storage_ ? storage_->buffer : std::string_view();
}

PdfReader::PdfReader(ParsedDocument document, std::shared_ptr<const std::string> buffer,
                     PdfLoadOptions options)
    : document_(std::move(document)),
      owner_(std::move(buffer)),
      buffer_(owner_ ? std::string_view(*owner_) : std::string_view()),
      options_(std::move(options)) {}

// The view's bytes are copied into a shared string, so the document owns them.
PdfReader::PdfReader(ParsedDocument document, std::string_view buffer, PdfLoadOptions options)
    : PdfReader(std::move(document), std::make_shared<const std::string>(buffer),
                std::move(options)) {}

// No owner is kept, and storage holds only a view, so the borrowed bytes must outlive the
// document.
PdfReader::PdfReader(ParsedDocument document, BorrowedBuffer buffer, PdfLoadOptions options)
    : document_(std::move(document)), buffer_(buffer.bytes), options_(std::move(options)) {}

// On success, the returned document shares storage with document_; errors are converted to
// PdfParserError as they leave the loader.
Result<ParsedDocument, PdfParserError> PdfReader::read() {
    internal::Loader loader(buffer_, owner_, options_);
    auto storage = loader.run();
    // The error's text is written here, where it leaves the loader.
    if (!storage) return fail(storage.error().to_parser_error());
    document_ = ParsedDocument(std::move(storage).value());
    return document_;
}

}  // namespace karvel::pdf
