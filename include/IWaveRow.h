#pragma once
// IWaveRow: one horizontal strip of the display. The display lays rows out, the row-name tree
// names and selects them and the waveform area draws them through this interface. The display's
// own rows are bus and channel rows; the program adds plug-in rows for decoded output. The display
// owns every row it holds and deletes a row it removes through the virtual destructor.
#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CDC;

enum WaveRowKind : int {
    kWaveRowPlug = 0,
    kWaveRowBus = 1,
    kWaveRowChannel = 2,
};

inline constexpr int kDefaultWaveRowHeight = 25;  // pixels; plug-in rows keep it

class IWaveRow {
public:
    virtual int GetHeight() = 0;             // 0: pixels
    virtual void SetHeight(int height) = 0;  // 1
    virtual CString GetName() = 0;           // 2: a copy
    virtual void SetName(CString name) = 0;  // 3
    // 4, 5: an int kept for the row's creator (the plug-in host stores the output row index; the
    // display's rows their display format when they are stored).
    virtual int GetTag() = 0;
    virtual void SetTag(int tag) = 0;
    virtual BOOL IsSelected() = 0;                // 6
    virtual void SetSelected(BOOL selected) = 0;  // 7
    virtual int GetKind() = 0;                    // 8: WaveRowKind
    // 9: draws the samples first to last into dc, the row's top edge at y = top. A plug-in row
    // hands back what its plug-in's Draw returns; the display's own rows return 0.
    virtual int Draw(CDC* dc, int top, LONGLONG first, LONGLONG last) = 0;
    virtual ~IWaveRow() = default;  // 10
};
