#pragma once
// The QXK8322A's sample store: reads the sample memory after a capture into a run list, answers
// the host's CGetData queries through the change index, finds the trigger sample, and keeps the
// runs in the capture document.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "CGetData.h"
#include "CaptureSettings.h"
#include "ChangeIndex.h"
#include "RegisterMap.h"
#include "StreamDecoder.h"

class CArchive;

namespace k8322a {

class CPipeTransport;

class CSignalDataManager final : public CGetData {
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
    // Empties the store, as a failed read-out does: what a stopped read-out kept is no capture.
    void Discard();
    LONGLONG GetTriggerSample() const { return m_triggerSample.load(); }
    // Whether the store holds samples (not during a read-out or load).
    bool HoldsCapture() const;
    int GetIndexProgress() const { return m_index.Progress(); }

    // One save or load of the document form (u32 P, u32 V, P int64 positions, V u32 values) with
    // its own archive, counts and place: the user's save and a repeated run's save on the
    // acquisition thread each have one, so neither writes into the other's archive. A document
    // whose counts, sizes or positions disagree is refused with an archive error and leaves the
    // store empty; a save whose capture is read anew before it ends fails with an archive error.
    class CTransfer {
    public:
        // The runs in one piece; a load builds the index on the calling thread.
        void All();
        // One piece of at most 1 MiB (for the progress dialog); true while work remains. A load
        // ends by building the index in a worker thread, and the steps go on until it has ended.
        bool Step();
        // Large enough to go through the progress dialog: the runs, or the document being loaded.
        bool IsLarge() const;
        int Progress() const { return m_progress; }

    private:
        friend class CSignalDataManager;
        CTransfer(CSignalDataManager& store, CArchive& ar);
        void Begin();
        // The next piece of positions and then of values, at most so many of each.
        void Piece(uint64_t positionsPerPiece, uint64_t valuesPerPiece);
        void StorePiece(uint64_t positions, uint64_t values);
        void LoadPositions(size_t count);
        void LoadValues(size_t count);
        void Finish();
        void Abandon();

        CSignalDataManager& m_store;
        CArchive* m_archive;  // null once the transfer has ended
        uint32_t m_positionCount = 0, m_valueCount = 0;
        uint64_t m_done = 0;
        uint64_t m_generation = 0;  // of the runs a save began with
        bool m_indexStarted = false;
        int m_progress = 0;
    };

    int GetSerializedSize() const;
    uint64_t SerializedBytes() const;
    // Writes or reads (and checks) the counts; the runs follow through the transfer's All or Step.
    CTransfer BeginSerialize(CArchive& ar);
    // A capture of `count` samples whose i-th is i plus the millisecond tick count, for trying
    // the store and the host's display without an analyzer.
    BOOL FillTestPattern(uint32_t count);

    const gen2::CRunList& Runs() const { return m_runs; }

private:
    BOOL ReadSampleMemory(CPipeTransport& transport, const gen2::TrigInfo& info, const gen2::ReadWindow& window);
    BOOL ReadFixedBlock(CPipeTransport& transport, const gen2::TrigInfo& info, uint32_t bytes);
    void Clear();
    void Rebuild();
    [[noreturn]] static void RefuseDocument(const char* why);
    [[noreturn]] static void RefuseSave(const char* why);

    gen2::K8322ASettings* m_settings = nullptr;
    const std::vector<uint8_t>* m_triggerProgram = nullptr;
    gen2::CRunList m_runs;
    std::shared_lock<std::shared_mutex> QueryLock() const;

    // Held by a read-out for all of its rebuild; queries only try it (QueryLock).
    mutable std::shared_mutex m_runsLock;
    gen2::CBackgroundChangeIndex m_index{m_runs};
    std::mutex m_searchLock;  // the change searches keep where they last found a change
    std::atomic<bool> m_abort{false};
    std::atomic<LONGLONG> m_triggerSample{0};
    std::atomic<size_t> m_cache{0};  // the run the last query found: where the next one looks first

    // Counts every clearing of the runs, so that a save sees when its capture was replaced.
    std::atomic<uint64_t> m_generation{0};
};

}  // namespace k8322a
