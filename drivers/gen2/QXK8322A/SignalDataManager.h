#pragma once
// The QXK8322A's sample store: reads the sample memory after a capture into a run list, answers
// the host's CGetData queries through the change index, finds the trigger sample, and keeps the
// runs in the capture document.
#include <atomic>
#include <cstdint>
#include <vector>

#include "CGetData.h"
#include "CaptureSettings.h"
#include "ChangeIndex.h"
#include "RegisterMap.h"
#include "StreamDecoder.h"

class CArchive;

namespace k8322a {

class CPipeTransport;

class CSignalDataManager : public CGetData {
public:
    CSignalDataManager();
    ~CSignalDataManager();

    DWORD GetSample(LONGLONG position) override;
    DWORD NextChange(LONGLONG* position, DWORD mask) override;
    DWORD PrevChange(LONGLONG* position, DWORD mask) override;
    LONGLONG GetEnd() override;

    void SetCaptureSettings(gen2::K8322ASettings* settings) { m_settings = settings; }
    // What the trigger hardware was loaded with (the device owns it); the fixed-block read finds
    // its trigger from it.
    void SetTriggerProgram(const std::vector<uint8_t>* program) { m_triggerProgram = program; }
    // The whole read-out after a capture; FALSE (and an empty store) when a read fails. A read
    // cut short by AbortRead keeps what was read.
    BOOL ReadCapture(CPipeTransport& transport);
    BOOL AbortRead();
    LONGLONG GetTriggerSample() const { return m_triggerSample; }
    int GetIndexProgress() const { return m_index.Progress(); }

    // Document form: u32 P, u32 V, P int64 positions, V u32 values. A document whose counts,
    // sizes or positions disagree is refused with an archive error and leaves the store empty.
    int GetSerializedSize() const;
    void Serialize(CArchive& ar);

    const gen2::CRunList& Runs() const { return m_runs; }

private:
    BOOL ReadSampleMemory(CPipeTransport& transport, const gen2::TrigInfo& info, const gen2::ReadWindow& window);
    BOOL ReadFixedBlock(CPipeTransport& transport, const gen2::TrigInfo& info, uint32_t bytes);
    void Clear();
    void Rebuild();

    gen2::K8322ASettings* m_settings = nullptr;
    const std::vector<uint8_t>* m_triggerProgram = nullptr;
    gen2::CRunList m_runs;
    gen2::CChangeIndex m_index{m_runs};
    std::atomic<bool> m_reading{false};
    std::atomic<bool> m_abort{false};
    LONGLONG m_triggerSample = 0;
    size_t m_cache = 0;
};

}  // namespace k8322a
