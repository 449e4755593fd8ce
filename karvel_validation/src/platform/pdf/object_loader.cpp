/*
 * Loads the indirect objects of a PDF on demand from a cross-reference table. Entries are kept
 * sorted by object number, and each has a parallel slot whose state moves from Pending through
 * Loading to Loaded or Failed. require finds an entry and loads it: a plain entry is parsed at its
 * file offset through parse_indirect, and a compressed entry makes load_container unpack its whole
 * object stream at once. Strict mode parses only at the recorded offset, while lenient mode also
 * tries shifted offsets and scanned headers. setup_encryption installs a security handler,
 * reload_encrypted sends earlier loads back to Pending, and take_objects hands over every loaded
 * value.
 */
#include "platform/pdf/object_loader.hpp"

#include <algorithm>
#include <limits>

#include "platform/pdf/load_syntax.hpp"
#include "platform/pdf/object_stream.hpp"
#include "platform/pdf/stream_decode.hpp"

namespace karvel::pdf::internal {

namespace {

// Object loads that another load needs first (a stream's /Length) nest at most this deep.
constexpr int MAX_NESTED_LOADS = 8;
// White space accepted between a stream's data and endstream when loading leniently.
constexpr std::size_t MAX_WHITE_BEFORE_ENDSTREAM = 256;

// Packs the generation into the low 16 bits and the number above it, so distinct ids never
// collide; object 5 generation 1 gives 5 << 16 | 1 = 327681.
std::uint64_t id_key(PdfObjectRef id) { return (std::uint64_t{id.number} << 16) | id.generation; }

LoadError object_error(PdfObjectRef id, std::size_t position, std::string_view why) {
    return LoadError(PdfParserErrorKind::IndirectObject, why).in_object(id, position);
}

// Installed on the parser while one object's value is parsed, so that each string literal is
// decrypted with that object's id; it holds a reference to the handler and lives only inside
// parse_indirect.
class ObjectDecryptor final : public StringTransform {
public:
    ObjectDecryptor(const SecurityHandler& handler, PdfObjectRef id, CryptMethod method)
        : handler_(handler), id_(id), method_(method) {}
    std::string_view apply(std::string_view bytes, Arena& arena) override {
        return handler_.decrypt(bytes, id_, method_, arena);
    }

private:
    const SecurityHandler& handler_;
    PdfObjectRef id_;
    CryptMethod method_;
};

}  // namespace

// decode_budget caps the bytes decoded across all decode calls together, while
// options.max_decoded_size caps each single stream.
ObjectLoader::ObjectLoader(DocumentStorage& storage, const PdfLoadOptions& options,
                           std::size_t decode_budget)
    : storage_(storage),
      input_(storage.buffer),
      options_(options),
      strict_(options.strict),
      arena_(storage.arena),
      parser_(input_, arena_, ParserSettings{options.strict, false, false}),
      decode_budget_(decode_budget) {}

// ---------------------------------------------------------------------------------------------
// The table

void ObjectLoader::set_entries(std::vector<CrossReferenceEntry> entries) {
    entries_ = std::move(entries);
    // index_entries resets every slot to its default, so values loaded before this call are
    // discarded.
    index_entries();
}

void ObjectLoader::index_entries() {
    slots_.assign(entries_.size(), Slot{});
    dense_.clear();
    // A direct lookup table is used only when the largest number (the last entry, as the entries
    // are sorted) is at most 4 × count + 1024; 100 entries ending at 1400 stay under 1424 and get
    // a 1401-element table, otherwise lookups fall back to binary search.
    if (!entries_.empty() && entries_.back().number() <= 4 * std::uint64_t{entries_.size()} + 1024) {
        dense_.assign(std::size_t{entries_.back().number()} + 1,
                      std::numeric_limits<std::uint32_t>::max());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            dense_[entries_[i].number()] = static_cast<std::uint32_t>(i);
    }
    members_.clear();
    // Pairs of (container number, entry index) for entries held in object streams, sorted so
    // load_container can find one container's members with equal_range.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].kind() == CrossReferenceEntryKind::Compressed)
            members_.emplace_back(entries_[i].container(), static_cast<std::uint32_t>(i));
    }
    std::sort(members_.begin(), members_.end());
    // In strict mode the header positions come from the table entries and the file size, and
    // starts_.next then bounds each parse region.
    if (strict_) starts_.use_entries(entries_, input_.size());
}

// Returns NONE when the number has no entry; with the dense table, the max uint32 value marks an
// unused number.
std::size_t ObjectLoader::entry_index(std::uint32_t number) const {
    if (!dense_.empty()) {
        if (number >= dense_.size() || dense_[number] == std::numeric_limits<std::uint32_t>::max())
            return NONE;
        return dense_[number];
    }
    const auto it = std::lower_bound(
        entries_.begin(), entries_.end(), number,
        [](const CrossReferenceEntry& e, std::uint32_t n) { return e.number() < n; });
    if (it == entries_.end() || it->number() != number) return NONE;
    return static_cast<std::size_t>(it - entries_.begin());
}

void ObjectLoader::set_loaded(std::size_t index, const PdfObject& value) {
    slots_[index].value = value;
    slots_[index].state = SlotState::Loaded;
}

const PdfObject* ObjectLoader::loaded(std::size_t index) const {
    return slots_[index].state == SlotState::Loaded ? &slots_[index].value : nullptr;
}

// Merges extra entries, given as already loaded with the matching values, into the table while
// keeping the existing slots; values must have at least as many items as added.
void ObjectLoader::add_loaded(std::span<const CrossReferenceEntry> added,
                              std::span<const PdfObject> values) {
    std::vector<std::pair<CrossReferenceEntry, Slot>> merged;
    merged.reserve(entries_.size() + added.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) merged.emplace_back(entries_[i], slots_[i]);
    for (std::size_t i = 0; i < added.size(); ++i)
        merged.emplace_back(added[i], Slot{values[i], SlotState::Loaded});
    std::sort(merged.begin(), merged.end(),
              [](const auto& a, const auto& b) { return a.first.number() < b.first.number(); });
    entries_.clear();
    for (const auto& item : merged) entries_.push_back(item.first);
    index_entries();
    // index_entries has just reset the slots, so the saved slots are put back in merged order,
    // which is the order of the rebuilt entries_.
    for (std::size_t i = 0; i < merged.size(); ++i) slots_[i] = merged[i].second;
}

// Cross-reference streams are parsed before encryption is known; their ids are marked plain so
// they are never decrypted and reload_encrypted leaves them alone.
void ObjectLoader::keep_cross_reference_stream(std::size_t position, const Indirect& object) {
    xref_streams_.emplace(position, object);
    plain_ids_.insert(id_key(object.id));
}

void ObjectLoader::forget_cross_reference_streams() {
    xref_streams_.clear();
    plain_ids_.clear();
}

bool ObjectLoader::is_plain(PdfObjectRef id) const {
    return plain_ids_.count(id_key(id)) != 0;
}

// On the first call, scans the whole input once for every "endstream" in ascending order (9 is the
// keyword's length), then binary-searches for the first one at or after position.
std::size_t ObjectLoader::next_endstream(std::size_t position) {
    if (!endstreams_ready_) {
        endstreams_ready_ = true;
        for (std::size_t at = input_.find("endstream"); at != std::string_view::npos;
             at = input_.find("endstream", at + 9))
            endstreams_.push_back(at);
    }
    const auto it = std::lower_bound(endstreams_.begin(), endstreams_.end(), position);
    return it == endstreams_.end() ? NONE : *it;
}

// ---------------------------------------------------------------------------------------------
// One indirect object

CryptMethod ObjectLoader::stream_method(const PdfDictionary& dictionary) const {
    // Only called while decrypting, so security_ is set; cross-reference streams are never
    // encrypted, and Metadata streams only when the handler encrypts metadata.
    const PdfObject* type = dictionary.get("Type");
    const std::optional<std::string_view> type_name =
        type != nullptr ? type->as_name() : std::nullopt;
    if (type_name == "XRef") return CryptMethod::None;
    if (type_name == "Metadata" && !security_->state().encrypt_metadata) return CryptMethod::None;
    // A stream that names its own crypt filter first.
    if (const PdfObject* filter = dictionary.get("Filter"); filter != nullptr) {
        // /Filter may be a single name or an array; only its first filter is checked for Crypt.
        const PdfObject* first = filter->is_array() && !filter->array_items().empty()
                                     ? &filter->array_items()[0]
                                     : filter;
        if (first->as_name() == std::optional<std::string_view>("Crypt")) {
            const PdfObject* parameters = dictionary.get("DecodeParms");
            if (parameters != nullptr && parameters->is_array())
                parameters = parameters->array_items().empty() ? nullptr : &parameters->array_items()[0];
            // Without a /Name in the first decode parameters the filter is Identity; a name the
            // handler does not know gives no decryption.
            std::string_view name = "Identity";
            if (parameters != nullptr && parameters->is_dictionary()) {
                const PdfObject* value = parameters->dictionary_value().get("Name");
                if (value != nullptr && value->is_name()) name = value->name_bytes();
            }
            return security_->named_method(name).value_or(CryptMethod::None);
        }
    }
    if (type_name == "EmbeddedFile") return security_->embedded_file_method();
    return security_->stream_method();
}

// Parses "number generation obj value [stream data endstream] endobj" from start, reading no
// further than region_end. expected, when given, must match the header, and length_lookup lets an
// indirect /Length be loaded through require.
Result<Indirect, LoadError> ObjectLoader::parse_indirect(std::size_t start, std::size_t region_end,
                                                         std::optional<PdfObjectRef> expected,
                                                         bool decrypt, bool length_lookup) {
    const PdfObjectRef shown = expected.value_or(PdfObjectRef{});
    const auto bad = [&](std::string_view why) { return fail(object_error(shown, start, why)); };
    // The region ends where the next object begins, so the header and value cannot run into a
    // following object.
    const std::string_view region = input_.substr(0, std::min(region_end, input_.size()));

    // "<number> <generation> obj"
    std::size_t pos = start;
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
    // Number and generation are capped at the uint32 and uint16 ranges, so the casts that build id
    // cannot truncate.
    if (!read_unsigned(region, pos, std::numeric_limits<std::uint32_t>::max(), number))
        return bad("no object header");
    std::size_t gap = skip_white(region, pos, region.size());
    // At least one white-space byte must separate the number, the generation and "obj".
    if (gap == pos) return bad("no object header");
    pos = gap;
    if (!read_unsigned(region, pos, 0xFFFF, generation)) return bad("no object header");
    gap = skip_white(region, pos, region.size());
    if (gap == pos || !keyword_at(region, gap, "obj")) return bad("no object header");
    pos = gap + 3;
    const PdfObjectRef id{static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(generation)};
    if (expected && id != *expected) {
        return fail(LoadError::naming(PdfParserErrorKind::IndirectObject, "the header names object ", id)
                        .in_object(shown, start));
    }

    parser_.reset(region, pos);
    std::optional<ObjectDecryptor> decryptor;
    // Plain ids (cross-reference streams and the encryption dictionary) are read without
    // decryption.
    const bool decrypting = decrypt && security_ != nullptr && !is_plain(id);
    if (decrypting) {
        decryptor.emplace(*security_, id, security_->string_method());
        parser_.set_string_transform(&*decryptor);
    }
    auto value = parser_.parse_value();
    // Cleared at once because the decryptor is a local that goes away when this function returns.
    parser_.set_string_transform(nullptr);
    if (!value) {
        return fail(LoadError::at_offset(PdfParserErrorKind::IndirectObject, value.error().message,
                                         value.error().offset)
                        .in_object(id, start));
    }
    Indirect result{id, *value, parser_.position()};

    if (value->is_dictionary()) {
        // Kept so that, when no "stream" keyword follows, the parser returns to just after the
        // dictionary before looking for endobj.
        const std::size_t after_value = parser_.position();
        parser_.skip_space();
        if (parser_.consume_keyword("stream")) {
            const std::size_t n = input_.size();
            std::size_t data_start = parser_.position();
            // A missing end-of-line after "stream" is tolerated leniently, and the data then
            // starts right after the keyword.
            if (!skip_eol(input_, data_start) && strict_) return bad("no end-of-line after stream");
            const PdfDictionary& dictionary = value->dictionary_value();
            std::optional<std::uint64_t> length;
            if (const PdfObject* entry = dictionary.get("Length"); entry != nullptr) {
                const PdfObject* target = entry;
                // An indirect /Length is loaded only when length_lookup is set; otherwise target
                // stays a reference and length stays unset. The nested load is bounded by
                // MAX_NESTED_LOADS in require.
                if (entry->is_reference() && length_lookup) {
                    KARVEL_TRY_ASSIGN(target, require(entry->reference_value()));
                }
                if (target != nullptr && target->is_integer() && target->integer_value() >= 0)
                    length = static_cast<std::uint64_t>(target->integer_value());
            }
            std::size_t data_end = NONE;
            std::size_t after = NONE;
            // Comparing against n - data_start avoids overflow; with data_start 1000, n 1500 and
            // /Length 400 the data ends at 1400, where endstream must follow after white space.
            if (length && *length <= n - data_start) {
                const std::size_t end = data_start + static_cast<std::size_t>(*length);
                // Bounded, so that many streams claiming one long run of white space do not
                // each walk all of it.
                const std::size_t limit = strict_ ? std::max(region.size(), end)
                                                  : std::min(n, end + MAX_WHITE_BEFORE_ENDSTREAM);
                const std::size_t keyword = skip_white(input_, end, limit);
                if (keyword_at(input_, keyword, "endstream")) {
                    data_end = end;
                    after = keyword + 9;
                }
            }
            // Without a usable /Length, lenient mode takes the next endstream keyword and trims
            // one trailing "\n" and then one "\r", so "abc\r\nendstream" yields the data "abc".
            if (data_end == NONE) {
                if (strict_) return bad(length ? "/Length does not match the stream data"
                                               : "missing or unusable /Length");
                const std::size_t keyword = next_endstream(data_start);
                if (keyword == NONE) return bad("no endstream");
                data_end = keyword;
                if (data_end > data_start && input_[data_end - 1] == '\n') --data_end;
                if (data_end > data_start && input_[data_end - 1] == '\r') --data_end;
                after = keyword + 9;
            }
            // In strict mode, stream data that reaches past the region means the stream overlaps
            // the next object.
            if (strict_ && after > region.size()) return bad("the stream runs into the next object");
            std::string_view data = input_.substr(data_start, data_end - data_start);
            // Stream data is decrypted as a whole with the method picked from its dictionary,
            // after the string values were already decrypted during parsing.
            if (decrypting) data = security_->decrypt(data, id, stream_method(dictionary), arena_);
            const PdfStream* stream = arena_.create<PdfStream>(dictionary, data, data_start,
                                                               &storage_.objects);
            result.value = PdfObject::stream(stream);
            result.end = after;
            // Leniently the parser sees only 256 bytes past endstream to find endobj, so a missing
            // endobj does not send it across the file.
            parser_.reset(strict_ ? region : input_.substr(0, std::min(n, after + 256)), after);
        } else {
            parser_.set_position(after_value);
        }
    }
    parser_.skip_space();
    // Without endobj a lenient load still succeeds, and result.end stays after the value or after
    // endstream.
    if (parser_.consume_keyword("endobj")) {
        result.end = parser_.position();
    } else if (strict_) {
        return bad("missing endobj");
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Loading on demand

Result<const PdfObject*, LoadError> ObjectLoader::require(PdfObjectRef id) {
    // Returns nullptr for an unknown number, a free entry or a generation mismatch; compressed
    // entries always count as generation 0.
    const std::size_t index = entry_index(id.number);
    if (index == NONE) return nullptr;
    const CrossReferenceEntry& entry = entries_[index];
    const std::uint16_t generation =
        entry.kind() == CrossReferenceEntryKind::Compressed ? 0 : entry.generation();
    if (entry.kind() == CrossReferenceEntryKind::Free || generation != id.generation) return nullptr;
    // A slot in the Loading state (a load that reaches back to itself) or a load past the nesting
    // limit is not started, and the caller gets nullptr.
    if (slots_[index].state == SlotState::Pending && nested_loads_ < MAX_NESTED_LOADS) {
        ++nested_loads_;
        auto loaded = entry.kind() == CrossReferenceEntryKind::Normal ? load_normal(index)
                                                                      : load_container(entry.container());
        --nested_loads_;
        // Only errors that the loaders return stop here; a lenient failure just leaves the slot
        // Failed.
        KARVEL_TRY(loaded);
    }
    return slots_[index].state == SlotState::Loaded ? &slots_[index].value : nullptr;
}

// Follows a chain of references for at most 32 hops. Because a Resolver can only return a pointer,
// the first load error is kept in resolve_error_ for the caller to report after the call.
const PdfObject* ObjectLoader::resolve(const PdfObject& value) {
    const PdfObject* current = &value;
    for (int hops = 0; hops < 32 && current != nullptr; ++hops) {
        if (!current->is_reference()) return current;
        auto next = require(current->reference_value());
        if (!next) {
            if (!resolve_error_) resolve_error_ = std::move(next).error();
            return nullptr;
        }
        current = *next;
    }
    return nullptr;
}

Result<std::string, LoadError> ObjectLoader::decode(const PdfStream& stream, StreamSubject subject,
                                                    std::uint32_t number) {
    // With a budget of 10 MB, 9 MB already decoded and a 4 MB per-stream cap, this stream may
    // decode to 1 MB; decoded_ grows by no more than the allowance, so the subtraction cannot
    // wrap.
    const std::size_t allowance = std::min(options_.max_decoded_size, decode_budget_ - decoded_);
    const Resolver resolver = [this](const PdfObject& value) { return resolve(value); };
    auto decoded = decode_stream(stream.dictionary(), stream.data(), allowance, resolver);
    // An error from resolving filter parameters is reported before any decoding error.
    if (resolve_error_) return fail(*std::exchange(resolve_error_, std::nullopt));
    if (!decoded) {
        PdfParserError error = std::move(decoded).error();
        // Reaching the limit with an allowance below the per-stream cap means the shared budget
        // ran out, so the total is reported instead of the stream.
        if (error.is_decoded_size_limit() && allowance < options_.max_decoded_size) {
            return fail(LoadError(PdfParserError(
                PdfParserErrorKind::Decompress,
                "object and cross-reference streams decode to more than " +
                    std::to_string(decode_budget_) + " bytes in total",
                DecompressFailure::DecodedSizeLimitExceeded)));
        }
        // The subject goes before the filter's text; kind and failure stay the filter's.
        return fail(LoadError(std::move(error)).decoding(subject, number));
    }
    decoded_ += decoded->size();
    return std::move(decoded).value();
}

Result<void, LoadError> ObjectLoader::load_normal(std::size_t index) {
    Slot& slot = slots_[index];
    // Any state other than Pending means this entry was already tried or is being loaded further
    // up the call stack.
    if (slot.state != SlotState::Pending) return {};
    const CrossReferenceEntry& entry = entries_[index];
    const PdfObjectRef id{entry.number(), entry.generation()};
    // Object number 0 is never loaded.
    if (entry.number() == 0) {
        slot.state = SlotState::Failed;
        return {};
    }
    slot.state = SlotState::Loading;

    // Cross-reference streams were parsed already, without decryption.
    for (const std::uint64_t position : {entry.offset(), entry.offset() + header_}) {
        const auto found = xref_streams_.find(static_cast<std::size_t>(position));
        if (found != xref_streams_.end() && found->second.id == id) {
            slot.value = found->second.value;
            slot.state = SlotState::Loaded;
            return {};
        }
    }

    // Leniently, up to MAX_WHITE_BEFORE_OBJECT bytes of white space before the header are skipped;
    // the region always ends at the next known header.
    const auto attempt = [&](std::size_t position) -> Result<Indirect, LoadError> {
        if (!strict_) {
            // Only where the scan found a header: every attempt then parses within its own
            // stretch up to the next header, so attempts never overlap.
            position = skip_white(input_, position,
                                  std::min(input_.size(), position + MAX_WHITE_BEFORE_OBJECT));
            if (!starts_.contains(position)) return fail(object_error(id, position, "no object header"));
        }
        return parse_indirect(position, starts_.next(position, input_.size()), id, true, true);
    };

    if (strict_) {
        if (entry.offset() >= input_.size()) {
            slot.state = SlotState::Failed;
            return fail(object_error(id, static_cast<std::size_t>(std::min<std::uint64_t>(
                                             entry.offset(), NONE)),
                                     "offset beyond the end of the file"));
        }
        auto parsed = attempt(static_cast<std::size_t>(entry.offset()));
        if (!parsed) {
            slot.state = SlotState::Failed;
            return fail(std::move(parsed).error());
        }
        slot.value = parsed->value;
        slot.state = SlotState::Loaded;
        return {};
    }

    // Lenient: the offset as written, then counted from the header, then every header found
    // for this object, the last one first.
    std::vector<std::size_t> candidates;
    if (entry.offset() < input_.size()) candidates.push_back(static_cast<std::size_t>(entry.offset()));
    // The check keeps offset + header_ inside the file without overflowing.
    if (header_ > 0 && entry.offset() < input_.size() - header_)
        candidates.push_back(static_cast<std::size_t>(entry.offset()) + header_);
    // The scan is needed so that headers_of can list every place this object's header appears.
    starts_.scan(input_);
    const std::span<const ScannedHeader> headers = starts_.headers_of(id);
    for (auto it = headers.rbegin(); it != headers.rend(); ++it) candidates.push_back(it->position);
    for (std::size_t position : candidates) {
        auto parsed = attempt(position);
        if (parsed) {
            slot.value = parsed->value;
            slot.state = SlotState::Loaded;
            return {};
        }
        // A non-fatal failure moves on to the next candidate; when all fail the slot is Failed and
        // no error is returned.
        if (parsed.error().is_fatal()) {
            slot.state = SlotState::Failed;
            return fail(std::move(parsed).error());
        }
    }
    slot.state = SlotState::Failed;
    return {};
}

// Unpacks every member of one object stream in a single pass and runs at most once per container,
// even if that run failed.
Result<void, LoadError> ObjectLoader::load_container(std::uint32_t container) {
    if (containers_done_.count(container) != 0) return {};
    containers_done_[container] = true;
    const auto range = std::equal_range(
        members_.begin(), members_.end(), std::pair<std::uint32_t, std::uint32_t>{container, 0},
        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (range.first == range.second) return {};
    // Members that did not load are marked Failed, and members already loaded keep their values.
    const auto fail_members = [&]() {
        for (auto it = range.first; it != range.second; ++it) {
            if (slots_[it->second].state != SlotState::Loaded)
                slots_[it->second].state = SlotState::Failed;
        }
    };
    const auto member_error = [&](std::uint32_t entry_index, LoadError why) {
        return std::move(why).in_object_stream(entries_[entry_index].number(), container);
    };
    const auto reason = [](std::string_view why) {
        return LoadError(PdfParserErrorKind::IndirectObject, why);
    };
    // Strict mode reports the error against the first member, while lenient mode fails the members
    // and carries on.
    const auto give_up = [&](LoadError why) -> Result<void, LoadError> {
        if (strict_) return fail(member_error(range.first->second, std::move(why)));
        fail_members();
        return {};
    };
    // Marking members Loading makes a nested require for one of them return nullptr instead of
    // starting this container again.
    for (auto it = range.first; it != range.second; ++it) slots_[it->second].state = SlotState::Loading;

    // Without the key an encrypted object stream cannot be read: its objects are absent.
    if (undecryptable_) {
        fail_members();
        return {};
    }
    const std::size_t container_index = entry_index(container);
    // The container must be an entry with a file offset; a container held in another object stream
    // is rejected.
    if (container_index == NONE || entries_[container_index].kind() != CrossReferenceEntryKind::Normal)
        return give_up(reason("the object stream is not in the cross-reference data"));
    // At the nesting limit the container is not loaded here, and the check below passes only if it
    // was loaded already.
    if (nested_loads_ < MAX_NESTED_LOADS) {
        ++nested_loads_;
        auto loaded = load_normal(container_index);
        --nested_loads_;
        if (!loaded) return fail(std::move(loaded).error());
    }
    if (slots_[container_index].state != SlotState::Loaded || !slots_[container_index].value.is_stream())
        return give_up(reason("the object stream cannot be read"));
    const PdfStream& stream = slots_[container_index].value.stream_value();

    auto decoded = decode(stream, StreamSubject::ObjectStream, container);
    if (!decoded) {
        if (decoded.error().is_fatal()) return fail(std::move(decoded).error());
        return give_up(std::move(decoded).error());
    }
    ObjectStream objects(std::move(decoded).value(), strict_, arena_);

    // /N and /First may be indirect, so they are resolved; a failed resolve leaves the value
    // absent and sets resolve_error_.
    const auto integer_entry = [&](std::string_view key) -> std::optional<std::int64_t> {
        const PdfObject* value = stream.dictionary().get(key);
        if (value == nullptr) return std::nullopt;
        value = resolve(*value);
        if (value == nullptr) return std::nullopt;
        return value->as_integer();
    };
    const auto count = integer_entry("N");
    const auto first = integer_entry("First");
    if (resolve_error_) return fail(*std::exchange(resolve_error_, std::nullopt));
    if (auto header = objects.read_header(count, first); !header) return give_up(reason(header.error()));

    for (auto it = range.first; it != range.second; ++it) {
        const std::uint32_t index = it->second;
        const CrossReferenceEntry& entry = entries_[index];
        std::optional<std::size_t> member;
        // An entry's index is its place in the stream; strict mode requires the number found there
        // to match, and lenient mode searches the stream by number instead.
        if (entry.index() < objects.size() && objects.number(entry.index()) == entry.number()) {
            member = entry.index();
        } else if (strict_) {
            return fail(member_error(index, reason("not at its index in the object stream")));
        } else {
            member = objects.find(entry.number());
        }
        if (!member) {
            slots_[index].state = SlotState::Failed;
            continue;
        }
        auto value = objects.value(*member);
        if (value) {
            slots_[index].value = *value;
            slots_[index].state = SlotState::Loaded;
        } else if (strict_) {
            return fail(member_error(index, reason(value.error())));
        } else {
            slots_[index].state = SlotState::Failed;
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Decryption

Result<void, LoadError> ObjectLoader::setup_encryption(const PdfDictionary& trailer) {
    // Sets up decryption from the trailer's /Encrypt, and must run before encrypted objects are
    // parsed for their strings to be decrypted.
    const PdfObject* encrypt = trailer.get("Encrypt");
    if (encrypt == nullptr || encrypt->is_null()) return {};
    // undecryptable_ makes load_container fail every member of an object stream while no handler
    // is open.
    undecryptable_ = true;  // until a handler opens it
    if (encrypt->is_reference()) {
        encryption_id_ = encrypt->reference_value();
        // The encryption dictionary is marked plain before it is loaded, so its strings are never
        // decrypted and reload_encrypted skips it.
        plain_ids_.insert(id_key(*encryption_id_));
        KARVEL_TRY_ASSIGN(const PdfObject* target, require(*encryption_id_));
        if (target != nullptr) encryption_dictionary_ = target->as_dictionary();
    } else {
        encryption_dictionary_ = encrypt->as_dictionary();
    }
    if (encryption_dictionary_ == nullptr) return {};

    // Only the first string of /ID is passed to the handler; it stays empty when /ID is missing or
    // not usable.
    std::string_view first_id;
    if (const PdfObject* ids = trailer.get("ID"); ids != nullptr) {
        ids = resolve(*ids);
        if (ids != nullptr && ids->is_array() && !ids->array_items().empty()) {
            const PdfObject* first = resolve(ids->array_items()[0]);
            if (first != nullptr && first->is_string()) first_id = first->string_bytes();
        }
    }
    const std::string_view password = options_.password ? std::string_view(*options_.password) : "";
    const Resolver resolver = [this](const PdfObject& value) { return resolve(value); };
    // open yields nullptr when the dictionary cannot be opened with this password, and objects
    // then stay undecryptable.
    security_ = SecurityHandler::open(*encryption_dictionary_, first_id, password, resolver);
    if (resolve_error_) return fail(*std::exchange(resolve_error_, std::nullopt));
    if (security_ != nullptr) {
        undecryptable_ = false;
        storage_.decryption = security_->state();
        storage_.decryption->dictionary_id = encryption_id_;
    }
    return {};
}

// Sends every slot that is not plain and not a cross-reference stream, loaded or failed, back to
// Pending so the next load parses it again.
void ObjectLoader::reload_encrypted() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const PdfObjectRef id{entries_[i].number(), entries_[i].generation()};
        const PdfStream* stream = slots_[i].value.as_stream();
        const PdfObject* type = stream != nullptr ? stream->dictionary().get("Type") : nullptr;
        const bool xref = type != nullptr && type->as_name() == std::optional<std::string_view>("XRef");
        if (!is_plain(id) && !xref) slots_[i].state = SlotState::Pending;
    }
}

// ---------------------------------------------------------------------------------------------
// Every object

Result<void, LoadError> ObjectLoader::load_normal_entries() {
    // Stops at the first error; lenient failures only leave slots Failed.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].kind() == CrossReferenceEntryKind::Normal) KARVEL_TRY(load_normal(i));
    }
    return {};
}

Result<void, LoadError> ObjectLoader::load_object_streams() {
    // members_ is sorted by container, so each container's members are adjacent and the inner loop
    // skips past them.
    for (std::size_t i = 0; i < members_.size();) {
        const std::uint32_t container = members_[i].first;
        KARVEL_TRY(load_container(container));
        while (i < members_.size() && members_[i].first == container) ++i;
    }
    return {};
}

// Collects loaded objects in number order, giving compressed entries generation 0 and dropping any
// that object_filter rejects.
std::vector<PdfIndirectObject> ObjectLoader::take_objects() {
    std::vector<PdfIndirectObject> objects;
    objects.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (slots_[i].state != SlotState::Loaded) continue;
        const CrossReferenceEntry& entry = entries_[i];
        const PdfObjectRef id{entry.number(), entry.kind() == CrossReferenceEntryKind::Compressed
                                                  ? std::uint16_t{0}
                                                  : entry.generation()};
        if (options_.object_filter && !options_.object_filter(id, slots_[i].value)) continue;
        objects.push_back({id, slots_[i].value});
    }
    // The slots are emptied, so the loader keeps no values once they are handed over.
    slots_ = {};
    return objects;
}

}  // namespace karvel::pdf::internal
