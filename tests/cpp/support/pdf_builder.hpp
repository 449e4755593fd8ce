// Writes small PDF files for tests: objects given as source text, a correct
// classic cross-reference table, trailer and startxref.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace karvel::test {

class PdfBuilder {
public:
    explicit PdfBuilder(std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")
        : header_(std::move(header)) {}

    // Object `number` (generation `generation`) with the text between "obj" and "endobj".
    PdfBuilder& object(std::uint32_t number, std::string body, std::uint16_t generation = 0);
    // A stream object: `dictionary_entries` without the << >>; /Length is added.
    PdfBuilder& stream(std::uint32_t number, std::string dictionary_entries, std::string data);
    // Extra trailer entries besides /Size (for example "/Root 1 0 R").
    PdfBuilder& trailer(std::string entries);

    // The whole file. Objects appear in ascending number order.
    std::string build() const;
    // Offsets of each object as written by the last build().
    const std::map<std::uint32_t, std::size_t>& offsets() const { return offsets_; }

    // A minimal document: catalog 1, pages 2, one empty page 3.
    static PdfBuilder minimal();
    // Catalog 1 with `catalog` entries, page tree 2 and page 3 with `page` entries; `objects`
    // added or put in their place.
    static PdfBuilder one_page(const std::string& catalog, const std::string& page = "",
                               const std::map<std::uint32_t, std::string>& objects = {});

private:
    struct Entry {
        std::uint16_t generation;
        std::string body;
    };
    std::string header_;
    std::map<std::uint32_t, Entry> objects_;
    std::string trailer_entries_;
    mutable std::map<std::uint32_t, std::size_t> offsets_;
};

}  // namespace karvel::test
