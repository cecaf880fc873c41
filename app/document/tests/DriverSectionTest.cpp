// The device name read as a model name chooses the form of the driver's section.
#include <gtest/gtest.h>

#include <string>

#include "DriverSection.h"

namespace {

TEST(DriverSection, TheModelNameChoosesTheForm)
{
    struct Case {
        const char* name;
        const char* series;
        int number;
        bool archive;
    };
    const Case cases[] = {
        {"qxk8322a", "QXK", 18322, true},
        {"QXK8800", "QXK", 8800, true},
        {"QXK8799", "QXK", 8799, false},
        {"QXK4164", "QXK", 4164, false},
        {"QX5532", "QX", 5532, false},
        {"QX9999", "QX", 9999, false},
        {"QX10000", "QX", 10000, true},
        {"QX8351A", "QX", 18351, true},
        {"QX8351AB", "QX", 8351, false},  // only a suffix of exactly "A" counts
        {"QX", "QX", 0, false},
        {"QXK", "QXK", 0, false},
        {"QX99999999999999999999", "QX", 0, false},  // no number that fits: no archive form
        {"Demo", "", 0, false},
        {"", "", 0, false},
    };
    for (const Case& c : cases) {
        const ModelName model = ParseModelName(c.name);
        EXPECT_EQ(model.series, c.series) << c.name;
        EXPECT_EQ(model.number, c.number) << c.name;
        EXPECT_EQ(UsesArchiveForm(c.name), c.archive) << c.name;
    }
    // A long suffix is read without a buffer of fixed size.
    const CString longName = CString("QXK8850") + CString(std::string(5000, 'Z'));
    EXPECT_EQ(ParseModelName(longName).number, 8850);
    EXPECT_TRUE(UsesArchiveForm(longName));
}

}  // namespace
