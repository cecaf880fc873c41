/*
 * Plays a USB analyzer behind five pipes: Transfer routes each pipe, HandlePacket answers command
 * packets, and WriteSpace and ReadSpace act as the register space. A write to the control register
 * starts a capture, and reads of the live status words count it down. FinishCapture then searches
 * the generated signal for the armed trigger, and BuildMemory computes the whole memory at once.
 * TickOf and SampleAt turn sample numbers into signal levels for search, memory and expected
 * samples alike. Transfer and the test-side calls share the state under m_lock; the helpers
 * Transfer runs expect it held, except WaitIfSampleReadHeld, which takes it itself.
 */
#include "Gen2Model.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Gen2Wire.h"
#include "StandInTrigger.h"
#include "TextTriggerMachine.h"

namespace vynsim {

namespace {

using namespace gen2wire;

constexpr uint32_t kMaxRunCount = 4096;  // the simulator splits long runs so every capture has words
constexpr uint32_t kClosingPacketMultiple = 512;
// How far a capture's trigger is looked for by default; a signal without the event within it
// keeps the capture waiting.
constexpr uint64_t kTriggerSearchSamples = 4000000;
// The polls a waiting capture answers before it looks at the signal again (it never finds more).
constexpr int kWaitingPolls = 1000000;

// Copied bytewise because packet data need not be aligned for a 32-bit read.
uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The count is in words but the length in bytes. A longer write is cut at the register block's
// end, and a shorter one leaves the remaining words as they were.
void CopyWords(uint32_t* target, size_t count, const uint8_t* data, uint32_t length)
{
    std::memcpy(target, data, std::min<size_t>(count * 4, length));
}

}  // namespace

CGen2Model::CGen2Model(Gen2Board board, SignalGenerator generator)
    : m_board(board),
      m_generator(std::move(generator)),
      m_searchSamples(kTriggerSearchSamples)
{}

// The path is built from board and index, such as "sim-QX8351-0", so each model on the bus needs
// its own pair. Returns null when the bus does not take the model.
std::shared_ptr<CGen2Model> CGen2Model::Attach(Gen2Board board, int index, SignalGenerator generator)
{
    auto model = std::make_shared<CGen2Model>(board, std::move(generator));
    const std::string name = board == Gen2Board::QXK8322A ? "QXK8322A" : "QX8351";
    model->m_path = "sim-" + name + "-" + std::to_string(index);
    if (!CSimUsbBus::Instance().Attach(kInterfaceGuid, model->m_path, model, name)) return nullptr;
    return model;
}

bool CGen2Model::HasPipe(const std::string& name) const
{
    return name == "PIPE00" || name == "PIPE01" || name == "PIPE02" || name == "PIPE03" || name == "PIPE04";
}

// Replies are padded with zeros, or cut, to one packet. Transfer relies on this when it copies up
// to kPacketSize bytes from the front reply.
void CGen2Model::QueueReply(std::vector<uint8_t> reply)
{
    reply.resize(kPacketSize);
    m_replies.push_back(std::move(reply));
}

DWORD CGen2Model::Transfer(const std::string& pipe, UsbDirection direction, BYTE* buffer, DWORD length,
                           DWORD* transferred, DWORD)
{
    // Must come before the lock is taken: a held read sleeps here, and the other pipes have to go
    // on answering.
    if (pipe == "PIPE04" && direction == UsbDirection::In) WaitIfSampleReadHeld();
    std::lock_guard guard(m_lock);
    *transferred = 0;
    const bool out = direction == UsbDirection::Out;
    if (pipe == "PIPE01" && out) {
        if (length != kPacketSize) return UsbError::GenFailure;
        HandlePacket(buffer);
        *transferred = length;
        return UsbError::Success;
    }
    if (pipe == "PIPE00" && !out) {
        // No reply can appear while the host waits, since replies are queued by the host's own
        // writes; an empty queue is therefore a time-out at once.
        if (m_replies.empty()) return UsbError::Timeout;
        std::memcpy(buffer, m_replies.front().data(), std::min<size_t>(length, kPacketSize));
        // The reply goes as a whole, even when the host's buffer was shorter and took only its
        // first bytes.
        m_replies.pop_front();
        *transferred = std::min<DWORD>(length, kPacketSize);
        return UsbError::Success;
    }
    if (pipe == "PIPE03" && out) {
        // Bulk data needs a command packet before it that named a target and a length.
        if (m_bulkTarget == BulkTarget::None) return UsbError::GenFailure;
        if (m_zeroBulkWrite) {
            m_zeroBulkWrite = false;
            return UsbError::Success;  // "success" with nothing taken
        }
        // Takes no more than the announced length is still short of: with 1000 bytes expected and
        // 600 received, a 512-byte write reports 400 transferred.
        const DWORD take = std::min<DWORD>(length, m_bulkExpected - static_cast<DWORD>(m_bulkData.size()));
        m_bulkData.insert(m_bulkData.end(), buffer, buffer + take);
        *transferred = take;
        // Nothing takes effect until the last announced byte is in; then the data is checked,
        // applied and answered with one final reply.
        if (m_bulkData.size() == m_bulkExpected) {
            const bool crcFailed = m_bulkCrc && *m_bulkCrc != Crc32(m_bulkData.data(), m_bulkData.size());
            // The checksum belongs to this download alone; a later image sent without one must not
            // be compared with it.
            m_bulkCrc.reset();
            if (crcFailed) {
                m_bulkTarget = BulkTarget::None;
                QueueReply({0x00, 0x00});  // the loader refuses the image
                return UsbError::Success;
            }
            if (m_bulkTarget == BulkTarget::Image) {
                m_image.assign(m_bulkData.begin(), m_bulkData.end());
                ++m_imageDownloads;
                m_configured = true;
                // The image is kept as text, and its "rate=" entry sets the sample rate:
                // "rate=5e8" gives 500 million samples per second. Without the entry the rate is
                // 0, which FinishCapture reads as the base rate of 2e8.
                const size_t at = m_image.find("rate=");
                m_imageRate = at == std::string::npos ? 0 : std::strtod(m_image.c_str() + at + 5, nullptr);
            } else {
                WriteSpace(m_bulkAddress, m_bulkData.data(), m_bulkExpected, m_bulkBank);
            }
            m_bulkTarget = BulkTarget::None;
            QueueReply({0xAA, 0x55});
        }
        return UsbError::Success;
    }
    if ((pipe == "PIPE02" || pipe == "PIPE04") && !out) {
        // Both read pipes hand out a buffer that was filled when the read command arrived, each
        // with its own position, so a host may fetch it in pieces of its choice.
        std::vector<uint8_t>& source = pipe == "PIPE02" ? m_bulkIn : m_sampleIn;
        size_t& position = pipe == "PIPE02" ? m_bulkInPos : m_sampleInPos;
        if (pipe == "PIPE04" && m_failSampleRead) {
            // Cleared before returning, so the fault hits a single read and a retry carries on
            // from the same position.
            m_failSampleRead = false;
            return UsbError::Timeout;
        }
        if (position >= source.size()) {
            // After a read-out whose size is a multiple of 512 bytes the device sends one closing
            // packet; further reads wait for data that never comes.
            if (pipe == "PIPE04" && !source.empty() && source.size() % kClosingPacketMultiple == 0) {
                // Emptying the buffer makes the closing packet a one-time event: the next read
                // finds no source and times out.
                source.clear();
                std::memset(buffer, 0, length);
                *transferred = length;
                return UsbError::Success;
            }
            return UsbError::Timeout;
        }
        // The last piece may be shorter than the host asked for; the transferred count tells it
        // so.
        const DWORD give = static_cast<DWORD>(std::min<size_t>(length, source.size() - position));
        std::memcpy(buffer, source.data() + position, give);
        position += give;
        *transferred = give;
        return UsbError::Success;
    }
    return UsbError::InvalidParameter;
}

// Each command queues at least one reply, normally the echo of its two command bytes. Commands
// with a data phase get a second reply once Transfer has the data, so the host must read replies
// in the order they were queued.
void CGen2Model::HandlePacket(const uint8_t* p)
{
    const uint16_t command = Word16(p, 0);
    const uint16_t bank = Word16(p, kPacketBank);
    const uint32_t address = Word32(p, kPacketAddress);
    const uint32_t length = Word32(p, kPacketLength);
    std::vector<uint8_t> echo(kPacketSize, 0);
    echo[0] = p[0];
    echo[1] = p[1];
    switch (command) {
    case CMD_READ_STATUS: QueueReply(StatusReply()); break;
    case CMD_INFO: QueueReply(echo); break;
    case CMD_WRITE_REGS:
        // The announced length is capped at what a packet can carry inline, so the register space
        // is not fed from beyond that field.
        WriteSpace(address, p + kPacketData, std::min<uint32_t>(length, kInlineDataSize), bank);
        QueueReply(echo);
        break;
    case CMD_READ_REGS: {
        const std::vector<uint8_t> bytes = ReadSpace(address, std::min<uint32_t>(length, kInlineDataSize));
        // Register data starts at byte 4 of the reply, behind the echoed command.
        std::copy(bytes.begin(), bytes.end(), echo.begin() + 4);
        QueueReply(echo);
        break;
    }
    case CMD_WRITE_BLOCK:
    case CMD_DOWNLOAD_IMAGE:
        // Block writes and plain image downloads differ just in what Transfer does with the
        // finished data. Clearing the buffer also drops the remains of a transfer that was broken
        // off.
        m_bulkTarget = command == CMD_WRITE_BLOCK ? BulkTarget::Block : BulkTarget::Image;
        m_bulkAddress = address;
        m_bulkBank = bank;
        m_bulkExpected = length;
        m_bulkData.clear();
        QueueReply(echo);
        if (length == 0) {  // no data phase: the final reply follows at once
            m_bulkTarget = BulkTarget::None;
            QueueReply({0xAA, 0x55});
        }
        break;
    case CMD_DOWNLOAD_CRC:
        // In normal mode the packet starts the loader; the loader then takes the image and
        // checks it against the CRC-32 the packet carries.
        if (!m_loaderReady) {
            // The status reply shows the loader markers from here on, which is how the host can
            // tell that it may send the packet again with the real image data.
            m_loaderReady = true;
            QueueReply(echo);
            break;
        }
        // Leaving loader mode now means that a refused image needs both packets again. The second
        // packet is answered with 55 AA, and the data then ends with AA 55 or, on a wrong
        // checksum, 00 00.
        m_loaderReady = false;
        m_bulkTarget = BulkTarget::Image;
        m_bulkExpected = Word32(p, kCrcImageLength);
        m_bulkCrc = Word32(p, kCrcImageCrc);
        m_bulkData.clear();
        QueueReply({0x55, 0xAA});
        break;
    case CMD_READ_BLOCK:
        // The bytes are a snapshot taken at the command; register changes made while PIPE02 is
        // being read do not show in it.
        m_bulkIn = ReadSpace(address, length);
        m_bulkInPos = 0;
        QueueReply(echo);
        break;
    case CMD_READ_SAMPLES: {
        // The window written to REG_DATA_SAMPLE: the QXK8322A gives its start in 16-byte units.
        const uint64_t start = m_board == Gen2Board::QXK8322A ? uint64_t(m_dataSample[0]) * 4 : m_dataSample[0];
        // Zeros stand in for words that do not exist: before a capture has been built the memory
        // is empty and the host reads zeros instead of a time-out.
        m_sampleIn.assign(length, 0);
        const size_t size = m_memory.size();
        for (uint32_t i = 0; size && i < length / 4; ++i) {
            // Addresses wrap at the memory size, so a window may run over the end: with 4096
            // words, a start of 4094 reads words 4094, 4095, 0, 1.
            const uint32_t w = m_memory[(start + i) % size];
            std::memcpy(m_sampleIn.data() + 4 * i, &w, 4);
        }
        m_sampleInPos = 0;
        QueueReply(echo);
        break;
    }
    default: QueueReply({0, 0}); break;  // not a command: no echo
    }
}

// Tells the host which board it talks to, whether an image is loaded (through the FPGA version)
// and whether the loader waits (through both markers, which agree here).
std::vector<uint8_t> CGen2Model::StatusReply() const
{
    std::vector<uint8_t> r(kPacketSize, 0);
    r[0] = 0x02;
    r[1] = 0xFD;
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(r.data() + at, &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(r.data() + at, &v, 4); };
    const bool k = m_board == Gen2Board::QXK8322A;
    put16(StatusReply::kVersion, 0x0101);
    put32(StatusReply::kBoardId, k ? StatusReply::kBoardQXK8322A : StatusReply::kBoardQX8351);
    put16(StatusReply::kUsbVersion, 0x0200);
    put32(StatusReply::kFpgaVersion, m_configured ? 0x00010203 : StatusReply::kFpgaUnconfigured);
    put32(StatusReply::kSerial, k ? 0x8322A001 : 0x83510001);
    put16(StatusReply::kFirmware, 0x0150);
    put16(StatusReply::kLoaderMarkerA, m_loaderReady ? kLoaderReady : kLoaderNormal);
    put16(StatusReply::kLoaderMarkerB, m_loaderReady ? kLoaderReady : kLoaderNormal);
    return r;
}

// Tries the destinations in a fixed order: bank 1 memories, data areas, the threshold DAC, then
// registers. Bank 1 returns early, so the same address in another bank never reaches the program
// or pattern memory. Unknown addresses are ignored.
void CGen2Model::WriteSpace(uint32_t address, const uint8_t* data, uint32_t length, uint16_t bank)
{
    if (bank == 1) {
        if (address == REG_TRIG_PROGRAM_MEMORY) m_program.assign(data, data + length);
        if (address == REG_PROTO_PATTERN) m_pattern.assign(data, data + length);
        return;
    }
    if (uint8_t* area = DataArea(address, length)) {
        std::memcpy(area, data, length);
        return;
    }
    // The 12-bit code is spread over two bytes, upper eight bits first: 0x77 and 0x40 give 0x774,
    // or 1908, which ThresholdVolts turns into 1.5 V on the QXK8322A.
    if (address == REG_DAC_PORT && length == 5 && (data[2] == kDacChannelPodA || data[2] == kDacChannelPodB)) {
        m_dac[data[2] - kDacChannelPodA] = static_cast<uint16_t>((data[3] << 4) | (data[4] >> 4));
        return;
    }
    // Registers are decided by their first word, so a shorter write cannot be read as one.
    if (length < 4) return;
    const uint32_t value = Word(data);
    switch (address) {
    case REG_CTRL_STATUS:
        // The run bit starts a capture unless the reset bit comes with it. A zero stops a running
        // capture, which still builds its memory so that the host can read it out. Other values
        // leave the state alone.
        if ((value & kCtrlRunning) && !(value & kCtrlReset)) {
            m_control = value & (kCtrlRunning | kCtrlPositionPriority);
            StartCapture();
        } else if (value & kCtrlReset) {
            m_control &= ~kCtrlRunning;  // the reset completes at once
        } else if (value == 0) {
            if (m_running) FinishCapture(true);
            // Done after FinishCapture, because building the memory replaces m_control with the
            // triggered flags.
            m_control &= ~(kCtrlReset | kCtrlRunning);
        }
        break;
    case REG_SAMPLE_MODULE: CopyWords(m_sampleModule, 5, data, length); break;
    case REG_TRIGINFO: CopyWords(m_trigInfo, 7, data, length); break;
    case REG_DATA_SAMPLE: CopyWords(m_dataSample, 4, data, length); break;
    case REG_TRIG_PROGRAM:
        // Value 2 arms the program loaded before, so the program memory must be written first.
        // Arming one kind of trigger disarms the others, which keeps FindTrigger's choice
        // unambiguous.
        m_programControl = value;
        if (value == 2) {
            m_serialWordArmed = m_queueArmed = false;
            AcceptProgram();
            m_programArmed = m_textProgram.has_value();
        }
        break;
    case REG_PROTO_TRIG:
        m_protoControl = value;
        // Value 2 arms the serial word and 6 the data queue; other values are stored without
        // changing what is armed.
        if (value == 2 || value == 6) {
            m_serialWordArmed = value == 2;
            m_queueArmed = value == 6;
            m_programArmed = false;
        }
        break;
    case REG_PROTO_PARAMS: CopyWords(m_params, 5, data, length); break;
    case REG_SAMPLE_MEMORY: m_fixedBlockBytes = value; break;
    default: break;
    }
}

// The program memory takes only the stand-in compiler's programs, made for this model; the
// trigger runs their text (which the stand-in compiler has checked).
void CGen2Model::AcceptProgram()
{
    // A program compiled for the other board is turned away by its model code. Both results are
    // cleared first, so after a refusal no older program stays in force.
    const uint32_t modelCode = m_board == Gen2Board::QXK8322A ? 8352 : 8321;
    const std::optional<standin::TriggerProgram> program = standin::DecodeTriggerProgram(m_program);
    m_acceptedProgram.reset();
    m_textProgram.reset();
    if (!program || program->modelCode != modelCode) return;
    // Kept before parsing, so a test can still read the text if the parser rejects it; only a
    // parsed program is armed.
    m_acceptedProgram = program->text;
    std::string why;
    m_textProgram = textlang::ParseTriggerText(program->text, &why);
}

double CGen2Model::ThresholdVolts(int pod) const
{
    // The inverse of the drivers' DAC formulas.
    const double code = m_dac[pod];
    return m_board == Gen2Board::QXK8322A ? 1.5 + (1908.0 - code) / 193.53 : 1.5 + (2023.0 - code) / 77.9412;
}

// Compares each channel's voltage with its pod's threshold, so a test can see whether a driver set
// the DAC properly. Channels 0 to 15 use the first threshold and 16 to 31 the second.
uint32_t CGen2Model::Comparators(uint64_t tick) const
{
    const uint32_t logic = m_generator.Level(tick);
    uint32_t levels = 0;
    for (int c = 0; c < 32; ++c) {
        // Channels outside the swing are held at 0 V.
        const bool driven = (m_swingChannels >> c) & 1;
        // An undriven channel can still read high: 0 V lies above a threshold of -0.5 V.
        const double volts = !driven ? 0.0 : ((logic >> c) & 1 ? m_swingHigh : m_swingLow);
        if (volts > ThresholdVolts(c < 16 ? 0 : 1)) levels |= 1u << c;
    }
    return levels;
}

// Reading these words is what moves simulated time: each call advances the idle clock and counts
// one poll off a running capture, so it must run once per status read.
void CGen2Model::LiveWords(uint32_t w[15])
{
    std::fill(w, w + 15, 0u);
    m_idleTick += 1004;  // half a period of channel 0's clock on top: it toggles at every read
    const uint32_t level = Comparators(m_idleTick);
    w[0] = static_cast<uint32_t>(m_generator.ClockFrequency(0) / 10);
    w[1] = static_cast<uint32_t>(m_generator.ClockFrequency(16) / 10);
    w[8] = level;
    // The levels of the previous read go out beside the current ones, so a host can see which
    // channels moved in between.
    w[9] = m_lastLevels;
    m_lastLevels = level;
    // Comes before the control and remaining-count words are filled, so the poll that ends a
    // capture already reports it as triggered.
    if (m_running && --m_pollsLeft <= 0) FinishCapture();
    w[12] = m_control;
    const uint32_t depth = m_trigInfo[1] + 1;
    const uint32_t post = depth - std::min(depth, m_trigInfo[0]);
    // The words after the trigger, scaled by the polls left: depth 4096 with 1024 before the
    // trigger leaves 3072, and after the first of 4 polls 2304 remain.
    w[14] = m_running ? static_cast<uint32_t>(uint64_t(post) * m_pollsLeft / std::max(1, m_pollsPerCapture)) : 0;
}

// The two data areas: the span when it lies inside one of them.
uint8_t* CGen2Model::DataArea(uint32_t address, uint32_t length)
{
    constexpr uint32_t kAreaStarts[2] = {REG_DATA_AREA1, REG_DATA_AREA2};
    for (int i = 0; i < 2; ++i) {
        const uint32_t start = kAreaStarts[i];
        // The length is tested first, so the subtraction cannot wrap, and the start is compared as
        // an offset, so a large address cannot overflow a sum.
        if (address >= start && length <= kDataAreaBytes && address - start <= kDataAreaBytes - length)
            return m_dataAreas[i].data() + (address - start);
    }
    return nullptr;
}

// Fills the answer with zeros first; addresses that belong to nothing, and bytes beyond the last
// whole word, read as 0.
std::vector<uint8_t> CGen2Model::ReadSpace(uint32_t address, uint32_t length)
{
    std::vector<uint8_t> bytes(length, 0);
    if (const uint8_t* area = DataArea(address, length)) {
        std::memcpy(bytes.data(), area, length);
        return bytes;
    }
    if (address == REG_SAMPLE_MEMORY) {
        // The fixed block: the first words of the capture in capture order.
        const size_t words = std::min<size_t>(length / 4, m_captured.size());
        // The skew goes into this copy, so m_captured keeps the true samples and a second read
        // shows the same skew, not a doubled one. Compressed and two-samples-per-word captures are
        // left as they are.
        std::vector<uint32_t> block(m_captured.begin(), m_captured.begin() + static_cast<ptrdiff_t>(words));
        if (!m_record.compressed && !m_record.halves) m_skewedEdges = InjectSkew(block);
        std::memcpy(bytes.data(), block.data(), words * 4);
        return bytes;
    }
    uint32_t live[15];
    const bool readsLive = address >= REG_DEVICE_STATUS && address < REG_DEVICE_STATUS + 60;
    // Fetched once for the whole span, because a call per word would count up to 15 polls for one
    // status read.
    if (readsLive) LiveWords(live);
    for (uint32_t i = 0; i + 4 <= length; i += 4) {
        const uint32_t a = address + i;
        uint32_t v = 0;
        if (a >= REG_DEVICE_STATUS && a < REG_DEVICE_STATUS + 60)
            v = live[(a - REG_DEVICE_STATUS) / 4];
        else if (a >= REG_TRIGINFO && a < REG_TRIGINFO + 28)
            v = m_trigInfo[(a - REG_TRIGINFO) / 4];
        else if (a >= REG_SAMPLE_MODULE && a < REG_SAMPLE_MODULE + 20)
            v = m_sampleModule[(a - REG_SAMPLE_MODULE) / 4];
        else if (a >= REG_DATA_SAMPLE && a < REG_DATA_SAMPLE + 16)
            v = m_dataSample[(a - REG_DATA_SAMPLE) / 4];
        std::memcpy(bytes.data() + i, &v, 4);
    }
    return bytes;
}

int CGen2Model::InjectSkew(std::vector<uint32_t>& words)
{
    // Above 1e9 samples per second the channels' paths differ by about one sample: at an edge
    // between two steady stretches (three samples before, two after) the changing channels
    // arrive one sample late and early, so X X X Y Y reads X X Y X Y.
    int skewed = 0;
    // Starts at 3 and stops one short of the end, since an edge at k is judged by the words k-3 to
    // k+1.
    for (size_t k = 3; k + 1 < words.size(); ++k) {
        const uint32_t before = words[k - 1], after = words[k];
        if (before == after || words[k - 3] != before || words[k - 2] != before || words[k + 1] != after) continue;
        std::swap(words[k - 1], words[k]);
        ++skewed;
        // Together with the loop's own step the next candidate is k+3, past the pair just swapped.
        k += 2;  // the next edge needs its own steady stretch
    }
    return skewed;
}

int CGen2Model::SkewedEdges() const
{
    std::lock_guard guard(m_lock);
    return m_skewedEdges;
}

// No samples are made here. Clearing the memories makes sure that a read during the capture cannot
// return the previous one.
void CGen2Model::StartCapture()
{
    m_running = true;
    m_pollsLeft = m_pollsPerCapture;
    m_memory.clear();
    m_captured.clear();
}

// Maps a sample of the capture to a generator tick of 5 ns. A divider of 0x80000003 takes every
// fourth tick. An image rate of 5e8 puts several samples on one tick: sample 5 lies at tick 2.
// With rate 0 the samples are clock edges of channel 0.
uint64_t CGen2Model::TickOf(uint64_t captureIndex) const
{
    const uint64_t index = captureIndex + m_captureStart;
    if (m_record.rate == 0) return m_generator.ClockEdgeTick(0, index, m_sampleModule[0] != 0);
    const uint32_t divider = m_sampleModule[3];
    if (divider & 0x80000000u) return index * ((divider & 0x7FFFFFFFu) + 1);
    if (m_imageRate > 2e8) return static_cast<uint64_t>(static_cast<double>(index) * 2e8 / m_imageRate);
    return index;
}

// Returns just the recorded channels. With two samples in a word there is room for 16 channels
// each, so the upper half of the mask is dropped.
uint32_t CGen2Model::SampleAt(uint64_t index) const
{
    const uint32_t mask = m_record.halves ? (m_record.busMask & 0xFFFF) : m_record.busMask;
    return m_generator.Level(TickOf(index)) & mask;
}

// The record is filled before the search because TickOf depends on its rate, and PreTriggerSamples
// and SampleAt on its halves flag. A manual stop skips the search and leaves the trigger time
// empty.
void CGen2Model::FinishCapture(bool stopped)
{
    const bool external = m_image.find("clock=external") != std::string::npos;
    m_record = Gen2CaptureRecord{};
    m_record.busMask = m_sampleModule[1];
    m_record.halves = m_image.find("halves") != std::string::npos;
    m_record.compressed = m_trigInfo[6] != 0;
    const uint32_t divider = m_sampleModule[3];
    // The external clock wins over the divider, and the divider over the image's rate. An external
    // clock is recorded as rate 0, the value TickOf tests for.
    m_record.rate = external                  ? 0.0
                    : (divider & 0x80000000u) ? 2e8 / ((divider & 0x7FFFFFFFu) + 1)
                    : m_imageRate > 0         ? m_imageRate
                                              : 2e8;
    // The search counts from the start of the signal, so the offset of the last capture has to go
    // first.
    m_captureStart = 0;
    const uint64_t pre = PreTriggerSamples();
    m_record.firedAt = stopped ? std::nullopt : FindTrigger();
    if (!stopped && !m_record.firedAt) {
        m_pollsLeft = kWaitingPolls;  // armed, and the event never comes: the capture waits on
        return;
    }
    m_running = false;
    // Shifts the capture so that the event falls right after the pre-trigger part: fired at 5000
    // with 1024 before it, the capture starts at 3976. The searches never return less than pre, so
    // the difference cannot wrap.
    if (m_record.firedAt) m_captureStart = *m_record.firedAt - pre;
    BuildMemory();
}

// An empty result means that the event was not found, and FinishCapture then keeps the capture
// waiting.
std::optional<uint64_t> CGen2Model::FindTrigger() const
{
    if (m_serialWordArmed) return FindSerialWord();
    if (m_queueArmed) return FindQueue();
    if (m_programArmed) return FindProgramTrigger();
    return PreTriggerSamples();  // no trigger loaded: at once
}

// The register counts memory words, and a halves word holds two samples: 1000 words are 2000
// samples.
uint64_t CGen2Model::PreTriggerSamples() const { return uint64_t(m_trigInfo[0]) * (m_record.halves ? 2 : 1); }

// The hardware fills the pre-trigger part of the memory before it arms: the program sees the
// signal from there on.
std::optional<uint64_t> CGen2Model::FindProgramTrigger() const
{
    CTextTriggerMachine machine(*m_textProgram);
    constexpr uint64_t kNsPerTick = 5;
    // The step is left to the body, which may pass over many samples at once.
    for (uint64_t i = PreTriggerSamples(); i < m_searchSamples && !machine.Finished();) {
        const uint64_t tick = TickOf(i);
        const uint32_t level = m_generator.Level(tick);
        if (machine.Fires(level, tick * kNsPerTick)) return i;
        ++i;
        // A machine that stays as it is until a change or a time sees nothing new before either.
        const uint64_t quietUntilNs = machine.QuietUntilNs();
        // Skipping ends at whichever comes first, a changed level or the sample that reaches the
        // quiet time, so the machine is called again exactly there. Long steady stretches then
        // cost it one call.
        while (i < m_searchSamples && TickOf(i) * kNsPerTick < quietUntilNs && m_generator.Level(TickOf(i)) == level)
            ++i;
    }
    return std::nullopt;
}

std::optional<uint64_t> CGen2Model::FindSerialWord() const
{
    // The loaded serial-word trigger: masks, LEN and TFRAME from the parameters, the word from
    // the pattern (word k holds the data mask when bit LEN-1-k is set).
    const uint32_t dataMask = m_params[0], clockMask = m_params[1], selectMask = m_params[2];
    // 0x02080000 means words of 8 bits and frame 2, the third word after the select, as frames
    // count from 0.
    const uint32_t length = (m_params[4] >> 16) & 0xFF, frame = m_params[4] >> 24;
    // The word is gathered in 64 bits, which bounds the length. An unusable setup finds nothing,
    // so the capture waits instead of firing wrongly.
    if (!dataMask || !clockMask || !selectMask || length == 0 || length > 64 || m_pattern.size() < 4 * length)
        return std::nullopt;
    uint64_t wanted = 0;
    for (uint32_t k = 0; k < length; ++k) {
        uint32_t word;
        std::memcpy(&word, m_pattern.data() + 4 * k, 4);
        // The first pattern word becomes the top bit, matching the order in which bits arrive:
        // set, 0, set, set gives binary 1011.
        wanted = (wanted << 1) | (word ? 1 : 0);
    }
    // Walk the signal as sampled: words are counted from the chip select's falling edge, bits
    // taken on the clock's rising edges while it is asserted.
    const uint64_t pre = PreTriggerSamples();
    uint32_t previous = m_generator.Level(TickOf(0));
    uint64_t value = 0;
    uint32_t bits = 0, words = 0;
    for (uint64_t i = 1; i < m_searchSamples; ++i) {
        const uint32_t level = m_generator.Level(TickOf(i));
        const bool selected = !(level & selectMask);
        if (!selected) {
            // Losing the select drops a half-received word and restarts the frame count, so bits
            // from two selections never join.
            value = bits = words = 0;
        } else if ((level & clockMask) && !(previous & clockMask)) {
            value = (value << 1) | ((level & dataMask) ? 1 : 0);
            if (++bits == length) {
                // The hardware fills the pre-trigger part of the memory before it arms.
                if (words == frame && value == wanted && i >= pre) return i;
                // Each full word counts as a frame, whether it matched or not. A match that comes
                // before the pre-trigger part is full is passed over, and the search goes on to a
                // later selection.
                bits = 0;
                value = 0;
                ++words;
            }
        }
        previous = level;
    }
    return std::nullopt;
}

std::optional<uint64_t> CGen2Model::FindQueue() const
{
    // The loaded data queue: the bus under MASK takes the n values one after the other; the
    // trigger is where it takes the last of them.
    const uint32_t mask = m_params[0];
    // The upper half of the parameter is the number of values, and the pattern must hold one word
    // for each.
    const uint32_t count = (m_params[4] >> 16) & 0xFFFF;
    if (!mask || count == 0 || m_pattern.size() < 4 * count) return std::nullopt;
    std::vector<uint32_t> queue(count);
    std::memcpy(queue.data(), m_pattern.data(), 4 * count);
    const uint64_t pre = PreTriggerSamples();
    std::deque<uint32_t> recent;
    uint32_t previous = ~0u;
    for (uint64_t i = 0; i < m_searchSamples; ++i) {
        const uint32_t value = m_generator.Level(TickOf(i)) & mask;
        // Only changes enter the queue, so it does not matter how long a value lasts: for the
        // queue 5, 7, 9 the samples 5 5 5 7 7 9 fire at index 5.
        if (value == previous) continue;
        previous = value;
        recent.push_back(value);
        // Keeps the last count values, a sliding window that also finds a sequence starting inside
        // a failed attempt.
        if (recent.size() > count) recent.pop_front();
        if (recent.size() == count && std::equal(recent.begin(), recent.end(), queue.begin()) && i >= pre) return i;
    }
    return std::nullopt;
}

// Computes the capture twice over: m_captured in time order for the fixed block, and m_memory as
// addressed by the sample read-out. It also sets the pointers, the control flags and the record
// that the host and the tests look at.
void CGen2Model::BuildMemory()
{
    const uint32_t depth = m_trigInfo[1] + 1;
    // Limited so that the trigger word lies inside the memory even if the host asks for more than
    // the depth.
    const uint32_t pre = std::min(m_trigInfo[0], depth - 1);
    m_captured.clear();
    if (!m_record.compressed) {
        m_captured.resize(depth);
        for (uint32_t k = 0; k < depth; ++k)
            m_captured[k] = m_record.halves ? (SampleAt(2ull * k) | (SampleAt(2ull * k + 1) << 16)) : SampleAt(k);
        // The ring was written from an offset: the capture wrapped and was triggered.
        const uint32_t offset = (depth / 3) & ~3u;
        m_memory.assign(depth, 0);
        for (uint32_t k = 0; k < depth; ++k)
            m_memory[(offset + k) % depth] = m_captured[k];
        // Both pointers are memory addresses: with depth 4096 and 1024 before the trigger the
        // offset is 1364, the end pointer 1360 and the trigger 2388. The end pointer names the
        // start of the last four words.
        m_trigInfo[4] = (offset + depth - 4) % depth;
        m_trigInfo[2] = (offset + pre) % depth;
        // Replaces the whole word, so the running bit goes as the triggered bit comes.
        m_control = kCtrlTriggered | kCtrlWrapped;
        m_record.samples = uint64_t(depth) * (m_record.halves ? 2 : 1);
        m_record.triggerSample = uint64_t(pre) * (m_record.halves ? 2 : 1);
        return;
    }
    // Value words and run words; the top channel travels in the compression channel.
    const uint32_t carrier = m_trigInfo[5];
    // With carrier 1, the level 0x80000010 is stored as 0x00000011. A carrier of bit 31 itself
    // leaves the word unchanged.
    auto encode = [carrier](uint32_t v) {
        return (v & 0x80000000u) && carrier != 0x80000000u ? (v & ~0x80000000u) | carrier : v;
    };
    std::vector<int64_t> starts;
    int64_t position = 0;
    uint64_t sample = 0;
    // Bounds the work on a steady signal, where two words can cover up to 4096 samples and the
    // memory would take very long to fill.
    const uint64_t sampleLimit = uint64_t(depth) * 16;
    // Room for two words is needed, as a value may be followed by its run word.
    while (m_captured.size() + 2 <= depth && sample < sampleLimit) {
        const uint32_t value = SampleAt(sample++);
        starts.push_back(position);
        m_captured.push_back(encode(value));
        ++position;
        // The count includes the value word's own sample, so the run word covers one less: five
        // samples A, then B, give A at position 0, a run word of 5 at position 1 and B at position
        // 5.
        uint32_t repeat = 1;
        while (sample < sampleLimit && SampleAt(sample) == value && repeat < kMaxRunCount) {
            ++repeat;
            ++sample;
        }
        if (repeat > 1) {
            starts.push_back(position);
            m_captured.push_back(kRunWordBit | repeat);
            position += repeat - 1;
        }
    }
    // The memory is written from address 0 and padded with zeros to its depth, so here the time
    // order and the address order agree.
    m_memory = m_captured;
    m_memory.resize(depth, 0);
    const auto words = static_cast<uint32_t>(m_captured.size());
    m_trigInfo[4] = words - 4;
    // The trigger word: the first word that starts at or after the trigger sample.
    uint32_t triggerWord = words - 1;
    // If no word starts that late, the last one stays the trigger word.
    for (uint32_t k = 0; k < words; ++k) {
        if (starts[k] >= int64_t(pre)) {
            triggerWord = k;
            break;
        }
    }
    m_trigInfo[2] = triggerWord;
    m_control = kCtrlTriggered;
    m_record.samples = sample;
    // Taken from the chosen word, so it can lie after the requested position: with words starting
    // at 0, 1 and 5 and a pre-trigger of 3, the trigger sample is 5.
    m_record.triggerSample = uint64_t(starts[triggerWord]);
}

// Computed afresh from the generator and the current registers, without skew or carrier. Compare a
// capture before changing the signal or the sample settings.
uint32_t CGen2Model::ExpectedSample(uint64_t position) const
{
    std::lock_guard guard(m_lock);
    return SampleAt(position);
}

bool CGen2Model::Configured() const
{
    std::lock_guard guard(m_lock);
    return m_configured;
}

std::string CGen2Model::ImageText() const
{
    std::lock_guard guard(m_lock);
    return m_image;
}

int CGen2Model::ImageDownloads() const
{
    std::lock_guard guard(m_lock);
    return m_imageDownloads;
}

// The channel has to be one of the two pod constants, as it is turned into an index without a
// check.
uint16_t CGen2Model::DacCode(int channel) const
{
    std::lock_guard guard(m_lock);
    return m_dac[channel - kDacChannelPodA];
}

Gen2CaptureRecord CGen2Model::LastCapture() const
{
    std::lock_guard guard(m_lock);
    return m_record;
}

std::vector<uint8_t> CGen2Model::TriggerPattern() const
{
    std::lock_guard guard(m_lock);
    return m_pattern;
}

std::vector<uint32_t> CGen2Model::TriggerParameters() const
{
    std::lock_guard guard(m_lock);
    return {m_params, m_params + 5};
}

// Holds the text of the last program with the right model code, and is empty after a refused one.
std::optional<std::string> CGen2Model::AcceptedTriggerText() const
{
    std::lock_guard guard(m_lock);
    return m_acceptedProgram;
}

bool CGen2Model::Running() const
{
    std::lock_guard guard(m_lock);
    return m_running;
}

std::vector<uint8_t> CGen2Model::TriggerProgram() const
{
    std::lock_guard guard(m_lock);
    return m_program;
}

void CGen2Model::FailNextSampleRead()
{
    std::lock_guard guard(m_lock);
    m_failSampleRead = true;
}

// Arms a single hold for the first sample read that begins with at least afterBytes already
// fetched, and replaces one still pending. The held flag is reset so that a test can wait for the
// new hold.
void CGen2Model::HoldSampleRead(size_t afterBytes, unsigned holdMs)
{
    std::lock_guard guard(m_lock);
    m_sampleReadHold = SampleReadHold{afterBytes, holdMs};
    m_sampleReadHeld = false;
}

bool CGen2Model::SampleReadHeld() const
{
    std::lock_guard guard(m_lock);
    return m_sampleReadHeld;
}

// Waits without the lock, so that the status and the command pipe answer meanwhile.
void CGen2Model::WaitIfSampleReadHeld()
{
    unsigned holdMs = 0;
    {
        std::lock_guard guard(m_lock);
        // An empty buffer does not use up the hold, so it may be armed before the read-out has
        // been requested.
        if (!m_sampleReadHold || m_sampleIn.empty() || m_sampleInPos < m_sampleReadHold->afterBytes) return;
        holdMs = m_sampleReadHold->holdMs;
        m_sampleReadHold.reset();
        // Set before the sleep, which lets a test act while the read is stuck. The flag stays set
        // afterwards, until the next HoldSampleRead.
        m_sampleReadHeld = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
}

void CGen2Model::ReportZeroBytesOnNextBulkWrite()
{
    std::lock_guard guard(m_lock);
    m_zeroBulkWrite = true;
}

// Affects the live levels that Comparators works out; captured samples come from the generator's
// logic levels and ignore swing and thresholds.
void CGen2Model::SetSignalSwing(double low, double high, uint32_t channels)
{
    std::lock_guard guard(m_lock);
    m_swingLow = low;
    m_swingHigh = high;
    m_swingChannels = channels;
}

// A capture still running sees the new signal from its first sample, because its samples are
// computed when it finishes.
void CGen2Model::SetSignal(SignalGenerator generator)
{
    std::lock_guard guard(m_lock);
    m_generator = std::move(generator);
}

// The limit is a sample number counted from the start of the signal, so it has to exceed the
// pre-trigger part for an armed trigger to be found.
void CGen2Model::SetTriggerSearchSamples(uint64_t samples)
{
    std::lock_guard guard(m_lock);
    m_searchSamples = samples;
}

// The countdown of a capture already running keeps its old length; the next start takes the new
// one. At least one poll is needed for a capture to end.
void CGen2Model::SetPollsPerCapture(int polls)
{
    std::lock_guard guard(m_lock);
    m_pollsPerCapture = std::max(1, polls);
}

}  // namespace vynsim
