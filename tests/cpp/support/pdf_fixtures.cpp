/*
 * Appends PDF pieces to one growing buffer so that a test controls every byte and offset,
 * including repeated or irregular sections. Every writer goes through raw, which returns the
 * offset where its text starts. object also remembers that offset for each number, so normal can
 * later build a table row for it. table and xref_stream turn rows into a classic or a stream
 * cross-reference, group consecutive numbers into subsections, and end with startxref unless told
 * not to. The free functions produce zlib data, and read or reset this process's memory figures
 * from /proc.
 */
#include "pdf_fixtures.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace karvel::test {

std::size_t PdfAssembler::raw(std::string_view bytes) {
    const std::size_t at = bytes_.size();
    bytes_.append(bytes);
    return at;
}

std::size_t PdfAssembler::object(std::uint32_t number, std::string_view body,
                                 std::uint16_t generation) {
    const std::size_t at = raw(std::to_string(number) + " " + std::to_string(generation) + " obj\n");
    raw(body);
    raw("\nendobj\n");
    // A later object with the same number, as in an incremental update, overwrites the stored
    // offset, so normal and offset_of give the newest one.
    offsets_[number] = at;
    return at;
}

std::size_t PdfAssembler::stream(std::uint32_t number, std::string_view entries,
                                 std::string_view data) {
    std::string body = "<< " + std::string(entries) + " /Length " + std::to_string(data.size()) +
                       " >>\nstream\n";
    body.append(data);
    body += "\nendstream";
    return object(number, body);
}

std::size_t PdfAssembler::object_stream(
    std::uint32_t number, const std::vector<std::pair<std::uint32_t, std::string>>& objects) {
    std::string header;
    std::string body;
    for (const auto& [member, text] : objects) {
        // Each header pair is the member number and its offset from the start of the body. For
        // example, {4, "<<>>"} and {5, "[1]"} give the header "4 0 5 5 " and /First 8.
        header += std::to_string(member) + " " + std::to_string(body.size()) + " ";
        body += text + "\n";
    }
    return stream(number,
                  "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                      std::to_string(header.size()),
                  header + body);
}

XrefRow PdfAssembler::normal(std::uint32_t number) const {
    // at throws std::out_of_range for a number that was never written. The generation in the row
    // is always 0.
    return {number, XrefRow::Type::Normal, offsets_.at(number), 0};
}

std::size_t PdfAssembler::table(std::vector<XrefRow> rows, std::string_view trailer_entries,
                                bool write_startxref) {
    // Sorting lets the loop find runs of consecutive numbers. Two rows with the same number are
    // not consecutive, so each one starts a new subsection.
    std::sort(rows.begin(), rows.end(),
              [](const XrefRow& a, const XrefRow& b) { return a.number < b.number; });
    const std::size_t at = raw("xref\n");
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i + 1;
        while (end < rows.size() && rows[end].number == rows[end - 1].number + 1) ++end;
        // Rows 0, 1, 2 and 5 give the subsections "0 3" and "5 1".
        raw(std::to_string(rows[i].number) + " " + std::to_string(end - i) + "\n");
        for (; i < end; ++i) {
            char line[32];
            const bool free = rows[i].type == XrefRow::Type::Free;
            // Each row is 20 bytes. Free rows print field2 and field3 exactly as given.
            std::snprintf(line, sizeof line, "%010llu %05u %c\r\n",
                          static_cast<unsigned long long>(rows[i].field2), rows[i].field3,
                          free ? 'f' : 'n');
            raw(line);
        }
    }
    // The entries are written verbatim, so the caller must supply /Size, /Root and any other keys.
    raw("trailer\n<< " + std::string(trailer_entries) + " >>\n");
    if (write_startxref) startxref(at);
    return at;
}

std::size_t PdfAssembler::xref_stream(std::uint32_t number, std::vector<XrefRow> rows,
                                      std::string_view trailer_entries, bool write_startxref) {
    // The stream object will start at the current end of the buffer, so its own row can carry that
    // offset before the object is written.
    const std::size_t at = bytes_.size();
    rows.push_back({number, XrefRow::Type::Normal, at, 0});
    std::sort(rows.begin(), rows.end(),
              [](const XrefRow& a, const XrefRow& b) { return a.number < b.number; });
    std::string data;
    std::string index;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i + 1;
        while (end < rows.size() && rows[end].number == rows[end - 1].number + 1) ++end;
        index += std::to_string(rows[i].number) + " " + std::to_string(end - i) + " ";
        for (; i < end; ++i) {
            const XrefRow& row = rows[i];
            // Each row is one type byte from the enum order (Free 0, Normal 1, Compressed 2), then
            // field2 as four big-endian bytes and field3 as two, matching /W [1 4 2]. Any higher
            // bits of either field are dropped.
            data += static_cast<char>(static_cast<int>(row.type));
            for (int shift = 24; shift >= 0; shift -= 8)
                data += static_cast<char>((row.field2 >> shift) & 0xFF);
            data += static_cast<char>((row.field3 >> 8) & 0xFF);
            data += static_cast<char>(row.field3 & 0xFF);
        }
    }
    // /Index keeps a trailing space inside the brackets: rows 1 and 2 plus the stream as 3 give [1
    // 3 ].
    stream(number, "/Type /XRef /W [1 4 2] /Index [" + index + "] " + std::string(trailer_entries),
           data);
    if (write_startxref) startxref(at);
    return at;
}

void PdfAssembler::startxref(std::size_t offset) {
    raw("startxref\n" + std::to_string(offset) + "\n%%EOF\n");
}

namespace {

// Compresses `data`, fed in `repeat` times, into one zlib stream, then finishes the stream with a
// last pass that has no input. The 64 KiB output buffer is drained each time deflate fills it.
std::string deflate_chunks(std::string_view data, std::size_t repeat) {
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
    std::string out;
    std::string buffer(1 << 16, '\0');
    for (std::size_t chunk = 0; chunk <= repeat; ++chunk) {
        const bool last = chunk == repeat;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = last ? 0 : static_cast<uInt>(data.size());
        int status;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            // Z_NO_FLUSH lets zlib carry buffered input from one chunk to the next; only the final
            // pass flushes.
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        // A finish that does not reach Z_STREAM_END throws rather than returning a truncated
        // stream.
        if (last && status != Z_STREAM_END) throw std::runtime_error("deflate");
    }
    deflateEnd(&stream);
    return out;
}

}  // namespace

// A repeat of 1 means the data is fed in once.
std::string deflate_bytes(std::string_view data) { return deflate_chunks(data, 1); }

std::string deflate_zeros(std::size_t count) {
    constexpr std::size_t CHUNK = std::size_t{1} << 20;
    const std::string zeros(CHUNK, '\0');
    // Only 1 MiB of zeros is held, fed in count / CHUNK times: 3 MiB gives three passes, and zero
    // gives an empty compressed stream.
    std::string out = deflate_chunks(zeros, count / CHUNK);
    // A count that is not a whole number of MiB throws, but only after the compression has run.
    if (count % CHUNK != 0) throw std::invalid_argument("count must be whole MiB");
    return out;
}

std::size_t memory_status(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The key must be followed directly by ':', so "VmRSS" does not match a longer key that
        // begins with it.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
            line[key.size()] == ':')
            return std::stoull(line.substr(key.size() + 1)) * 1024;
    }
    // A missing key or an unreadable file gives 0.
    return 0;
}

// On Linux, writing 5 to clear_refs resets the peak resident size that VmHWM reports. A failed
// write is ignored.
void reset_memory_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace karvel::test
