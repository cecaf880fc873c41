/*
 * Checks how the default trigger file is read into a trigger table and how the "Immediately" form
 * is compiled from it. The fixture gives each test a scratch folder and writes raw bytes there;
 * one test reads the program folder's file instead. The reader reports whole records by count,
 * while the compiler also refuses a file without one through its last error. A missing file is an
 * exception on both paths.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/testkit/TempFolder.h"
#include "trigger/DefaultTriggerTable.h"
#include "trigger/SimpleTriggerCompiler.h"
#include "trigger/tests/TriggerTestSupport.h"

namespace {

using namespace bits;

class DefaultTriggerTableTest : public testing::Test {
protected:
    void WriteFile(const std::string& bytes) const
    {
        // Opening for output truncates the file, so a loop can write a new length each round;
        // binary mode keeps the bytes unchanged.
        std::ofstream(m_folder / kDefaultTriggerFileName, std::ios::binary) << bytes;
    }
    CString Folder() const { return m_folder.string(); }

    // Must stay above m_folder: members are initialised in declaration order, and m_folder's
    // initialiser calls m_scratch.Path().
    vyn::testkit::TempFolder m_scratch;
    std::filesystem::path m_folder{m_scratch.Path()};
};

const TriggerStep kZeroStep{};

std::string RecordBytes(const TriggerStep& step) { return {reinterpret_cast<const char*>(&step), sizeof(step)}; }

TEST_F(DefaultTriggerTableTest, TheShippedFileHoldsOneStepThatFiresAtOnce)
{
    TestTable table = GarbageTable();
    ASSERT_EQ(ReadDefaultTriggerTable(VYN_TEST_PROGRAM_DIR, table), 1);
    ExpectSteps(table, {{0, 0, 0, 0, Op1(1), 0, kCapture, 0, kCapture}});
    EXPECT_EQ(table[0].ProgramType, kTriggerImmediately);
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(VYN_TEST_PROGRAM_DIR) / "ImmEx.dll"),
              static_cast<std::uintmax_t>(kTriggerStepSize));
}

TEST_F(DefaultTriggerTableTest, TheCountIsTheNumberOfWholeRecords)
{
    struct Case {
        size_t bytes;
        int count;
    };
    // A record takes 116 bytes, so 115 bytes give none, 117 give one, and 300 * 116 + 5 = 34805
    // bytes still give 256.
    const Case cases[] = {{0, 0}, {115, 0}, {116, 1}, {117, 1}, {3 * 116, 3}, {256 * 116, 256}, {300 * 116 + 5, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        WriteFile(std::string(c.bytes, '\x11'));
        TestTable table = GarbageTable();
        EXPECT_EQ(ReadDefaultTriggerTable(Folder(), table), c.count);
        // Everything beyond the file's bytes is zero; a longer file stops at the table's end.
        const auto* bytes = reinterpret_cast<const unsigned char*>(table.data());
        const size_t copied = std::min<size_t>(c.bytes, kTriggerTableBytes);
        for (size_t i = 0; i < static_cast<size_t>(kTriggerTableBytes); ++i) {
            ASSERT_EQ(bytes[i], i < copied ? 0x11 : 0) << "byte " << i;
        }
    }
}

TEST_F(DefaultTriggerTableTest, AMissingFileRaisesAFileError)
{
    TestTable table{};
    EXPECT_THROW(ReadDefaultTriggerTable(Folder(), table), CFileException);
    const FakeBusList buses{};
    CSimpleTriggerCompiler compiler(buses, Folder());
    SimpleTriggerForm form;
    form.type = "Immediately";
    // The compiler lets the exception through instead of returning 0 with a last error.
    EXPECT_THROW(compiler.CompileSimpleTrigger(form, table), CFileException);
}

TEST_F(DefaultTriggerTableTest, ImmediatelyCompilesTheFileAsOneRecord)
{
    TriggerStep step = MakeImmediateTriggerStep();
    // Cleared in the file, so that the kTriggerImmediately expected below has to come from the
    // compiler.
    step.ProgramType = 0;
    WriteFile(RecordBytes(step));
    const FakeBusList buses{};
    CSimpleTriggerCompiler compiler(buses, Folder());
    SimpleTriggerForm form;
    // Lower case here and capitalised in the other tests: the type is matched without regard to
    // case.
    form.type = "immediately";
    TestTable table = GarbageTable();
    EXPECT_EQ(compiler.CompileSimpleTrigger(form, table), 1);
    ExpectSteps(table, {{0, 0, 0, 0, Op1(1), 0, kCapture, 0, kCapture}});
    EXPECT_EQ(table[0].ProgramType, kTriggerImmediately);
    std::array<char, kTriggerTextSize> text{};
    EXPECT_TRUE(compiler.BuildSimpleTriggerScript(form, text));
    EXPECT_STREQ(text.data(), "step0:if(true){goto trigger;}");
}

TEST_F(DefaultTriggerTableTest, ImmediatelyFromAFileWithoutAWholeRecordFails)
{
    const FakeBusList buses{};
    CSimpleTriggerCompiler compiler(buses, Folder());
    SimpleTriggerForm form;
    form.type = "Immediately";
    // Read directly, 115 bytes stay in the table although the count is 0; the compiler must leave
    // nothing of such a partial record behind.
    for (const int bytes : {0, 1, kTriggerStepSize - 1}) {
        SCOPED_TRACE(bytes);
        WriteFile(std::string(static_cast<size_t>(bytes), '\x11'));
        TestTable table = GarbageTable();
        EXPECT_EQ(compiler.CompileSimpleTrigger(form, table), 0);
        EXPECT_NE(compiler.GetLastError().Find(kDefaultTriggerFileName), -1) << compiler.GetLastError().GetString();
        for (const TriggerStep& step : table)
            ASSERT_EQ(std::memcmp(&step, &kZeroStep, sizeof step), 0) << "no record is left in the table";
    }
}

}  // namespace
