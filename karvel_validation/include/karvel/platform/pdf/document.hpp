// Loading a whole PDF file into its object table: header, cross-reference data (tables,
// streams, hybrid files, the /Prev chain of revisions), object streams and decryption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/pdf/parser_error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::pdf {

struct PdfLoadOptions {
    // The user password tried for an encrypted document; nothing means the empty password.
    std::optional<std::string> password;
    // Strict loading refuses what a careful reader must not guess at; lenient loading
    // rebuilds an unusable object table by scanning and skips objects it cannot read.
    bool strict = true;
    // The largest decoded size of one object stream or cross-reference stream; all of them
    // together may decode to this plus 32 times the input size. Exceeding either fails the
    // load with DecodedSizeLimitExceeded, strict or not.
    std::size_t max_decoded_size = 33554432;
    // When set, only the objects it accepts are kept.
    std::function<bool(PdfObjectRef, const PdfObject&)> object_filter;
};

// How the newest revision's cross-reference data is written (a hybrid file counts as Table).
enum class CrossReferenceKind : std::uint8_t { Table, Stream };

enum class CrossReferenceEntryKind : std::uint8_t { Free, Normal, Compressed };

// One object number's entry after all revisions were merged (later revisions win).
class CrossReferenceEntry {
public:
    static CrossReferenceEntry free(std::uint32_t number, std::uint16_t generation) noexcept {
        return {number, CrossReferenceEntryKind::Free, generation, 0};
    }
    static CrossReferenceEntry normal(std::uint32_t number, std::uint16_t generation,
                                      std::uint64_t offset) noexcept {
        return {number, CrossReferenceEntryKind::Normal, generation, offset};
    }
    static CrossReferenceEntry compressed(std::uint32_t number, std::uint32_t container,
                                          std::uint32_t index) noexcept {
        return {number, CrossReferenceEntryKind::Compressed, 0,
                (std::uint64_t{container} << 32) | index};
    }

    std::uint32_t number() const noexcept { return number_; }
    CrossReferenceEntryKind kind() const noexcept { return kind_; }
    // Normal and Free entries; 0 for Compressed ones.
    std::uint16_t generation() const noexcept { return generation_; }
    // Normal: the byte offset as written (counted from the header).
    std::uint64_t offset() const noexcept { return value_; }
    // Compressed: the object stream's number and the index inside it.
    std::uint32_t container() const noexcept { return static_cast<std::uint32_t>(value_ >> 32); }
    std::uint32_t index() const noexcept { return static_cast<std::uint32_t>(value_); }

private:
    CrossReferenceEntry(std::uint32_t number, CrossReferenceEntryKind kind,
                        std::uint16_t generation, std::uint64_t value) noexcept
        : number_(number), kind_(kind), generation_(generation), value_(value) {}

    std::uint32_t number_;
    CrossReferenceEntryKind kind_;
    std::uint16_t generation_;
    std::uint64_t value_;
};

enum class CryptMethod : std::uint8_t { None, Rc4, Aes128, Aes256 };

// What is known of an encrypted document that was decrypted while loading.
struct DecryptionState {
    int version = 0;                       // /V
    int revision = 0;                      // /R
    std::size_t key_length = 0;            // file key, bytes
    std::int64_t permissions = 0;          // /P as written
    bool encrypt_metadata = true;          // /EncryptMetadata
    CryptMethod string_method = CryptMethod::None;
    CryptMethod stream_method = CryptMethod::None;
    std::optional<PdfObjectRef> dictionary_id;  // when /Encrypt was a reference
};

// One indirect object of the table.
struct PdfIndirectObject {
    PdfObjectRef id;
    PdfObject value;
};

namespace internal {
struct DocumentStorage;
}

// Bytes lent to a document: the caller keeps them alive and unchanged as long as the
// document or a copy of it lives.
struct BorrowedBuffer {
    std::string_view bytes;
};

// A loaded document. Immutable; copies share the same storage, which also keeps the parsed
// buffer alive unless it was borrowed, so every object handed out stays valid as long as one
// copy lives (and, for a borrowed buffer, the buffer).
class ParsedDocument {
public:
    // An empty document: no objects, an empty trailer, version "".
    ParsedDocument() noexcept;
    ~ParsedDocument();
    ParsedDocument(const ParsedDocument&) noexcept;
    ParsedDocument(ParsedDocument&&) noexcept;
    ParsedDocument& operator=(const ParsedDocument&) noexcept;
    ParsedDocument& operator=(ParsedDocument&&) noexcept;

    // Parses a whole buffer; the document shares ownership of it.
    static Result<ParsedDocument, PdfParserError> load_from_memory(
        std::shared_ptr<const std::string> buffer, const PdfLoadOptions& options);
    // The same on a copy of `buffer`.
    static Result<ParsedDocument, PdfParserError> load_from_memory(std::string_view buffer,
                                                                   const PdfLoadOptions& options);
    // The same on the caller's bytes, without a copy.
    static Result<ParsedDocument, PdfParserError> load_from_memory(BorrowedBuffer buffer,
                                                                   const PdfLoadOptions& options);

    // The version text of the header ("1.7"); "" when the file has no header.
    std::string_view version() const noexcept;
    // The newest revision's trailer dictionary (the cross-reference stream's dictionary when
    // the newest revision is a stream), without /Encrypt once the document was decrypted.
    const PdfDictionary& trailer() const noexcept;
    CrossReferenceKind cross_reference_kind() const noexcept;
    // Every object number's merged entry, in ascending object number.
    std::span<const CrossReferenceEntry> cross_reference_entries() const noexcept;

    // Every loaded object, in ascending (number, generation).
    std::span<const PdfIndirectObject> objects() const noexcept;
    std::size_t object_count() const noexcept { return objects().size(); }
    // The object with this identity, or nullptr: a missing object is never an invented null.
    const PdfObject* object(PdfObjectRef id) const noexcept;
    // Follows a chain of references to the first value that is not one; nullptr when an
    // object of the chain is missing or the chain is longer than `max_hops` (a cycle).
    const PdfObject* dereference(const PdfObject& value, std::size_t max_hops = 256) const noexcept;

    // The document was encrypted and decrypted while loading.
    bool was_encrypted() const noexcept { return decryption() != nullptr; }
    const DecryptionState* decryption() const noexcept;
    // The encryption dictionary, whether or not the document could be decrypted.
    const PdfDictionary* encryption_dictionary() const noexcept;

    // The bytes that were parsed (stream data positions count in them).
    std::string_view buffer() const noexcept;

private:
    friend class PdfReader;
    explicit ParsedDocument(std::shared_ptr<const internal::DocumentStorage> storage) noexcept;

    std::shared_ptr<const internal::DocumentStorage> storage_;
};

// Parses a buffer into a document; behaves exactly like ParsedDocument::load_from_memory.
class PdfReader {
public:
    PdfReader(ParsedDocument document, std::shared_ptr<const std::string> buffer,
              PdfLoadOptions options);
    PdfReader(ParsedDocument document, std::string_view buffer, PdfLoadOptions options);
    PdfReader(ParsedDocument document, BorrowedBuffer buffer, PdfLoadOptions options);

    // The document given at construction filled from the buffer.
    Result<ParsedDocument, PdfParserError> read();

private:
    ParsedDocument document_;
    // Null when the buffer is borrowed.
    std::shared_ptr<const std::string> owner_;
    std::string_view buffer_;
    PdfLoadOptions options_;
};

}  // namespace karvel::pdf
