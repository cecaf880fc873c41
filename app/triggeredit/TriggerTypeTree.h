#pragma once
// The trigger page's tree of trigger types: what the device's capability word allows, the
// plug-ins that offer a trigger page, and what choosing an item shows.
#include <span>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CWnd;
class ILogicPlug;
struct PlugCaptureInfo;

inline constexpr int kTriggerTreeRootText = 130;  // "触发类型"
inline constexpr int kPlugInGroupItem = 7;
inline constexpr int kStateMachineItem = 8;
inline constexpr int kImmediatelyItem = 1;
// The trigger text as it stands (typed in the trigger-language dialog, or the last confirmed
// item's), for an analyzer that takes its trigger as text.
inline constexpr int kTriggerTextItem = 9;
inline constexpr UINT IDS_TRIGGER_TEXT_ITEM = 62249;  // "触发语言文本"

// A plug-in of the document's list, by its name, with its library's export that says why its
// trigger was not built (null when the library has none).
struct TriggerPlugIn {
    CString name;
    ILogicPlug* plug = nullptr;
    int (*refusal)(ILogicPlug* plug, char* text, int size) = nullptr;  // TriggerRefusalProc
};

struct TriggerTreeItem {
    int itemData = 0;       // 0 for the root
    UINT textStringId = 0;  // the item's text; 0 for a plug-in, whose text is its name
    CString text;           // a plug-in's name
    bool expanded = false;  // the plug-in group opens at once
    std::vector<TriggerTreeItem> children;
};

// The tree for the capability word: External, Immediately, the edge, bus, pattern-edge and time
// groups, DataCount, the plug-in group (each plug-in whose ShowTrigger gives a window, with item
// data 23 + 16 i for its index i in the list) and the advanced trigger, each only when its bits
// allow. Groups appear when any of their children does. A page a plug-in makes on being asked is
// left hidden: only the chosen item's page shows. An analyzer that takes text (`takesText`) has
// the trigger text's item last.
TriggerTreeItem BuildTriggerTree(DWORD capabilities, std::span<const TriggerPlugIn> plugIns,
                                 const PlugCaptureInfo* info, CWnd* parent, bool takesText = false);

// What the trigger page shows for a chosen item.
enum class TriggerPageKind { Simple, PlugIn, StateMachine, Text };
struct TriggerPageChoice {
    TriggerPageKind kind = TriggerPageKind::Simple;
    int itemData = kImmediatelyItem;     // the item that is in effect (a group's first child)
    CString typeString = "Immediately";  // simple types
    int plugInIndex = -1;                // plug-in items: the index in the document's list
};

// The choice for itemData in the tree. A group without a type of its own stands for its first
// child; an item the tree does not hold (a device without that type, a plug-in gone) falls back
// to Immediately.
TriggerPageChoice ChooseTriggerItem(const TriggerTreeItem& root, int itemData);
