#include <string>

#include <gtest/gtest.h>

#include "platform/core/CodePage.h"

namespace {

using namespace std::string_literals;

// A bad sequence becomes one '?' in the target encoding, and what follows it converts as usual.
TEST(CodePage, BadInputBecomesOneQuestionMarkAndTheRestStaysAligned)
{
    // Invalid UTF-8 into UTF-16: the '?' must be a whole 16-bit unit.
    EXPECT_EQ(vyn::Utf8ToUtf16("a\xFF"
                               "b"),
              u"a?b");
    EXPECT_EQ(vyn::Utf8ToUtf16("\xE4\xB8"), u"??");  // a character cut short at the end

    struct Case {
        const char* what;
        std::string utf16le;
        std::string utf8;
    };
    const Case cases[] = {
        {"lone high surrogate",
         "a\0\x00\xD8"
         "b\0"s,
         "a?b"},
        {"lone low surrogate",
         "\x00\xDC"
         "c\0"s,
         "?c"},
        {"odd trailing byte", "a\0b"s, "a?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vyn::Utf16LeToUtf8(c.utf16le), c.utf8);
    }
    EXPECT_EQ(vyn::Gb18030ToUtf8("A\x81"), "A?");  // a lead byte without its trail byte
}

}  // namespace
