/*
 * Gives tests the source and shared folder paths set at build time, and reads whole files as
 * bytes.
 */
#include "paths.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace karvel::test {

// KARVEL_SOURCE_DIR and KARVEL_SHARED_DIR must be defined when this file is compiled.
std::string source_dir() { return KARVEL_SOURCE_DIR; }
std::string shared_dir() { return KARVEL_SHARED_DIR; }

std::string read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        // An unreadable file yields an empty string, the same as an empty file, but it also fails
        // the test.
        return {};
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace karvel::test
