// Hand-assembled PDF files for loader tests: objects at known offsets, classic tables,
// cross-reference streams, object streams and incremental updates; and compressed data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace karvel::test {

// One row of cross-reference data.
struct XrefRow {
    enum class Type { Free, Normal, Compressed };
    std::uint32_t number;
    Type type;
    std::uint64_t field2;  // Normal: offset; Compressed: object stream number
    std::uint32_t field3;  // Normal: generation; Compressed: index
};

class PdfAssembler {
public:
    explicit PdfAssembler(std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")
        : bytes_(std::move(header)) {}

    // Appends raw bytes; returns where they start.
    std::size_t raw(std::string_view bytes);
    // "n g obj\n<body>\nendobj\n"; returns the offset of the header.
    std::size_t object(std::uint32_t number, std::string_view body, std::uint16_t generation = 0);
    // A stream object with /Length added to `entries`.
    std::size_t stream(std::uint32_t number, std::string_view entries, std::string_view data);
    // An object stream holding `objects` (number -> source text), uncompressed.
    std::size_t object_stream(std::uint32_t number,
                              const std::vector<std::pair<std::uint32_t, std::string>>& objects);

    // A normal row for an object written by this assembler.
    XrefRow normal(std::uint32_t number) const;

    // A classic table of `rows` (grouped into subsections), the trailer and startxref.
    std::size_t table(std::vector<XrefRow> rows, std::string_view trailer_entries,
                      bool write_startxref = true);
    // A cross-reference stream object `number` (W [1 4 2], no filter) listing `rows` and
    // itself, its dictionary holding `trailer_entries`; then startxref.
    std::size_t xref_stream(std::uint32_t number, std::vector<XrefRow> rows,
                            std::string_view trailer_entries, bool write_startxref = true);
    void startxref(std::size_t offset);

    const std::string& bytes() const { return bytes_; }
    std::size_t offset_of(std::uint32_t number) const { return offsets_.at(number); }

private:
    std::string bytes_;
    std::map<std::uint32_t, std::size_t> offsets_;
};

// zlib-compressed bytes.
std::string deflate_bytes(std::string_view data);
// `count` zero bytes, compressed a chunk at a time (never held uncompressed).
std::string deflate_zeros(std::size_t count);

// A memory figure of this process from /proc/self/status ("VmRSS", "VmHWM"), in bytes.
std::size_t memory_status(std::string_view key);
// Starts the peak resident figure afresh where the kernel allows it.
void reset_memory_peak();

}  // namespace karvel::test
