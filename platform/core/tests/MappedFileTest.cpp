/*
 * Checks mapping a file by path with Open and mapping a section of an already open CFile with Map.
 * One object goes through several Open calls, so each result must replace the previous one. The
 * second test uses a thread that truncates the file, to show that the cut is held back until
 * Close.
 */
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/CFile.h"
#include "platform/core/MappedFile.h"
#include "platform/testkit/TempFolder.h"

namespace {

TEST(MappedFile, GivesTheFilesBytesAndSaysWhyItCannot)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "samples.bin";
    // The explicit length keeps the zero byte, which would otherwise end the string after one
    // character.
    std::ofstream(path, std::ios::binary) << std::string("\x01\x00\xFF", 3);
    vyn::CMappedFile file;
    ASSERT_TRUE(file.Open(path)) << file.Error();
    ASSERT_EQ(file.Size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), 3), std::string("\x01\x00\xFF", 3));

    const std::string empty = folder / "empty.bin";
    std::ofstream(empty, std::ios::binary).flush();
    // An empty file opens successfully with size 0; it is not an error.
    ASSERT_TRUE(file.Open(empty)) << file.Error();
    EXPECT_EQ(file.Size(), 0u);

    struct Refused {
        std::string path, reason;
    };
    for (const Refused& c :
         {Refused{folder / "missing.bin", "No such file or directory"}, Refused{folder.Path(), "is a folder"}}) {
        // A failed Open also drops the earlier mapping, so Data is null.
        EXPECT_FALSE(file.Open(c.path)) << c.path;
        EXPECT_EQ(file.Error(), c.reason) << c.path;
        EXPECT_EQ(file.Data(), nullptr);
    }
}

// A document section mapped while loading stays readable while another program cuts the file short
// (its pages would be gone, and reading them a bus error): the cut waits until the view is gone.
TEST(MappedFile, ASectionOutlastsAnAttemptToCutTheFileShort)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "document.bin";
    std::string bytes(3 * 4096 + 100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    std::ofstream(path, std::ios::binary) << bytes;
    CFile file(path.c_str(), CFile::modeRead);

    // Offset 5000 is 904 bytes into the second 4096-byte page, so Data must point at the requested
    // byte, not at a page start.
    vyn::CMappedFile section = vyn::CMappedFile::Map(file, 5000, bytes.size() - 5000);
    ASSERT_NE(section.Data(), nullptr) << section.Error();
    std::atomic<bool> cut{false};
    std::thread other([&] {
        EXPECT_EQ(::truncate(path.c_str(), 0), 0);
        cut = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(cut);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(section.Data()), section.Size()), bytes.substr(5000));
    // Must come before the join: the truncating thread cannot finish while the section is mapped.
    section.Close();
    other.join();
    EXPECT_TRUE(cut);

    EXPECT_EQ(vyn::CMappedFile::Map(file, 10, 1).Data(), nullptr);  // the file is empty now
}

}  // namespace
