#pragma once

#include <string>

namespace karvel::test {

// The repository's root and the shared data folder beside it.
std::string source_dir();
std::string shared_dir();
// The whole content of a file; fails the current test when it cannot be read.
std::string read_file_bytes(const std::string& path);

}  // namespace karvel::test
