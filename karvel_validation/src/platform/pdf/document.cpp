#include "karvel/platform/pdf/document.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "karvel/platform/checked_arithmetic.hpp"
#include "platform/pdf/lexer.hpp"
#include "platform/pdf/security.hpp"
#include "platform/pdf/storage.hpp"
#include "platform/pdf/stream_decode.hpp"

namespace karvel::pdf {
namespace internal {

void ObjectTable::assign(std::vector<PdfIndirectObject> objects) {
    objects_ = std::move(objects);
    dense_.clear();
    if (objects_.empty()) return;
    const std::uint64_t max_number = objects_.back().id.number;
    if (max_number <= 4 * std::uint64_t{objects_.size()} + 1024) {
        dense_.assign(max_number + 1, std::numeric_limits<std::uint32_t>::max());
        for (std::size_t i = objects_.size(); i-- > 0;)
            dense_[objects_[i].id.number] = static_cast<std::uint32_t>(i);
    }
}

const PdfObject* ObjectTable::find(PdfObjectRef id) const noexcept {
    if (!dense_.empty()) {
        if (id.number >= dense_.size()) return nullptr;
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
// Object loads that another load needs first (a stream's /Length) nest at most this deep.
constexpr int MAX_NESTED_LOADS = 8;
// Object and cross-reference streams may decode, together, to this multiple of the input size
// beyond one stream's limit.
constexpr std::size_t DECODE_BUDGET_FACTOR = 32;
// White space accepted before an object or section that an offset points at, and between a
// stream's data and endstream, when loading leniently.
constexpr std::size_t MAX_WHITE_BEFORE_OBJECT = 256;
constexpr std::size_t MAX_WHITE_BEFORE_ENDSTREAM = 256;

std::string number_text(std::uint64_t value) { return std::to_string(value); }

std::uint64_t id_key(PdfObjectRef id) { return (std::uint64_t{id.number} << 16) | id.generation; }

std::string id_text(PdfObjectRef id) {
    return number_text(id.number) + " " + number_text(id.generation);
}

PdfParserError parser_error(PdfParserErrorKind kind, std::string message) {
    return PdfParserError(kind, std::move(message));
}

bool is_fatal(const PdfParserError& error) { return error.is_decoded_size_limit(); }

std::size_t saturating_multiply(std::size_t a, std::size_t b) {
    return (b != 0 && a > NONE / b) ? NONE : a * b;
}

// Reads unsigned digits at `pos`; false when there are none or they overflow `max`.
bool read_unsigned(std::string_view s, std::size_t& pos, std::uint64_t max, std::uint64_t& value) {
    const std::size_t start = pos;
    value = 0;
    bool overflow = false;
    while (pos < s.size() && is_digit(s[pos])) {
        const auto digit = static_cast<std::uint64_t>(s[pos] - '0');
        if (value > (max - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
        ++pos;
    }
    return pos > start && !overflow;
}

bool keyword_at(std::string_view s, std::size_t pos, std::string_view keyword) {
    if (s.substr(pos, keyword.size()) != keyword) return false;
    const std::size_t after = pos + keyword.size();
    return after >= s.size() || !is_regular(s[after]);
}

// Moves past one end-of-line marker (CR LF, CR or LF); false when there is none.
bool skip_eol(std::string_view s, std::size_t& pos) {
    if (pos < s.size() && s[pos] == '\r') {
        ++pos;
        if (pos < s.size() && s[pos] == '\n') ++pos;
        return true;
    }
    if (pos < s.size() && s[pos] == '\n') {
        ++pos;
        return true;
    }
    return false;
}

// Moves past spaces and tabs, then one end-of-line marker; false when there is none.
bool skip_blanks_and_eol(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    return skip_eol(s, pos);
}

std::size_t skip_white(std::string_view s, std::size_t pos, std::size_t end) {
    while (pos < end && is_white(s[pos])) ++pos;
    return pos;
}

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

enum class SlotState : std::uint8_t { Pending, Loading, Loaded, Failed };

struct Slot {
    PdfObject value;
    SlotState state = SlotState::Pending;
};

struct Section {
    std::vector<CrossReferenceEntry> entries;
    const PdfDictionary* trailer = nullptr;
    bool stream = false;
    std::size_t end = 0;  // where the section's bytes end
};

struct Indirect {
    PdfObjectRef id;
    PdfObject value;
    std::size_t end = 0;
};

struct ScannedHeader {
    PdfObjectRef id;
    std::size_t position;
};

class Loader {
public:
    Loader(std::shared_ptr<const std::string> buffer, const PdfLoadOptions& options)
        : storage_(std::make_shared<DocumentStorage>()),
          input_(*buffer),
          options_(options),
          strict_(options.strict),
          arena_(storage_->arena),
          parser_(input_, arena_, ParserSettings{options.strict, false, false}) {
        storage_->buffer = std::move(buffer);
        decode_budget_ = saturating_add(
            options.max_decoded_size, saturating_multiply(input_.size(), DECODE_BUDGET_FACTOR));
    }

    Result<std::shared_ptr<DocumentStorage>, PdfParserError> run();

private:
    // Header and cross-reference data.
    Result<void, PdfParserError> read_header();
    Result<void, PdfParserError> read_cross_reference();
    std::optional<std::size_t> locate_section(std::uint64_t offset) const;
    Result<Section, PdfParserError> read_section(std::size_t position);
    Result<Section, PdfParserError> read_table(std::size_t position);
    Result<Section, PdfParserError> read_table_leniently(std::size_t position);
    Result<Section, PdfParserError> read_stream_section(std::size_t position);
    void merge(std::vector<Section>& revisions);
    Result<void, PdfParserError> rebuild();
    Result<const PdfDictionary*, PdfParserError> find_trailer(
        const std::vector<Indirect>& objects);
    Result<void, PdfParserError> discover_object_streams();
    void index_entries();

    // Objects.
    Result<Indirect, PdfParserError> parse_indirect(std::size_t start, std::size_t region_end,
                                                    std::optional<PdfObjectRef> expected,
                                                    bool decrypt, bool length_lookup);
    Result<void, PdfParserError> load_normal(std::size_t index);
    Result<void, PdfParserError> load_container(std::uint32_t container);
    Result<const PdfObject*, PdfParserError> require(PdfObjectRef id);
    const PdfObject* resolve(const PdfObject& value);
    Result<std::string, PdfParserError> decode_loading_stream(const PdfStream& stream,
                                                              std::string_view what);
    Result<void, PdfParserError> setup_encryption();
    CryptMethod stream_method(const PdfDictionary& dictionary) const;
    bool is_plain(PdfObjectRef id) const;
    std::size_t entry_index(std::uint32_t number) const;
    std::size_t next_start(std::size_t position) const;
    std::size_t next_endstream(std::size_t position);
    void scan_headers();
    PdfParserError object_error(PdfObjectRef id, std::size_t position, std::string_view why) const;

    std::shared_ptr<DocumentStorage> storage_;
    std::string_view input_;
    const PdfLoadOptions& options_;
    bool strict_;
    Arena& arena_;
    ObjectParser parser_;
    std::size_t header_ = 0;

    std::vector<CrossReferenceEntry> entries_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> dense_;
    const PdfDictionary* trailer_ = nullptr;
    CrossReferenceKind kind_ = CrossReferenceKind::Table;
    bool rebuilt_ = false;
    // Cross-reference streams read while following the sections, by position.
    std::unordered_map<std::size_t, Indirect> xref_streams_;
    // Objects never decrypted: cross-reference streams and the encryption dictionary.
    std::unordered_set<std::uint64_t> plain_ids_;

    std::vector<std::size_t> starts_;
    std::vector<ScannedHeader> scanned_;  // by position
    std::vector<ScannedHeader> scanned_by_id_;
    bool scanned_ready_ = false;
    std::vector<std::size_t> endstreams_;
    bool endstreams_ready_ = false;
    // Bytes covered by the cross-reference sections read so far.
    std::size_t section_bytes_ = 0;

    std::vector<std::pair<std::uint32_t, std::uint32_t>> members_;  // (container, entry index)
    std::unordered_map<std::uint32_t, bool> containers_done_;

    std::size_t decode_budget_ = 0;
    std::size_t decoded_ = 0;
    int nested_loads_ = 0;
    std::optional<PdfParserError> resolve_error_;

    std::unique_ptr<SecurityHandler> security_;
    bool undecryptable_ = false;
    const PdfDictionary* encryption_dictionary_ = nullptr;
    std::optional<PdfObjectRef> encryption_id_;
};

// ---------------------------------------------------------------------------------------------
// Header

Result<void, PdfParserError> Loader::read_header() {
    const std::size_t found = input_.find("%PDF-");
    if (found == std::string_view::npos) return {};  // no header: version ""
    if (strict_ && found > 0)
        return fail(parser_error(PdfParserErrorKind::Header,
                                 "bytes before the %PDF- header at offset " + number_text(found)));
    header_ = found;
    std::size_t pos = found + 5;
    const std::size_t start = pos;
    if (strict_) {
        while (pos < input_.size() && (is_digit(input_[pos]) || input_[pos] == '.')) ++pos;
        const bool ends_line =
            pos >= input_.size() || input_[pos] == '\r' || input_[pos] == '\n';
        if (pos == start || !is_digit(input_[start]) || !ends_line)
            return fail(parser_error(PdfParserErrorKind::Header, "malformed PDF version"));
    } else {
        while (pos < input_.size() && pos - start < 16 && is_regular(input_[pos])) ++pos;
    }
    storage_->version = std::string(input_.substr(start, pos - start));
    return {};
}

// ---------------------------------------------------------------------------------------------
// Cross-reference data

std::optional<std::size_t> Loader::locate_section(std::uint64_t offset) const {
    const auto plausible = [&](std::uint64_t at) -> std::optional<std::size_t> {
        if (at >= input_.size()) return std::nullopt;
        std::size_t pos = static_cast<std::size_t>(at);
        if (!strict_)
            pos = skip_white(input_, pos, std::min(input_.size(), pos + MAX_WHITE_BEFORE_OBJECT));
        if (keyword_at(input_, pos, "xref")) return pos;
        if (pos < input_.size() && is_digit(input_[pos])) return pos;
        return std::nullopt;
    };
    if (auto at = plausible(offset)) return at;
    if (!strict_ && header_ > 0 && offset <= std::numeric_limits<std::uint64_t>::max() - header_)
        return plausible(offset + header_);
    return std::nullopt;
}

Result<void, PdfParserError> Loader::read_cross_reference() {
    const std::size_t keyword = input_.rfind("startxref");
    if (keyword == std::string_view::npos)
        return fail(parser_error(PdfParserErrorKind::Xref, "no startxref"));
    std::size_t pos = skip_white(input_, keyword + 9, input_.size());
    std::uint64_t offset = 0;
    if (!read_unsigned(input_, pos, std::numeric_limits<std::uint64_t>::max(), offset))
        return fail(parser_error(PdfParserErrorKind::Xref, "startxref without an offset"));

    std::vector<Section> revisions;
    std::unordered_set<std::uint64_t> visited;
    std::optional<std::uint64_t> next = offset;
    while (next) {
        if (!visited.insert(*next).second) break;
        const auto position = locate_section(*next);
        if (!position)
            return fail(parser_error(PdfParserErrorKind::Xref,
                                     "no cross-reference section at offset " + number_text(*next)));
        KARVEL_TRY_ASSIGN(Section section, read_section(*position));
        // Sections that overlap (one written inside another's strings) would be read again
        // and again; real revisions never cover the file more than once.
        section_bytes_ += section.end - std::min(section.end, *position);
        if (section_bytes_ / 2 > input_.size())
            return fail(parser_error(PdfParserErrorKind::Xref, "cross-reference sections overlap"));
        if (!section.stream) {
            // A hybrid file: the table's revision continues in a cross-reference stream.
            const PdfObject* stream_offset = section.trailer->get("XRefStm");
            if (stream_offset != nullptr && stream_offset->is_integer() &&
                stream_offset->integer_value() >= 0) {
                const auto at =
                    locate_section(static_cast<std::uint64_t>(stream_offset->integer_value()));
                if (!at)
                    return fail(parser_error(PdfParserErrorKind::Xref,
                                             "no cross-reference stream at /XRefStm offset"));
                KARVEL_TRY_ASSIGN(Section hybrid, read_stream_section(*at));
                section_bytes_ += hybrid.end - std::min(hybrid.end, *at);
                if (section_bytes_ / 2 > input_.size())
                    return fail(parser_error(PdfParserErrorKind::Xref,
                                             "cross-reference sections overlap"));
                // Stream entries fill the numbers the table leaves free or out.
                auto& table = section.entries;
                std::stable_sort(table.begin(), table.end(),
                                 [](const auto& a, const auto& b) { return a.number() < b.number(); });
                std::vector<CrossReferenceEntry> added;
                for (const CrossReferenceEntry& entry : hybrid.entries) {
                    auto it = std::lower_bound(
                        table.begin(), table.end(), entry.number(),
                        [](const CrossReferenceEntry& e, std::uint32_t n) { return e.number() < n; });
                    if (it == table.end() || it->number() != entry.number()) {
                        added.push_back(entry);
                    } else if (it->kind() == CrossReferenceEntryKind::Free &&
                               entry.kind() != CrossReferenceEntryKind::Free) {
                        *it = entry;
                    }
                }
                table.insert(table.end(), added.begin(), added.end());
            }
        }
        const PdfObject* prev = section.trailer->get("Prev");
        next.reset();
        if (prev != nullptr && prev->is_integer() && prev->integer_value() >= 0)
            next = static_cast<std::uint64_t>(prev->integer_value());
        revisions.push_back(std::move(section));
    }
    trailer_ = revisions.front().trailer;
    kind_ = revisions.front().stream ? CrossReferenceKind::Stream : CrossReferenceKind::Table;
    merge(revisions);
    return {};
}

Result<Section, PdfParserError> Loader::read_section(std::size_t position) {
    if (keyword_at(input_, position, "xref"))
        return strict_ ? read_table(position) : read_table_leniently(position);
    return read_stream_section(position);
}

Result<Section, PdfParserError> Loader::read_table(std::size_t pos) {
    const auto bad = [&](std::string_view what, std::size_t at) {
        return fail(parser_error(PdfParserErrorKind::Xref, std::string(what) + " at offset " +
                                                               number_text(at)));
    };
    const std::size_t n = input_.size();
    pos += 4;
    if (!skip_blanks_and_eol(input_, pos)) return bad("no end-of-line after xref", pos);

    Section section;
    while (true) {
        const std::size_t trailer = skip_white(input_, pos, n);
        if (keyword_at(input_, trailer, "trailer")) {
            pos = trailer + 7;
            break;
        }
        // Subsection header: first number, one space, count, end of line.
        std::uint64_t first = 0;
        std::uint64_t count = 0;
        const std::size_t header = pos;
        if (!read_unsigned(input_, pos, std::numeric_limits<std::uint32_t>::max(), first) ||
            pos >= n || input_[pos] != ' ')
            return bad("malformed cross-reference subsection header", header);
        ++pos;
        if (!read_unsigned(input_, pos, std::numeric_limits<std::uint32_t>::max(), count))
            return bad("malformed cross-reference subsection header", header);
        if (!skip_blanks_and_eol(input_, pos))
            return bad("malformed cross-reference subsection header", header);
        if (count > (n - pos) / 20) return bad("cross-reference subsection runs past the end", header);
        if (first + count > std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1)
            return bad("cross-reference subsection numbers out of range", header);
        // Grown geometrically: reserving the exact size per subsection copies all entries so
        // far for each of many small subsections.
        for (std::uint64_t i = 0; i < count; ++i, pos += 20) {
            // "oooooooooo ggggg n" and a two-byte end of line: exactly 20 bytes.
            const std::string_view line = input_.substr(pos, 20);
            bool valid = line[10] == ' ' && line[16] == ' ' && (line[17] == 'n' || line[17] == 'f');
            const std::string_view eol = line.substr(18, 2);
            valid = valid && (eol == " \r" || eol == " \n" || eol == "\r\n");
            std::uint64_t offset = 0;
            std::uint64_t generation = 0;
            for (int k = 0; k < 10 && valid; ++k) {
                valid = is_digit(line[k]);
                offset = offset * 10 + static_cast<unsigned>(line[k] - '0');
            }
            for (int k = 11; k < 16 && valid; ++k) {
                valid = is_digit(line[k]);
                generation = generation * 10 + static_cast<unsigned>(line[k] - '0');
            }
            if (!valid) return bad("malformed cross-reference entry", pos);
            const auto number = static_cast<std::uint32_t>(first + i);
            if (line[17] == 'n') {
                if (generation > 0xFFFF) return bad("generation number out of range", pos);
                section.entries.push_back(CrossReferenceEntry::normal(
                    number, static_cast<std::uint16_t>(generation), offset));
            } else {
                section.entries.push_back(CrossReferenceEntry::free(
                    number, static_cast<std::uint16_t>(std::min<std::uint64_t>(generation, 0xFFFF))));
            }
        }
    }
    parser_.reset(input_, pos);
    auto trailer = parser_.parse_value();
    if (!trailer || !trailer->is_dictionary())
        return fail(parser_error(PdfParserErrorKind::Trailer,
                                 "no trailer dictionary at offset " + number_text(pos)));
    section.trailer = &trailer->dictionary_value();
    section.end = parser_.position();
    return section;
}

Result<Section, PdfParserError> Loader::read_table_leniently(std::size_t pos) {
    const auto bad = [&](std::size_t at) {
        return fail(parser_error(PdfParserErrorKind::Xref,
                                 "malformed cross-reference table at offset " + number_text(at)));
    };
    Section section;
    parser_.reset(input_, pos + 4);
    while (true) {
        parser_.skip_space();
        if (parser_.consume_keyword("trailer")) break;
        const std::size_t header = parser_.position();
        auto first = parser_.next_token();
        auto count = parser_.next_token();
        if (!first || !count || first->kind != TokenKind::Integer ||
            count->kind != TokenKind::Integer || first->integer < 0 || count->integer < 0 ||
            first->integer > std::numeric_limits<std::uint32_t>::max() ||
            static_cast<std::uint64_t>(count->integer) > (input_.size() - parser_.position()) / 5 ||
            first->integer + count->integer >
                std::int64_t{std::numeric_limits<std::uint32_t>::max()} + 1)
            return bad(header);
        for (std::int64_t i = 0; i < count->integer; ++i) {
            auto offset = parser_.next_token();
            auto generation = parser_.next_token();
            auto type = parser_.next_token();
            if (!offset || !generation || !type || offset->kind != TokenKind::Integer ||
                generation->kind != TokenKind::Integer || type->kind != TokenKind::Keyword ||
                offset->integer < 0 || generation->integer < 0 ||
                (type->bytes != "n" && type->bytes != "f"))
                return bad(header);
            const auto number = static_cast<std::uint32_t>(first->integer + i);
            const auto gen = static_cast<std::uint16_t>(std::min<std::int64_t>(generation->integer, 0xFFFF));
            section.entries.push_back(
                type->bytes == "n"
                    ? CrossReferenceEntry::normal(number, gen, static_cast<std::uint64_t>(offset->integer))
                    : CrossReferenceEntry::free(number, gen));
        }
    }
    auto trailer = parser_.parse_value();
    if (!trailer || !trailer->is_dictionary())
        return fail(parser_error(PdfParserErrorKind::Trailer, "no trailer dictionary"));
    section.trailer = &trailer->dictionary_value();
    section.end = parser_.position();
    return section;
}

Result<Section, PdfParserError> Loader::read_stream_section(std::size_t pos) {
    const auto bad = [&](std::string_view what) {
        return fail(parser_error(PdfParserErrorKind::Xref, "cross-reference stream at offset " +
                                                               number_text(pos) + ": " +
                                                               std::string(what)));
    };
    auto parsed = parse_indirect(pos, input_.size(), std::nullopt, false, false);
    if (!parsed) {
        if (is_fatal(parsed.error())) return fail(std::move(parsed).error());
        return bad(parsed.error().message());
    }
    const Indirect object = *parsed;
    if (!object.value.is_stream()) return bad("not a stream");
    const PdfStream& stream = object.value.stream_value();
    const PdfDictionary& dictionary = stream.dictionary();
    const PdfObject* type = dictionary.get("Type");
    if (strict_ && (type == nullptr || type->as_name() != std::optional<std::string_view>("XRef")))
        return bad("/Type is not /XRef");

    const PdfObject* w = dictionary.get("W");
    if (w == nullptr || !w->is_array() || w->array_items().size() != 3) return bad("malformed /W");
    std::size_t widths[3];
    for (int i = 0; i < 3; ++i) {
        const auto width = w->array_items()[i].as_integer();
        if (!width || *width < 0 || *width > 8) return bad("malformed /W");
        widths[i] = static_cast<std::size_t>(*width);
    }
    const std::size_t row = widths[0] + widths[1] + widths[2];
    if (row == 0) return bad("malformed /W");

    const PdfObject* size = dictionary.get("Size");
    const bool has_size = size != nullptr && size->is_integer() && size->integer_value() >= 0 &&
                          size->integer_value() <= std::int64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> subsections;
    const PdfObject* index = dictionary.get("Index");
    if (index != nullptr && !index->is_null()) {
        if (!index->is_array() || index->array_items().size() % 2 != 0) return bad("malformed /Index");
        const auto items = index->array_items();
        for (std::size_t i = 0; i < items.size(); i += 2) {
            const auto first = items[i].as_integer();
            const auto count = items[i + 1].as_integer();
            constexpr std::int64_t numbers = std::int64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
            if (!first || !count || *first < 0 || *count < 0 || *first > numbers ||
                *count > numbers - *first)
                return bad("malformed /Index");
            subsections.emplace_back(*first, *count);
        }
    } else {
        if (!has_size) return bad("missing /Size");
        subsections.emplace_back(0, static_cast<std::uint64_t>(size->integer_value()));
    }
    if (strict_ && !has_size) return bad("missing /Size");

    KARVEL_TRY_ASSIGN(const std::string data, decode_loading_stream(stream, "cross-reference stream"));

    Section section;
    std::size_t at = 0;
    const auto field = [&](std::size_t width, std::uint64_t fallback) {
        if (width == 0) return fallback;
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < width; ++k)
            value = (value << 8) | static_cast<unsigned char>(data[at++]);
        return value;
    };
    for (const auto& [first, count] : subsections) {
        if (count > (data.size() - at) / row) {
            if (strict_) return bad("data shorter than its /Index and /W");
        }
        const std::uint64_t rows = std::min<std::uint64_t>(count, (data.size() - at) / row);
        for (std::uint64_t i = 0; i < rows; ++i) {
            const auto number = static_cast<std::uint32_t>(first + i);
            const std::uint64_t type = field(widths[0], 1);
            const std::uint64_t second = field(widths[1], 0);
            const std::uint64_t third = field(widths[2], 0);
            switch (type) {
                case 0:
                    section.entries.push_back(CrossReferenceEntry::free(
                        number, static_cast<std::uint16_t>(std::min<std::uint64_t>(third, 0xFFFF))));
                    break;
                case 1:
                    if (third > 0xFFFF) {
                        if (strict_) return bad("generation number out of range");
                        break;
                    }
                    section.entries.push_back(CrossReferenceEntry::normal(
                        number, static_cast<std::uint16_t>(third), second));
                    break;
                case 2:
                    if (second > std::numeric_limits<std::uint32_t>::max() ||
                        third > std::numeric_limits<std::uint32_t>::max()) {
                        if (strict_) return bad("object stream entry out of range");
                        break;
                    }
                    section.entries.push_back(CrossReferenceEntry::compressed(
                        number, static_cast<std::uint32_t>(second), static_cast<std::uint32_t>(third)));
                    break;
                default:
                    break;  // other types name the null object
            }
        }
    }
    section.trailer = &dictionary;
    section.stream = true;
    section.end = object.end;
    xref_streams_.emplace(pos, object);
    plain_ids_.insert(id_key(object.id));
    return section;
}

void Loader::merge(std::vector<Section>& revisions) {
    // Newest revision first; the first entry met for a number wins.
    std::size_t total = 0;
    for (const Section& section : revisions) total += section.entries.size();
    entries_.clear();
    entries_.reserve(total);
    for (Section& section : revisions) {
        entries_.insert(entries_.end(), section.entries.begin(), section.entries.end());
        section.entries = {};
    }
    const auto by_number = [](const CrossReferenceEntry& a, const CrossReferenceEntry& b) {
        return a.number() < b.number();
    };
    if (!std::is_sorted(entries_.begin(), entries_.end(), by_number))
        std::stable_sort(entries_.begin(), entries_.end(), by_number);
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const auto& a, const auto& b) { return a.number() == b.number(); }),
                   entries_.end());
}

void Loader::index_entries() {
    slots_.assign(entries_.size(), Slot{});
    dense_.clear();
    if (!entries_.empty() && entries_.back().number() <= 4 * std::uint64_t{entries_.size()} + 1024) {
        dense_.assign(std::size_t{entries_.back().number()} + 1,
                      std::numeric_limits<std::uint32_t>::max());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            dense_[entries_[i].number()] = static_cast<std::uint32_t>(i);
    }
    members_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].kind() == CrossReferenceEntryKind::Compressed)
            members_.emplace_back(entries_[i].container(), static_cast<std::uint32_t>(i));
    }
    std::sort(members_.begin(), members_.end());
    if (strict_) {
        starts_.clear();
        for (const CrossReferenceEntry& entry : entries_) {
            if (entry.kind() == CrossReferenceEntryKind::Normal && entry.offset() < input_.size())
                starts_.push_back(static_cast<std::size_t>(entry.offset()));
        }
        std::sort(starts_.begin(), starts_.end());
        starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
    }
}

std::size_t Loader::entry_index(std::uint32_t number) const {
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

// ---------------------------------------------------------------------------------------------
// Scanning for object headers (lenient loading)

void Loader::scan_headers() {
    if (scanned_ready_) return;
    scanned_ready_ = true;
    const std::string_view s = input_;
    std::size_t from = 0;
    while (true) {
        const std::size_t obj = s.find("obj", from);
        if (obj == std::string_view::npos) break;
        from = obj + 3;
        if (obj + 3 < s.size() && is_regular(s[obj + 3])) continue;
        // Backwards: white space, generation digits, white space, number digits.
        std::size_t p = obj;
        std::size_t white = 0;
        while (p > 0 && is_white(s[p - 1])) --p, ++white;
        if (white == 0) continue;
        const std::size_t generation_end = p;
        while (p > 0 && is_digit(s[p - 1])) --p;
        if (p == generation_end) continue;
        const std::size_t generation_start = p;
        white = 0;
        while (p > 0 && is_white(s[p - 1])) --p, ++white;
        if (white == 0) continue;
        const std::size_t number_end = p;
        while (p > 0 && is_digit(s[p - 1])) --p;
        if (p == number_end || (p > 0 && is_regular(s[p - 1]))) continue;
        std::size_t at = p;
        std::uint64_t number = 0;
        std::uint64_t generation = 0;
        if (!read_unsigned(s, at, std::numeric_limits<std::uint32_t>::max(), number)) continue;
        at = generation_start;
        if (!read_unsigned(s, at, 0xFFFF, generation)) continue;
        scanned_.push_back({PdfObjectRef{static_cast<std::uint32_t>(number),
                                         static_cast<std::uint16_t>(generation)},
                            p});
    }
    scanned_by_id_ = scanned_;
    std::stable_sort(scanned_by_id_.begin(), scanned_by_id_.end(),
                     [](const ScannedHeader& a, const ScannedHeader& b) { return a.id < b.id; });
    starts_.clear();
    for (const ScannedHeader& header : scanned_) starts_.push_back(header.position);
}

std::size_t Loader::next_start(std::size_t position) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
    return it == starts_.end() ? input_.size() : *it;
}

std::size_t Loader::next_endstream(std::size_t position) {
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
// Objects

PdfParserError Loader::object_error(PdfObjectRef id, std::size_t position,
                                    std::string_view why) const {
    return parser_error(PdfParserErrorKind::IndirectObject,
                        "object " + id_text(id) + " at offset " + number_text(position) + ": " +
                            std::string(why));
}

bool Loader::is_plain(PdfObjectRef id) const {
    return plain_ids_.count(id_key(id)) != 0;
}

CryptMethod Loader::stream_method(const PdfDictionary& dictionary) const {
    const PdfObject* type = dictionary.get("Type");
    const std::optional<std::string_view> type_name =
        type != nullptr ? type->as_name() : std::nullopt;
    if (type_name == "XRef") return CryptMethod::None;
    if (type_name == "Metadata" && !security_->state().encrypt_metadata) return CryptMethod::None;
    // A stream that names its own crypt filter first.
    if (const PdfObject* filter = dictionary.get("Filter"); filter != nullptr) {
        const PdfObject* first = filter->is_array() && !filter->array_items().empty()
                                     ? &filter->array_items()[0]
                                     : filter;
        if (first->as_name() == std::optional<std::string_view>("Crypt")) {
            const PdfObject* parameters = dictionary.get("DecodeParms");
            if (parameters != nullptr && parameters->is_array())
                parameters = parameters->array_items().empty() ? nullptr : &parameters->array_items()[0];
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

Result<Indirect, PdfParserError> Loader::parse_indirect(std::size_t start, std::size_t region_end,
                                                        std::optional<PdfObjectRef> expected,
                                                        bool decrypt, bool length_lookup) {
    const PdfObjectRef shown = expected.value_or(PdfObjectRef{});
    const auto bad = [&](std::string_view why) { return fail(object_error(shown, start, why)); };
    const std::string_view region = input_.substr(0, std::min(region_end, input_.size()));

    // "<number> <generation> obj"
    std::size_t pos = start;
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
    if (!read_unsigned(region, pos, std::numeric_limits<std::uint32_t>::max(), number))
        return bad("no object header");
    std::size_t gap = skip_white(region, pos, region.size());
    if (gap == pos) return bad("no object header");
    pos = gap;
    if (!read_unsigned(region, pos, 0xFFFF, generation)) return bad("no object header");
    gap = skip_white(region, pos, region.size());
    if (gap == pos || !keyword_at(region, gap, "obj")) return bad("no object header");
    pos = gap + 3;
    const PdfObjectRef id{static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(generation)};
    if (expected && id != *expected)
        return fail(object_error(shown, start, "the header names object " + id_text(id)));

    parser_.reset(region, pos);
    std::optional<ObjectDecryptor> decryptor;
    const bool decrypting = decrypt && security_ != nullptr && !is_plain(id);
    if (decrypting) {
        decryptor.emplace(*security_, id, security_->string_method());
        parser_.set_string_transform(&*decryptor);
    }
    auto value = parser_.parse_value();
    parser_.set_string_transform(nullptr);
    if (!value) {
        return fail(object_error(id, start, std::string(value.error().message) + " at offset " +
                                                number_text(value.error().offset)));
    }
    Indirect result{id, *value, parser_.position()};

    if (value->is_dictionary()) {
        const std::size_t after_value = parser_.position();
        parser_.skip_space();
        if (parser_.consume_keyword("stream")) {
            const std::size_t n = input_.size();
            std::size_t data_start = parser_.position();
            if (!skip_eol(input_, data_start) && strict_) return bad("no end-of-line after stream");
            const PdfDictionary& dictionary = value->dictionary_value();
            std::optional<std::uint64_t> length;
            if (const PdfObject* entry = dictionary.get("Length"); entry != nullptr) {
                const PdfObject* target = entry;
                if (entry->is_reference() && length_lookup) {
                    KARVEL_TRY_ASSIGN(target, require(entry->reference_value()));
                }
                if (target != nullptr && target->is_integer() && target->integer_value() >= 0)
                    length = static_cast<std::uint64_t>(target->integer_value());
            }
            std::size_t data_end = NONE;
            std::size_t after = NONE;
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
            if (strict_ && after > region.size()) return bad("the stream runs into the next object");
            std::string_view data = input_.substr(data_start, data_end - data_start);
            if (decrypting) data = security_->decrypt(data, id, stream_method(dictionary), arena_);
            const PdfStream* stream = arena_.create<PdfStream>(dictionary, data, data_start,
                                                               &storage_->objects);
            result.value = PdfObject::stream(stream);
            result.end = after;
            parser_.reset(strict_ ? region : input_.substr(0, std::min(n, after + 256)), after);
        } else {
            parser_.set_position(after_value);
        }
    }
    parser_.skip_space();
    if (parser_.consume_keyword("endobj")) {
        result.end = parser_.position();
    } else if (strict_) {
        return bad("missing endobj");
    }
    return result;
}

Result<const PdfObject*, PdfParserError> Loader::require(PdfObjectRef id) {
    const std::size_t index = entry_index(id.number);
    if (index == NONE) return nullptr;
    const CrossReferenceEntry& entry = entries_[index];
    const std::uint16_t generation =
        entry.kind() == CrossReferenceEntryKind::Compressed ? 0 : entry.generation();
    if (entry.kind() == CrossReferenceEntryKind::Free || generation != id.generation) return nullptr;
    if (slots_[index].state == SlotState::Pending && nested_loads_ < MAX_NESTED_LOADS) {
        ++nested_loads_;
        auto loaded = entry.kind() == CrossReferenceEntryKind::Normal ? load_normal(index)
                                                                      : load_container(entry.container());
        --nested_loads_;
        KARVEL_TRY(loaded);
    }
    return slots_[index].state == SlotState::Loaded ? &slots_[index].value : nullptr;
}

const PdfObject* Loader::resolve(const PdfObject& value) {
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

Result<std::string, PdfParserError> Loader::decode_loading_stream(const PdfStream& stream,
                                                                  std::string_view what) {
    const std::size_t allowance = std::min(options_.max_decoded_size, decode_budget_ - decoded_);
    const Resolver resolver = [this](const PdfObject& value) { return resolve(value); };
    auto decoded = decode_stream(stream.dictionary(), stream.data(), allowance, resolver);
    if (resolve_error_) return fail(*std::exchange(resolve_error_, std::nullopt));
    if (!decoded) {
        PdfParserError error = std::move(decoded).error();
        if (error.is_decoded_size_limit() && allowance < options_.max_decoded_size) {
            return fail(PdfParserError(
                PdfParserErrorKind::Decompress,
                "object and cross-reference streams decode to more than " +
                    number_text(decode_budget_) + " bytes in total",
                DecompressFailure::DecodedSizeLimitExceeded));
        }
        if (error.is_decoded_size_limit()) {
            return fail(PdfParserError(PdfParserErrorKind::Decompress,
                                       std::string(what) + ": " + error.message(),
                                       DecompressFailure::DecodedSizeLimitExceeded));
        }
        return fail(PdfParserError(error.kind(), std::string(what) + ": " + error.message(),
                                   error.decompress_failure()));
    }
    decoded_ += decoded->size();
    return std::move(decoded).value();
}

Result<void, PdfParserError> Loader::load_normal(std::size_t index) {
    Slot& slot = slots_[index];
    if (slot.state != SlotState::Pending) return {};
    const CrossReferenceEntry& entry = entries_[index];
    const PdfObjectRef id{entry.number(), entry.generation()};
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

    const auto attempt = [&](std::size_t position) -> Result<Indirect, PdfParserError> {
        if (!strict_) {
            // Only where the scan found a header: every attempt then parses within its own
            // stretch up to the next header, so attempts never overlap.
            position = skip_white(input_, position,
                                  std::min(input_.size(), position + MAX_WHITE_BEFORE_OBJECT));
            if (!std::binary_search(starts_.begin(), starts_.end(), position))
                return fail(object_error(id, position, "no object header"));
        }
        return parse_indirect(position, next_start(position), id, true, true);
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
    if (header_ > 0 && entry.offset() < input_.size() - header_)
        candidates.push_back(static_cast<std::size_t>(entry.offset()) + header_);
    scan_headers();
    const auto range = std::equal_range(
        scanned_by_id_.begin(), scanned_by_id_.end(), ScannedHeader{id, 0},
        [](const ScannedHeader& a, const ScannedHeader& b) { return a.id < b.id; });
    for (auto it = range.second; it != range.first;) candidates.push_back((--it)->position);
    for (std::size_t position : candidates) {
        auto parsed = attempt(position);
        if (parsed) {
            slot.value = parsed->value;
            slot.state = SlotState::Loaded;
            return {};
        }
        if (is_fatal(parsed.error())) {
            slot.state = SlotState::Failed;
            return fail(std::move(parsed).error());
        }
    }
    slot.state = SlotState::Failed;
    return {};
}

Result<void, PdfParserError> Loader::load_container(std::uint32_t container) {
    if (containers_done_.count(container) != 0) return {};
    containers_done_[container] = true;
    const auto range = std::equal_range(
        members_.begin(), members_.end(), std::pair<std::uint32_t, std::uint32_t>{container, 0},
        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (range.first == range.second) return {};
    const auto fail_members = [&]() {
        for (auto it = range.first; it != range.second; ++it) {
            if (slots_[it->second].state != SlotState::Loaded)
                slots_[it->second].state = SlotState::Failed;
        }
    };
    const auto member_error = [&](std::uint32_t entry_index, std::string_view why) {
        return parser_error(PdfParserErrorKind::IndirectObject,
                            "object " + number_text(entries_[entry_index].number()) +
                                " 0 in object stream " + number_text(container) + ": " +
                                std::string(why));
    };
    const auto give_up = [&](std::string_view why) -> Result<void, PdfParserError> {
        if (strict_) return fail(member_error(range.first->second, why));
        fail_members();
        return {};
    };
    for (auto it = range.first; it != range.second; ++it) slots_[it->second].state = SlotState::Loading;

    // Without the key an encrypted object stream cannot be read: its objects are absent.
    if (undecryptable_) {
        fail_members();
        return {};
    }
    const std::size_t container_index = entry_index(container);
    if (container_index == NONE || entries_[container_index].kind() != CrossReferenceEntryKind::Normal)
        return give_up("the object stream is not in the cross-reference data");
    if (nested_loads_ < MAX_NESTED_LOADS) {
        ++nested_loads_;
        auto loaded = load_normal(container_index);
        --nested_loads_;
        if (!loaded) return fail(std::move(loaded).error());
    }
    if (slots_[container_index].state != SlotState::Loaded || !slots_[container_index].value.is_stream())
        return give_up("the object stream cannot be read");
    const PdfStream& stream = slots_[container_index].value.stream_value();

    auto decoded = decode_loading_stream(stream, "object stream " + number_text(container));
    if (!decoded) {
        if (is_fatal(decoded.error())) return fail(std::move(decoded).error());
        return give_up(decoded.error().message());
    }
    const std::string data = std::move(decoded).value();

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
    if (!count || !first || *count < 0 || *first < 0 ||
        static_cast<std::uint64_t>(*first) > data.size() ||
        static_cast<std::uint64_t>(*count) > data.size() / 2)
        return give_up("malformed /N or /First");

    // The header: pairs of object number and offset from /First.
    ObjectParser parser(data, arena_, ParserSettings{strict_, false, true});
    std::vector<std::pair<std::uint32_t, std::size_t>> pairs;
    pairs.reserve(static_cast<std::size_t>(*count));
    for (std::int64_t i = 0; i < *count; ++i) {
        auto number = parser.next_token();
        auto offset = parser.next_token();
        if (!number || !offset || number->kind != TokenKind::Integer ||
            offset->kind != TokenKind::Integer || number->integer < 0 || offset->integer < 0 ||
            number->integer > std::numeric_limits<std::uint32_t>::max() ||
            static_cast<std::uint64_t>(offset->integer) >= data.size() - static_cast<std::size_t>(*first)) {
            if (strict_) return give_up("malformed header");
            break;
        }
        pairs.emplace_back(static_cast<std::uint32_t>(number->integer),
                           static_cast<std::size_t>(*first + offset->integer));
    }
    std::vector<std::size_t> starts;
    starts.reserve(pairs.size());
    for (const auto& pair : pairs) starts.push_back(pair.second);
    std::sort(starts.begin(), starts.end());
    std::vector<std::pair<std::uint32_t, std::size_t>> by_number;  // lenient lookups
    std::unordered_map<std::size_t, std::optional<PdfObject>> parsed_at;

    for (auto it = range.first; it != range.second; ++it) {
        const std::uint32_t index = it->second;
        const CrossReferenceEntry& entry = entries_[index];
        std::optional<std::size_t> pair;
        if (entry.index() < pairs.size() && pairs[entry.index()].first == entry.number()) {
            pair = entry.index();
        } else if (strict_) {
            return fail(member_error(index, "not at its index in the object stream"));
        } else {
            if (by_number.empty()) {
                for (std::size_t k = 0; k < pairs.size(); ++k) by_number.emplace_back(pairs[k].first, k);
                std::sort(by_number.begin(), by_number.end());
            }
            const auto found = std::lower_bound(
                by_number.begin(), by_number.end(),
                std::pair<std::uint32_t, std::size_t>{entry.number(), 0});
            if (found != by_number.end() && found->first == entry.number()) pair = found->second;
        }
        if (!pair) {
            slots_[index].state = SlotState::Failed;
            continue;
        }
        const std::size_t start = pairs[*pair].second;
        auto cached = parsed_at.find(start);
        if (cached == parsed_at.end()) {
            const auto next = std::upper_bound(starts.begin(), starts.end(), start);
            const std::size_t end = next == starts.end() ? data.size() : *next;
            parser.reset(std::string_view(data).substr(0, end), start);
            auto value = parser.parse_value();
            if (!value && strict_)
                return fail(member_error(index, std::string(value.error().message)));
            cached = parsed_at.emplace(start, value ? std::optional<PdfObject>(*value) : std::nullopt).first;
        }
        if (cached->second) {
            slots_[index].value = *cached->second;
            slots_[index].state = SlotState::Loaded;
        } else {
            slots_[index].state = SlotState::Failed;
        }
    }
    return {};
}

Result<void, PdfParserError> Loader::setup_encryption() {
    const PdfObject* encrypt = trailer_->get("Encrypt");
    if (encrypt == nullptr || encrypt->is_null()) return {};
    undecryptable_ = true;  // until a handler opens it
    if (encrypt->is_reference()) {
        encryption_id_ = encrypt->reference_value();
        plain_ids_.insert(id_key(*encryption_id_));
        KARVEL_TRY_ASSIGN(const PdfObject* target, require(*encryption_id_));
        if (target != nullptr) encryption_dictionary_ = target->as_dictionary();
    } else {
        encryption_dictionary_ = encrypt->as_dictionary();
    }
    if (encryption_dictionary_ == nullptr) return {};

    std::string_view first_id;
    if (const PdfObject* ids = trailer_->get("ID"); ids != nullptr) {
        ids = resolve(*ids);
        if (ids != nullptr && ids->is_array() && !ids->array_items().empty()) {
            const PdfObject* first = resolve(ids->array_items()[0]);
            if (first != nullptr && first->is_string()) first_id = first->string_bytes();
        }
    }
    const std::string_view password = options_.password ? std::string_view(*options_.password) : "";
    const Resolver resolver = [this](const PdfObject& value) { return resolve(value); };
    security_ = SecurityHandler::open(*encryption_dictionary_, first_id, password, resolver);
    if (resolve_error_) return fail(*std::exchange(resolve_error_, std::nullopt));
    if (security_ != nullptr) {
        undecryptable_ = false;
        storage_->decryption = security_->state();
        storage_->decryption->dictionary_id = encryption_id_;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Rebuilding the object table from the objects themselves (lenient loading)

Result<void, PdfParserError> Loader::rebuild() {
    rebuilt_ = true;
    kind_ = CrossReferenceKind::Table;
    scan_headers();
    xref_streams_.clear();
    plain_ids_.clear();
    std::vector<Indirect> found;
    std::size_t resume = 0;
    for (const ScannedHeader& header : scanned_) {
        if (header.position < resume) continue;
        auto parsed = parse_indirect(header.position, next_start(header.position), header.id,
                                     false, false);
        if (!parsed) continue;
        resume = parsed->end;
        found.push_back(*parsed);
        found.back().end = header.position;  // kept as the position
    }
    // One object per number: the one written last.
    std::stable_sort(found.begin(), found.end(), [](const Indirect& a, const Indirect& b) {
        return a.id.number < b.id.number;
    });
    std::vector<Indirect> objects;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i + 1 < found.size() && found[i + 1].id.number == found[i].id.number) continue;
        objects.push_back(found[i]);
    }
    KARVEL_TRY_ASSIGN(trailer_, find_trailer(objects));
    entries_.clear();
    for (const Indirect& object : objects) {
        const std::size_t position = object.end;
        entries_.push_back(CrossReferenceEntry::normal(
            object.id.number, object.id.generation,
            position >= header_ ? position - header_ : position));
    }
    index_entries();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        slots_[i].value = objects[i].value;
        slots_[i].state = SlotState::Loaded;
    }
    return {};
}

Result<const PdfDictionary*, PdfParserError> Loader::find_trailer(const std::vector<Indirect>& objects) {
    // The last trailer dictionary that names a catalog, else the last one at all.
    const PdfDictionary* fallback = nullptr;
    std::size_t search = input_.size();
    for (int attempts = 0; attempts < 64 && search > 0; ++attempts) {
        const std::size_t at = input_.rfind("trailer", search - 1);
        if (at == std::string_view::npos) break;
        search = at;
        if (!keyword_at(input_, at, "trailer")) continue;
        parser_.reset(input_.substr(0, next_start(at)), at + 7);
        auto value = parser_.parse_value();
        if (!value || !value->is_dictionary()) continue;
        if (value->dictionary_value().contains("Root")) return &value->dictionary_value();
        if (fallback == nullptr) fallback = &value->dictionary_value();
    }
    if (fallback != nullptr) return fallback;
    // A cross-reference stream's dictionary, the one written last.
    const Indirect* newest = nullptr;
    for (const Indirect& object : objects) {
        const PdfStream* stream = object.value.as_stream();
        if (stream == nullptr) continue;
        const PdfObject* type = stream->dictionary().get("Type");
        if (type != nullptr && type->as_name() == std::optional<std::string_view>("XRef") &&
            (newest == nullptr || object.end > newest->end))
            newest = &object;
    }
    if (newest != nullptr) {
        kind_ = CrossReferenceKind::Stream;
        return &newest->value.stream_value().dictionary();
    }
    // Only a catalog: a trailer that names it.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        const PdfDictionary* dictionary = it->value.as_dictionary();
        if (dictionary == nullptr) continue;
        const PdfObject* type = dictionary->get("Type");
        if (type != nullptr && type->as_name() == std::optional<std::string_view>("Catalog")) {
            const PdfObject pairs[] = {
                PdfObject::name("Root"), PdfObject::reference(it->id),
                PdfObject::name("Size"),
                PdfObject::integer(std::int64_t{objects.back().id.number} + 1)};
            return parser_.make_dictionary(pairs);
        }
    }
    return fail(parser_error(PdfParserErrorKind::Trailer, "no trailer dictionary"));
}

Result<void, PdfParserError> Loader::discover_object_streams() {
    // Object streams found by scanning add the objects no other object defines; a stream
    // written later wins over an earlier one.
    std::vector<std::size_t> containers;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const PdfStream* stream = slots_[i].state == SlotState::Loaded ? slots_[i].value.as_stream() : nullptr;
        if (stream == nullptr) continue;
        const PdfObject* type = stream->dictionary().get("Type");
        if (type != nullptr && type->as_name() == std::optional<std::string_view>("ObjStm"))
            containers.push_back(i);
    }
    if (containers.empty() || undecryptable_) return {};
    std::sort(containers.begin(), containers.end(), [&](std::size_t a, std::size_t b) {
        return entries_[a].offset() > entries_[b].offset();
    });
    std::vector<CrossReferenceEntry> added;
    std::vector<PdfObject> values;
    std::unordered_set<std::uint32_t> claimed;
    for (std::size_t index : containers) {
        const PdfStream& stream = slots_[index].value.stream_value();
        auto decoded = decode_loading_stream(stream, "object stream");
        if (!decoded) {
            if (is_fatal(decoded.error())) return fail(std::move(decoded).error());
            continue;
        }
        const std::string data = std::move(decoded).value();
        const PdfObject* count = stream.dictionary().get("N");
        const PdfObject* first = stream.dictionary().get("First");
        if (count == nullptr || first == nullptr || !count->is_integer() || !first->is_integer() ||
            count->integer_value() < 0 || first->integer_value() < 0 ||
            static_cast<std::uint64_t>(first->integer_value()) > data.size() ||
            static_cast<std::uint64_t>(count->integer_value()) > data.size() / 2)
            continue;
        ObjectParser parser(data, arena_, ParserSettings{false, false, true});
        std::vector<std::pair<std::uint32_t, std::size_t>> pairs;
        for (std::int64_t i = 0; i < count->integer_value(); ++i) {
            auto number = parser.next_token();
            auto offset = parser.next_token();
            if (!number || !offset || number->kind != TokenKind::Integer ||
                offset->kind != TokenKind::Integer || number->integer < 0 || offset->integer < 0 ||
                number->integer > std::numeric_limits<std::uint32_t>::max() ||
                static_cast<std::uint64_t>(offset->integer) >=
                    data.size() - static_cast<std::size_t>(first->integer_value()))
                break;
            pairs.emplace_back(static_cast<std::uint32_t>(number->integer),
                               static_cast<std::size_t>(first->integer_value() + offset->integer));
        }
        std::vector<std::size_t> starts;
        for (const auto& pair : pairs) starts.push_back(pair.second);
        std::sort(starts.begin(), starts.end());
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const auto [number, start] = pairs[k];
            if (entry_index(number) != NONE || !claimed.insert(number).second) continue;
            const auto next = std::upper_bound(starts.begin(), starts.end(), start);
            parser.reset(std::string_view(data).substr(0, next == starts.end() ? data.size() : *next), start);
            auto value = parser.parse_value();
            if (!value) continue;
            added.push_back(CrossReferenceEntry::compressed(number, entries_[index].number(),
                                                            static_cast<std::uint32_t>(k)));
            values.push_back(*value);
        }
    }
    if (added.empty()) return {};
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
    for (std::size_t i = 0; i < merged.size(); ++i) slots_[i] = merged[i].second;
    return {};
}

// ---------------------------------------------------------------------------------------------

Result<std::shared_ptr<DocumentStorage>, PdfParserError> Loader::run() {
    KARVEL_TRY(read_header());
    if (!strict_) scan_headers();
    auto cross_reference = read_cross_reference();
    if (!cross_reference) {
        if (strict_ || is_fatal(cross_reference.error())) return fail(std::move(cross_reference).error());
        xref_streams_.clear();
        plain_ids_.clear();
        KARVEL_TRY(rebuild());
    } else {
        index_entries();
    }

    KARVEL_TRY(setup_encryption());
    if (rebuilt_ && security_ != nullptr) {
        // The scan read every object without the key: read them again, decrypted.
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const PdfObjectRef id{entries_[i].number(), entries_[i].generation()};
            const PdfStream* stream = slots_[i].value.as_stream();
            const PdfObject* type = stream != nullptr ? stream->dictionary().get("Type") : nullptr;
            const bool xref = type != nullptr && type->as_name() == std::optional<std::string_view>("XRef");
            if (!is_plain(id) && !xref) slots_[i].state = SlotState::Pending;
        }
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].kind() == CrossReferenceEntryKind::Normal) KARVEL_TRY(load_normal(i));
    }
    if (rebuilt_) KARVEL_TRY(discover_object_streams());
    for (std::size_t i = 0; i < members_.size();) {
        const std::uint32_t container = members_[i].first;
        KARVEL_TRY(load_container(container));
        while (i < members_.size() && members_[i].first == container) ++i;
    }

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
    slots_ = {};

    // Once decrypted, the trailer no longer names the encryption dictionary.
    if (security_ != nullptr) {
        std::vector<PdfObject> pairs;
        for (const PdfDictionaryEntry& entry : *trailer_) {
            if (entry.key() == "Encrypt") continue;
            pairs.push_back(PdfObject::name(entry.key()));
            pairs.push_back(entry.value());
        }
        trailer_ = parser_.make_dictionary(pairs);
    }
    storage_->objects.assign(std::move(objects));
    storage_->cross_reference = std::move(entries_);
    storage_->trailer = trailer_;
    storage_->cross_reference_kind = kind_;
    storage_->encryption_dictionary = encryption_dictionary_;
    return storage_;
}

}  // namespace
}  // namespace internal

// -------------------------------------------------------------------------------------------------
// ParsedDocument

namespace {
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
    return storage_ && storage_->buffer ? std::string_view(*storage_->buffer) : std::string_view();
}

PdfReader::PdfReader(ParsedDocument document, std::shared_ptr<const std::string> buffer,
                     PdfLoadOptions options)
    : document_(std::move(document)), buffer_(std::move(buffer)), options_(std::move(options)) {}

PdfReader::PdfReader(ParsedDocument document, std::string_view buffer, PdfLoadOptions options)
    : document_(std::move(document)),
      buffer_(std::make_shared<const std::string>(buffer)),
      options_(std::move(options)) {}

Result<ParsedDocument, PdfParserError> PdfReader::read() {
    if (!buffer_) buffer_ = std::make_shared<const std::string>();
    internal::Loader loader(buffer_, options_);
    KARVEL_TRY_ASSIGN(auto storage, loader.run());
    document_ = ParsedDocument(std::move(storage));
    return document_;
}

}  // namespace karvel::pdf
