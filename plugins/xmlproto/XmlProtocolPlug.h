#pragma once
// CXmlProtocolPlug: a plug-in whose decoder is the XML protocol engine on one single-channel data
// bus. A protocol's plug-in class derives from it and gives its documents (packet description and
// timing set), how fields read their bits, its texts, and its export when it has one; the base
// answers the slots: bus check, decode, the one output row, drawing, the tool exports.
//
//   Settings: busIndex, rowPosition, rowName, displayFormat, static Fields(), Serialize.
#include "XmlProtocolView.h"
#include "framework/KitPlug.h"
#include "framework/PlugRows.h"
#include "platform/ui/Services.h"
#include "platform/ui/StatusNotice.h"

template <class Settings, class SetupDlg, class TriggerDlg, class Base = CPlugBase<Settings, SetupDlg, TriggerDlg>>
class CXmlProtocolPlug : public Base, public IPlugToolAccess {
public:
    CXmlProtocolPlug(const PlugDescriptor& descriptor, const XmlProtocolRules& rules)
        : m_descriptor(descriptor),
          m_engine(rules)
    {}

    int GetName(char* text) override { return Answer(text, m_descriptor.name.For(this->m_language)); }
    int GetDescription(char* text) override { return Answer(text, m_descriptor.description.For(this->m_language)); }
    int GetVersion(char* text) override { return Answer(text, m_descriptor.version); }
    int GetId(char* text) override { return Answer(text, m_descriptor.id); }
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }

    // The engine's timing set is in seconds.
    PlugTiming Timing() const override { return PlugTiming::kMeasuresTime; }
    BOOL ApplySettings() override
    {
        m_engine.data.busIndex = this->m_settings.busIndex;
        return TRUE;
    }
    BOOL CheckBuses() override
    {
        if (CheckBusWidth(m_engine.data, 1, this->m_context)) return TRUE;
        VYN_TRACE(m_descriptor.id, "analysis refused: bus %d is no one-channel bus of the capture",
                  this->m_settings.busIndex);
        return FALSE;
    }
    BOOL Decode() override
    {
        CString why;
        if (m_engine.Decode(this->m_context, DescriptionText(), TimingText(), DecodeOptions(), &why)) return TRUE;
        VYN_TRACE(m_descriptor.id, "no decode: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    BOOL GetRows(PlugRowList* rows) override
    {
        if (!EnoughForRows(m_descriptor.id, "items (of whole packets)", m_engine.items.Size(),
                           m_engine.Rules().minRowItems))
            return FALSE;
        if (!AddRow(rows, this->m_settings.rowPosition, this->m_settings.rowName)) return FALSE;
        Export();
        return TRUE;
    }
    int Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last) override
    {
        if (row != 0) return 0;
        DrawXmlItems(this->MakeDrawContext({dc, width, height, top, first, last}, this->m_settings.displayFormat),
                     m_engine, m_idle);
        return 1;
    }

    CString ListSettings() override { return Settings::Fields().Listing(&this->m_settings); }
    BOOL SetSetting(const char* field, const char* value, CString* why) override
    {
        Settings edited = this->m_settings;
        if (!Settings::Fields().SetFromText(field, value, &edited, why)) return FALSE;
        this->m_settings = edited;
        this->ApplySettings();
        m_exportConfirmed = true;  // the caller chose the value
        return TRUE;
    }
    LONGLONG ListItems(PlugItemSink sink, void* context) override
    {
        // A label depends only on the item's type and value: each is formed once.
        CItemLabelCache labels([this](const ResultItem& item) {
            return XmlItemLabel(m_engine, item, this->m_settings.displayFormat).Trim();
        });
        LONGLONG count = 0;
        for (const ResultItem& item : m_engine.items) {
            if (item.type == kIdleItemType) continue;
            sink(context, 0, item.type, item.value, item.start, item.end, labels.Label(item));
            ++count;
        }
        return count;
    }

    const CXmlProtocolEngine& Engine() const { return m_engine; }
    CXmlProtocolEngine& Engine() { return m_engine; }

protected:
    virtual CString DescriptionText() const = 0;
    virtual CString TimingText() const = 0;
    virtual XmlDecodeOptions DecodeOptions() const = 0;
    // The export file after a decode, when the plug-in has one; called only once the user has
    // confirmed the settings (an export path read from a document is not written before).
    virtual void WriteExport() {}
    virtual bool ExportWanted() const { return false; }
    virtual CString ExportPath() const { return CString(); }

    void OnSettingsConfirmed() override { m_exportConfirmed = true; }
    void OnSettingsLoaded() override { m_exportConfirmed = false; }

private:
    static int Answer(char* text, const char* value)
    {
        CopyText(text, kPlugTextSize, value);
        return 1;
    }
    void Export()
    {
        if (!ExportWanted()) return;
        if (!m_exportConfirmed) {
            vyn::ui::ShowStatusNotice(
                ExportWaitNotice(m_descriptor.name.For(this->m_language), ExportPath(), this->m_language));
            return;
        }
        WriteExport();
    }

    const PlugDescriptor& m_descriptor;
    CXmlProtocolEngine m_engine;
    CIdleItem m_idle;
    bool m_exportConfirmed = true;  // a new plug-in's defaults are its own, not a document's
};
