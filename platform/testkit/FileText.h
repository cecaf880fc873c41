#pragma once
// The whole content of a file as bytes, for tests that check what was written; empty when the
// file cannot be read.
#include <fstream>
#include <sstream>
#include <string>

namespace vyn::testkit {

inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vyn::testkit
