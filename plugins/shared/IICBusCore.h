#pragma once
// CIICBusCore: the two-wire (I2C/SMBus) decoder of the SMBus, PMBus and I2C plug-ins. It reads
// the clock line SCL and the data line SDA change by change (the changes of both fetched in
// batches and kept) into symbols (bits, START, STOP, glitches), gathers the items of one
// transaction (START to STOP) into a frame, lets the plug-in check and relabel the frame, and
// appends accepted frames to the main timeline and to a classification row per address and/or
// direction.
//
// The I2C plug-in's older analyzer reads the same lines by a rule of its own (a bit is SDA's
// majority level while SCL is high; bytes are read with no frame around them, also after a STOP
// inside a byte): DecodeByClockVote hands its items to the caller in order, a batch at a time.
//
// The core works on sample positions only; it never looks at time.
#include <functional>
#include <span>
#include <vector>

#include "AckLabelItem.h"
#include "framework/BusReader.h"
#include "framework/DecodeContext.h"
#include "framework/DrawItems.h"
#include "framework/LineChanges.h"
#include "framework/ResultTimeline.h"

// Item types of the decoded timelines. 7 to 12 are labels a plug-in gives to data bytes.
enum IICItemType {
    kIicStart = 1,
    kIicAddress = 2,
    kIicReadWrite = 3,  // value 0 write, 1 read
    kIicData = 4,
    kIicAck = 5,  // value 0 ACK, 1 NACK
    kIicStop = 6,
    kIicCommand = 7,
    kIicExtendCommand = 8,
    kIicDataLength = 9,
    kIicPec = 10,
    kIicWordHigh = 11,
    kIicWordLow = 12,
};

enum IICSymbolKind { kIicBit0 = 0, kIicBit1 = 1, kIicStartSymbol = 2, kIicStopSymbol = 3, kIicGlitch = 4 };

struct IICSymbol {
    int kind = kIicGlitch;
    LONGLONG start = 0;
    LONGLONG end = 0;
};

// How the address item's value is assembled from the seven address bits and the R/W bit.
enum IICAddressMode {
    kIicSevenBit = 0,        // the seven bits
    kIicEightBitZero = 1,    // the seven bits and a 0
    kIicEightBitWithRw = 2,  // the seven bits and the R/W bit
};

inline constexpr int kIicMaxClassRows = 17;

struct IICClassRow {
    int address = 0;
    int rw = 0;
    ResultTimeline timeline;
};

struct IICDecodeOptions {
    int addressMode = kIicSevenBit;
    bool classifyByAddress = false;
    bool classifyByDirection = false;
};

// The plug-in's check of a closed frame: true to publish it, with the items to publish (no
// fillers, possibly relabelled) in `published`.
using IICFrameCheck = std::function<bool(const ResultTimeline& frame, std::vector<ResultItem>& published)>;

// The check that publishes every frame as read.
bool PublishFrameAsRead(const ResultTimeline& frame, std::vector<ResultItem>& published);

// Receives DecodeByClockVote's items in order, a batch at a time.
using IICItemSink = std::function<void(std::span<const ResultItem> items)>;

// The bus identifiers of the trigger programs.
inline constexpr char kIicSclName[] = "SCL";
inline constexpr char kIicSdaName[] = "SDA";

class CIICBusCore {
public:
    CBusReader scl;
    CBusReader sda;

    void SetBuses(int sclBus, int sdaBus)
    {
        scl.busIndex = sclBus;
        sda.busIndex = sdaBus;
    }
    // Both buses load from the capture and each is one channel.
    BOOL LoadBuses(const DecodeContext& context);

    // Decodes the whole capture; always TRUE.
    BOOL Decode(const DecodeContext& context, const IICDecodeOptions& options, const IICFrameCheck& check);

    // The older I2C analyzer's rule, on two one-channel lines of `source` up to `end`. START is
    // SDA falling while SCL is high, found anywhere (also after a STOP inside a byte, and with no
    // frame around the bytes); a bit is SDA's majority level over the first kMaxBitVotes samples
    // of SCL's high time (a tie reads 0); the acknowledge is the majority over the whole high time
    // (a tie reads NACK); a STOP is SDA rising while SCL is high. `take` receives, in the order
    // they are found: START, ADDRESS (the 8-bit form with the direction bit 0) and right after it
    // Write/Read, DATA, ACK, STOP; a byte whose ninth clock the capture cuts gives no item. The
    // items come in order as a timeline keeps them: one ending before the last one's end is left
    // out, one starting before that end starts there. Nothing is kept: no Main(), no frame check,
    // no classification rows.
    void DecodeByClockVote(ISampleSource* source, const ChannelMask& sclLine, const ChannelMask& sdaLine, LONGLONG end,
                           const IICItemSink& take);
    static constexpr LONGLONG kMaxBitVotes = 100;

    const ResultTimeline& Main() const { return m_main; }
    const std::vector<IICClassRow>& ClassRows() const { return m_classRows; }

    // The symbol reader, open for tests: the next symbol at or after position; false only at the
    // capture end. Positions before the last one read are forgotten (asked again, they are read
    // afresh).
    bool ReadSymbol(LONGLONG& position, IICSymbol& symbol);

private:
    struct ClockWalk;
    bool WaitStart(LONGLONG& position);
    bool ReadAddress(LONGLONG& position);
    bool ReadByte(LONGLONG& position);
    bool ReadAck(LONGLONG& position);
    // A symbol inside an address, byte or acknowledge: false (after recording a START or STOP)
    // when it ends the field.
    bool ReadFieldSymbol(LONGLONG& position, IICSymbol& symbol);
    // The position of change k of either line (the capture end when there is none before it),
    // with the levels there (kSclBit, kSdaBit).
    LONGLONG EventAt(size_t k, int* levels)
    {
        if (m_lines.Has(k) && m_lines.Position(k) < m_end) {
            *levels = m_lines.LevelsAfter(k);
            return m_lines.Position(k);
        }
        *levels = LevelsAtEnd();
        return m_end;
    }
    int LevelsAtEnd() const;
    bool FinishFrame();
    void Publish(ResultTimeline& target) const;
    bool FindOrAddClassRow(int* index);

    LONGLONG m_end = 0;
    static constexpr int kSclBit = CLineChanges::kFirstLine;
    static constexpr int kSdaBit = CLineChanges::kSecondLine;
    static constexpr size_t kKeptChanges = 1024;  // changes passed before the walk drops them
    ISampleSource* m_source = nullptr;
    CLineChanges m_lines;    // SCL first, SDA second
    LONGLONG m_walkAt = -1;  // where the last symbol ended
    size_t m_walkNext = 0;   // the index of the first change after it
    IICDecodeOptions m_options;
    const IICFrameCheck* m_check = nullptr;
    bool m_inFrame = false;
    int m_address = 0;
    int m_rw = 0;
    ResultTimeline m_main;
    ResultTimeline m_frame;
    std::vector<ResultItem> m_published;
    std::vector<IICClassRow> m_classRows;
};

// The direction bit drawn as "Write" (0) or "Read" (1).
class CReadWriteLabelItem : public CEnumItem {
public:
    explicit CReadWriteLabelItem(const COLORREF* colour) : CEnumItem(colour, {{0, "Write"}, {1, "Read"}}) {}
};
