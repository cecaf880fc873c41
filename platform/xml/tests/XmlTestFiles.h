/*
 * A Google Test fixture whose path, write and read helpers let a test put exact bytes on disk and
 * compare what comes back.
 */
#pragma once
// A private temporary folder per test, and whole-file reads and writes of raw bytes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/testkit/TempFolder.h"

class XmlTempFolder : public ::testing::Test {
protected:
    std::string PathOf(const char* name) const { return (m_folder / name).string(); }

    static void WriteBytes(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    vyn::testkit::TempFolder m_scratch;
    // Must stay below m_scratch: members initialise in declaration order, and this one takes its
    // path from it.
    std::filesystem::path m_folder{m_scratch.Path()};
};
