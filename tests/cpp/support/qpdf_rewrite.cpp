/*
 * Writes the given bytes into a fresh temporary folder, runs qpdf through the shell on that file
 * with all output discarded, and reads back the file it wrote. Any failure along the way gives no
 * result.
 */
#include "qpdf_rewrite.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "temporary_directory.hpp"

namespace karvel::test {

std::optional<std::string> qpdf_rewrite(const std::string& bytes, const std::string& arguments) {
    const TemporaryDirectory folder;
    if (folder.path().empty()) return std::nullopt;
    const auto in = folder.path() / "in.pdf";
    const auto out = folder.path() / "out.pdf";
    std::ofstream(in, std::ios::binary) << bytes;
    const std::string command =
        "qpdf " + arguments + " " + in.string() + " " + out.string() + " >/dev/null 2>&1";
    // A nonzero status covers both a qpdf that cannot be started and a rewrite that fails.
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::ifstream written(out, std::ios::binary);
    if (!written) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(written), {});
}

}  // namespace karvel::test
