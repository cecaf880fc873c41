/*
 * Calls made by a pass land in three separate lists: named events, frequency pairs and message
 * texts. The read-out request alone also acts, reading from the document's device before it
 * returns, so the pass finds the data ready. Nothing is locked, so passes and checks must share
 * one thread. The exporter writes text that depends only on the file kind and the sample count.
 */
#pragma once
// An acquisition host that answers at once on the calling thread and records what was asked, for
// tests that run passes themselves; and an export that writes a small stand-in file.
#include <string>
#include <vector>

#include "acquisition/AcquisitionHost.h"
#include "document/VynTraceDoc.h"
#include "platform/core/CFile.h"

namespace vyn::testing {

class RecordingHost : public IAcquisitionHost {
public:
    void PostStatus() override { events.push_back("post status"); }
    void SendStatus() override { events.push_back("send status"); }
    void PostFrequency(DWORD countA, DWORD countB) override { frequencies.push_back({countA, countB}); }
    void SendReadData(CVynTraceDoc* document) override
    {
        events.push_back("read data");
        // The document must have a device here; the call's result is not recorded.
        document->Device()->VLI_ReadData();
    }
    void SendNewData(CVynTraceDoc*) override { events.push_back("new data"); }
    void ShowMessage(const CString& text, UINT) override { messages.push_back(text.GetString()); }
    void PodMaskChanged(CVynTraceDoc*) override { events.push_back("pod mask"); }
    void TriggerCapsChanged(CVynTraceDoc*) override { events.push_back("trigger caps"); }

    // Matches whole names in events only; messages and frequencies are checked through their own
    // lists.
    int Count(const std::string& event) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e == event ? 1 : 0;
        return n;
    }

    std::vector<std::string> events;
    std::vector<std::pair<DWORD, DWORD>> frequencies;
    std::vector<std::string> messages;
};

class StandInExporter : public ICaptureExporter {
public:
    void WriteCsvFile(CVynTraceDoc& doc, CFile& file) override { Write(doc, file, "csv"); }
    void WriteBinFile(CVynTraceDoc& doc, CFile& file) override { Write(doc, file, "bin"); }

private:
    static void Write(CVynTraceDoc& doc, CFile& file, const char* kind)
    {
        CString text;
        // A csv export of 64 samples gives the seven bytes "csv 64\n".
        text.Format("%s %lld\n", kind, static_cast<long long>(doc.SampleSource().GetEnd()));
        file.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
    }
};

}  // namespace vyn::testing
