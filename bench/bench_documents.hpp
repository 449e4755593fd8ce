// The documents the benchmarks measure: generated files of many small objects, and real files
// written by independent writers (Ghostscript through tools/make_bench_pdf.sh, qpdf for object
// streams) into a temporary folder that goes away with the benchmark.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace karvel::bench {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool run_quietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "karvel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    bool made() const { return !path_.empty(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The baseline pass of the benchmarks: every "obj" keyword of the bytes.
inline std::size_t count_obj_keywords(std::string_view bytes) {
    std::size_t found = 0;
    for (std::size_t at = bytes.find("obj"); at != std::string_view::npos; at = bytes.find("obj", at + 3)) {
        ++found;
    }
    return found;
}

// A real document of `pages` pages of text and images; none without Ghostscript.
inline std::optional<fs::path> make_real_document(const fs::path& folder, int pages) {
    const fs::path out = folder / ("real_" + std::to_string(pages) + ".pdf");
    if (!run_quietly(std::string(KARVEL_SOURCE_DIR) + "/tools/make_bench_pdf.sh " + out.string() +
                     " " + std::to_string(pages))) {
        return std::nullopt;
    }
    return out;
}

// The same document with its objects packed into object streams; none without qpdf.
inline std::optional<fs::path> with_object_streams(const fs::path& pdf, bool keep_unreferenced = false) {
    fs::path out = pdf;
    out.replace_filename(pdf.stem().string() + "_objstm.pdf");
    if (!run_quietly(std::string("qpdf ") + (keep_unreferenced ? "--preserve-unreferenced " : "") +
                     "--object-streams=generate " + pdf.string() + " " + out.string())) {
        return std::nullopt;
    }
    return out;
}

// A file of the objects `bodies` (object n is bodies[n]; bodies[0] is not written) with a
// classic cross-reference table and /Root 1 0 R.
inline std::string file_of_objects(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets(bodies.size());
    for (std::size_t n = 1; n < bodies.size(); ++n) {
        offsets[n] = out.size();
        out += std::to_string(n) + " 0 obj\n" + bodies[n] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size()) + "\n0000000000 65535 f\r\n";
    char line[32];
    for (std::size_t n = 1; n < bodies.size(); ++n) {
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size()) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Small objects of the kinds documents are made of (annotations, arrays, outline-like
// dictionaries, numbers), with a classic cross-reference table; object 1 is the catalog and 2
// an empty page tree. With `stream_every`, every such object is a small stream instead.
inline std::string generated_document(std::size_t count, std::size_t stream_every = 0) {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets(count + 1);
    char body[192];
    for (std::size_t n = 1; n <= count; ++n) {
        offsets[n] = out.size();
        if (n > 2 && stream_every != 0 && n % stream_every == 0) {
            std::snprintf(body, sizeof body,
                          "<< /Length 23 /Filter /FlateDecode >>\nstream\n0 0 m %06zu 10 l S Q q\n"
                          "endstream",
                          n % 1000000);
        } else {
            switch (n <= 2 ? n + 3 : n % 4) {
                case 4:
                    std::snprintf(body, sizeof body, "<< /Type /Catalog /Pages 2 0 R >>");
                    break;
                case 5:
                    std::snprintf(body, sizeof body, "<< /Type /Pages /Kids [] /Count 0 >>");
                    break;
                case 0:
                    std::snprintf(body, sizeof body,
                                  "<< /Type /Annot /Subtype /Link /Rect [0 0 %zu 10] /Border [0 0 0] "
                                  "/P 3 0 R >>",
                                  n % 600);
                    break;
                case 1:
                    std::snprintf(body, sizeof body, "[%zu 2 3 4.5 /Name (string %zu)]", n, n);
                    break;
                case 2:
                    std::snprintf(body, sizeof body,
                                  "<< /Kids [%zu 0 R %zu 0 R] /Count 2 /Title (Item %zu) >>",
                                  n % count + 1, (n + 1) % count + 1, n);
                    break;
                default:
                    std::snprintf(body, sizeof body, "%zu", n);
            }
        }
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f\r\n";
    char line[32];
    for (std::size_t n = 1; n <= count; ++n) {
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(count + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace karvel::bench
