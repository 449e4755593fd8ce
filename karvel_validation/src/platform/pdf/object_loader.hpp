// Loading indirect objects: the syntax of "<n> <g> obj ... endobj" with stream data, the table
// of entries and what each has loaded to, object streams on demand, the budget of streams
// decoded while loading, and decryption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "karvel/platform/pdf/document.hpp"
#include "platform/pdf/lexer.hpp"
#include "platform/pdf/load_error.hpp"
#include "platform/pdf/object_starts.hpp"
#include "platform/pdf/security.hpp"
#include "platform/pdf/storage.hpp"

namespace karvel::pdf::internal {

struct Indirect {
    PdfObjectRef id;
    PdfObject value;
    std::size_t end = 0;
};

class ObjectLoader {
public:
    // Streams decoded while loading may decode to `decode_budget` bytes together.
    ObjectLoader(DocumentStorage& storage, const PdfLoadOptions& options, std::size_t decode_budget);

    std::string_view input() const noexcept { return input_; }
    bool strict() const noexcept { return strict_; }
    Arena& arena() noexcept { return arena_; }
    // Where the %PDF- header begins: lenient loading also tries offsets counted from it.
    void set_header_offset(std::size_t header) noexcept { header_ = header; }
    ObjectStarts& starts() noexcept { return starts_; }

    // One indirect object at `start`, parsed no further than `region_end` (strict). `expected`
    // is the id it must have; `length_lookup` loads an indirect /Length.
    Result<Indirect, LoadError> parse_indirect(std::size_t start, std::size_t region_end,
                                               std::optional<PdfObjectRef> expected, bool decrypt,
                                               bool length_lookup);
    // The decoded data of a cross-reference or object stream, within the budget.
    Result<std::string, LoadError> decode(const PdfStream& stream, StreamSubject subject,
                                          std::uint32_t number = 0);

    // Cross-reference streams are parsed once, while the sections are read, and never decrypted.
    void keep_cross_reference_stream(std::size_t position, const Indirect& object);
    void forget_cross_reference_streams();

    // The entries, ascending by number, one per number; every slot pending.
    void set_entries(std::vector<CrossReferenceEntry> entries);
    std::span<const CrossReferenceEntry> entries() const noexcept { return entries_; }
    // The index of the entry of `number`, or NONE.
    std::size_t entry_index(std::uint32_t number) const;
    void set_loaded(std::size_t index, const PdfObject& value);
    const PdfObject* loaded(std::size_t index) const;
    // Adds loaded compressed entries for numbers the table lacks.
    void add_loaded(std::span<const CrossReferenceEntry> added, std::span<const PdfObject> values);

    // Opens the encryption that `trailer` names, when the password does.
    Result<void, LoadError> setup_encryption(const PdfDictionary& trailer);
    bool decrypting() const noexcept { return security_ != nullptr; }
    bool undecryptable() const noexcept { return undecryptable_; }
    const PdfDictionary* encryption_dictionary() const noexcept { return encryption_dictionary_; }
    // Objects read without the key are read again, decrypted; cross-reference streams and the
    // encryption dictionary stay as they are.
    void reload_encrypted();

    Result<void, LoadError> load_normal_entries();
    Result<void, LoadError> load_object_streams();
    // The loaded objects that the options' filter keeps, ascending; the slots are released.
    std::vector<PdfIndirectObject> take_objects();
    std::vector<CrossReferenceEntry> take_entries() { return std::move(entries_); }

    const PdfDictionary* make_dictionary(std::span<const PdfObject> pairs) {
        return parser_.make_dictionary(pairs);
    }

private:
    enum class SlotState : std::uint8_t { Pending, Loading, Loaded, Failed };
    struct Slot {
        PdfObject value;
        SlotState state = SlotState::Pending;
    };

    Result<void, LoadError> load_normal(std::size_t index);
    Result<void, LoadError> load_container(std::uint32_t container);
    Result<const PdfObject*, LoadError> require(PdfObjectRef id);
    const PdfObject* resolve(const PdfObject& value);
    CryptMethod stream_method(const PdfDictionary& dictionary) const;
    bool is_plain(PdfObjectRef id) const;
    std::size_t next_endstream(std::size_t position);
    void index_entries();

    DocumentStorage& storage_;
    std::string_view input_;
    const PdfLoadOptions& options_;
    bool strict_;
    Arena& arena_;
    ObjectParser parser_;
    std::size_t header_ = 0;
    ObjectStarts starts_;

    std::vector<CrossReferenceEntry> entries_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> dense_;
    // Cross-reference streams read while following the sections, by position.
    std::unordered_map<std::size_t, Indirect> xref_streams_;
    // Objects never decrypted: cross-reference streams and the encryption dictionary.
    std::unordered_set<std::uint64_t> plain_ids_;

    std::vector<std::size_t> endstreams_;
    bool endstreams_ready_ = false;

    std::vector<std::pair<std::uint32_t, std::uint32_t>> members_;  // (container, entry index)
    std::unordered_map<std::uint32_t, bool> containers_done_;

    std::size_t decode_budget_ = 0;
    std::size_t decoded_ = 0;
    int nested_loads_ = 0;
    std::optional<LoadError> resolve_error_;

    std::unique_ptr<SecurityHandler> security_;
    bool undecryptable_ = false;
    const PdfDictionary* encryption_dictionary_ = nullptr;
    std::optional<PdfObjectRef> encryption_id_;
};

}  // namespace karvel::pdf::internal
