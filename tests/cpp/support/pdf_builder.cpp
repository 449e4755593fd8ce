/*
 * Collects PDF objects by number and writes them as one file with a matching classic
 * cross-reference table. object, stream and trailer only store text. build does all the layout: it
 * writes the header, each object in ascending number, the table, the trailer and startxref, and
 * records each object's byte offset for offsets(). minimal and one_page seed a three-object page
 * tree that further calls can extend or replace.
 */
#include "pdf_builder.hpp"

#include <cstdio>

namespace karvel::test {

PdfBuilder& PdfBuilder::object(std::uint32_t number, std::string body, std::uint16_t generation) {
    // Adding an existing number replaces its entry, which is how one_page lets `objects` replace
    // objects 1 to 3.
    objects_[number] = Entry{generation, std::move(body)};
    return *this;
}

PdfBuilder& PdfBuilder::stream(std::uint32_t number, std::string dictionary_entries,
                               std::string data) {
    // /Length counts only the data, not the newlines around it.
    std::string body = "<< " + dictionary_entries + " /Length " + std::to_string(data.size()) +
                       " >>\nstream\n" + data + "\nendstream";
    return object(number, std::move(body));
}

PdfBuilder& PdfBuilder::trailer(std::string entries) {
    trailer_entries_ = std::move(entries);
    return *this;
}

std::string PdfBuilder::build() const {
    std::string out = header_;
    // offsets_ is mutable so this const call can refresh it. It is cleared so that it holds only
    // this build's offsets.
    offsets_.clear();
    std::uint32_t size = 1;
    for (const auto& [number, entry] : objects_) {
        offsets_[number] = out.size();
        out += std::to_string(number) + " " + std::to_string(entry.generation) + " obj\n";
        out += entry.body;
        out += "\nendobj\n";
        // The map iterates in ascending order, so size ends as the highest number plus one:
        // objects 1, 2 and 5 give /Size 6. With no objects, size stays 1.
        size = number + 1;
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(size) + "\n";
    char line[32];
    out += "0000000000 65535 f\r\n";
    for (std::uint32_t n = 1; n < size; ++n) {
        auto it = objects_.find(n);
        if (it == objects_.end()) {
            // A number without an object gets a free row with generation 0, as 3 and 4 do in that
            // example.
            out += "0000000000 00000 f\r\n";
        } else {
            // Each row is exactly 20 bytes: a ten-digit offset, a space, a five-digit generation,
            // a space, the type letter and a two-byte line end.
            std::snprintf(line, sizeof line, "%010zu %05u n\r\n", offsets_[n],
                          static_cast<unsigned>(it->second.generation));
            out += line;
        }
    }
    out += "trailer\n<< /Size " + std::to_string(size);
    if (!trailer_entries_.empty()) out += " " + trailer_entries_;
    // startxref points at the "xref" keyword.
    out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

PdfBuilder PdfBuilder::minimal() {
    PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
        .trailer("/Root 1 0 R");
    return builder;
}

PdfBuilder PdfBuilder::one_page(const std::string& catalog, const std::string& page,
                                const std::map<std::uint32_t, std::string>& objects) {
    PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R " + page + " >>")
        .trailer("/Root 1 0 R");
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder;
}

}  // namespace karvel::test
