#pragma once
// A capture document (.wvx) opened the way the program opens it: the analyzer it names is taken
// from the program folder's installation, its driver reads its own section back, and the
// document's buses, samples and sample rate become what the plug-in is given.
#include <memory>
#include <string>

#include "DocumentModule.h"
#include "ILogicPlug.h"
#include "ISampleSource.h"
#include "platform/ui/CWnd.h"

#include "document/PlugList.h"

class CVynTraceDoc;
class IWavePane;

// A document's plug-in list of one plug-in: the settings a document keeps for it go to it when
// the document is read, and it is written into the document's plug-in section when stored, as the
// program's host does with its copy of the plug-in.
class COnePlugList final : public CPlugList {
public:
    explicit COnePlugList(ILogicPlug& plug) : m_entry(plug) {}
    // True once a document read gave the plug-in its settings.
    bool SettingsRead() const { return m_entry.read; }
    CString PlugId() { return m_entry.GetId(); }

protected:
    std::vector<IPlugSectionEntry*> Entries() override { return {&m_entry}; }
    bool HoldsEveryInstalledPlug() const override { return false; }

private:
    struct Entry final : IPlugSectionEntry {
        explicit Entry(ILogicPlug& p) : plug(p) {}
        CString GetId() override;
        int MeasureSettings() override;
        BOOL SerializeSettings(CArchive& ar) override { return plug.Serialize(&ar); }
        void SetUsed() override { read = true; }
        ILogicPlug& plug;
        bool read = false;
    };
    Entry m_entry;
};

// What plugrun's document module makes (DocumentModule.h).
class CDocumentCapture final : public IDocumentCapture {
public:
    CDocumentCapture();
    ~CDocumentCapture() override;
    CDocumentCapture(const CDocumentCapture&) = delete;
    CDocumentCapture& operator=(const CDocumentCapture&) = delete;

    // False with the reason in error (the document refused, or it was only partly read). The
    // settings the document keeps for `plug` (when given) become the plug-in's.
    bool Open(const std::string& path, std::string* error, ILogicPlug* plug = nullptr) override;
    bool PlugSettingsRead() const override { return m_plugList != nullptr && m_plugList->SettingsRead(); }
    std::vector<std::string> PlugsNotRun() const override;

    ISampleSource& Source() override;
    LONGLONG End() override;
    PlugBusArray Buses() const override;
    double SampleRate() const override;

private:
    void Close();

    CWnd m_host;  // the display's parent; never shown
    IWavePane* m_display = nullptr;
    std::unique_ptr<CVynTraceDoc> m_doc;
    COnePlugList* m_plugList = nullptr;  // the document's, while it lives
};
