#pragma once
// The CAN frame decoder: standard (11-bit) and extended (29-bit) data and remote frames with the
// stuff bits removed, and error and overload frames where the stuffing rule breaks. CRC, delimiters
// and EOF are reported as received, never checked.
#include "CanBits.h"
#include "CanSettings.h"
#include "framework/ResultTimeline.h"

// Item types of the CAN row.
enum CanItem {
    kCanSofItem = 1,
    kCanIdItem,
    kCanSrrItem,
    kCanIdeItem,
    kCanIdExtensionItem,
    kCanRtrItem,
    kCanR1Item,
    kCanR0Item,
    kCanDlcItem,
    kCanDataItem,
    kCanCrcItem,
    kCanAckItem,
    kCanEofItem,
    kCanDataFrameItem,
    kCanRemoteFrameItem,
    kCanActiveErrorItem,
    kCanPassiveErrorItem,
    kCanOverloadItem,
};
inline bool IsCanFieldItem(int type) { return type >= kCanSofItem && type <= kCanEofItem; }

struct ItemStyle;

class CCanDecoder {
public:
    CBusReader line;
    // Per frame: the whole-frame item, then its fields inside it; or one error or overload item.
    ResultTimeline frames;

    void ApplySettings(const CCanSettings& settings);
    BOOL LoadBuses(const DecodeContext& context);
    // The whole capture; FALSE (traced) when no bit time follows from the rate and bus frequency.
    BOOL Decode(const CCanSettings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int) const { return frames; }
    // How its item types look (in CanPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

    // The frame walk reads its fields through this (see ReadCanFrame): count bits into the field,
    // stuff bits removed when stuffing; false at the capture end or on a stuffing violation
    // (which has then set the error or overload frame).
    // Inline, defined beside Decode alone: the walk takes it in at every field.
    inline bool ReadBits(LONGLONG* pos, int field, int count, bool stuffing);
    // The frame's head, or withTail the whole frame, from the runs the layer's walk holds
    // (ReadHeldCanFrame), where they give it.
    bool ReadHeldFrame(LONGLONG* pos, int* kind, bool* extended, bool withTail)
    {
        return ReadHeldCanFrame(m_bits, pos, kind, extended, withTail) == CanHeldRead::kRead;
    }
    // The walk calls this at each frame's SOF; the decoder keeps nothing beside the bit layer.
    void SaveFrameStart() {}
    void RestoreFrameStart() {}

private:
    // Up to the falling edge after enough recessive bits; false at the capture end.
    bool SeekFrameStart(LONGLONG* pos);
    // The error or overload frame of a violation in the run now current (the field being read
    // tells an overload flag, which starts right after the SOF, from an error flag).
    void ReadErrorFrame(LONGLONG* pos, int field);
    void EmitFrameRecords();

    CCanBitLayer m_bits;
    int m_kind = kCanDataFrame;
    bool m_extended = false;
};
