#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/MappedFile.h"
#include "platform/testkit/TempFolder.h"

namespace {

TEST(MappedFile, GivesTheFilesBytesAndSaysWhyItCannot)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "samples.bin";
    std::ofstream(path, std::ios::binary) << std::string("\x01\x00\xFF", 3);
    vyn::CMappedFile file;
    ASSERT_TRUE(file.Open(path)) << file.Error();
    ASSERT_EQ(file.Size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), 3), std::string("\x01\x00\xFF", 3));

    const std::string empty = folder / "empty.bin";
    std::ofstream(empty, std::ios::binary).flush();
    ASSERT_TRUE(file.Open(empty)) << file.Error();
    EXPECT_EQ(file.Size(), 0u);

    struct Refused {
        std::string path, reason;
    };
    for (const Refused& c :
         {Refused{folder / "missing.bin", "No such file or directory"}, Refused{folder.Path(), "is a folder"}}) {
        EXPECT_FALSE(file.Open(c.path)) << c.path;
        EXPECT_EQ(file.Error(), c.reason) << c.path;
        EXPECT_EQ(file.Data(), nullptr);
    }
}

}  // namespace
