// The capture document's file (.wvx): version 0x3000 and the two older forms it replaces, told by
// the first int of the file. Every size and count read is checked against what remains of the file
// before anything is allocated or read.
#include <algorithm>
#include <vector>

#include "IWavePane.h"
#include "devices/DeviceChoice.h"
#include "document/DocumentStrings.h"
#include "document/DriverSection.h"
#include "document/VynTraceDoc.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"

namespace {

constexpr int kCurrentVersion = 0x3000;
constexpr int kFirstVersionedForm = 0x2000;  // a first int below it is the oldest form's bus count
constexpr int kReservedPairFrom = 0x3000;    // versions that carry the reserved pair
constexpr UINT kCopyChunk = 64 * 1024;
constexpr ULONGLONG kMinimumBusBytes = 1 + sizeof(ChannelMask);  // an empty name and the mask
constexpr ULONGLONG kMinimumMeasureBytes = 4 + 1 + 1;            // kind and two empty names

// A count read from the file, checked against the bytes its records need at least.
int ReadCount(CArchive& ar, ULONGLONG minimumRecordBytes, const char* what)
{
    int count = 0;
    ar >> count;
    if (count < 0 || static_cast<ULONGLONG>(count) * minimumRecordBytes > ar.RemainingBytes()) {
        VYN_TRACE("document", "%s: a count of %d cannot fit the file", what, count);
        throw CArchiveException(CArchiveException::badIndex);
    }
    return count;
}

// The first int of the file, read from the file itself and given back (the archive reads nothing).
int PeekFirstInt(CArchive& ar)
{
    CFile* file = ar.GetFile();
    const ULONGLONG start = file->GetPosition();
    int first = 0;
    const UINT read = file->Read(&first, sizeof first);
    file->Seek(static_cast<LONGLONG>(start), CFile::begin);
    if (read != sizeof first) throw CArchiveException(CArchiveException::endOfFile);
    return first;
}

BusArray ReadBusArray(CArchive& ar)
{
    BusArray buses(static_cast<size_t>(ReadCount(ar, kMinimumBusBytes, "buses")));
    for (BusDef& bus : buses)
        bus.Serialize(ar);  // the flag is 1 after loading
    return buses;
}

bool IsZero(const TriggerStep& step)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(&step);
    return std::all_of(bytes, bytes + sizeof step, [](BYTE b) { return b == 0; });
}

}  // namespace

void CVynTraceDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        StoreFile(ar);
    else
        LoadFile(ar);
}

// ---- storing ------------------------------------------------------------------------------------

void CVynTraceDoc::StoreFile(CArchive& ar)
{
    if (!Device() || !m_display) {
        VYN_TRACE("document", "a document without %s cannot be stored", Device() ? "a display" : "a device");
        throw CArchiveException(CArchiveException::genericException);
    }
    ar << kCurrentVersion << m_repeatSave << m_repeatFolder << m_triggerTypeSelection;
    for (const CString& select : m_selects)
        ar << select;
    for (const CString& text : m_texts)
        ar << text;
    StoreEditorState(ar);
    ar.Write(m_triggerTable.data(), kTriggerTableBytes);
    ar << m_holder->Name();
    StoreDriverSection(ar, *Device(), m_holder->Name(), m_driverBlob);
    ar << static_cast<int>(m_measurements.size());
    for (const MeasureRecord& record : m_measurements)
        ar << record.kind << record.fromMark << record.toMark;
    ar << static_cast<int>(m_buses.size());
    for (BusDef& bus : m_buses)
        bus.Serialize(ar);
    m_display->SerializeView(&ar);
    ar << 0 << CString();  // the reserved pair
    PlugList().SerializePlugList(ar);
}

std::vector<BYTE> CVynTraceDoc::SettingsImage()
{
    if (!m_display) return {};
    try {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << m_repeatSave << m_repeatFolder << m_triggerTypeSelection;
            for (const CString& select : m_selects)
                ar << select;
            for (const CString& text : m_texts)
                ar << text;
            ar.Write(m_triggerTable.data(), kTriggerTableBytes);
            ar << static_cast<int>(m_measurements.size());
            for (const MeasureRecord& record : m_measurements)
                ar << record.kind << record.fromMark << record.toMark;
            ar << static_cast<int>(m_buses.size());
            for (BusDef& bus : m_buses)
                bus.Serialize(ar);
            m_display->SerializeView(&ar);
            PlugList().SerializePlugList(ar);
            ar.Close();
        }
        return file.Detach();
    } catch (const CException& e) {
        VYN_TRACE("document", "cannot take the settings to compare: %s", e.what());
        return {};
    }
}

void CVynTraceDoc::StoreEditorState(CArchive& ar)
{
    if (m_editorStateFile.IsEmpty()) {
        ar << LONGLONG{0};
        return;
    }
    CFile state(m_editorStateFile, CFile::modeRead | CFile::typeBinary);
    const ULONGLONG length = state.GetLength();
    ar << static_cast<LONGLONG>(length);
    std::vector<BYTE> chunk(kCopyChunk);
    for (ULONGLONG done = 0; done < length;) {
        const UINT want = static_cast<UINT>(std::min<ULONGLONG>(kCopyChunk, length - done));
        const UINT read = state.Read(chunk.data(), want);
        if (read == 0) throw CFileException(CFileException::endOfFile, 0, m_editorStateFile);
        ar.Write(chunk.data(), read);
        done += read;
    }
}

// ---- loading ------------------------------------------------------------------------------------

void CVynTraceDoc::LoadFile(CArchive& ar)
{
    if (PeekFirstInt(ar) < kFirstVersionedForm) {
        LoadOldestForm(ar);
        return;
    }
    int version = 0;
    ar >> version >> m_repeatSave >> m_repeatFolder >> m_triggerTypeSelection;
    KeepRepeatSaveWriting();
    for (CString& select : m_selects)
        ar >> select;
    for (CString& text : m_texts)
        ar >> text;
    LoadEditorState(ar);
    LoadTriggerFields(ar);
    LoadDevice(ar);
    LoadListsAndDisplay(ar, version);
}

// The file keeps whether repeated runs save, not which files they write. A document that says they
// save and has no kind ticked would run repeatedly and write nothing: it writes capture documents,
// which hold everything the other kinds are made from, until the user chooses otherwise.
void CVynTraceDoc::KeepRepeatSaveWriting()
{
    if (m_repeatSave && !m_saveCaptureDocument && !m_saveBinaryFile && !m_saveCsvFile) m_saveCaptureDocument = 1;
}

// The oldest form holds the buses and two strings that nothing uses, and names no analyzer: the
// document takes one as a new document does.
void CVynTraceDoc::LoadOldestForm(CArchive& ar)
{
    BusArray buses = ReadBusArray(ar);
    CString unused;
    ar >> unused >> unused;
    std::unique_ptr<CDeviceHolder> chosen;
    if (ChooseDevice(chosen) != DeviceChoiceResult::Chosen)
        throw CException(DocumentString(IDS_OLDEST_FORM_NO_ANALYZER));
    TakeDeviceHolder(std::move(chosen));
    DeviceStatus status{};
    Device()->VLI_GetDevStatus(&status);
    m_run.SetStatus(status);
    LoadDefaultBuses();
    m_buses = std::move(buses);
}

void CVynTraceDoc::LoadEditorState(CArchive& ar)
{
    LONGLONG length = 0;
    ar >> length;
    if (length < 0 || static_cast<ULONGLONG>(length) > ar.RemainingBytes()) {
        VYN_TRACE("document", "trigger editor state of %lld bytes cannot fit the file", static_cast<long long>(length));
        throw CArchiveException(CArchiveException::endOfFile);
    }
    if (length == 0) return;
    const CString path = vyn::NewTempFilePath();
    try {
        CFile state(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        std::vector<BYTE> chunk(kCopyChunk);
        for (ULONGLONG done = 0; done < static_cast<ULONGLONG>(length);) {
            const UINT part = static_cast<UINT>(std::min<ULONGLONG>(kCopyChunk, static_cast<ULONGLONG>(length) - done));
            ar.ReadExact(chunk.data(), part);
            state.Write(chunk.data(), part);
            done += part;
        }
        state.Close();
    } catch (...) {
        std::remove(path);
        throw;
    }
    SetEditorStateFile(path);
}

void CVynTraceDoc::LoadTriggerFields(CArchive& ar)
{
    ar.ReadExact(m_triggerTable.data(), kTriggerTableBytes);
    // The count follows the last record in use; an all-zero table keeps the count it had.
    for (int i = kTriggerTableSize; i-- > 0;) {
        if (!IsZero(m_triggerTable[static_cast<size_t>(i)])) {
            SetTriggerCount(i + 1);
            break;
        }
    }
}

void CVynTraceDoc::LoadDevice(CArchive& ar)
{
    CString name;
    ar >> name;
    auto holder = std::make_unique<CDeviceHolder>(name);
    if (!holder->HasDevice()) {
        // Refused before anything uses the device; the file stays as it is.
        CString text;
        text.Format(DocumentString(IDS_DRIVER_MISSING), name.GetString(), holder->LoadError().GetString());
        throw CException(text);
    }
    TakeDeviceHolder(std::move(holder));
    if (!LoadDriverSectionSaying(ar, name)) {
        CString text;
        text.Format(DocumentString(IDS_DRIVER_SECTION_REFUSED), name.GetString());
        throw CException(text);
    }
    LoadDefaultBuses();  // the file's buses replace the device's below
}

// A driver that finds its section damaged raises an archive error; the user is told whose section
// it is and where in the file the reading stopped, not only that the file cannot be read.
BOOL CVynTraceDoc::LoadDriverSectionSaying(CArchive& ar, const CString& name)
{
    try {
        return LoadDriverSection(ar, *Device(), name);
    } catch (const CArchiveException& e) {
        const auto stoppedAt = static_cast<unsigned long long>(ar.GetFile()->GetPosition());
        VYN_TRACE("document", "driver section of \"%s\" damaged at byte %llu: %s", name.GetString(), stoppedAt,
                  e.what());
        CString text;
        text.Format(DocumentString(IDS_DRIVER_SECTION_DAMAGED), name.GetString(), stoppedAt, e.what());
        throw CException(text);
    }
}

void CVynTraceDoc::LoadListsAndDisplay(CArchive& ar, int version)
{
    try {
        LoadMeasurements(ar);
        LoadBuses(ar);
        if (!m_display) throw CException("the document has no display to read its section");
        m_display->SerializeView(&ar);
    } catch (const CException& e) {
        NotePartlyRead(e);  // the plug-in section is not read either
        return;
    }
    if (version >= kReservedPairFrom) {
        try {
            int reserved = 0;
            CString text;
            ar >> reserved >> text;
        } catch (const CException& e) {
            VYN_TRACE("document", "reserved pair unreadable (%s); reading goes on", e.what());
        }
    }
    PlugList().SerializePlugList(ar);  // reading goes on past what it cannot read, and says what
    m_plugDamage = PlugList().LoadDamage();
}

void CVynTraceDoc::LoadMeasurements(CArchive& ar)
{
    m_measurements.clear();
    const int count = ReadCount(ar, kMinimumMeasureBytes, "measurements");
    for (int i = 0; i < count; ++i) {
        MeasureRecord record;
        ar >> record.kind >> record.fromMark >> record.toMark;
        m_measurements.push_back(record);
    }
}

void CVynTraceDoc::LoadBuses(CArchive& ar)
{
    m_buses.clear();
    const int count = ReadCount(ar, kMinimumBusBytes, "buses");
    for (int i = 0; i < count; ++i) {
        BusDef bus;
        bus.Serialize(ar);  // the flag is 1 after loading
        m_buses.push_back(bus);
    }
}

void CVynTraceDoc::NotePartlyRead(const CException& e)
{
    VYN_TRACE("document", "reading stopped in the lists or the display section: %s", e.what());
    m_partlyRead = true;
    m_partlyReadReason = e.what();
}
