#include "plughost/PlugEntry.h"

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"

CPlugEntry::CPlugEntry(const CString& path) : m_path(path)
{
    m_library = LoadLibrary(path);
    if (!m_library) throw CException("cannot load " + path + ": " + GetLoaderErrorText());
    auto create = reinterpret_cast<CreatePlugProc>(GetProcAddress(m_library, kCreatePlugSymbol));
    m_plug = create ? create() : nullptr;
    if (!m_plug) {
        FreeLibrary(m_library);
        throw CException(path + (create ? ": CreatePlug gave no plug-in" : ": no CreatePlug export"));
    }
}

CPlugEntry::~CPlugEntry()
{
    delete m_plug;  // before its library goes
    FreeLibrary(m_library);
}

void CPlugEntry::SetConfirmedListener(std::function<void()> listener)
{
    auto subscribe = reinterpret_cast<SetConfirmedNoticeProc>(GetProcAddress(m_library, kSetConfirmedNoticeSymbol));
    if (subscribe == nullptr) return;
    m_confirmed = std::move(listener);
    if (m_confirmed)
        subscribe(m_plug, &CPlugEntry::NotifyConfirmed, this);
    else
        subscribe(m_plug, nullptr, nullptr);
}

TriggerRefusalProc CPlugEntry::TriggerRefusal() const
{
    return reinterpret_cast<TriggerRefusalProc>(GetProcAddress(m_library, kTriggerRefusalSymbol));
}

CString CPlugEntry::AnalysisRefusal() const
{
    auto answer = reinterpret_cast<AnalysisRefusalProc>(GetProcAddress(m_library, kAnalysisRefusalSymbol));
    char text[kPlugRefusalSize] = {};
    if (answer == nullptr || !answer(m_plug, text, kPlugRefusalSize)) return CString();
    text[kPlugRefusalSize - 1] = '\0';
    return text;
}

void CPlugEntry::NotifyConfirmed(void* entry)
{
    auto* self = static_cast<CPlugEntry*>(entry);
    if (self->m_confirmed) self->m_confirmed();
}

CString CPlugEntry::Text(TextSlot slot) const
{
    char text[kPlugTextSize] = {};
    (m_plug->*slot)(text);
    text[kPlugTextSize - 1] = '\0';
    return text;
}

CString CPlugEntry::GetName() const { return Text(&ILogicPlug::GetName); }
CString CPlugEntry::GetVersion() const { return Text(&ILogicPlug::GetVersion); }
CString CPlugEntry::GetDescription() const { return Text(&ILogicPlug::GetDescription); }
CString CPlugEntry::GetId() { return Text(&ILogicPlug::GetId); }

CString CPlugEntry::SaveSettingsToTempFile()
{
    const CString path = vyn::NewTempFilePath();
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    m_plug->Serialize(&ar);
    ar.Close();
    file.Close();
    return path;
}

int CPlugEntry::MeasureSettings()
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    m_plug->Serialize(&ar);
    ar.Close();
    return static_cast<int>(file.GetLength());
}

BOOL CPlugEntry::LoadSettingsFromFile(const CString& path)
{
    try {
        CFile file(path, CFile::modeRead);
        if (file.GetLength() == 0) return FALSE;
        CArchive ar(&file, CArchive::load);
        return m_plug->Serialize(&ar);
    } catch (const CException& e) {
        VYN_TRACE("plug", "settings of %s from %s not loaded: %s", m_path.GetString(), path.GetString(), e.what());
        return FALSE;
    }
}

BOOL CPlugEntry::SerializeSettings(CArchive& ar) { return m_plug->Serialize(&ar); }
