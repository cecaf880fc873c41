#pragma once
// Runs a protocol plug-in of any framework revision by itself: loads the .plu, sets it up by
// settings field name (when it names its fields) or through its own settings dialog (modal or,
// in the older framework, modeless; controls set by id, headless, never waiting on a message
// box), analyzes a capture and hands over what it decoded, item by item.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DecodedItem.h"
#include "EdgeCapture.h"
#include "ILogicPlug.h"
#include "PlugToolAccess.h"
#include "RunCapture.h"
#include "platform/core/DynamicLibrary.h"

// One control of the settings dialog: "id=text" types or selects the text, "id=#n" selects
// item n of a list, "id=click" clicks it.
struct ControlSetting {
    unsigned id = 0;
    std::string value;
};
bool ParseControlSetting(const std::string& text, ControlSetting* out);

class CPlugHost {
public:
    ~CPlugHost();
    // False with the reason in Error().
    bool Load(const std::string& path);
    const std::string& Error() const { return m_error; }
    ILogicPlug& Plug() { return *m_plug; }

    // A capture of its own, with one bus per channel ("ch0", "ch1", ...) or the buses given.
    void SetCapture(std::unique_ptr<CEdgeCapture> capture, double sampleRate, int channels);
    void SetCapture(std::unique_ptr<CEdgeCapture> capture, double sampleRate, PlugBusArray buses);
    void SetCapture(std::unique_ptr<CRunCapture> capture, double sampleRate, PlugBusArray buses);
    // A capture kept by the caller (a document's), with its buses.
    void SetCapture(ISampleSource& source, LONGLONG end, PlugBusArray buses, double sampleRate);

    // Settings by field name, when the plug-in exports them: the lines "name<TAB>kind<TAB>value",
    // and one field set from its text. False with the reason, which names the value as `given`
    // ("--set ", or what else the value came from).
    bool NamesSettings() const { return m_listSettings != nullptr && m_setSetting != nullptr; }
    bool ListSettings(std::string* lines);
    bool HasSetting(const std::string& field);
    bool SetSetting(const std::string& field, const std::string& value, const std::string& given = "--set ");

    // Runs the settings dialog with the controls set, then OK. False with the reason: an unknown
    // control or a value it cannot take (naming what can be set), a message box the dialog
    // showed (its text), or a dialog that was not confirmed.
    bool Setup(const std::vector<ControlSetting>& controls);
    // Analyze; the rows it returned. False with the plug-in's reason (its trace).
    bool Analyze();
    const PlugRowList& Rows() const { return *m_rows; }

    // Every decoded item of every row, in row order then position order: the plug-in's own list
    // when it exports one, else what its Draw labels, drawn a window at a time so no item is too
    // short to get its label. `sink(const DecodedItemView&)` is called straight from the plug-in's
    // list, for millions of items.
    using ItemSink = std::function<void(const DecodedItemView& item)>;
    template <class Sink>
    void ForEachItem(Sink& sink)
    {
        if (m_listItems == nullptr) {
            DrawnItems([&sink](const DecodedItemView& item) { sink(item); });
            return;
        }
        m_listItems(m_plug, Relay<Sink>, &sink);
    }
    std::vector<DecodedItem> Items();
    bool ListsItems() const { return m_listItems != nullptr; }

    // The same listing a part of a row at a time, where the plug-in offers it (its lines may then
    // be formed on several threads): each row's item count, idle fillers counted, or none when any
    // row cannot be listed so; and the items of a row from index first to before last, which
    // several threads may ask at once.
    std::optional<std::vector<LONGLONG>> RowItemCounts() const;
    // Gives back the capture the host owns, for when the plug-in reads it no more: a listing a
    // part of a row at a time (RowItemCounts) reads only what was decoded, and the memory the
    // capture held is then free for the lines being written. A plug-in's own listing may read the
    // capture again.
    void ReleaseCapture();
    template <class Sink>
    void ForEachItemOfPart(int row, LONGLONG first, LONGLONG last, Sink& sink) const
    {
        m_listRowPart(m_plug, row, first, last, Relay<Sink>, &sink);
    }

private:
    void UseCapture(std::shared_ptr<void> owner, ISampleSource* source, LONGLONG end, PlugBusArray buses,
                    double sampleRate);
    // Sets the controls on an open settings window and presses OK; false with the refusal.
    bool FillAndConfirm(CWnd& dialog, const std::vector<ControlSetting>& controls);
    // Fills in and confirms a settings window that ShowSetup left open.
    bool ConfirmModelessSetup(const std::vector<ControlSetting>& controls);
    void DrawnItems(const ItemSink& sink);
    // A listing's item, from the plug-in's call, to `sink` (context).
    template <class Sink>
    static void Relay(void* context, int row, int type, int value, LONGLONG start, LONGLONG end, const char* text)
    {
        (*static_cast<Sink*>(context))(DecodedItemView{row, type, value, start, end, text == nullptr ? "" : text});
    }

    CDynamicLibrary m_library;
    ILogicPlug* m_plug = nullptr;
    ListPlugSettingsProc m_listSettings = nullptr;
    SetPlugSettingProc m_setSetting = nullptr;
    ListPlugItemsProc m_listItems = nullptr;
    CountPlugRowItemsProc m_countRowItems = nullptr;
    ListPlugRowItemsProc m_listRowPart = nullptr;
    std::shared_ptr<void> m_capture;  // the capture the host owns, whatever its kind
    ISampleSource* m_source = nullptr;
    LONGLONG m_end = 0;
    PlugBusArray m_buses;
    PlugCaptureInfo m_info;
    std::unique_ptr<PlugRowList> m_rows = std::make_unique<PlugRowList>();
    std::string m_error;
};
