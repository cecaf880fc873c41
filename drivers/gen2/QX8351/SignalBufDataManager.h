#pragma once
// The QX8351's sample store: decodes the sample words the device hands it piece by piece into a
// run list, builds the change index once the last expected byte has arrived, answers the host's
// CGetData queries and keeps the runs in the capture document.
#include <cstdint>

#include "CGetData.h"
#include "CaptureSettings.h"
#include "ChangeIndex.h"
#include "RegisterMap.h"
#include "StreamDecoder.h"

class CArchive;

namespace qx8351 {

class CSignalBufDataManager : public CGetData {
public:
    explicit CSignalBufDataManager(gen2::QX8351Settings* settings);

    DWORD GetSample(LONGLONG position) override;
    DWORD NextChange(LONGLONG* position, DWORD mask) override;
    DWORD PrevChange(LONGLONG* position, DWORD mask) override;
    LONGLONG GetEnd() override;

    void SetExpectedBytes(uint32_t bytes) { m_expected = bytes; }
    void ResetRuns();
    // Decodes a piece; the index is built when the last expected byte has arrived.
    BOOL AppendWords(const gen2::TrigInfo& info, uint32_t bytes, const uint32_t* words);
    LONGLONG TriggerSample() const { return m_triggerSample; }

    // Document form: V in the archive count form, V int32 values, P likewise, P int64 positions.
    // Counts that disagree, or positions out of order, are refused with an archive error.
    int GetSerializedSize() const;
    void SerializeRuns(CArchive& ar);

private:
    uint32_t MinWidth() const;

    gen2::QX8351Settings* m_settings;
    gen2::CRunList m_runs;
    gen2::CChangeIndex m_index{m_runs};
    gen2::CStreamDecoder m_decoder{m_runs, gen2::CStreamDecoder::LeadingRuns::ExtendFirstRun};
    uint32_t m_received = 0, m_expected = 0;
    LONGLONG m_triggerSample = 0;
};

}  // namespace qx8351
