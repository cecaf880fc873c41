#pragma once
// A capture document (.wvx) opened the way the program opens it: the analyzer it names is taken
// from the program folder's installation, its driver reads its own section back, and the
// document's buses, samples and sample rate become what the plug-in is given.
#include <memory>
#include <string>

#include "ILogicPlug.h"
#include "ISampleSource.h"
#include "platform/ui/CWnd.h"

class CVynTraceDoc;
class IWavePane;

class CDocumentCapture {
public:
    CDocumentCapture();
    ~CDocumentCapture();
    CDocumentCapture(const CDocumentCapture&) = delete;
    CDocumentCapture& operator=(const CDocumentCapture&) = delete;

    // False with the reason in error (the document refused, or it was only partly read).
    bool Open(const std::string& path, std::string* error);

    ISampleSource& Source();
    LONGLONG End();
    // The document's buses in its order, as the host hands them to plug-ins.
    PlugBusArray Buses() const;
    double SampleRate() const;

private:
    CWnd m_host;  // the display's parent; never shown
    IWavePane* m_display = nullptr;
    std::unique_ptr<CVynTraceDoc> m_doc;
};
