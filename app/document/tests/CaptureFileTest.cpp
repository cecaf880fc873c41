// The capture document's file: written and read back whole, both driver-section forms, the two
// older forms written here from the file's layout, the error policy of each field, and a table of
// truncated and hostile files.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "document/tests/DocumentHarness.h"
#include "document/tests/FakePlugList.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/core/SafeFile.h"

using namespace vyn::testing;

namespace {

// Writes a capture file field by field from its layout, remembering where each field begins.
class WvxWriter {
public:
    WvxWriter() : m_ar(&m_file, CArchive::store) {}

    template <class T>
    WvxWriter& Put(const T& value)
    {
        m_ar << value;
        return *this;
    }
    WvxWriter& Raw(const void* bytes, size_t count)
    {
        m_ar.Write(bytes, static_cast<UINT>(count));
        return *this;
    }
    void Mark(const std::string& field)
    {
        m_ar.Flush();
        offsets[field] = m_file.GetLength();
    }
    // Fields 1 to 9 with empty settings and a one-record trigger table.
    void Header(int version)
    {
        Mark("version");
        Put(version).Put(0).Put(CString()).Put(1);
        for (int i = 0; i < 19; ++i)
            Put(CString());
        Mark("editor");
        Put(LONGLONG{0});
        Mark("table");
        std::vector<TriggerStep> table(kTriggerTableSize);
        table[0].Condition = 1;
        Raw(table.data(), kTriggerTableBytes);
    }
    // Fields 10 and 11 of a fake device in the blob form.
    void FakeDevice(const char* name, const std::vector<DWORD>& samples)
    {
        Mark("device");
        Put(CString(name));
        Mark("driver");
        CMemFile content;
        {
            CArchive ar(&content, CArchive::store);
            ar << 0x454B4146 << 1e6f << 1 << LONGLONG{2} << static_cast<int>(samples.size());
            ar.Write(samples.data(), static_cast<UINT>(samples.size() * 4));
            ar.Close();
        }
        const int size = static_cast<int>(4 + content.Data().size());
        Put(size).Put(size).Raw(content.Data().data(), content.Data().size());
    }
    void Buses(const std::vector<std::pair<const char*, DWORD>>& buses)
    {
        Mark("buses");
        Put(static_cast<int>(buses.size()));
        for (const auto& [name, word] : buses) {
            Put(CString(name));
            for (int w = 0; w < 8; ++w)
                Put(static_cast<DWORD>(w == 0 ? word : 0));
        }
    }
    void Measurements()
    {
        Mark("measurements");
        Put(1).Put(1).Put(CString("M1")).Put(CString("M2"));
    }
    void Display()
    {
        Mark("display");
        StubWavePane view;
        view.marks[1].position = 444;
        view.SerializeView(&m_ar);
    }
    void ReservedAndPlugs()
    {
        Mark("reserved");
        Put(0).Put(CString());
        Mark("plugins");
        Put(1).Put(CString("NotInstalled")).Put(3).Put(BYTE{1}).Put(BYTE{2}).Put(BYTE{3});
        Mark("end");
    }
    std::vector<BYTE> Bytes()
    {
        m_ar.Close();
        return m_file.Data();
    }

    std::map<std::string, ULONGLONG> offsets;

private:
    CMemFile m_file;
    CArchive m_ar;
};

// A whole version 0x3000 file of FakeA, written from the layout.
std::vector<BYTE> CurrentFormFile(std::map<std::string, ULONGLONG>* offsets = nullptr)
{
    WvxWriter w;
    w.Header(0x3000);
    w.FakeDevice("FakeA", {7, 7, 9, 9, 9});
    w.Measurements();
    w.Buses({{"Fixture", 0x3C}});
    w.Display();
    w.ReservedAndPlugs();
    if (offsets) *offsets = w.offsets;
    return w.Bytes();
}

template <class T>
void Patch(std::vector<BYTE>& bytes, ULONGLONG offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

class CaptureFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakeDevices();
        ScriptTwoBusDevice("FakeA");
        ScriptTwoBusDevice("QXK8850");
    }
    void TearDown() override { ResetFakeDevices(); }
};

// A document with something in every field, captured once.
void FillDocument(CVynTraceDoc& doc, const std::string& editorState)
{
    doc.m_repeatSave = 1;
    doc.m_repeatFolder = "/data/runs";
    doc.m_triggerTypeSelection = 0x2000;
    doc.m_selects[2] = "上升沿";
    doc.m_texts[15] = "0x5A";
    const CString state = vyn::NewTempFilePath();
    std::ofstream(state.GetString(), std::ios::binary) << editorState;
    doc.SetEditorStateFile(state);
    doc.TriggerTable()[4].Count = 500;
    doc.TriggerTable()[4].Condition = 0x0802;
    doc.Measurements().push_back({"M2", " T ", "not stored", 3});
    doc.Buses().push_back(BusDef{});
    doc.Buses().back().Name = "总线";
    doc.Buses().back().Mask.Words[0] = 0xF000;
    doc.Buses().back().Flag = 7;
    doc.Device()->VLI_ReadData();  // the scripted capture
    doc.Display()->GetMarks()->at(2).position = 4321;
}

TEST_F(CaptureFileTest, ASavedDocumentReadsBackWhole)
{
    for (const char* device : {"FakeA", "QXK8850"}) {  // blob form, archive form
        SCOPED_TRACE(device);
        DocumentHarness h({Fake(device)});
        auto doc = h.NewDocument();
        FillDocument(*doc, std::string(100000, 'e') + "end");
        const std::string path = h.PathOf("capture.wvx");
        ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
        EXPECT_EQ(Log(device).serializeMode,
                  std::string(device) == "FakeA" ? kSerializeStoreBlob : kSerializeStoreArchive);
        const std::vector<CString> editorBefore = {doc->EditorStateFile()};
        doc.reset();

        StubWavePane view;
        auto back = h.Open(path, view);
        ASSERT_NE(back, nullptr) << (h.dialogs.Boxes().empty() ? "" : h.dialogs.Boxes()[0].text.GetString());
        EXPECT_FALSE(back->IsModified());
        EXPECT_EQ(back->m_repeatSave, 1);
        EXPECT_EQ(back->m_repeatFolder, "/data/runs");
        EXPECT_EQ(back->m_triggerTypeSelection, 0x2000);
        EXPECT_EQ(back->m_selects[2], "上升沿");
        EXPECT_EQ(back->m_texts[15], "0x5A");
        ASSERT_FALSE(back->EditorStateFile().IsEmpty());
        EXPECT_NE(back->EditorStateFile(), editorBefore[0]);  // a fresh temporary file
        EXPECT_EQ(ReadBytes(back->EditorStateFile().GetString()).size(), 100003u);
        EXPECT_EQ(back->TriggerTable()[4].Count, 500u);
        EXPECT_EQ(back->TriggerCount(), 5);   // the last record in use is index 4
        EXPECT_EQ(back->GetTitle(), device);  // until the framework names it after its path
        EXPECT_EQ(back->DeviceHolder()->Name(), device);
        ASSERT_EQ(back->Measurements().size(), 3u);
        EXPECT_EQ(back->Measurements()[2].kind, 3);
        EXPECT_EQ(back->Measurements()[2].toMark, " T ");
        EXPECT_EQ(back->Measurements()[2].third, "");
        ASSERT_EQ(back->Buses().size(), 3u);
        EXPECT_EQ(back->Buses()[2].Name, "总线");
        EXPECT_EQ(back->Buses()[2].Flag, 1);  // the flag is not stored
        EXPECT_EQ(back->Buses()[2].Mask.Words[0], 0xF000u);
        EXPECT_EQ(view.marks[2].position, 4321);
        EXPECT_EQ(back->SampleSource().GetEnd(), 64);
        EXPECT_EQ(back->SampleSource().GetSample(63).Words[0], 0x10u + 15);
    }
}

// The file keeps repeat save but not the kinds of file ticked: a document that saves repeated runs
// opens with capture documents ticked, so that its repeated runs still write files.
TEST_F(CaptureFileTest, ARepeatSavingDocumentOpensWritingCaptureDocuments)
{
    DocumentHarness h;
    for (int repeatSave : {0, 1}) {
        SCOPED_TRACE(repeatSave);
        auto doc = h.NewDocument();
        doc->m_repeatSave = repeatSave;
        doc->m_saveCsvFile = 1;
        const std::string path = h.PathOf("repeat.wvx");
        ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
        StubWavePane view;
        auto back = h.Open(path, view);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->m_repeatSave, repeatSave);
        EXPECT_EQ(back->m_saveCaptureDocument, repeatSave);
        EXPECT_EQ(back->m_saveCsvFile + back->m_saveBinaryFile, 0);
        EXPECT_FALSE(back->IsModified());
    }
}

TEST_F(CaptureFileTest, ADocumentWithoutEditorStateWritesNoBytesForIt)
{
    DocumentHarness h;
    auto doc = h.NewDocument();
    const std::string path = h.PathOf("plain.wvx");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    const std::vector<BYTE> bytes = ReadBytes(path);
    // version, repeat save, empty folder, selection, 19 empty strings, then L = 0
    const size_t editorOffset = 4 + 4 + 1 + 4 + 19;
    LONGLONG length = -1;
    std::memcpy(&length, bytes.data() + editorOffset, sizeof length);
    EXPECT_EQ(length, 0);
    StubWavePane view;
    auto back = h.Open(path, view);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->EditorStateFile().IsEmpty());
}

TEST_F(CaptureFileTest, OlderFormsWrittenFromTheLayoutLoad)
{
    DocumentHarness h;
    {
        // 0x2000 to 0x2FFF: no reserved pair before the plug-in section.
        WvxWriter w;
        w.Header(0x2400);
        w.FakeDevice("FakeA", {1, 2, 3});
        w.Measurements();
        w.Buses({{"Old", 0x3}});
        w.Display();
        w.Mark("plugins");
        w.Put(0);
        WriteBytes(h.PathOf("v2.wvx"), w.Bytes());
        StubWavePane view;
        auto doc = h.Open(h.PathOf("v2.wvx"), view);
        ASSERT_NE(doc, nullptr);
        EXPECT_FALSE(doc->PartlyRead());
        ASSERT_EQ(doc->Buses().size(), 1u);
        EXPECT_EQ(doc->Buses()[0].Name, "Old");
        EXPECT_EQ(doc->SampleSource().GetEnd(), 3);
        EXPECT_EQ(view.marks[1].position, 444);
    }
    {
        // Below 0x2000: the first int is the bus count; buses and two unused strings, no analyzer.
        WvxWriter w;
        w.Buses({{"A", 1}, {"B", 2}, {"C", 4}, {"D", 8}, {"E", 16}});
        w.Put(CString("unused")).Put(CString("unused too"));
        WriteBytes(h.PathOf("v1.wvx"), w.Bytes());
        StubWavePane view;
        auto doc = h.Open(h.PathOf("v1.wvx"), view);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->Buses().size(), 5u);  // the file's buses replace the device's
        EXPECT_EQ(doc->Buses()[4].Name, "E");
        EXPECT_EQ(doc->DeviceHolder()->Name(), "FakeA");  // chosen as for a new document
    }
}

// A driver section of megabytes is read where it lies in the file; what follows it reads on.
TEST_F(CaptureFileTest, ALargeDriverSectionReadsBackAndTheFileGoesOnAfterIt)
{
    DocumentHarness h;
    std::vector<DWORD> samples(700000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<DWORD>(i * 2654435761u);
    WvxWriter w;
    w.Header(0x3000);
    w.FakeDevice("FakeA", samples);
    w.Measurements();
    w.Buses({{"After", 0x3C}});
    w.Display();
    w.ReservedAndPlugs();
    WriteBytes(h.PathOf("large.wvx"), w.Bytes());
    StubWavePane view;
    auto doc = h.Open(h.PathOf("large.wvx"), view);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->PartlyRead());
    EXPECT_EQ(doc->SampleSource().GetEnd(), static_cast<LONGLONG>(samples.size()));
    EXPECT_EQ(doc->SampleSource().GetSample(0).Words[0], samples[0]);
    EXPECT_EQ(doc->SampleSource().GetSample(699999).Words[0], samples[699999]);
    ASSERT_EQ(doc->Buses().size(), 1u);
    EXPECT_EQ(doc->Buses()[0].Name, "After");
    EXPECT_EQ(view.marks[1].position, 444);
}

TEST_F(CaptureFileTest, AnOldestFormFileWithoutAnAnalyzerToTakeIsRefused)
{
    DocumentHarness h(std::vector<DeviceEntry>{{"Gone", "libGone.so"}});
    WvxWriter w;
    w.Buses({{"A", 1}});
    w.Put(CString()).Put(CString());
    WriteBytes(h.PathOf("v1.wvx"), w.Bytes());
    StubWavePane view;
    EXPECT_EQ(h.Open(h.PathOf("v1.wvx"), view), nullptr);
    ASSERT_EQ(h.dialogs.Boxes().size(), 1u);
    EXPECT_NE(h.dialogs.Boxes()[0].text.Find("没有指明分析仪"), -1);
}

TEST_F(CaptureFileTest, AFileWhoseDriverIsMissingIsRefusedNamingItAndLeftUntouched)
{
    DocumentHarness h;
    WvxWriter w;
    w.Header(0x3000);
    w.FakeDevice("QX9000", {1});
    w.Measurements();
    w.Buses({});
    w.Display();
    w.ReservedAndPlugs();
    const std::vector<BYTE> bytes = w.Bytes();
    WriteBytes(h.PathOf("other.wvx"), bytes);
    StubWavePane view;
    EXPECT_EQ(h.Open(h.PathOf("other.wvx"), view), nullptr);
    ASSERT_EQ(h.dialogs.Boxes().size(), 1u);
    EXPECT_NE(h.dialogs.Boxes()[0].text.Find("\"QX9000\""), -1);
    EXPECT_EQ(ReadBytes(h.PathOf("other.wvx")), bytes);
}

// Where reading stops decides what happens: fields 1-11 refuse the file, 12-14 open it with what
// was read (told to the user, marked modified), 15 and 16 are passed over.
TEST_F(CaptureFileTest, EachFieldsErrorFollowsItsPolicy)
{
    std::map<std::string, ULONGLONG> at;
    const std::vector<BYTE> whole = CurrentFormFile(&at);
    // PlugsCut: opened whole but for the plug-in section, told and marked modified as well.
    enum class Outcome { Refused, PartlyRead, PlugsCut, Whole };
    struct Case {
        const char* name;
        std::function<void(std::vector<BYTE>&)> damage;
        Outcome outcome;
        size_t buses;  // when opened
    };
    auto cut = [&](const char* field, ULONGLONG extra) {
        return [&, field, extra](std::vector<BYTE>& b) { b.resize(at.at(field) + extra); };
    };
    const Case cases[] = {
        {"intact", [](std::vector<BYTE>&) {}, Outcome::Whole, 1},
        {"cut in the trigger table", cut("table", 1000), Outcome::Refused, 0},
        {"cut in the driver section", cut("driver", 9), Outcome::Refused, 0},
        {"cut before the measurements", cut("measurements", 0), Outcome::PartlyRead, 2},
        {"cut in the buses", cut("buses", 6), Outcome::PartlyRead, 0},
        {"cut in the display section", cut("display", 30), Outcome::PartlyRead, 1},
        {"cut before the reserved pair", cut("reserved", 0), Outcome::PlugsCut, 1},
        {"cut in the plug-in section", cut("plugins", 7), Outcome::PlugsCut, 1},
        {"bus count far past the end", [&](auto& b) { Patch(b, at.at("buses"), 0x7FFFFFFF); }, Outcome::PartlyRead, 0},
        {"measurement count negative", [&](auto& b) { Patch(b, at.at("measurements"), -1); }, Outcome::PartlyRead, 2},
        {"plug-in count huge", [&](auto& b) { Patch(b, at.at("plugins"), 0x40000000); }, Outcome::PlugsCut, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        std::vector<BYTE> bytes = whole;
        c.damage(bytes);
        WriteBytes(h.PathOf("f.wvx"), bytes);
        StubWavePane view;
        auto doc = h.Open(h.PathOf("f.wvx"), view);
        EXPECT_EQ(ReadBytes(h.PathOf("f.wvx")), bytes);  // reading never changes the file
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(doc, nullptr);
            EXPECT_EQ(h.dialogs.Boxes().size(), 1u);
            continue;
        }
        ASSERT_NE(doc, nullptr);
        const bool told = c.outcome != Outcome::Whole;
        EXPECT_EQ(doc->PartlyRead(), told);
        EXPECT_EQ(doc->IsModified(), told);
        // One box: what could not be read, or for a whole file the plug-in this machine lacks.
        ASSERT_EQ(h.dialogs.Boxes().size(), 1u);
        if (!told) {
            EXPECT_NE(h.dialogs.Boxes()[0].text.Find("没有安装的插件：NotInstalled"), -1);
        }
        if (c.outcome == Outcome::PlugsCut) {
            EXPECT_NE(h.dialogs.Boxes()[0].text.Find("的插件部分不完整"), -1);
        }
        EXPECT_EQ(doc->Buses().size(), c.buses);
    }
}

// Sizes past the end, huge counts and lengths, names no driver list holds: each gives a clear
// refusal, and nothing is allocated for what the file cannot hold.
TEST_F(CaptureFileTest, HostileFilesAreRefusedWithAClearMessage)
{
    std::map<std::string, ULONGLONG> at;
    const std::vector<BYTE> whole = CurrentFormFile(&at);
    const ULONGLONG blobSize = at.at("driver");
    struct Case {
        const char* name;
        std::function<void(std::vector<BYTE>&)> damage;
        const char* message;  // a part of the message the user sees
    };
    const Case cases[] = {
        {"empty file", [](auto& b) { b.clear(); }, "end of file"},
        {"three bytes", [](auto& b) { b.resize(3); }, "end of file"},
        {"negative first int: an oldest form with -5 buses", [](auto& b) { Patch(b, 0, -5); }, "Cannot open"},
        {"oldest form claiming 5000 buses", [](auto& b) { Patch(b, 0, 5000); }, "Cannot open"},
        {"repeat folder of 2^31 bytes",
         [](auto& b) {
             b.insert(b.begin() + 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
             b.erase(b.begin() + 15);
         },
         "end of file"},
        {"editor state of 2^62 bytes", [&](auto& b) { Patch(b, at.at("editor"), LONGLONG{1} << 62); }, "end of file"},
        {"editor state of -1 bytes", [&](auto& b) { Patch(b, at.at("editor"), LONGLONG{-1}); }, "end of file"},
        {"blob size past the end", [&](auto& b) { Patch(b, blobSize, 0x7FFFFFF0); }, "end of file"},
        {"blob smaller than its size field", [&](auto& b) { Patch(b, blobSize, 2); }, "Cannot open"},
        {"blob size negative", [&](auto& b) { Patch(b, blobSize, -100); }, "Cannot open"},
        {"blob disagreeing with its frame", [&](auto& b) { Patch(b, blobSize + 4, 12); }, "Cannot open"},
        {"blob the driver refuses", [&](auto& b) { Patch(b, blobSize + 8, 0x12345678); }, "无法读取它的设置"},
        {"unknown device name", [&](auto& b) { Patch(b, at.at("device") + 1, 'X'); }, "\"XakeA\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        std::vector<BYTE> bytes = whole;
        c.damage(bytes);
        WriteBytes(h.PathOf("bad.wvx"), bytes);
        StubWavePane view;
        EXPECT_EQ(h.Open(h.PathOf("bad.wvx"), view), nullptr);
        ASSERT_EQ(h.dialogs.Boxes().size(), 1u);
        EXPECT_NE(h.dialogs.Boxes()[0].text.Find(c.message), -1) << h.dialogs.Boxes()[0].text.GetString();
        EXPECT_EQ(ReadBytes(h.PathOf("bad.wvx")), bytes);
    }
}

TEST_F(CaptureFileTest, AFailedSaveIsReportedAndLeavesTheOldFile)
{
    DocumentHarness h;
    auto doc = h.NewDocument();
    const std::string path = h.PathOf("kept.wvx");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    const std::vector<BYTE> before = ReadBytes(path);
    Script("FakeA").storeFails = true;
    doc->SetModifiedFlag(TRUE);
    EXPECT_FALSE(doc->OnSaveDocument(path.c_str()));
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(h.dialogs.Boxes().size(), 1u);
    EXPECT_NE(h.dialogs.Boxes()[0].text.Find("Cannot save"), -1);
    EXPECT_EQ(ReadBytes(path), before);
}

// A save that fails while writing (here past the file-size limit, as on a full disk) names the file
// the user chose, not the hidden temporary file the save was writing.
TEST_F(CaptureFileTest, AFailedSaveNamesTheUsersFileNotTheTemporaryOne)
{
    DocumentHarness h;
    auto doc = h.NewDocument();
    const std::string path = h.PathOf("kept.wvx");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    vyn::IgnoreFileSizeSignal();
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit unlimited = limit;
    limit.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const BOOL saved = doc->OnSaveDocument(path.c_str());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
    EXPECT_FALSE(saved);
    ASSERT_EQ(h.dialogs.Boxes().size(), 1u);
    const std::string told = h.dialogs.Boxes()[0].text.GetString();
    EXPECT_EQ(told.rfind("Cannot save " + path + ": ", 0), 0u) << told;
    EXPECT_EQ(told.find(".tmp"), std::string::npos) << told;
    EXPECT_EQ(told.find(path, 12 + path.size()), std::string::npos) << "the path is said once: " << told;
}

// A driver that finds its own section damaged: the user learns whose section it is and where the
// reading stopped.
TEST_F(CaptureFileTest, ADamagedDriverSectionIsNamedWithWhereReadingStopped)
{
    DocumentHarness h({Fake("QXK8850")});
    WvxWriter w;
    w.Header(0x3000);
    w.Put(CString("QXK8850"));
    w.Mark("driver");
    // The archive form: a size the reader passes over, then the driver's own fields; the one
    // group's sample count is far past the end of the file.
    w.Put(0).Put(0x454B4146).Put(1e6f).Put(1).Put(LONGLONG{2}).Put(0x7FFFFFFF);
    w.Measurements();
    w.Buses({});
    w.Display();
    w.ReservedAndPlugs();
    const unsigned long long countEnd = w.offsets.at("driver") + 4 + 4 + 4 + 4 + 8 + 4;
    WriteBytes(h.PathOf("d.wvx"), w.Bytes());
    StubWavePane view;
    EXPECT_EQ(h.Open(h.PathOf("d.wvx"), view), nullptr);
    ASSERT_EQ(h.dialogs.Boxes().size(), 1u);
    const CString told = h.dialogs.Boxes()[0].text;
    CString where;
    where.Format("“QXK8850”的设置和采样数据已损坏：读取停在第%llu字节", countEnd);
    EXPECT_NE(told.Find(where), -1) << told.GetString();
}

// One plug-in that cannot read its settings, or whose settings the end of the file cuts off, is
// named to the user; the plug-ins before it, and after a refusal those after it, are read. A
// refused block is written back as it was read.
TEST_F(CaptureFileTest, PluginSettingsThatCannotBeReadAreNamedAndTheOthersKept)
{
    auto plugs = [] {
        auto list = std::make_unique<FakePlugList>();
        for (const char* id : {"A", "B", "C"})
            list->entries.push_back(std::make_unique<FakeEntry>(id, 2));
        return list;
    };
    DocumentHarness h;
    auto doc = h.NewDocument();
    doc->SetPlugList(plugs());
    const std::string path = h.PathOf("plugs.wvx");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    doc.reset();
    const std::vector<BYTE> whole = ReadBytes(path);
    struct Case {
        const char* name;
        bool refuseB;
        size_t cutBytes;  // taken off the end: into C's settings
        std::vector<bool> used;
        const char* message;
    } cases[] = {
        {"B refuses", true, 0, {true, false, true}, "中以下插件不接受保存的设置：B。"},
        {"C cut off", false, 3, {true, true, false}, "部分插件的设置无法读取（C）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t boxes = h.dialogs.Boxes().size();
        WriteBytes(path, std::vector<BYTE>(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(c.cutBytes)));
        auto list = plugs();
        FakePlugList& read = *list;
        read.entries[1]->refuse = c.refuseB;
        StubWavePane view;
        auto back = std::make_unique<CVynTraceDoc>();
        back->SetDisplay(&view);
        back->SetPlugList(std::move(list));
        ASSERT_TRUE(back->OnOpenDocument(path.c_str()));
        for (size_t i = 0; i < c.used.size(); ++i)
            EXPECT_EQ(read.entries[i]->used, c.used[i]) << i;
        EXPECT_TRUE(back->PartlyRead());
        EXPECT_TRUE(back->IsModified());
        ASSERT_EQ(h.dialogs.Boxes().size(), boxes + 1);
        const CString told = h.dialogs.Boxes().back().text;
        EXPECT_NE(told.Find(c.message), -1) << told.GetString();
        if (c.refuseB) {
            ASSERT_TRUE(back->OnSaveDocument(path.c_str()));
            EXPECT_EQ(ReadBytes(path), whole);
        }
    }
}

// Bytes after the section's last block: its size would have to have changed in more than one bit
// to take them in, so no single damage explains them and nothing in the section is certain. The
// user is told, and a save writes the section back as the file held it.
TEST_F(CaptureFileTest, APluginSectionNoSingleDamageExplainsIsKeptAsItIs)
{
    DocumentHarness h;
    WvxWriter w;
    w.Header(0x3000);
    w.FakeDevice("FakeA", {1});
    w.Measurements();
    w.Buses({{"x", 1}});
    w.Display();
    w.ReservedAndPlugs();
    w.Put(CString("trailing"));
    const std::vector<BYTE> written = w.Bytes();
    WriteBytes(h.PathOf("p.wvx"), written);
    StubWavePane view;
    auto doc = h.Open(h.PathOf("p.wvx"), view);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->PartlyRead());
    ASSERT_EQ(h.dialogs.Boxes().size(), 1u);
    EXPECT_NE(h.dialogs.Boxes()[0].text.Find("的插件部分不完整或已损坏"), -1);
    ASSERT_TRUE(doc->OnSaveDocument(h.PathOf("again.wvx").c_str()));
    const std::vector<BYTE> saved = ReadBytes(h.PathOf("again.wvx"));
    const size_t section = written.size() - static_cast<size_t>(w.offsets.at("plugins"));
    ASSERT_GE(saved.size(), section);
    EXPECT_TRUE(std::equal(saved.end() - static_cast<std::ptrdiff_t>(section), saved.end(),
                           written.end() - static_cast<std::ptrdiff_t>(section)));
}

// Every single-bit flip of the plug-in section's frame (its count, each id's length and each
// settings size) in a document with three plug-ins: all three come back whole, or the one box
// shown names the plug-ins lost, or says that some may be lost where they cannot be named; it
// never names one that was read.
TEST_F(CaptureFileTest, EveryBitFlipOfThePluginFrameIsHarmlessOrNamesWhatIsLost)
{
    const std::vector<std::pair<CString, int>> plugs = {{"SPI", 2}, {"I2C", 3}, {"UART", 1}};
    auto installed = [&plugs] {
        auto list = std::make_unique<FakePlugList>();
        for (const auto& [id, ints] : plugs)
            list->entries.push_back(std::make_unique<FakeEntry>(id.GetString(), ints));
        return list;
    };
    DocumentHarness h;
    auto doc = h.NewDocument();
    auto written = installed();
    for (size_t i = 0; i < plugs.size(); ++i)
        written->entries[i]->value = static_cast<int>(10 * (i + 1));
    doc->SetPlugList(std::move(written));
    const std::string path = h.PathOf("three.wvx");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    doc.reset();
    const std::vector<BYTE> whole = ReadBytes(path);

    // The section ends the file: count, then per plug-in a one-byte id length, the id, the size
    // and the settings.
    size_t sectionBytes = 4;
    for (const auto& [id, ints] : plugs)
        sectionBytes += 1 + static_cast<size_t>(id.GetLength()) + 4 + 4 * static_cast<size_t>(ints);
    std::vector<size_t> frame;
    size_t at = whole.size() - sectionBytes;
    for (int b = 0; b < 4; ++b)
        frame.push_back(at++);
    for (const auto& [id, ints] : plugs) {
        frame.push_back(at);
        at += 1 + static_cast<size_t>(id.GetLength());
        for (int b = 0; b < 4; ++b)
            frame.push_back(at++);
        at += 4 * static_cast<size_t>(ints);
    }
    ASSERT_EQ(at, whole.size());

    for (size_t offset : frame) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(::testing::Message() << "byte " << offset - (whole.size() - sectionBytes) << " bit " << bit);
            std::vector<BYTE> bytes = whole;
            bytes[offset] ^= static_cast<BYTE>(1 << bit);
            WriteBytes(path, bytes);
            const size_t boxes = h.dialogs.Boxes().size();
            auto list = installed();
            FakePlugList& read = *list;
            StubWavePane view;
            auto back = std::make_unique<CVynTraceDoc>();
            back->SetDisplay(&view);
            back->SetPlugList(std::move(list));
            ASSERT_TRUE(back->OnOpenDocument(path.c_str()));
            ASSERT_LE(h.dialogs.Boxes().size(), boxes + 1);
            CString told = h.dialogs.Boxes().size() > boxes ? h.dialogs.Boxes().back().text : CString();
            told.Replace(path.c_str(), "");  // only the plug-ins' names are looked for
            const bool someUnnamed = told.Find("的插件部分不完整或已损坏") != -1;
            bool anyLost = false;
            for (size_t i = 0; i < plugs.size(); ++i) {
                const FakeEntry& entry = *read.entries[i];
                const bool lost = !entry.used || entry.value != static_cast<int>(10 * (i + 1));
                anyLost = anyLost || lost;
                const bool named = told.Find(plugs[i].first) != -1;
                EXPECT_TRUE(named ? lost : !lost || someUnnamed)
                    << plugs[i].first.GetString() << ": " << told.GetString();
            }
            if (anyLost) {
                EXPECT_TRUE(back->IsModified());
            }
        }
    }
}

}  // namespace
