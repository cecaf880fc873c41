/*
 * Pins down the archive's byte format and its behaviour at the edges. The format tests compare
 * stored bytes with literal ones and load those back through the Store and Load helpers, so a
 * change that is merely consistent with itself still fails. Others check that bad input raises an
 * exception with the right cause, that the file position follows the reader when an archive and
 * its file are used in turn, and that exceptions can be caught by type when another library throws
 * them.
 */
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "ArchiveBytes.h"
#include "platform/core/CArchive.h"
#include "platform/core/CodePage.h"
#include "platform/testkit/TempFolder.h"

using namespace vyn::coretest;
using vyn::testkit::TempFolder;

// Under AddressSanitizer an allocation above 1 GiB stops the run, so a length or count taken from
// a file and allocated before it is checked fails these tests instead of passing slowly.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "max_allocation_size_mb=1024";
}

namespace {

// Checks each direction against the literal bytes on its own: the load reads the expected bytes,
// not the stored ones, so matching mistakes in both operators can't cancel out. T selects the
// archive operator, which is why callers cast their values.
template <typename T>
void ExpectScalarForm(T value, const Bytes& expected)
{
    SCOPED_TRACE(testing::Message() << "sizeof " << sizeof(T));
    EXPECT_EQ(Store([&](CArchive& ar) { ar << value; }), expected);
    T back{};
    Load(expected, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back, value);
}

TEST(ArchiveScalars, LittleEndianOfTheirOwnSize)
{
    ExpectScalarForm(true, {0x01});
    ExpectScalarForm('A', {0x41});
    ExpectScalarForm(static_cast<signed char>(-2), {0xFE});
    ExpectScalarForm(static_cast<BYTE>(0x80), {0x80});
    ExpectScalarForm(static_cast<SHORT>(-2), {0xFE, 0xFF});
    ExpectScalarForm(static_cast<WORD>(0x1234), {0x34, 0x12});
    ExpectScalarForm(-2, {0xFE, 0xFF, 0xFF, 0xFF});
    ExpectScalarForm(static_cast<DWORD>(0x12345678), {0x78, 0x56, 0x34, 0x12});
    ExpectScalarForm(static_cast<LONG>(-1), {0xFF, 0xFF, 0xFF, 0xFF});
    ExpectScalarForm(static_cast<LONGLONG>(-2), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ExpectScalarForm(static_cast<ULONGLONG>(0x0102030405060708ull), {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
    // 'long' is 64-bit on this platform and is stored whole; fixed 32-bit fields use LONG/DWORD.
    ExpectScalarForm(-2L, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ExpectScalarForm(0x0102030405060708UL, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
    ExpectScalarForm(1.0f, {0x00, 0x00, 0x80, 0x3F});
    // As a double, -2.5 is 0xC004000000000000, so after five more zero bytes than a float could
    // hold, the sign and exponent come last.
    ExpectScalarForm(-2.5, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0});
}

// Lengths up to 254 take one byte. From 255 a 0xFF byte comes first and a 16-bit length follows,
// up to 0xFFFD. The word 0xFFFE is taken as the UTF-16 mark, so a length of 0xFFFE already needs
// the next form: the word 0xFFFF and then 32 bits.
TEST(ArchiveStrings, LengthPrefixFormsAtEveryBoundary)
{
    struct Case {
        UINT length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const CString text(std::string(c.length, 'x'));
        const Bytes stored = Store([&](CArchive& ar) { ar << text; });
        // Has to stop the test on a mismatch, because the next line steps an iterator over the
        // whole prefix and would run past the end of a shorter result.
        ASSERT_EQ(stored.size(), c.prefix.size() + c.length);
        EXPECT_EQ(Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(c.prefix.size())), c.prefix);
        CString back;
        Load(stored, [&](CArchive& ar) { ar >> back; });
        EXPECT_EQ(back, text);
    }
}

TEST(ArchiveStrings, ChineseIsStoredAsGb18030AndUnicodeMarkedStringsAreRead)
{
    const Bytes stored = Store([](CArchive& ar) { ar << CString("中文A"); });
    // The length counts encoded bytes, not characters: two for each Chinese character and one for
    // the letter make 5.
    EXPECT_EQ(stored, (Bytes{0x05, 0xD6, 0xD0, 0xCE, 0xC4, 'A'}));
    CString back;
    Load(stored, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back, "中文A");

    // 0xFF 0xFFFE announces UTF-16LE; the length that follows counts 16-bit units.
    Load({0xFF, 0xFE, 0xFF, 0x02, 'A', 0x00, 0x2D, 0x4E}, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back, "A中");
    // After the mark the length uses the usual escalating forms: here 0xFF and then the 16-bit
    // value 1, which a reader must accept although one byte would have been enough.
    Load({0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 'B', 0x00}, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back, "B");
}

// A count is a 16-bit word up to 0xFFFE. The word 0xFFFF announces a 32-bit count, so 0xFFFF
// itself must take the long form; 0x12345 becomes FF FF and then 45 23 01 00.
TEST(ArchiveCounts, ShortAndLongForms)
{
    struct Case {
        DWORD_PTR count;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345, {0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes);
        DWORD_PTR back = 0;
        Load(c.bytes, [&](CArchive& ar) { back = ar.ReadCount(); });
        EXPECT_EQ(back, c.count);
    }
}

TEST(ArchiveErrors, TruncatedOrOversizedDataRaisesEndOfFile)
{
    struct Case {
        const char* what;
        Bytes bytes;
        // A plain function pointer is enough because the reading lambdas below capture nothing.
        void (*read)(CArchive&);
    };
    auto readInt = [](CArchive& ar) {
        int v;
        ar >> v;
    };
    auto readString = [](CArchive& ar) {
        CString s;
        ar >> s;
    };
    auto readCount = [](CArchive& ar) { ar.ReadCount(); };
    const Case cases[] = {
        {"int from nothing", {}, readInt},
        {"int from three bytes", {1, 2, 3}, readInt},
        {"string longer than the data", {0x05, 'a', 'b'}, readString},
        {"string prefix cut off", {0xFF, 0x10}, readString},
        // Would need 4 GiB, or 8 GiB as UTF-16: refused before anything is allocated.
        {"32-bit string length", {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a'}, readString},
        {"UTF-16 string length", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}, readString},
        {"count cut off", {0xFF, 0xFF, 0x01, 0x00}, readCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Caught by hand instead of with EXPECT_THROW, so that the cause can be checked as well as
        // the type.
        try {
            Load(c.bytes, c.read);
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
    }
}

// The direction is fixed when an archive is constructed, and using the opposite operator must
// throw, not quietly do nothing.
TEST(ArchiveErrors, WrongDirectionIsRefused)
{
    CMemFile file;
    CArchive storing(&file, CArchive::store);
    int v = 0;
    EXPECT_THROW(storing >> v, CArchiveException);
    CArchive loading(&file, CArchive::load);
    EXPECT_THROW(loading << v, CArchiveException);
}

TEST(ArchiveGetFile, ReaderPeeksRawBytesThenTheArchiveGoesOn)
{
    const Bytes stored = Store([](CArchive& ar) { ar << static_cast<DWORD>(0x56595854) << CString("first") << 7; });
    Load(stored, [](CArchive& ar) {
        // A format check before loading: read the magic raw, then give it back.
        CFile* file = ar.GetFile();
        DWORD magic = 0;
        ASSERT_EQ(file->Read(&magic, sizeof magic), sizeof magic);
        EXPECT_EQ(magic, 0x56595854u);
        // The cast comes before the minus sign: sizeof is unsigned, and negating it directly would
        // give a huge positive offset. Without this step back the archive would start after the
        // magic and read the string's bytes as the number.
        file->Seek(-static_cast<LONGLONG>(sizeof magic), CFile::current);

        DWORD again = 0;
        ar >> again;
        EXPECT_EQ(again, magic);
        // The archive has buffered ahead; GetFile puts the file where the archive stands.
        EXPECT_EQ(ar.GetFile()->GetPosition(), sizeof magic);
        CString text;
        int seven = 0;
        ar >> text >> seven;
        EXPECT_EQ(text, "first");
        EXPECT_EQ(seven, 7);
    });
}

// Code that reads a header through an archive and the rest from the file itself needs the file
// where the reader stands, not where the archive's read-ahead left it.
TEST(ArchiveGetFile, TheFileStandsWhereTheReaderDoesAfterFlushAndAfterTheArchive)
{
    // Three 4-byte integers. Flush after the first must put the file at 4, the next read must
    // refill from there and give 2, and the archive's destructor must leave the file at 8, where
    // the raw read finds 3.
    const Bytes stored = Store([](CArchive& ar) { ar << 1 << 2 << 3; });
    CMemFile file(stored.data(), static_cast<UINT>(stored.size()));
    {
        CArchive ar(&file, CArchive::load);
        int value = 0;
        ar >> value;
        ar.Flush();
        EXPECT_EQ(file.GetPosition(), sizeof(int));
        ar >> value;
        EXPECT_EQ(value, 2);
    }
    EXPECT_EQ(file.GetPosition(), 2 * sizeof(int));
    int raw = 0;
    ASSERT_EQ(file.Read(&raw, sizeof raw), sizeof raw);
    EXPECT_EQ(raw, 3);
}

// Writes 1000 records of a number and a string of 0 to 299 letters through a 128-byte buffer.
// Values therefore straddle refills, some strings exceed the whole buffer, and lengths from 255
// switch the prefix form. The bytes must not depend on the buffer size or the kind of file.
TEST(ArchiveFiles, SameBytesOverCFileAndCMemFileAcrossBufferRefills)
{
    auto writeAll = [](CArchive& ar) {
        for (int i = 0; i < 1000; ++i)
            ar << i << CString(std::string(static_cast<size_t>(i % 300), 'a'));
    };
    TempFolder folder;
    const std::string path = folder / "data.bin";
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store, 128);
        writeAll(ar);
        // Close pushes out what is still buffered; the end of the block then closes the file
        // before it is opened again for reading.
        ar.Close();
    }
    const Bytes inMemory = Store(writeAll);
    CFile file(path.c_str(), CFile::modeRead);
    ASSERT_EQ(file.GetLength(), inMemory.size());
    Bytes onDisk(inMemory.size());
    file.Read(onDisk.data(), static_cast<UINT>(onDisk.size()));
    EXPECT_EQ(onDisk, inMemory);

    file.SeekToBegin();
    CArchive ar(&file, CArchive::load, 128);
    for (int i = 0; i < 1000; ++i) {
        int v = -1;
        CString s;
        ar >> v >> s;
        ASSERT_EQ(v, i);
        ASSERT_EQ(s.GetLength(), i % 300);
    }
    int past = 0;
    // All records are consumed by now, so one more read must fail, which shows that nothing was
    // left over.
    EXPECT_THROW(ar >> past, CArchiveException);
}

// The exceptions are thrown inside a separately loaded library, as a plug-in would throw them,
// and caught here by their type.
TEST(ArchiveErrors, ExceptionsCrossSharedLibraries)
{
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so the catch clauses below
    // have to recognise the exception types without that help.
    void* library = dlopen(VYN_TEST_THROWER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Thrower = void (*)(const char*);
    auto readPastEnd = reinterpret_cast<void (*)()>(dlsym(library, "VynTestReadPastEnd"));
    auto openMissing = reinterpret_cast<Thrower>(dlsym(library, "VynTestOpenMissing"));
    // Both lookups must succeed before either pointer is called.
    ASSERT_TRUE(readPastEnd && openMissing);
    try {
        readPastEnd();
        ADD_FAILURE() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    try {
        openMissing("/nonexistent-folder/file");
        ADD_FAILURE() << "no exception";
    } catch (const CException& e) {  // by base class too
        // Caught as the base class, the exception must still reveal its real type across the
        // library boundary.
        auto* fileError = dynamic_cast<const CFileException*>(&e);
        ASSERT_NE(fileError, nullptr);
        EXPECT_EQ(fileError->m_cause, CFileException::fileNotFound);
    }
    // Closed only after both handlers have ended, since destroying a caught exception may still
    // need code from the library that threw it.
    dlclose(library);
}

}  // namespace
