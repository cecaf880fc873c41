#pragma once
// The compiled trigger program: a table of TriggerStep records that the first-generation and Demo
// drivers load into the analyzer's trigger state machine, and the trigger-type bits shared by the
// device capabilities, the trigger-type tree and the records.
#include <bit>
#include <cstddef>
#include <type_traits>

#include "ChannelMask.h"
#include "platform/core/Types.h"

inline constexpr int kTriggerTableSize = 256;  // records of a document's trigger table
inline constexpr int kTriggerStepSize = 116;   // bytes of one record, stored and sent raw
inline constexpr int kTriggerTableBytes = kTriggerTableSize * kTriggerStepSize;
inline constexpr int kTriggerTextSize = 32768;  // the trigger text buffer, terminator included

// The text of the default (immediate) program and of the external trigger.
inline constexpr char kImmediateTriggerText[] = "step0:if(true){goto trigger;}";
inline constexpr char kExternalTriggerText[] = "step0:if(true){goto external;}";

// Operators of Op1, Op2 and CountOp. A bus comparison compares (sample AND Mask) with the
// pattern as unsigned 256-bit numbers.
enum TriggerOperator : WORD {
    kOpNever = 0,  // no comparison
    kOpAlways = 1,
    kOpEqual = 2,
    kOpGreater = 3,
    kOpLess = 4,
    kOpGreaterEqual = 5,
    kOpLessEqual = 6,
    kOpNotEqual = 7,
};

enum TriggerTimerAction : BYTE { kTimerNone = 0, kTimerStart = 1, kTimerStop = 2, kTimerClear = 3 };
enum TriggerCounterAction : BYTE {
    kCounterNone = 0,
    kCounterIncrement = 1,
    kCounterDecrement = 2,
    kCounterClear = 3,
};
enum TriggerTargetKind : BYTE {
    kTargetStep = 0,     // go to the branch's step
    kTargetCapture = 1,  // the trigger fires; the program goes on at the branch's step
    kTargetStop = 2,
};

// The bit fields of TriggerStep::Condition.
struct TriggerCondition {
    WORD op1 = kOpNever;      // masked sample against Value
    WORD op2 = kOpNever;      // masked sample against Value2; kOpNever: no second comparison
    bool rangeAnd = false;    // Op1 AND Op2 (else OR)
    bool edge = false;        // holds only where the Mask channels change, on the new value
    WORD countOp = kOpNever;  // counter or timer against Count
    bool countIsTimer = false;
    bool countAnd = false;  // bus part AND count part (else OR)
    // Op2 reads the sample before this one (masked) against Value2, not this sample: the step
    // sees two samples at once. Only analyzers whose records keep the sample before can give it.
    bool secondIsPrevious = false;

    static constexpr WORD kOp1Shift = 0;
    static constexpr WORD kOp2Shift = 3;
    static constexpr WORD kRangeAndBit = 1u << 6;
    static constexpr WORD kEdgeBit = 1u << 7;
    static constexpr WORD kCountOpShift = 8;
    static constexpr WORD kCountIsTimerBit = 1u << 11;
    static constexpr WORD kCountAndBit = 1u << 12;
    static constexpr WORD kSecondIsPreviousBit = 1u << 13;
    static constexpr WORD kOperatorMask = 0x7;

    constexpr WORD Pack() const
    {
        return static_cast<WORD>(((op1 & kOperatorMask) << kOp1Shift) | ((op2 & kOperatorMask) << kOp2Shift) |
                                 (rangeAnd ? kRangeAndBit : 0) | (edge ? kEdgeBit : 0) |
                                 ((countOp & kOperatorMask) << kCountOpShift) | (countIsTimer ? kCountIsTimerBit : 0) |
                                 (countAnd ? kCountAndBit : 0) | (secondIsPrevious ? kSecondIsPreviousBit : 0));
    }
    static constexpr TriggerCondition Unpack(WORD bits)
    {
        TriggerCondition c;
        c.op1 = static_cast<WORD>((bits >> kOp1Shift) & kOperatorMask);
        c.op2 = static_cast<WORD>((bits >> kOp2Shift) & kOperatorMask);
        c.rangeAnd = (bits & kRangeAndBit) != 0;
        c.edge = (bits & kEdgeBit) != 0;
        c.countOp = static_cast<WORD>((bits >> kCountOpShift) & kOperatorMask);
        c.countIsTimer = (bits & kCountIsTimerBit) != 0;
        c.countAnd = (bits & kCountAndBit) != 0;
        c.secondIsPrevious = (bits & kSecondIsPreviousBit) != 0;
        return c;
    }
};

// The bit fields of TriggerStep::ThenAction and ElseAction.
struct TriggerBranch {
    BYTE timer = kTimerNone;
    BYTE counter = kCounterNone;
    BYTE target = kTargetStep;

    static constexpr BYTE kTimerShift = 0;
    static constexpr BYTE kCounterShift = 2;
    static constexpr BYTE kTargetShift = 4;
    static constexpr BYTE kFieldMask = 0x3;

    constexpr BYTE Pack() const
    {
        return static_cast<BYTE>(((timer & kFieldMask) << kTimerShift) | ((counter & kFieldMask) << kCounterShift) |
                                 ((target & kFieldMask) << kTargetShift));
    }
    static constexpr TriggerBranch Unpack(BYTE bits)
    {
        TriggerBranch b;
        b.timer = static_cast<BYTE>((bits >> kTimerShift) & kFieldMask);
        b.counter = static_cast<BYTE>((bits >> kCounterShift) & kFieldMask);
        b.target = static_cast<BYTE>((bits >> kTargetShift) & kFieldMask);
        return b;
    }
};

// One step of the trigger state machine; 116 bytes, little-endian, no gaps. All zero is a step
// whose condition never holds and whose else branch goes to step 0 without actions.
struct TriggerStep {
    ChannelMask Mask;    // channels the bus comparison reads
    ChannelMask Value;   // the compared bus value deposited onto the Mask channels
    ChannelMask Value2;  // second pattern, for ranges
    DWORD Count;         // counter limit, or timer limit in ticks of 10 ns
    WORD Condition;      // TriggerCondition bits
    BYTE ThenStep;
    BYTE ThenAction;  // TriggerBranch bits
    BYTE ElseStep;
    BYTE ElseAction;   // TriggerBranch bits
    WORD ProgramType;  // the program's TriggerTypeBits; first record of a table only
    BYTE Reserved[8];
};
// Tables are read from files and handed to drivers as raw bytes, which are little-endian.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(ChannelMask) == 32);
static_assert(sizeof(TriggerStep) == kTriggerStepSize);
static_assert(std::is_trivially_copyable_v<TriggerStep> && std::is_standard_layout_v<TriggerStep>);
static_assert(offsetof(TriggerStep, Mask) == 0);
static_assert(offsetof(TriggerStep, Value) == 32);
static_assert(offsetof(TriggerStep, Value2) == 64);
static_assert(offsetof(TriggerStep, Count) == 96);
static_assert(offsetof(TriggerStep, Condition) == 100);
static_assert(offsetof(TriggerStep, ThenStep) == 102);
static_assert(offsetof(TriggerStep, ThenAction) == 103);
static_assert(offsetof(TriggerStep, ElseStep) == 104);
static_assert(offsetof(TriggerStep, ElseAction) == 105);
static_assert(offsetof(TriggerStep, ProgramType) == 106);
static_assert(offsetof(TriggerStep, Reserved) == 108);

// Trigger-type bits: one bit each, at once the capability word of VLI_GetTrigCaps, the entries of
// the trigger-type tree and the ProgramType of a compiled table.
enum TriggerTypeBits : WORD {
    kTriggerImmediately = 0x0001,
    kTriggerPosedge = 0x0002,
    kTriggerNegedge = 0x0004,
    kTriggerPosNeg = 0x0008,
    kTriggerData = 0x0010,
    kTriggerDataQueue = 0x0020,
    kTriggerPosedgePtn = 0x0040,
    kTriggerNegedgePtn = 0x0080,
    kTriggerDataWidth = 0x0100,
    kTriggerFdelay = 0x0200,
    kTriggerBdelay = 0x0400,
    kTriggerDataCount = 0x0800,
    kTriggerPlugIn = 0x1000,
    kTriggerStateMachine = 0x2000,
    kTriggerExternal = 0x4000,
};

// A trigger type as the tree shows it: its bit, the type string of the simple trigger page (NULL
// for the plug-in and state-machine types), the tree item's data and the string id of its text.
struct TriggerTypeInfo {
    WORD bit;
    const char* typeString;
    int treeItemData;
    UINT textStringId;
};

inline constexpr TriggerTypeInfo kTriggerTypes[] = {
    {kTriggerImmediately, "Immediately", 1, 131},
    {kTriggerPosedge, "Posedge", 18, 133},
    {kTriggerNegedge, "Negedge", 34, 134},
    {kTriggerPosNeg, "PosNeg", 50, 135},
    {kTriggerData, "Data", 19, 137},
    {kTriggerDataQueue, "DataQueue", 35, 138},
    {kTriggerPosedgePtn, "PosedgePtn", 20, 140},
    {kTriggerNegedgePtn, "NegedgePtn", 36, 141},
    {kTriggerDataWidth, "DataWidth", 21, 143},
    {kTriggerFdelay, "Fdelay", 37, 144},
    {kTriggerBdelay, "Bdelay", 53, 145},
    {kTriggerDataCount, "DataCount", 6, 158},
    {kTriggerPlugIn, nullptr, 7, 146},
    {kTriggerStateMachine, nullptr, 8, 147},
    {kTriggerExternal, "External", 17, 205},
};

// Tree item data of plug-in n of the document's list, under the plug-in group (item data 7).
constexpr int PlugInTriggerItemData(int plugInIndex) { return 7 + 16 * (plugInIndex + 1); }

constexpr bool SupportsTriggerType(DWORD capabilities, WORD typeBit) { return (capabilities & typeBit) != 0; }
