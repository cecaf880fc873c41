/*
 * Opens a capture document with a display on a hidden window, then answers for its buses, samples,
 * rate and plug-in settings from that document. Source, End, Buses and SampleRate go straight
 * through m_doc, so they need an Open that returned true; a failed or partial read drops the
 * document again.
 */
#include "DocumentCapture.h"

#include "IWavePane.h"
#include "document/VynTraceDoc.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Trace.h"

CString COnePlugList::Entry::GetId()
{
    char id[kPlugTextSize] = {};
    plug.GetId(id);
    // Ends the text even when the plug-in filled the whole buffer.
    id[kPlugTextSize - 1] = '\0';
    return id;
}

int COnePlugList::Entry::MeasureSettings()
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    plug.Serialize(&ar);
    // Closing the archive writes out what it still buffers, so the length is taken only
    // afterwards.
    ar.Close();
    return static_cast<int>(file.GetLength());
}

CDocumentCapture::CDocumentCapture() = default;

CDocumentCapture::~CDocumentCapture()
{
    m_doc.reset();  // the document's device goes before the display it was shown in
    // The display goes before its parent window m_host, a member destroyed after this body.
    delete m_display;
}

bool CDocumentCapture::Open(const std::string& path, std::string* error, ILogicPlug* plug)
{
    // The document reads its display section too; a display that is never shown takes it.
    if (m_host.GetSafeHwnd() == nullptr &&
        !m_host.CreateEx(0, nullptr, "plugrun", WS_POPUP, CRect(0, 0, 800, 400), nullptr, 0)) {
        *error = "no window for the document's display";
        return false;
    }
    // Made once and kept for later calls of Open, as the host window is.
    if (m_display == nullptr) m_display = CreateWavePane(&m_host);
    try {
        m_doc = std::make_unique<CVynTraceDoc>();
    } catch (const CException& e) {
        *error = std::string("the program folder holds no installation to open documents with: ") + e.what();
        return false;
    }
    m_doc->SetDisplay(m_display);
    m_plugList = nullptr;
    if (plug != nullptr) {
        auto list = std::make_unique<COnePlugList>(*plug);
        // Taken before the move, which leaves list empty; the document owns the list from then on.
        m_plugList = list.get();
        m_doc->SetPlugList(std::move(list));
    }
    if (!m_doc->OnOpenDocument(path.c_str())) {
        *error = "cannot open " + path + " as a capture document (see the trace for why)";
        Close();
        return false;
    }
    if (m_doc->PartlyRead()) {
        *error = path + " was read only in part";
        Close();
        return false;
    }
    return true;
}

void CDocumentCapture::Close()
{
    m_plugList = nullptr;
    m_doc.reset();
}

std::vector<std::string> CDocumentCapture::PlugsNotRun() const
{
    std::vector<std::string> ids;
    // Null when Open was given no plug-in, and the result is then empty.
    if (m_plugList != nullptr)
        for (const CString& id : m_plugList->LoadDamage().notHeld)
            ids.push_back(id.str());
    return ids;
}

ISampleSource& CDocumentCapture::Source() { return m_doc->SampleSource(); }

LONGLONG CDocumentCapture::End() { return m_doc->SampleSource().GetEnd(); }

PlugBusArray CDocumentCapture::Buses() const
{
    PlugBusArray buses;
    for (const BusDef& bus : m_doc->Buses())
        buses.push_back({bus.Mask, bus.Name});
    return buses;
}

double CDocumentCapture::SampleRate() const { return m_doc->RunState().sampleRate.load(); }
