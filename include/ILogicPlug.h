#pragma once
// ILogicPlug: the interface between the program and a protocol plug-in. A plug-in is a library
// "Plug/<name>.plu" exporting CreatePlug, which returns a new plug-in object; the program owns it
// and deletes it (through the virtual destructor) before it frees the library. All slots are
// called on the UI thread, except Serialize when repeated runs save the capture document from the
// acquisition thread.
//
// Lifecycle: loaded (CreatePlug once) -> named (SetLanguage before the user sees texts; GetName,
// GetVersion, GetId, GetDescription at any time, GetName also before any language) -> configured
// (ShowSetup or Serialize loading, either first) -> analysed (Analyze; its row list is valid until
// the next Analyze, and Draw comes only for row indices it returned) -> dropped (destructor).
//
// Trigger protocol (GetTrigger, two calls on OK of the trigger dialog):
//  1. The program zeroes its whole trigger table (kPlugTriggerTableBytes) and calls GetTrigger
//     with it. A first byte other than kPlugTriggerTextRequest asks for compiled records: the
//     plug-in writes up to kPlugMaxTriggerSteps consecutive TriggerStep records from the start of
//     the table and returns their count (0 when it has none).
//  2. The program sets the first byte of its trigger text (kPlugTriggerTextBytes) to
//     kPlugTriggerTextRequest and calls GetTrigger with it: the plug-in copies its trigger-language
//     text, zero-terminated, into the buffer and returns 1 when the text is longer than
//     kPlugMinTriggerTextLength characters, else 0 (the program then clears the first byte).
//  3. The program marks the first record's ProgramType as a plug-in trigger.
//  A null buffer yields 0; a plug-in that offers only text returns 0 to the first call.
#include <cstddef>
#include <vector>

#include "ChannelMask.h"
#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

class CArchive;
class CDC;
class CWnd;
class ISampleSource;

// Language codes: 936 selects the Chinese texts and dialogs, any other value the English ones.
// The program passes 936 for its built-in language and 1 otherwise.
inline constexpr int kPlugLanguageChinese = 936;
inline constexpr int kPlugLanguageEnglish = 1;

// Dialog resources of the current framework: settings 4000/4001, trigger 4002/4003, the odd
// number for any language but 936.
inline constexpr int kPlugSetupDialog = 4000;
inline constexpr int kPlugTriggerDialog = 4002;
constexpr int PlugDialogResource(int chineseDialog, int language)
{
    return language == kPlugLanguageChinese ? chineseDialog : (chineseDialog | 1);
}

inline constexpr int kPlugTextSize = 256;  // GetName/GetDescription/GetVersion/GetId buffers
inline constexpr int kPlugMaxRows = 32;
inline constexpr int kPlugRowNameSize = 256;
inline constexpr int kPlugMaxTriggerSteps = 256;
inline constexpr int kPlugTriggerStepSize = 116;
inline constexpr int kPlugTriggerTableBytes = kPlugMaxTriggerSteps * kPlugTriggerStepSize;  // 29,696
inline constexpr int kPlugTriggerTextBytes = 32768;  // including the terminating zero
inline constexpr unsigned char kPlugTriggerTextRequest = 0xFF;
inline constexpr int kPlugMinTriggerTextLength = 4;  // a text must be longer than this to count
inline constexpr int kPlugRefusalSize = 1024;        // the program's buffer for a plug-in's reason

// One bus of the document as the plug-ins see it, in the document's bus order.
struct PlugBusEntry {
    ChannelMask Mask;
    CString Name;
};

using PlugBusArray = std::vector<PlugBusEntry>;

// What the program passes to ShowSetup, Analyze and ShowTrigger. Owned by the capture document
// and refreshed before each use; the plug-in only reads it and may keep the pointer until the
// next call.
struct PlugCaptureInfo {
    const PlugBusArray* Buses = nullptr;  // the document's buses
    float SampleRate = 0.0f;              // samples per second
    LONGLONG TriggerPos = 0;              // sample position of the trigger; kNoTriggerPos (-1) when the
                                          // capture holds none (IsTriggerSample): no sample index then
};

// One output row of Analyze, 260 bytes.
struct PlugRow {
    // Top-level display position counted in the document's bus list: a bus's index puts the row
    // in front of that bus's row, the index plus 1 behind it.
    int Position;
    char Name[kPlugRowNameSize];  // zero-terminated, at most 255 characters
};

static_assert(sizeof(PlugRow) == 260);
static_assert(offsetof(PlugRow, Position) == 0);
static_assert(offsetof(PlugRow, Name) == 4);

// The output rows of Analyze, 8,324 bytes, allocated by the program.
struct PlugRowList {
    int Count;  // 0 to kPlugMaxRows
    PlugRow Rows[kPlugMaxRows];
};

static_assert(sizeof(PlugRowList) == 8324);
static_assert(offsetof(PlugRowList, Count) == 0);
static_assert(offsetof(PlugRowList, Rows) == 4);

class ILogicPlug {
public:
    // 0: the settings dialog; nonzero when the user confirmed new settings (0 on cancel).
    virtual BOOL ShowSetup(const PlugCaptureInfo* info) = 0;
    // 1: sets rows->Count to 0 first, keeps info and source for Draw and the dialogs, decodes the
    //    whole capture and writes at most kPlugMaxRows rows. 0 when the buses do not fit the
    //    decoder or nothing was decoded; a plug-in that refused the capture says why through
    //    kAnalysisRefusalSymbol.
    virtual BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource* source) = 0;
    // 2: never called by the program; the arguments have no fixed meaning. Plug-ins return 1.
    virtual int GetItemText(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f) = 0;
    // 3: draws output row `row` between the sample positions first and last into the visible row
    //    (top y, width and height in pixels), position p at x = (p - first) * width / (last - first).
    virtual int Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last) = 0;
    // 4: stores or loads the settings record (an int format version first). Storing the same
    //    settings always gives the same bytes. Loading an unknown version returns 0.
    virtual BOOL Serialize(CArchive* ar) = 0;
    // 5: the plug-in's trigger page as a child of parent (created, owned and destroyed by the
    //    plug-in), or null when it offers no trigger.
    virtual CWnd* ShowTrigger(const PlugCaptureInfo* info, CWnd* parent) = 0;
    // 6: the two-call trigger protocol above; buffer is the trigger table or the trigger text.
    virtual int GetTrigger(char* buffer) = 0;
    // 7: keeps the code page for every text and dialog afterwards; returns 1.
    virtual int SetLanguage(int codePage) = 0;
    // 8 to 11: write a zero-terminated text into a kPlugTextSize buffer; return 1.
    virtual int GetName(char* text) = 0;
    virtual int GetDescription(char* text) = 0;
    virtual int GetVersion(char* text) = 0;
    virtual int GetId(char* text) = 0;
    // 12: the program deletes the plug-in before it frees the library.
    virtual ~ILogicPlug() = default;
};

// The one export of a plug-in library, found by name with dlsym; null on failure.
extern "C" typedef ILogicPlug* (*CreatePlugProc)();
inline constexpr char kCreatePlugSymbol[] = "CreatePlug";

// The optional export through which a plug-in of the older framework tells its host of settings
// confirmed in its modeless window: `notice` (null: none) is called with `context` on each OK.
extern "C" typedef void (*SetConfirmedNoticeProc)(ILogicPlug* plug, void (*notice)(void* context), void* context);
inline constexpr char kSetConfirmedNoticeSymbol[] = "VynPlugSetConfirmedNotice";

// The optional export through which a plug-in says why its last GetTrigger built no trigger
// (neither records nor text), in the language SetLanguage gave it: the reason, zero-terminated and
// cut to fit, into `text` of `size` bytes; 1 when it has one, else 0 and an empty text. The program
// shows the reason and keeps the trigger page open, so a run never waits on a trigger that is not.
extern "C" typedef int (*TriggerRefusalProc)(ILogicPlug* plug, char* text, int size);
inline constexpr char kTriggerRefusalSymbol[] = "VynPlugTriggerRefusal";
// The optional export through which a plug-in says why its last Analyze returned 0 without
// decoding: a capture it cannot take (its chosen buses do not fit the decoder, a sample rate it
// cannot work with), in the language SetLanguage gave it; into `text` and its result as
// TriggerRefusalProc's. A plug-in that decoded and found nothing has no reason: it shows no rows.
// The program tells the user which plug-in refused and why.
extern "C" typedef int (*AnalysisRefusalProc)(ILogicPlug* plug, char* text, int size);
inline constexpr char kAnalysisRefusalSymbol[] = "VynPlugAnalysisRefusal";
VYN_EXPORT ILogicPlug* CreatePlug();
