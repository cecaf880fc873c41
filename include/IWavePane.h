#pragma once
// IWavePane: the interface of the waveform display control. The program's capture view creates one
// per view with CreateWavePane, attaches its window (GetWnd) to a control of the view's dialog,
// gives it the sample source, the bus array, the sample rate and the plug-in rows, and deletes it
// through the virtual destructor when the view is destroyed. The display never calls a driver or a
// plug-in: it reads samples only through ISampleSource and draws plug-in rows only through
// IWaveRow. All slots run on the UI thread, except SerializeView, which the acquisition thread
// also calls to store the display section when repeated runs save their documents.
#include <vector>

#include "BusDef.h"
#include "ChannelMask.h"
#include "ISampleSource.h"
#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

class CArchive;
class CWnd;
class ISampleSource;
class IWaveRow;

// A display mark. Mark 0 is the trigger mark " T ": the program moves it to the trigger position
// after each capture, and the user can neither drag, delete nor edit it.
struct WaveMark {
    LONGLONG position = 0;  // sample position
    COLORREF colour = 0;
    CString name;
    int group = 0;  // 0: no group; marks sharing a nonzero group move together
};

using WaveMarkArray = std::vector<WaveMark>;

inline constexpr int kTriggerMarkIndex = 0;
inline constexpr const char* kTriggerMarkName = " T ";

// The trigger mark of a capture that did not trigger holds a negative position (kNoTriggerPos):
// it marks no sample, so nothing goes to it or measures from it.
inline bool MarkHoldsNoSample(const WaveMarkArray& marks, size_t index)
{
    return index == kTriggerMarkIndex && index < marks.size() && !IsTriggerSample(marks[index].position);
}

// The indexes of the marks that mark a sample, in display order: what a list of marks to go to,
// measure between or start from offers.
inline std::vector<size_t> MarksOnSamples(const WaveMarkArray& marks)
{
    std::vector<size_t> offered;
    for (size_t i = 0; i < marks.size(); ++i)
        if (!MarkHoldsNoSample(marks, i)) offered.push_back(i);
    return offered;
}

// What the waveform area fills when the user selects a rectangle; its address travels as wParam of
// WM_FIND_NEXT, WM_FIND_PREV and WM_SET_QUICK_TRIGGER (lParam 0). It lives in the display and stays
// valid until the next selection; the host copies what it needs during the message.
struct WaveSelection {
    static constexpr int kMaxWords = 21;

    // The sample at the selection's start, then the sample at each change under mask up to the
    // selection's end; the first wordCount entries are valid.
    ChannelMask words[kMaxWords];
    int wordCount = 0;
    ChannelMask mask;    // OR of the channel sets of the bus and channel rows the selection touches
    LONGLONG start = 0;  // sample position of the left edge
    LONGLONG end = 0;    // sample position of the right edge, at most the last sample
};

// Messages the display sends its host window, wParam = const WaveSelection*, lParam = 0.
inline constexpr UINT WM_FIND_NEXT = 0x464;
inline constexpr UINT WM_FIND_PREV = 0x465;
inline constexpr UINT WM_SET_QUICK_TRIGGER = 0x466;
// The row-name tree sends the host WM_COMMAND with this id for the properties of a bus or channel
// row; the host answers with its setup sheet.
inline constexpr UINT kRowPropertiesCommand = 32771;

// Grid flags (SetGridFlags / GetGridFlags).
inline constexpr int kGridVertical = 0x1;
inline constexpr int kGridHorizontal = 0x2;
inline constexpr int kGridInverse = 0x4;  // inverse display, kept only in the capture document

class IWavePane {
public:
    virtual int GetMaxZoom() = 0;         // 0: highest useful zoom level
    virtual int GetFitZoom() = 0;         // 1: level at which the whole capture fits the waveform area
    virtual int GetZoom() = 0;            // 2
    virtual void SetZoom(int level) = 0;  // 3: zooms about the centre of the waveform area
    virtual double GetScale() = 0;        // 4: pixels per second at the current level
    virtual float GetSampleRate() = 0;    // 5: samples per second
    // 6: a rate whose magnitude is below 1e-10 stores 1.0 and puts the display in the
    //    no-time-base state (times shown as sample counts); nothing is redrawn.
    virtual void SetSampleRate(float rate) = 0;
    virtual LONGLONG SamplesToPixels(LONGLONG samples) = 0;  // 7
    virtual LONGLONG PixelsToSamples(LONGLONG pixels) = 0;   // 8
    // 9: the effective background (inverted under inverse display), stored in the control.
    virtual COLORREF* GetBackColor() = 0;
    virtual void SetGridFlags(int flags) = 0;  // 10
    virtual int GetGridFlags() = 0;            // 11
    // 12: keeps the source (not owned; the host keeps it alive).
    virtual void SetSampleSource(ISampleSource* source) = 0;
    // 13: keeps the pointer to the host's bus array (not copied; the host keeps it alive). The
    //     row-name tree appends buses to it and clears deleted channels from their masks.
    virtual void SetBusArray(BusArray* buses) = 0;
    virtual void RebuildRows() = 0;  // 14: matches the bus rows to the bus array
    // 15: inserts a row (the display takes ownership); its index in the row array, or -1 when
    //     position is below 0 or above the row count (the row then stays the caller's).
    virtual int InsertRow(int position, IWaveRow* row) = 0;
    virtual BOOL RemoveRow(int index) = 0;  // 16: 0 when index is out of range
    virtual void RemovePlugRows() = 0;      // 17: removes every row of kind kWaveRowPlug
    // 18: the live channel levels for the row-name tree's activity marks.
    virtual void SetChannelActivity(const ChannelMask* samples, int count) = 0;
    // 19: the mark array itself; the host reads and changes marks through it.
    virtual WaveMarkArray* GetMarks() = 0;
    // 20: centres the view on the first mark of that name; nothing when there is none.
    virtual void GotoNamedMark(const CString& name) = 0;
    // 21: centres the view on a mark (not on a trigger mark that holds no sample); an index outside
    // the array throws CInvalidArgException.
    virtual void GotoMark(int index) = 0;
    virtual void ShowAddMarkDlg() = 0;  // 22
    virtual void GotoTrigger() = 0;     // 23: GotoMark(kTriggerMarkIndex)
    virtual void GotoStart() = 0;       // 24
    virtual void GotoEnd() = 0;         // 25
    virtual void PageForward() = 0;     // 26
    virtual void PageBack() = 0;        // 27
    virtual CWnd* GetWnd() = 0;         // 28: the control's window object
    // 29: writes or reads the display section of the capture document; archive errors propagate.
    virtual void SerializeView(CArchive* ar) = 0;
    virtual void SetViewLanguage(int codePage) = 0;  // 30
    virtual ~IWavePane() = default;                  // 31
};

// The display library's export (by name): a new display control for the host view, which
// receives its messages; null when it cannot be allocated. The program links the display library
// and calls it directly.
extern "C" typedef IWavePane* (*CreateWavePaneProc)(CWnd* host);
inline constexpr char kCreateWavePaneSymbol[] = "CreateWavePane";
VYN_EXPORT IWavePane* CreateWavePane(CWnd* host);
