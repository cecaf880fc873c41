/*
 * Checks files on disk and files in memory through the same read, write and seek calls, along with
 * the errors they raise. Each disk test works in its own TempFolder, so no test depends on a path
 * left by another. ReadAll and WriteText move text between strings and a file; ReadAll serves both
 * kinds, since a CMemFile is passed as a CFile. The last test puts an archive on a memory file
 * over a caller's buffer, where closing the archive is the step that reports a write that does not
 * fit.
 */
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/TempFolder.h"

using namespace vyn::testkit;

namespace {

std::string ReadAll(CFile& file)
{
    // Sized from the length, then cut to what Read returned, so a short read shows up as shorter
    // text and not as trailing zeros.
    std::string text(static_cast<size_t>(file.GetLength()), '\0');
    file.SeekToBegin();
    text.resize(file.Read(text.data(), static_cast<UINT>(text.size())));
    return text;
}

void WriteText(CFile& file, const std::string& text) { file.Write(text.data(), static_cast<UINT>(text.size())); }

TEST(CFile, CreateTruncatesAndNoTruncateKeeps)
{
    TempFolder folder;
    const std::string path = folder / "a.bin";
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        WriteText(file, "0123456789");
        EXPECT_EQ(file.GetLength(), 10u);
        EXPECT_EQ(file.GetFileName(), "a.bin");
        EXPECT_EQ(file.GetFilePath(), path.c_str());
        file.Close();
        EXPECT_FALSE(file.IsOpen());
    }
    {
        // modeCreate alone would empty the file, as the open at the end of this test shows;
        // modeNoTruncate keeps the ten digits.
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(ReadAll(file), "0123456789");
    }
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(CFile, ReadWriteSeekAndLength)
{
    TempFolder folder;
    const std::string path = folder / "b.bin";
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    WriteText(file, "abcdef");
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
    char two[2] = {};
    EXPECT_EQ(file.Read(two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "cd");
    // The read ended at 4, so one back is 3: the X replaces 'd' and the content becomes "abcXef".
    EXPECT_EQ(file.Seek(-1, CFile::current), 3u);
    WriteText(file, "X");
    EXPECT_EQ(file.Seek(-1, CFile::end), 5u);
    EXPECT_EQ(file.SeekToEnd(), 6u);
    char rest[4] = {};
    EXPECT_EQ(file.Read(rest, sizeof rest), 0u);  // at the end: nothing, no error
    file.SetLength(4);
    EXPECT_EQ(ReadAll(file), "abcX");
    EXPECT_THROW(file.Seek(-10, CFile::begin), CFileException);
}

TEST(CFile, MissingFileGivesTheSystemError)
{
    TempFolder folder;
    const std::string path = folder / "missing.bin";
    CFile file;
    CFileException error;
    // Open reports failure by its return value and fills the exception object passed in, whereas
    // the constructor used below throws.
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ENOENT);
    EXPECT_EQ(error.m_strFileName, path.c_str());
    try {
        CFile direct(path.c_str(), CFile::modeRead);
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos);
    }
    EXPECT_THROW(CFile::Remove(path.c_str()), CFileException);
}

TEST(CFile, RemoveAndRename)
{
    TempFolder folder;
    const std::string a = folder / "a", b = folder / "b";
    {
        CFile file(a.c_str(), CFile::modeCreate | CFile::modeWrite);
    }
    CFile::Rename(a.c_str(), b.c_str());
    CFile::Remove(b.c_str());
    CFile file;
    EXPECT_FALSE(file.Open(b.c_str(), CFile::modeRead));
}

TEST(CMemFile, GrowsZeroFilledAndReadsStopAtTheEnd)
{
    CMemFile file;
    file.Write("ab", 2);
    // Position 4 lies past the two bytes written, so the next one-byte write gives length 5 with
    // zeros at 2 and 3.
    file.Seek(4, CFile::begin);
    file.Write("c", 1);
    EXPECT_EQ(file.GetLength(), 5u);
    EXPECT_EQ(std::string(file.Data().begin(), file.Data().end()), std::string("ab\0\0c", 5));
    file.Seek(10, CFile::begin);
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 0u);
    EXPECT_THROW(file.Seek(-1, CFile::begin), CFileException);
    const BYTE bytes[] = {1, 2, 3};
    CMemFile copy(bytes, 3);
    EXPECT_EQ(ReadAll(copy), std::string("\1\2\3"));
}

// A driver's settings blob: an archive over the host's fixed buffer, which must never be
// written past its end.
TEST(CMemFile, AttachedWorksInPlaceAndNeverGrowsTheCallersBuffer)
{
    BYTE host[12] = {};
    host[10] = 0xEE;  // a guard beyond the part handed to the file
    {
        CMemFile file;
        file.Attach(host, 8);
        EXPECT_EQ(file.GetLength(), 8u);
        CArchive ar(&file, CArchive::store);
        ar << 0x11223344 << 0x55667788;
        ar.Close();
    }
    // Values are stored low byte first: 0x44 opens the first one, and 0x55, the top byte of the
    // second, lands in the last of the eight bytes.
    EXPECT_EQ(host[0], 0x44);
    EXPECT_EQ(host[7], 0x55);
    {
        CMemFile file;
        file.Attach(host, 8);
        CArchive ar(&file, CArchive::load);
        int a = 0, b = 0, c = 0;
        ar >> a >> b;
        EXPECT_EQ(b, 0x55667788);
        EXPECT_THROW(ar >> c, CArchiveException);
    }
    CMemFile file;
    file.Attach(host, 8);
    CArchive ar(&file, CArchive::store);
    ar << 1 << 2 << 3;
    // Three ints need 12 bytes and the buffer has 8; the error comes from Close, not from the <<
    // calls.
    EXPECT_THROW(ar.Close(), CMemoryException);
    EXPECT_EQ(host[10], 0xEE);
    EXPECT_EQ(host[0], 0x44);  // nothing of the failed write reached the buffer
    EXPECT_THROW(file.Attach(host, 8, 1024), CInvalidArgException);
    file.Detach();
    EXPECT_EQ(file.GetLength(), 0u);
}

}  // namespace
