/*
 * Walks the chain of cross-reference sections of an input backwards from the last startxref,
 * giving one Revision per section read. final_startxref finds the offset written after the last
 * startxref that comes before the last %%EOF. inspect_revisions hands that offset to a
 * RevisionReader. The reader reads a classic table when the bytes there spell xref, and a
 * cross-reference stream object otherwise. The walk then queues the Prev and XRefStm offsets each
 * section names. One reader, and with it one RawValueCache and one line index, serves every
 * section of a walk.
 */
#include "karvel/document/revisions.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "document/byte_search.hpp"
#include "document/raw_parser.hpp"
#include "document/table_lines.hpp"
#include "karvel/platform/checked_arithmetic.hpp"
#include "karvel/platform/pdf/lexical.hpp"

namespace karvel {
namespace {

// Bytes that may follow the EOL after xref: NUL, tab, form feed and space. If any of them is found
// there, read_table marks the section's EOL as not compliant.
bool is_horizontal_space(unsigned char byte) noexcept {
    return byte == 0x00 || byte == 0x09 || byte == 0x0C || byte == 0x20;
}

// Reads the sections of one input, sharing parsed values and the table line
// index between them.
class RevisionReader {
public:
    // bytes is a view and limits a reference, so both must outlive the reader.
    RevisionReader(std::string_view bytes, const SafetyLimits& limits, RawValueCache* cache)
        : bytes_(bytes), limits_(limits), cache_(cache), lines_(bytes, true) {}

    // A classic table is read only when the four bytes at offset are xref. Any other offset,
    // including one past the input, takes the stream path. The size test runs before compare so
    // that compare never starts past the end.
    std::optional<Revision> read(std::uint64_t offset) {
        if (offset <= bytes_.size() && bytes_.size() - offset >= 4 &&
            bytes_.compare(offset, 4, "xref") == 0) {
            return read_table(offset);
        }
        return read_stream(offset);
    }

private:
    // The parser is allowed at least 1024 objects even when the configured object count is lower.
    // If no parser can start at the position, the result is nullopt, which callers treat as an
    // empty trailer or an offset-only revision.
    std::optional<RawParser> parser_at(std::uint64_t position) {
        auto parser = RawParser::at(bytes_, position, limits_.max_reference_depth,
                                    std::max<std::uint64_t>(limits_.max_object_count, 1024), cache_);
        if (!parser) return std::nullopt;
        parser->remember_top_level_values(true);
        return std::move(*parser);
    }

    std::optional<Revision> read_table(std::uint64_t offset);
    Revision read_stream(std::uint64_t offset);

    std::string_view bytes_;
    const SafetyLimits& limits_;
    RawValueCache* cache_;
    table_lines::LineSkipper lines_;
};

// Reads the EOL run after xref, then subsection headers each followed by entry_count entry lines,
// then the dictionary after trailer. Returns nullopt when a line cannot be read, when a non-blank
// line is not a header, or when the entries cannot be skipped. A trailer that fails to parse still
// yields a revision, one with no trailer and so no Prev or XRefStm.
std::optional<Revision> RevisionReader::read_table(std::uint64_t offset) {
    const std::uint64_t size = bytes_.size();
    std::uint64_t position = offset + 4;
    std::uint64_t eols = 0;
    // Counts each EOL marker after the keyword, so blank lines add to the count.
    while (const auto next = pdf::single_eol_end(bytes_, position)) {
        ++eols;
        position = *next;
    }
    const std::uint64_t blank_start = position;
    while (position < size && is_horizontal_space(static_cast<unsigned char>(bytes_[position]))) {
        ++position;
    }

    Revision revision;
    revision.offset = offset;
    // Compliant only with exactly one EOL and no space, tab, form feed or NUL after it. So xref
    // followed by two line breaks fails, and so does a space at the start of the next line.
    revision.eol_compliant = eols == 1 && position == blank_start;
    // Loops until the position begins with trailer. The size test comes first so compare never
    // reads past the end. Blank lines between subsections are passed over.
    while (size - position < 7 || bytes_.compare(position, 7, "trailer") != 0) {
        const std::optional<table_lines::Line> line = table_lines::read_line(bytes_, position);
        if (!line) return std::nullopt;
        position = line->next;
        if (line->start == line->end) continue;
        const std::optional<SubsectionHeader> header = parse_subsection_header(line->text(bytes_));
        if (!header) return std::nullopt;
        // Once any header's separator is not exactly one space, the flag stays false for the rest
        // of the table.
        revision.spacing_compliant = revision.spacing_compliant && header->single_space;
        // Skips the header's entry_count lines. The in_use total it reports is added to
        // object_count with saturation, so a huge count cannot wrap.
        const auto entries = lines_.skip(position, header->entry_count);
        if (!entries) return std::nullopt;
        revision.object_count = saturating_add(revision.object_count, entries->in_use);
        position = entries->next;
    }

    // Parses the value after the seven bytes of trailer; if that fails, trailer stays empty.
    if (auto parser = parser_at(position + 7)) {
        parser->skip_space_and_comments();
        revision.trailer = parser->parse_value(0);
    }
    if (revision.trailer) {
        // Each offset is kept only when unsigned_integer yields a value for it.
        if (const RawValue* prev = revision.trailer->dictionary_value("Prev")) {
            revision.previous = prev->unsigned_integer();
        }
        if (const RawValue* stream = revision.trailer->dictionary_value("XRefStm")) {
            revision.xref_stream = stream->unsigned_integer();
        }
    }
    return revision;
}

// Expects two unsigned integers, obj, and then a dictionary whose Type is XRef. Each failed step
// returns a revision holding only the offset and no previous, so inspect_revisions records it and
// follows nothing further from it. No XRefStm is read from a stream dictionary.
Revision RevisionReader::read_stream(std::uint64_t offset) {
    Revision revision;
    revision.offset = offset;
    std::optional<RawParser> parser = parser_at(offset);
    if (!parser || !parser->take_unsigned_integer_token()) return revision;
    parser->skip_space_and_comments();
    if (!parser->take_unsigned_integer_token()) return revision;
    parser->skip_space_and_comments();
    if (!parser->consume_keyword("obj")) return revision;
    std::optional<RawValue> dictionary = parser->parse_value(0);
    if (!dictionary || !dictionary->dictionary()) return revision;
    const RawValue* type = dictionary->dictionary_value("Type");
    if (type == nullptr || !type->is_name("XRef")) return revision;
    if (const RawValue* prev = dictionary->dictionary_value("Prev")) {
        revision.previous = prev->unsigned_integer();
    }
    // Counted from the dictionary's Index or Size before the dictionary is moved into trailer.
    revision.object_count = xref_stream_object_count(*dictionary);
    revision.trailer = std::move(dictionary);
    return revision;
}

}  // namespace

// Finds the last %%EOF, then the last startxref before it, and parses the decimal digits after
// startxref and its white space. A search result at or past size is treated as not found. An %%EOF
// at offset 8 or less leaves no room before it for the nine bytes of startxref.
std::optional<StartxrefParts> final_startxref_parts(std::string_view bytes) {
    const std::uint64_t size = bytes.size();
    const std::uint64_t eof = byte_search::rfind_keyword(bytes, size, "%%EOF");
    if (eof >= size || eof <= 8) return std::nullopt;
    const std::uint64_t keyword = byte_search::rfind_keyword(bytes, eof, "startxref");
    if (keyword >= size) return std::nullopt;
    const std::uint64_t digits_start = pdf::skip_white(bytes, keyword + 9);
    std::uint64_t digits_end = digits_start;
    while (digits_end < size && pdf::is_digit(static_cast<unsigned char>(bytes[digits_end]))) {
        ++digits_end;
    }
    const auto value =
        pdf::decimal_value(bytes.substr(digits_start, digits_end - digits_start), UINT64_MAX_VALUE);
    if (!value) return std::nullopt;
    return StartxrefParts{digits_start, digits_end, *value};
}

// White space at an in-range target is skipped, so a section that starts after blank lines is
// still found. An out-of-range value is returned unchanged, and RevisionReader::read then takes
// the stream path for it.
std::optional<std::uint64_t> final_startxref(std::string_view bytes) {
    const auto parts = final_startxref_parts(bytes);
    if (!parts) return std::nullopt;
    return parts->value < bytes.size() ? pdf::skip_white(bytes, parts->value) : parts->value;
}

// Uses a fresh cache, bounded by the reference depth, for this one walk.
Result<std::vector<Revision>, PdfError> inspect_revisions(std::string_view bytes,
                                                          const SafetyLimits& limits) {
    RawValueCache cache(limits.max_reference_depth);
    return inspect_revisions(bytes, limits, &cache);
}

// No startxref gives an empty list, not an error. A revision limit of zero fails before any
// section is read.
Result<std::vector<Revision>, PdfError> inspect_revisions(std::string_view bytes,
                                                          const SafetyLimits& limits,
                                                          RawValueCache* cache) {
    std::vector<Revision> revisions;
    const std::optional<std::uint64_t> start = final_startxref(bytes);
    if (!start) return revisions;
    const std::uint64_t limit = limits.max_xref_revisions;
    if (limit == 0) return fail(PdfError(PdfError::ReferenceDepth{0}));

    RevisionReader reader(bytes, limits, cache);
    // pending is a stack, so a section's XRefStm, pushed last, is read before its Prev. A table at
    // 500 with Prev 100 and XRefStm 300 yields revisions at 500, 300 and then 100, when 300 names
    // no Prev.
    std::vector<std::uint64_t> pending{*start};
    std::unordered_set<std::uint64_t> visited;
    while (!pending.empty()) {
        // Tested before the visited check: a chain of exactly `limit` sections
        // loads, a section that links to itself at limit 1 fails.
        if (revisions.size() == limit) return fail(PdfError(PdfError::ReferenceDepth{limit}));
        const std::uint64_t offset = pending.back();
        pending.pop_back();
        // An offset seen before ends the whole walk rather than being skipped, and so does a
        // section that fails to read. The sections gathered so far are returned without error.
        if (!visited.insert(offset).second) break;
        std::optional<Revision> revision = reader.read(offset);
        if (!revision) break;
        if (revision->previous) pending.push_back(*revision->previous);
        if (revision->xref_stream) pending.push_back(*revision->xref_stream);
        revisions.push_back(std::move(*revision));
    }
    return revisions;
}

// Reads one section at offset with its own cache, outside any chain walk.
std::optional<Revision> parse_revision(std::string_view bytes, std::uint64_t offset,
                                       const SafetyLimits& limits) {
    RawValueCache cache(limits.max_reference_depth);
    RevisionReader reader(bytes, limits, &cache);
    return reader.read(offset);
}

// Accepts digits, then a run of non-digits, then digits that reach the end of the line; only the
// second number is parsed. For "0 6" the count is 6 and single_space is true. A doubled space, or
// 0 and 6 split by a tab, gives single_space false. "0 6 " with a trailing space, and "06", give
// nullopt.
std::optional<SubsectionHeader> parse_subsection_header(std::string_view line) {
    auto digit = [&](std::size_t i) { return pdf::is_digit(static_cast<unsigned char>(line[i])); };
    std::size_t i = 0;
    while (i < line.size() && digit(i)) ++i;
    if (i == 0 || i == line.size()) return std::nullopt;
    const std::size_t separator_start = i;
    while (i < line.size() && !digit(i)) ++i;
    if (i == line.size()) return std::nullopt;
    const std::string_view separator = line.substr(separator_start, i - separator_start);
    const std::size_t count_start = i;
    while (i < line.size() && digit(i)) ++i;
    if (i != line.size()) return std::nullopt;
    const auto count = pdf::decimal_value(line.substr(count_start), UINT64_MAX_VALUE);
    if (!count) return std::nullopt;
    return SubsectionHeader{*count, separator == " "};
}

// From Index, sums the count of each first/count pair whose two values are unsigned integers; an
// odd last element is ignored. An Index that is not an array gives 0, with no fallback to Size.
// Index [0 5 10 3] totals 8 and returns 7. Without Index, Size 6 gives 5 and Size 0 gives 0.
std::uint64_t xref_stream_object_count(const RawValue& dictionary) {
    if (const RawValue* index = dictionary.dictionary_value("Index")) {
        const RawValue::Array* elements = index->array();
        if (elements == nullptr) return 0;
        std::uint64_t total = 0;
        bool starts_at_zero = false;
        for (std::size_t i = 0; i + 1 < elements->size(); i += 2) {
            const auto first = (*elements)[i].unsigned_integer();
            const auto count = (*elements)[i + 1].unsigned_integer();
            if (first && count) total = saturating_add(total, *count);
            // Any pair starting at 0 counts here, even one whose count was not an unsigned
            // integer.
            if ((*elements)[i].integer() == RawInteger{0}) starts_at_zero = true;
        }
        // Object 0 is the head of the free list, never in use.
        return starts_at_zero && total > 0 ? total - 1 : total;
    }
    if (const RawValue* size = dictionary.dictionary_value("Size")) {
        const auto value = size->unsigned_integer();
        return value && *value > 0 ? *value - 1 : 0;
    }
    return 0;
}

// Concatenates the decoded string elements of ID and skips every other element. An ID array that
// holds no strings gives an empty string, not nullopt.
std::optional<std::string> trailer_id(std::string_view bytes, const RawValue& trailer) {
    const RawValue* id = trailer.dictionary_value("ID");
    if (id == nullptr || id->array() == nullptr) return std::nullopt;
    std::string joined;
    for (const RawValue& element : *id->array()) {
        if (const auto string = element.string()) joined += decode_raw_string(bytes, *string);
    }
    return joined;
}

}  // namespace karvel
