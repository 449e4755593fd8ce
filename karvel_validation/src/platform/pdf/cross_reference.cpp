/*
 * Finds the last startxref offset, then reads each cross-reference section along the /Prev chain,
 * newest first. A section is either a classic table, read strictly by its fixed 20-byte layout or
 * leniently by tokens, or a cross-reference stream decoded through the ObjectLoader. A table's
 * trailer may name an /XRefStm stream whose entries fill the table's gaps. Sections are collected
 * in read order, and merge flattens them so the newest entry for each object number survives.
 * Stream sections are handed back to the loader to keep.
 */
#include "platform/pdf/cross_reference.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

#include "platform/pdf/lexer.hpp"
#include "platform/pdf/load_syntax.hpp"
#include "platform/pdf/object_loader.hpp"

namespace karvel::pdf::internal {

namespace {

// One section as read: its entries in file order, and its trailer (for a stream, the stream's own
// dictionary). It also records whether it came from a stream and the offset just past its trailer
// or stream object, which is used to count the bytes sections cover.
struct Section {
    std::vector<CrossReferenceEntry> entries;
    const PdfDictionary* trailer = nullptr;
    bool stream = false;
    std::size_t end = 0;  // where the section's bytes end
};

// Holds the state of one load; read is the only entry point and the other methods are its steps.
// header_ is the %PDF- offset that lenient location also tries as a base.
class CrossReferenceReader {
public:
    CrossReferenceReader(ObjectLoader& objects, std::size_t header)
        : objects_(objects),
          input_(objects.input()),
          strict_(objects.strict()),
          header_(header),
          parser_(input_, objects.arena(), ParserSettings{strict_, false, false}) {}

    Result<CrossReferenceData, LoadError> read();

private:
    std::optional<std::size_t> locate_section(std::uint64_t offset) const;
    Result<Section, LoadError> read_section(std::size_t position);
    Result<Section, LoadError> read_table(std::size_t position);
    Result<Section, LoadError> read_table_leniently(std::size_t position);
    Result<Section, LoadError> read_stream_section(std::size_t position);
    static std::vector<CrossReferenceEntry> merge(std::vector<Section>& revisions);

    ObjectLoader& objects_;
    std::string_view input_;
    bool strict_;
    std::size_t header_;
    // Shared by strict trailers and all lenient table reads, and reset to each new position before
    // use.
    ObjectParser parser_;
    // Bytes covered by the sections read so far.
    std::size_t section_bytes_ = 0;
};

LoadError xref_error(std::string_view why) { return LoadError(PdfParserErrorKind::Xref, why); }

// Turns a startxref, /Prev or /XRefStm offset into a position where a section plausibly starts:
// the xref keyword, or a digit that may begin an object header. Leniently, up to
// MAX_WHITE_BEFORE_OBJECT bytes of whitespace are skipped first. If the offset still fails, it is
// retried counted from the header, so an offset of 100 in a file whose %PDF- sits at byte 10 is
// also tried at 110.
std::optional<std::size_t> CrossReferenceReader::locate_section(std::uint64_t offset) const {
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
    // The bound keeps offset + header_ from wrapping past the largest 64-bit value.
    if (!strict_ && header_ > 0 && offset <= std::numeric_limits<std::uint64_t>::max() - header_)
        return plausible(offset + header_);
    return std::nullopt;
}

Result<CrossReferenceData, LoadError> CrossReferenceReader::read() {
    // The last startxref wins, since each appended update writes a newer one; 9 is the keyword's
    // length.
    const std::size_t keyword = input_.rfind("startxref");
    if (keyword == std::string_view::npos) return fail(xref_error("no startxref"));
    std::size_t pos = skip_white(input_, keyword + 9, input_.size());
    std::uint64_t offset = 0;
    if (!read_unsigned(input_, pos, std::numeric_limits<std::uint64_t>::max(), offset))
        return fail(xref_error("startxref without an offset"));

    std::vector<Section> revisions;
    std::unordered_set<std::uint64_t> visited;
    std::optional<std::uint64_t> next = offset;
    while (next) {
        // A /Prev chain that returns to an offset already read ends the walk instead of looping,
        // and the sections read so far are kept.
        if (!visited.insert(*next).second) break;
        const auto position = locate_section(*next);
        if (!position)
            return fail(LoadError::at_offset(PdfParserErrorKind::Xref,
                                             "no cross-reference section", *next));
        KARVEL_TRY_ASSIGN(Section section, read_section(*position));
        // Sections that overlap (one written inside another's strings) would be read again
        // and again; real revisions never cover the file more than once.
        section_bytes_ += section.end - std::min(section.end, *position);
        // Covered bytes may total about twice the input before this fails: with a 1000-byte input,
        // the running total must reach 2002.
        if (section_bytes_ / 2 > input_.size()) return fail(xref_error("cross-reference sections overlap"));
        if (!section.stream) {
            // A hybrid file: the table's revision continues in a cross-reference stream.
            const PdfObject* stream_offset = section.trailer->get("XRefStm");
            // A negative or non-integer /XRefStm is ignored, and the table stands alone.
            if (stream_offset != nullptr && stream_offset->is_integer() &&
                stream_offset->integer_value() >= 0) {
                const auto at =
                    locate_section(static_cast<std::uint64_t>(stream_offset->integer_value()));
                if (!at) return fail(xref_error("no cross-reference stream at /XRefStm offset"));
                KARVEL_TRY_ASSIGN(Section hybrid, read_stream_section(*at));
                section_bytes_ += hybrid.end - std::min(hybrid.end, *at);
                if (section_bytes_ / 2 > input_.size())
                    return fail(xref_error("cross-reference sections overlap"));
                // Stream entries fill the numbers the table leaves free or out.
                auto& table = section.entries;
                // Sorting by number lets each stream entry be found by binary search; the sort is
                // stable, so duplicate numbers in the table keep their order.
                std::stable_sort(table.begin(), table.end(),
                                 [](const auto& a, const auto& b) { return a.number() < b.number(); });
                std::vector<CrossReferenceEntry> added;
                for (const CrossReferenceEntry& entry : hybrid.entries) {
                    auto it = std::lower_bound(
                        table.begin(), table.end(), entry.number(),
                        [](const CrossReferenceEntry& e, std::uint32_t n) { return e.number() < n; });
                    // A number absent from the table is collected in added rather than inserted,
                    // which keeps the sorted range valid for later lookups. A free table entry is
                    // overwritten by a non-free stream entry; any other table entry wins.
                    if (it == table.end() || it->number() != entry.number()) {
                        added.push_back(entry);
                    } else if (it->kind() == CrossReferenceEntryKind::Free &&
                               entry.kind() != CrossReferenceEntryKind::Free) {
                        *it = entry;
                    }
                }
                // Appending leaves the table unsorted by number; merge sorts again before
                // deduplicating.
                table.insert(table.end(), added.begin(), added.end());
            }
        }
        const PdfObject* prev = section.trailer->get("Prev");
        // A missing, negative or non-integer /Prev ends the chain.
        next.reset();
        if (prev != nullptr && prev->is_integer() && prev->integer_value() >= 0)
            next = static_cast<std::uint64_t>(prev->integer_value());
        revisions.push_back(std::move(section));
    }
    CrossReferenceData data;
    // revisions is never empty here: the first offset is always new to visited, so the first pass
    // either fails or pushes a section.
    data.trailer = revisions.front().trailer;
    data.kind = revisions.front().stream ? CrossReferenceKind::Stream : CrossReferenceKind::Table;
    data.entries = merge(revisions);
    return data;
}

// A position starting with the xref keyword is a table; anything else is read as an indirect
// cross-reference stream object.
Result<Section, LoadError> CrossReferenceReader::read_section(std::size_t position) {
    if (keyword_at(input_, position, "xref"))
        return strict_ ? read_table(position) : read_table_leniently(position);
    return read_stream_section(position);
}

// Reads a table by its fixed layout. After xref come subsection headers 'first count', each
// followed by count 20-byte lines, until the trailer keyword; then the trailer dictionary is
// parsed. Any deviation fails with the offset of the offending header or line.
Result<Section, LoadError> CrossReferenceReader::read_table(std::size_t pos) {
    const auto bad = [&](std::string_view what, std::size_t at) {
        return fail(LoadError::at_offset(PdfParserErrorKind::Xref, what, at));
    };
    const std::size_t n = input_.size();
    // Skips the four bytes of the xref keyword that read_section already matched.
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
        // Each entry takes exactly 20 bytes, so a count larger than the remaining bytes allow
        // fails here, before any substr could run short.
        if (count > (n - pos) / 20) return bad("cross-reference subsection runs past the end", header);
        // Numbers run from first to first + count - 1 and must fit in 32 bits: first 4294967295
        // with count 1 passes, but count 2 fails.
        if (first + count > std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1)
            return bad("cross-reference subsection numbers out of range", header);
        // Grown geometrically: reserving the exact size per subsection copies all entries so
        // far for each of many small subsections.
        for (std::uint64_t i = 0; i < count; ++i, pos += 20) {
            // "oooooooooo ggggg n" and a two-byte end of line: exactly 20 bytes.
            const std::string_view line = input_.substr(pos, 20);
            // Separators sit at bytes 10 and 16, the type at byte 17, and one of three two-byte
            // line ends at 18.
            bool valid = line[10] == ' ' && line[16] == ' ' && (line[17] == 'n' || line[17] == 'f');
            const std::string_view eol = line.substr(18, 2);
            valid = valid && (eol == " \r" || eol == " \n" || eol == "\r\n");
            std::uint64_t offset = 0;
            std::uint64_t generation = 0;
            for (int k = 0; k < 10 && valid; ++k) {
                valid = is_digit(line[k]);
                // Digits are folded in as they are read; ten digits fit easily in 64 bits, and a
                // non-digit ends the loop with valid false.
                offset = offset * 10 + static_cast<unsigned>(line[k] - '0');
            }
            for (int k = 11; k < 16 && valid; ++k) {
                valid = is_digit(line[k]);
                generation = generation * 10 + static_cast<unsigned>(line[k] - '0');
            }
            if (!valid) return bad("malformed cross-reference entry", pos);
            const auto number = static_cast<std::uint32_t>(first + i);
            if (line[17] == 'n') {
                // Five digits can reach 99999, so in-use entries reject generations above 65535,
                // while free entries below clamp them.
                if (generation > 0xFFFF) return bad("generation number out of range", pos);
                section.entries.push_back(CrossReferenceEntry::normal(
                    number, static_cast<std::uint16_t>(generation), offset));
            } else {
                section.entries.push_back(CrossReferenceEntry::free(
                    number, static_cast<std::uint16_t>(std::min<std::uint64_t>(generation, 0xFFFF))));
            }
        }
    }
    // The parser starts just after the trailer keyword, and its position after the dictionary
    // marks the section's end.
    parser_.reset(input_, pos);
    auto trailer = parser_.parse_value();
    if (!trailer || !trailer->is_dictionary())
        return fail(LoadError::at_offset(PdfParserErrorKind::Trailer, "no trailer dictionary", pos));
    section.trailer = &trailer->dictionary_value();
    section.end = parser_.position();
    return section;
}

// Reads a table by tokens instead of fixed columns, so extra or missing whitespace and odd line
// ends pass. The input must still be integer pairs 'first count', each followed by triples 'offset
// generation n|f'.
Result<Section, LoadError> CrossReferenceReader::read_table_leniently(std::size_t pos) {
    const auto bad = [&](std::size_t at) {
        return fail(LoadError::at_offset(PdfParserErrorKind::Xref,
                                         "malformed cross-reference table", at));
    };
    Section section;
    // Starts after the four-byte xref keyword.
    parser_.reset(input_, pos + 4);
    while (true) {
        parser_.skip_space();
        if (parser_.consume_keyword("trailer")) break;
        const std::size_t header = parser_.position();
        auto first = parser_.next_token();
        auto count = parser_.next_token();
        // count is bounded by the remaining bytes over five, the shortest an entry can be ('0 0
        // n'). first + count must stay within 2^32, so every number fits a uint32.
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
            // Generations above 65535 are clamped rather than rejected, for in-use entries too.
            const auto gen = static_cast<std::uint16_t>(std::min<std::int64_t>(generation->integer, 0xFFFF));
            section.entries.push_back(
                type->bytes == "n"
                    ? CrossReferenceEntry::normal(number, gen, static_cast<std::uint64_t>(offset->integer))
                    : CrossReferenceEntry::free(number, gen));
        }
    }
    auto trailer = parser_.parse_value();
    if (!trailer || !trailer->is_dictionary())
        return fail(LoadError(PdfParserErrorKind::Trailer, "no trailer dictionary"));
    section.trailer = &trailer->dictionary_value();
    section.end = parser_.position();
    return section;
}

// Parses the indirect object at pos through the loader and checks /W, /Index and /Size. It then
// decodes the stream and cuts the bytes into rows of W[0]+W[1]+W[2] big-endian fields.
Result<Section, LoadError> CrossReferenceReader::read_stream_section(std::size_t pos) {
    const auto bad = [&](std::string_view what) {
        return fail(xref_error(what).in_cross_reference_stream(pos));
    };
    auto parsed = objects_.parse_indirect(pos, input_.size(), std::nullopt, false, false);
    if (!parsed) {
        // Fatal errors pass through unchanged; other errors are tagged with this stream's
        // position.
        if (parsed.error().is_fatal()) return fail(std::move(parsed).error());
        return fail(std::move(parsed).error().in_cross_reference_stream(pos));
    }
    const Indirect object = *parsed;
    if (!object.value.is_stream()) return bad("not a stream");
    const PdfStream& stream = object.value.stream_value();
    const PdfDictionary& dictionary = stream.dictionary();
    const PdfObject* type = dictionary.get("Type");
    // Only strict reading requires /Type /XRef.
    if (strict_ && (type == nullptr || type->as_name() != std::optional<std::string_view>("XRef")))
        return bad("/Type is not /XRef");

    const PdfObject* w = dictionary.get("W");
    if (w == nullptr || !w->is_array() || w->array_items().size() != 3) return bad("malformed /W");
    std::size_t widths[3];
    for (int i = 0; i < 3; ++i) {
        const auto width = w->array_items()[i].as_integer();
        // Each width is 0 to 8 bytes, so every field fits in 64 bits.
        if (!width || *width < 0 || *width > 8) return bad("malformed /W");
        widths[i] = static_cast<std::size_t>(*width);
    }
    const std::size_t row = widths[0] + widths[1] + widths[2];
    // All-zero widths would give a zero row size, which the row arithmetic below divides by.
    if (row == 0) return bad("malformed /W");

    const PdfObject* size = dictionary.get("Size");
    // /Size may be at most 2^32, one more than the largest 32-bit number, so numbers 0 to /Size -
    // 1 fit a uint32.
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
            // first is at most 2^32 and first + count at most 2^32, so first + i always fits a
            // uint32.
            if (!first || !count || *first < 0 || *count < 0 || *first > numbers ||
                *count > numbers - *first)
                return bad("malformed /Index");
            subsections.emplace_back(*first, *count);
        }
    } else {
        // Without /Index, the single subsection covers 0 through /Size - 1.
        if (!has_size) return bad("missing /Size");
        subsections.emplace_back(0, static_cast<std::uint64_t>(size->integer_value()));
    }
    // Leniently, a usable /Index is enough without /Size.
    if (strict_ && !has_size) return bad("missing /Size");

    KARVEL_TRY_ASSIGN(const std::string data,
                      objects_.decode(stream, StreamSubject::CrossReferenceStream));

    Section section;
    std::size_t at = 0;
    // Reads width bytes big-endian from at and advances it; a zero-width field takes its default,
    // which is 1 for the type. With /W [1 2 1], the row 01 00 0A 00 gives type 1, offset 10,
    // generation 0.
    const auto field = [&](std::size_t width, std::uint64_t fallback) {
        if (width == 0) return fallback;
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < width; ++k)
            value = (value << 8) | static_cast<unsigned char>(data[at++]);
        return value;
    };
    for (const auto& [first, count] : subsections) {
        // Leniently, a short decoded stream yields only its whole rows; the rest of the subsection
        // is dropped, and a partial row is never read.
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
                // Type 0 is free, with the third field as its generation, clamped to 65535.
                case 0:
                    section.entries.push_back(CrossReferenceEntry::free(
                        number, static_cast<std::uint16_t>(std::min<std::uint64_t>(third, 0xFFFF))));
                    break;
                case 1:
                    // Leniently, an in-use entry with an out-of-range generation is dropped.
                    if (third > 0xFFFF) {
                        if (strict_) return bad("generation number out of range");
                        break;
                    }
                    section.entries.push_back(CrossReferenceEntry::normal(
                        number, static_cast<std::uint16_t>(third), second));
                    break;
                // Type 2 lies in an object stream: the second field is the stream's number, the
                // third the index within it.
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
    // The stream's dictionary serves as this section's trailer, and end lies past the whole stream
    // object.
    section.trailer = &dictionary;
    section.stream = true;
    section.end = object.end;
    // The loader keeps the parsed stream at pos; run drops these through
    // forget_cross_reference_streams before rebuilding.
    objects_.keep_cross_reference_stream(pos, object);
    return section;
}

// Concatenates all entries, newest revision first, then sorts them stably by number so that order
// survives among equal numbers. unique then keeps the first, newest entry for each number; within
// one section, the earliest entry for a number likewise wins. Each section's entries are released
// after copying.
std::vector<CrossReferenceEntry> CrossReferenceReader::merge(std::vector<Section>& revisions) {
    // Newest revision first; the first entry met for a number wins.
    std::size_t total = 0;
    for (const Section& section : revisions) total += section.entries.size();
    std::vector<CrossReferenceEntry> entries;
    entries.reserve(total);
    for (Section& section : revisions) {
        entries.insert(entries.end(), section.entries.begin(), section.entries.end());
        section.entries = {};
    }
    const auto by_number = [](const CrossReferenceEntry& a, const CrossReferenceEntry& b) {
        return a.number() < b.number();
    };
    // A single section already ordered by number skips the sort.
    if (!std::is_sorted(entries.begin(), entries.end(), by_number))
        std::stable_sort(entries.begin(), entries.end(), by_number);
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const auto& a, const auto& b) { return a.number() == b.number(); }),
                  entries.end());
    return entries;
}

}  // namespace

// Runs one reader to completion; the reader lives only for this call.
Result<CrossReferenceData, LoadError> read_cross_reference(ObjectLoader& objects, std::size_t header) {
    return CrossReferenceReader(objects, header).read();
}

}  // namespace karvel::pdf::internal
