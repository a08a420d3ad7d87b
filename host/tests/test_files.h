#pragma once
// Whole files in and out, for tests that set up and read back real folders.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pavu::test_files {

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pavu::test_files
