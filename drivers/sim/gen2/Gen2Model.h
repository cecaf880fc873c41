#pragma once
// A simulated second-generation analyzer (QXK8322A board 0x1209, QX8351 board 0x1201) on the
// simulated USB bus: the nine commands on the command pipe, bulk data phases, the sample pipe,
// the register map, threshold DACs, FPGA image download (also through the loader with its
// CRC-32), and captures into the sample memory
// in each recording form: raw 32-bit samples, two 16-bit samples a word (half channel, high
// speed), compressed value and run words, and the fixed block read above 1e9 samples per second
// (whose edges arrive skewed by a sample, as the hardware's do).
//
// Time is simulated: a running capture completes after a few reads of the live status words,
// so a test that polls the status as the host does sees it progress and end.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TriggerLanguage.h"
#include "drivers/sim/SignalGenerator.h"
#include "platform/usb/UsbSimBus.h"

namespace vynsim {

enum class Gen2Board { QXK8322A, QX8351 };

// What the last capture recorded, so that tests compare the driver's samples with the generator.
struct Gen2CaptureRecord {
    bool compressed = false;
    bool halves = false;         // two 16-bit samples a word
    uint64_t samples = 0;        // samples the read-out decodes
    uint64_t triggerSample = 0;  // where the driver must report the trigger
    uint32_t busMask = 0;
    double rate = 0;  // samples per second (0: external clock)
    // The sample of the signal (counted from the run's start) at which the armed trigger fired:
    // the capture's trigger sample; none when the capture was stopped before it fired.
    std::optional<uint64_t> firedAt;
};

class CGen2Model : public ISimUsbDevice {
public:
    CGen2Model(Gen2Board board, SignalGenerator generator);
    // Attaches under the second-generation GUID as "sim-<model>-<index>", driving the generator's
    // traffic.
    static std::shared_ptr<CGen2Model> Attach(Gen2Board board, int index = 0,
                                              SignalGenerator generator = SignalGenerator::Default());
    const std::string& DevicePath() const { return m_path; }

    bool HasPipe(const std::string& pipeName) const override;
    DWORD Transfer(const std::string& pipeName, UsbDirection direction, BYTE* buffer, DWORD length, DWORD* transferred,
                   DWORD timeoutMs) override;

    // For tests.
    bool Configured() const;
    std::string ImageText() const;  // the last image downloaded
    int ImageDownloads() const;
    uint16_t DacCode(int channel) const;  // 24 or 25
    Gen2CaptureRecord LastCapture() const;
    // The sample the driver must hold at a position of the last capture.
    uint32_t ExpectedSample(uint64_t position) const;
    std::vector<uint8_t> TriggerPattern() const;
    std::vector<uint32_t> TriggerParameters() const;
    // Edges of the last fixed-block read that went out skewed (see InjectSkew).
    int SkewedEdges() const;
    std::vector<uint8_t> TriggerProgram() const;
    // The text of the trigger program loaded last, when it was one the stand-in compiler made for
    // this model (StandInTrigger.h); nothing after any other program.
    std::optional<std::string> AcceptedTriggerText() const;
    // True while a capture runs: armed, its trigger not yet met.
    bool Running() const;
    // Faults, once each: the next sample-pipe read fails; the next bulk write reports 0 bytes.
    void FailNextSampleRead();
    void ReportZeroBytesOnNextBulkWrite();
    // A slow read-out: once `afterBytes` of the samples have gone out, the sample pipe's next read
    // waits `holdMs` before it answers (once); SampleReadHeld tells that the wait has begun.
    void HoldSampleRead(size_t afterBytes, unsigned holdMs);
    bool SampleReadHeld() const;
    void SetPollsPerCapture(int polls);
    // How many samples from the run's start a capture looks for its trigger before it waits on
    // (by default 4 000 000); a signal whose events all come early may be searched less far.
    void SetTriggerSearchSamples(uint64_t samples);
    // Drives the channels with other traffic from the next capture on.
    void SetSignal(SignalGenerator generator);
    // The analogue levels of a logic 0 and 1 on the channels given (the others stay at 0 V); the
    // level samples of the status words compare them with the pods' DAC thresholds.
    void SetSignalSwing(double low, double high, uint32_t channels = 0xFFFFFFFF);

private:
    struct Pending;
    void HandlePacket(const uint8_t* packet);
    void WriteSpace(uint32_t address, const uint8_t* data, uint32_t length, uint16_t bank);
    std::vector<uint8_t> ReadSpace(uint32_t address, uint32_t length);
    uint8_t* DataArea(uint32_t address, uint32_t length);
    std::vector<uint8_t> StatusReply() const;
    void LiveWords(uint32_t words[15]);
    double ThresholdVolts(int pod) const;
    uint32_t Comparators(uint64_t tick) const;
    void AcceptProgram();
    void StartCapture();
    // Ends a capture that has had its time: at the armed trigger's first event after the
    // pre-trigger part, or, when the signal holds none, not at all (the capture waits on). A stop
    // from the host ends it where it stands.
    void FinishCapture(bool stopped = false);
    // The sample the armed trigger fires at, counted from the run's start, searched from the end of
    // the pre-trigger part on; none when the signal holds no event within the search.
    std::optional<uint64_t> FindTrigger() const;
    uint64_t PreTriggerSamples() const;
    void BuildMemory();
    uint32_t SampleAt(uint64_t index) const;
    uint64_t TickOf(uint64_t captureIndex) const;
    // The sample where the loaded serial word ends; where the bus has taken the loaded data
    // queue's values in order; where the loaded trigger program fires.
    std::optional<uint64_t> FindSerialWord() const;
    std::optional<uint64_t> FindQueue() const;
    std::optional<uint64_t> FindProgramTrigger() const;
    void QueueReply(std::vector<uint8_t> reply);
    void WaitIfSampleReadHeld();
    static int InjectSkew(std::vector<uint32_t>& words);

    const Gen2Board m_board;
    SignalGenerator m_generator;
    std::string m_path;
    mutable std::recursive_mutex m_lock;

    bool m_configured = false;
    std::string m_image;
    int m_imageDownloads = 0;
    double m_imageRate = 0;  // samples per second of images above 200 MHz (0: the divider decides)

    uint32_t m_control = 0;
    uint32_t m_sampleModule[5] = {};
    uint32_t m_trigInfo[7] = {};
    uint32_t m_dataSample[4] = {};
    uint16_t m_dac[2] = {};
    std::array<std::array<uint8_t, 16384>, 2> m_dataAreas{};  // at REG_DATA_AREA1 and REG_DATA_AREA2
    uint32_t m_programControl = 0, m_protoControl = 0;
    std::vector<uint8_t> m_program, m_pattern;
    std::optional<std::string> m_acceptedProgram;
    std::optional<textlang::Program> m_textProgram;  // what the accepted program's text reads as
    bool m_programArmed = false;
    uint32_t m_params[5] = {};
    uint32_t m_fixedBlockBytes = 0;
    bool m_serialWordArmed = false;
    bool m_queueArmed = false;
    uint64_t m_captureStart = 0;  // the sample the capture begins with

    // A bulk-out phase in progress.
    enum class BulkTarget { None, Image, Block } m_bulkTarget = BulkTarget::None;
    uint32_t m_bulkAddress = 0, m_bulkExpected = 0;
    uint16_t m_bulkBank = 0;
    std::vector<uint8_t> m_bulkData;
    std::optional<uint32_t> m_bulkCrc;  // an image through the loader: its CRC-32
    bool m_loaderReady = false;

    std::deque<std::vector<uint8_t>> m_replies;
    std::vector<uint8_t> m_bulkIn;
    size_t m_bulkInPos = 0;
    std::vector<uint8_t> m_sampleIn;
    size_t m_sampleInPos = 0;

    // The capture.
    bool m_running = false;
    int m_pollsLeft = 0;
    int m_pollsPerCapture = 3;
    uint64_t m_searchSamples;
    std::vector<uint32_t> m_memory;    // the ring as the hardware holds it
    std::vector<uint32_t> m_captured;  // the words in capture order
    Gen2CaptureRecord m_record;
    uint64_t m_idleTick = 0;
    uint32_t m_lastLevels = 0;
    double m_swingLow = 0.0, m_swingHigh = 3.3;
    uint32_t m_swingChannels = 0xFFFFFFFF;

    int m_skewedEdges = 0;
    bool m_failSampleRead = false;
    bool m_zeroBulkWrite = false;
    struct SampleReadHold {
        size_t afterBytes;
        unsigned holdMs;
    };
    std::optional<SampleReadHold> m_sampleReadHold;
    bool m_sampleReadHeld = false;
};

}  // namespace vynsim
