/*
 * Turns a device's capability word and the plug-in list into a tree of trigger types, and turns an
 * item number chosen in that tree into the page to show. Fixed types come from kTriggerTypes,
 * looked up by bit while building and by item number while choosing, so the table ties the two
 * directions together. Building calls into the plug-ins; choosing only reads the finished tree, so
 * it can't yield anything that building left out.
 */
#include "triggeredit/TriggerTypeTree.h"

#include "ILogicPlug.h"
#include "TriggerStep.h"
#include "platform/ui/CWnd.h"

namespace {

// A parent item that has no trigger type of its own; bits holds one capability bit per child, in
// display order.
struct GroupInfo {
    int itemData;
    UINT textStringId;
    std::vector<WORD> bits;
};

// The simple groups in the tree's order, with their children's bits.
const GroupInfo kEdgeGroup{2, 132, {kTriggerPosedge, kTriggerNegedge, kTriggerPosNeg}};
const GroupInfo kBusGroup{3, 136, {kTriggerData, kTriggerDataQueue}};
const GroupInfo kPatternEdgeGroup{4, 139, {kTriggerPosedgePtn, kTriggerNegedgePtn}};
const GroupInfo kTimeGroup{5, 142, {kTriggerDataWidth, kTriggerFdelay, kTriggerBdelay}};

const TriggerTypeInfo* TypeOfBit(WORD bit)
{
    for (const TriggerTypeInfo& type : kTriggerTypes) {
        if (type.bit == bit) return &type;
    }
    return nullptr;
}

const TriggerTypeInfo* TypeOfItem(int itemData)
{
    for (const TriggerTypeInfo& type : kTriggerTypes) {
        if (type.treeItemData == itemData) return &type;
    }
    return nullptr;
}

TriggerTreeItem MakeItem(int itemData, UINT textStringId, const CString& text = CString())
{
    TriggerTreeItem item;
    item.itemData = itemData;
    item.textStringId = textStringId;
    item.text = text;
    return item;
}

// Precondition: the bit has a row in kTriggerTypes, from which the item takes its number and text.
TriggerTreeItem TypeItem(WORD bit)
{
    const TriggerTypeInfo* type = TypeOfBit(bit);
    return MakeItem(type->treeItemData, type->textStringId);
}

void AddType(TriggerTreeItem& parent, DWORD capabilities, WORD bit)
{
    if (SupportsTriggerType(capabilities, bit)) parent.children.push_back(TypeItem(bit));
}

void AddGroup(TriggerTreeItem& root, DWORD capabilities, const GroupInfo& group)
{
    TriggerTreeItem item = MakeItem(group.itemData, group.textStringId);
    // Children are gathered first, because the group is attached only if at least one was added.
    for (WORD bit : group.bits)
        AddType(item, capabilities, bit);
    if (!item.children.empty()) root.children.push_back(std::move(item));
}

// Unlike AddGroup, this attaches the group even when no plug-in has a page, so ChooseTriggerItem
// has to handle a bare plug-in group.
void AddPlugIns(TriggerTreeItem& root, std::span<const TriggerPlugIn> plugIns, const PlugCaptureInfo* info,
                CWnd* parent)
{
    TriggerTreeItem group = TypeItem(kTriggerPlugIn);
    group.expanded = true;
    for (size_t i = 0; i < plugIns.size(); ++i) {
        ILogicPlug* plug = plugIns[i].plug;
        CWnd* page = plug != nullptr ? plug->ShowTrigger(info, parent) : nullptr;
        if (page == nullptr) continue;
        // Asked only whether there is a page: it stays out of sight until its item is chosen, or
        // it would stand over the page that is.
        page->ShowWindow(SW_HIDE);
        // The number uses the index in the whole list, counting plug-ins skipped above, so that
        // ChooseTriggerItem can recover it: index 2 gives 23 + 16 * 2 = 55, and (55 - 23) / 16 =
        // 2.
        group.children.push_back(MakeItem(PlugInTriggerItemData(static_cast<int>(i)), 0, plugIns[i].name));
    }
    root.children.push_back(std::move(group));
}

// Searches depth first, a parent before its children. The result points into the tree, so it lasts
// only as long as the tree is unchanged.
const TriggerTreeItem* FindItem(const TriggerTreeItem& item, int itemData)
{
    if (item.itemData == itemData) return &item;
    for (const TriggerTreeItem& child : item.children) {
        if (const TriggerTreeItem* found = FindItem(child, itemData)) return found;
    }
    return nullptr;
}

}  // namespace

TriggerTreeItem BuildTriggerTree(DWORD capabilities, std::span<const TriggerPlugIn> plugIns,
                                 const PlugCaptureInfo* info, CWnd* parent, bool takesText)
{
    TriggerTreeItem root = MakeItem(0, kTriggerTreeRootText);
    AddType(root, capabilities, kTriggerExternal);
    AddType(root, capabilities, kTriggerImmediately);
    AddGroup(root, capabilities, kEdgeGroup);
    AddGroup(root, capabilities, kBusGroup);
    AddGroup(root, capabilities, kPatternEdgeGroup);
    AddGroup(root, capabilities, kTimeGroup);
    AddType(root, capabilities, kTriggerDataCount);
    if (SupportsTriggerType(capabilities, kTriggerPlugIn)) AddPlugIns(root, plugIns, info, parent);
    AddType(root, capabilities, kTriggerStateMachine);
    if (takesText) root.children.push_back(MakeItem(kTriggerTextItem, IDS_TRIGGER_TEXT_ITEM));
    return root;
}

TriggerPageChoice ChooseTriggerItem(const TriggerTreeItem& root, int itemData)
{
    // 0 is the root's own number; without this test the root would be found and the descent below
    // would pick the tree's first type instead of the default.
    const TriggerTreeItem* item = itemData == 0 ? nullptr : FindItem(root, itemData);
    // A group gives way to its first child present on this device: 3 leads to the kTriggerData
    // item, or to kTriggerDataQueue when the device lacks the former.
    while (item != nullptr && !item->children.empty())
        item = &item->children.front();
    if (item == nullptr) return {};
    if (item->itemData == kStateMachineItem)
        return {.kind = TriggerPageKind::StateMachine, .itemData = item->itemData, .typeString = CString()};
    if (item->itemData == kTriggerTextItem)
        return {.kind = TriggerPageKind::Text, .itemData = item->itemData, .typeString = CString()};
    // Plug-in items share their low four bits with the group: 23 is 0x17 and 39 is 0x27, both
    // giving 7.
    if ((item->itemData & 0xF) == kPlugInGroupItem) {
        if (item->itemData == kPlugInGroupItem) return {};  // an empty plug-in group
        return {.kind = TriggerPageKind::PlugIn,
                .itemData = item->itemData,
                .typeString = CString(),
                .plugInIndex = (item->itemData - PlugInTriggerItemData(0)) / 16};
    }
    const TriggerTypeInfo* type = TypeOfItem(item->itemData);
    // A type without a typeString has no simple form to show, so it too ends at the default
    // choice.
    if (type == nullptr || type->typeString == nullptr) return {};
    return {.kind = TriggerPageKind::Simple, .itemData = item->itemData, .typeString = type->typeString};
}
