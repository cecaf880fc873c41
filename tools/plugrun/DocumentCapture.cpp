#include "DocumentCapture.h"

#include "IWavePane.h"
#include "VynTraceDoc.h"
#include "platform/core/Trace.h"

CDocumentCapture::CDocumentCapture() = default;

CDocumentCapture::~CDocumentCapture()
{
    m_doc.reset();  // the document's device goes before the display it was shown in
    delete m_display;
}

bool CDocumentCapture::Open(const std::string& path, std::string* error)
{
    // The document reads its display section too; a display that is never shown takes it.
    if (m_host.GetSafeHwnd() == nullptr &&
        !m_host.CreateEx(0, nullptr, "plugrun", WS_POPUP, CRect(0, 0, 800, 400), nullptr, 0)) {
        *error = "no window for the document's display";
        return false;
    }
    if (m_display == nullptr) m_display = CreateWavePane(&m_host);
    try {
        m_doc = std::make_unique<CVynTraceDoc>();
    } catch (const CException& e) {
        *error = std::string("the program folder holds no installation to open documents with: ") + e.what();
        return false;
    }
    m_doc->SetDisplay(m_display);
    if (!m_doc->OnOpenDocument(path.c_str())) {
        *error = "cannot open " + path + " as a capture document (see the trace for why)";
        m_doc.reset();
        return false;
    }
    if (m_doc->PartlyRead()) {
        *error = path + " was read only in part";
        m_doc.reset();
        return false;
    }
    return true;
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
