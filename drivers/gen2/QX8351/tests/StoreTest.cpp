// The QX8351 store: pieces, leading run words, the index gate and the document form.
#include <gtest/gtest.h>

#include <cstring>

#include "SignalBufDataManager.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace {

using namespace qx8351;

TEST(QX8351Store, CompressedPiecesAndLeadingRuns)
{
    gen2::QX8351Settings settings;
    settings.Compressed = 1;
    const uint32_t words[] = {0x80000003, 5, 0x80000004, 0x00010007, 9};
    gen2::TrigInfo info{0, 0, 3, 0, 0, 0x00010000, 1};
    for (size_t pieceWords : {size_t(1), size_t(2), size_t(5)}) {
        CSignalBufDataManager store(&settings);
        store.SetExpectedBytes(sizeof words);
        store.ResetRuns();
        EXPECT_EQ(store.GetSample(0), 0xFFFFFFFFu);  // no index before the last byte
        for (size_t i = 0; i < std::size(words); i += pieceWords)
            store.AppendWords(info, uint32_t(4 * std::min(pieceWords, std::size(words) - i)), words + i);
        // The leading run word lengthens the first run from sample 0: 0..2 read as 5; the run word
        // after it adds 3 more; then 7 with channel 16 carried to bit 31, then 9.
        EXPECT_EQ(store.GetEnd(), 8);
        EXPECT_EQ(store.GetSample(0), 5u);
        EXPECT_EQ(store.GetSample(5), 5u);
        EXPECT_EQ(store.GetSample(6), 0x80000007u);
        EXPECT_EQ(store.GetSample(7), 9u);
        EXPECT_EQ(store.TriggerSample(), 6);  // word 3 starts at sample 6
    }
}

TEST(QX8351Store, TwoSamplesGetNoIndex)
{
    gen2::QX8351Settings settings;
    CSignalBufDataManager store(&settings);
    const uint32_t words[] = {1, 2};
    store.SetExpectedBytes(8);
    store.ResetRuns();
    store.AppendWords({}, 8, words);
    EXPECT_EQ(store.GetSample(0), 0xFFFFFFFFu);
    LONGLONG p = 0;
    EXPECT_EQ(store.NextChange(&p, 1), 0xFFFFFFFFu);
    EXPECT_EQ(p, 0);
}

TEST(QX8351Store, DocumentFormWithLongCounts)
{
    gen2::QX8351Settings settings;
    CSignalBufDataManager store(&settings);
    std::vector<uint32_t> words(70000);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(i);
    store.SetExpectedBytes(uint32_t(4 * words.size()));
    store.ResetRuns();
    store.AppendWords({}, uint32_t(4 * words.size()), words.data());
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        store.SerializeRuns(ar);
        ar.Close();
    }
    const auto& bytes = file.Data();
    ASSERT_EQ(int(bytes.size()), store.GetSerializedSize());
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 2, 4);
    EXPECT_EQ(count, 70000u);

    CSignalBufDataManager back(&settings);
    CMemFile in(bytes.data(), UINT(bytes.size()));
    CArchive ar(&in, CArchive::load);
    back.SerializeRuns(ar);
    EXPECT_EQ(back.GetEnd(), 70000);
    EXPECT_EQ(back.GetSample(69999), 69999u);

    // Positions that do not fit the values are refused and leave an empty store.
    std::vector<uint8_t> damaged(bytes.begin(), bytes.end());
    const size_t positionCount = 6 + 4 * 70000;
    damaged[positionCount + 2] ^= 1;  // 70001 -> 70000 positions
    CMemFile bad(damaged.data(), UINT(damaged.size()));
    CArchive badAr(&bad, CArchive::load);
    EXPECT_THROW(back.SerializeRuns(badAr), CArchiveException);
    EXPECT_EQ(back.GetEnd(), 0);
}

}  // namespace
