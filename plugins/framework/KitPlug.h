#pragma once
// CKitPlug: the base of a plug-in that is mostly its decoder. The plug-in declares
//   - a descriptor (id, version, name and description in both languages),
//   - a settings record with static Fields() (SettingsFields.h) and Form() (SetupForm.h),
//   - its decoder, which meets KitDecoder below: settings in, buses loaded, the capture decoded,
//     the timeline of each output row and the looks of its item types (KitRows.h), and
//   - its trigger, when it has one (KitTrigger, KitTextTrigger),
// and the kit owns the decoder and supplies the slots: texts, settings dialog on a copy, archive,
// bus checks with reasons, row list, drawing, the CSV export, and the tool exports
// (PlugToolAccess.h).
//
// An export path comes from the record, which may come from a document: it is written only after
// the user confirmed the settings in this run (or a tool set them), so opening a document never
// makes the plug-in write a file the user did not choose.
#include <concepts>
#include <type_traits>
#include <utility>

#include "framework/KitRows.h"
#include "framework/PlugBaseRevisions.h"
#include "framework/PlugRows.h"
#include "framework/SetupDialog.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "platform/ui/StatusNotice.h"

// The narrowest view a plug-in's rows are drawn in: a view of fewer samples or pixels draws
// nothing and Draw returns 0. A limit of 0 lets every view through.
struct DrawGuard {
    LONGLONG fewestSamples = 0;
    int fewestPixels = 0;
    bool Allows(const DrawArea& area) const
    {
        return (fewestSamples == 0 || area.last - area.first >= fewestSamples) &&
               (fewestPixels == 0 || area.width >= fewestPixels);
    }
};

struct PlugDescriptor {
    const char* id;
    const char* version;
    LanguageText name;
    LanguageText description;
    DrawGuard drawGuard{};
    PlugTiming timing = PlugTiming::kAnyRate;  // kMeasuresTime: no decode without a sample rate
};

// What the tool exports reach through dlsym (PlugToolAccess.h).
class IPlugToolAccess {
public:
    virtual CString ListSettings() = 0;
    virtual BOOL SetSetting(const char* field, const char* value, CString* why) = 0;
    virtual LONGLONG ListItems(PlugItemSink sink, void* context) = 0;

protected:
    ~IPlugToolAccess() = default;
};

template <class Settings>
class CKitSetupDlg : public CFormSetupDlg {
public:
    CKitSetupDlg(const PlugCaptureInfo* info, Settings* settings, int language, UINT templateId, CWnd* parent)
        : CFormSetupDlg(Settings::Form(), Settings::Fields(), settings, info, language, templateId, parent)
    {}
};

// The export's state, reported by tools and the status trace.
enum class ExportState { kNone, kWritten, kWaitingForConfirmation, kFailed };

// The trigger a kit plug-in offers, its third template argument:
//   KitNoTrigger             none: no trigger page, GetTrigger answers 0 (CNoTriggerPlugBase)
//   KitTrigger<Dlg>          the page Dlg and the builders the plug-in overrides (CPlugBase)
//   KitTextTrigger<Dlg>      the page Dlg and GetTrigger with program text only, the plug-in's
//                            own (CSeventeenSlotPlugBase)
struct KitNoTrigger {};
template <class TriggerDlg>
struct KitTrigger {};
template <class TriggerDlg>
struct KitTextTrigger {};

template <class Settings, class SetupDlg, class Trigger>
struct KitBaseFor;
template <class Settings, class SetupDlg>
struct KitBaseFor<Settings, SetupDlg, KitNoTrigger> {
    using type = CNoTriggerPlugBase<Settings, SetupDlg>;
};
template <class Settings, class SetupDlg, class TriggerDlg>
struct KitBaseFor<Settings, SetupDlg, KitTrigger<TriggerDlg>> {
    using type = CPlugBase<Settings, SetupDlg, TriggerDlg>;
};
template <class Settings, class SetupDlg, class TriggerDlg>
struct KitBaseFor<Settings, SetupDlg, KitTextTrigger<TriggerDlg>> {
    using type = CSeventeenSlotPlugBase<Settings, SetupDlg, TriggerDlg>;
};

// What the kit asks of a decoder: the record's settings in (answering whether they fit, or
// nothing), its buses loaded and the capture decoded. Loading and decoding take the record when
// the decoder needs it, decoding the language too when its items carry texts.
template <class Decoder, class Settings>
concept KitSettingsIn = requires(Decoder& decoder, Settings& settings)
{
    decoder.ApplySettings(settings);
};
template <class Decoder, class Settings>
concept KitBusesLoaded = requires(Decoder& decoder, Settings& settings, const DecodeContext& context)
{
    decoder.LoadBuses(settings, context);
}
|| requires(Decoder& decoder, const DecodeContext& context) { decoder.LoadBuses(context); };
template <class Decoder, class Settings>
concept KitCaptureDecoded = requires(Decoder& decoder, Settings& settings, const DecodeContext& context)
{
    decoder.Decode(settings, context);
}
|| requires(Decoder& decoder, const DecodeContext& context) { decoder.Decode(context); }
|| requires(Decoder& decoder, Settings& settings, const DecodeContext& context, int language)
{
    decoder.Decode(settings, context, language);
};
template <class Decoder, class Settings>
concept KitDecoder =
    KitSettingsIn<Decoder, Settings> && KitBusesLoaded<Decoder, Settings> && KitCaptureDecoded<Decoder, Settings>;

using ItemStyleList = std::vector<ItemStyle>;
// Its rows, unless the plug-in draws its own: the items of output row `output` (counted in the
// form's output rows) and how each item type looks.
template <class Decoder>
concept KitDecoderRows =
    std::same_as<decltype(std::declval<const Decoder&>().OutputTimeline(0)), const ResultTimeline&>;
template <class Decoder>
concept KitDecoderStyles = std::same_as<decltype(std::declval<const Decoder&>().ItemStyles()), const ItemStyleList&>;

// The slots the kit answers for a plug-in on the framework revision Base; CKitPlug below gives
// them its decoder.
template <class Settings, class Base>
class CKitPlugSlots : public Base, public IPlugToolAccess {
public:
    explicit CKitPlugSlots(const PlugDescriptor& descriptor) : m_descriptor(descriptor) {}
    // A plug-in whose dialogs have other resource ids than the framework's.
    CKitPlugSlots(const PlugDescriptor& descriptor, UINT setupTemplate, UINT triggerTemplate)
        : Base(setupTemplate, triggerTemplate),
          m_descriptor(descriptor)
    {}

    // The settings templates of both languages and the empty trigger page; a plug-in with a
    // trigger page registers its own after calling this.
    static void RegisterResources(HINSTANCE module)
    {
        RegisterSetupForm(module, kPlugSetupDialog, Settings::Form(), Settings::Fields());
        RegisterEmptyTriggerTemplates(module);
    }

    int GetName(char* text) override { return Answer(text, m_descriptor.name.For(this->m_language)); }
    int GetDescription(char* text) override { return Answer(text, m_descriptor.description.For(this->m_language)); }
    int GetVersion(char* text) override { return Answer(text, m_descriptor.version); }
    int GetId(char* text) override { return Answer(text, m_descriptor.id); }
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }

    PlugTiming Timing() const override { return m_descriptor.timing; }

    // Every bus in use exists and has its channel count; then the plug-in's readers load.
    BOOL CheckBuses() override
    {
        CString why;
        if (!CheckBusRoles(Settings::Form(), Settings::Fields(), &this->m_settings, this->m_context.buses,
                           this->m_language, &why)) {
            this->RefuseAnalysis(m_descriptor.id, why);
            return FALSE;
        }
        return LoadBuses(this->m_context);
    }

    // The used output rows, then the CSV export step.
    BOOL GetRows(PlugRowList* rows) override
    {
        if (!AddOutputRows(rows, Outputs())) return FALSE;
        ExportCsv();
        return TRUE;
    }

    // Nothing in a view narrower than the descriptor's guard; the row's drawing otherwise.
    int Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last) final
    {
        const DrawArea area{dc, width, height, top, first, last};
        if (!m_descriptor.drawGuard.Allows(area)) return 0;
        return DrawRow(area, row);
    }

    CString ListSettings() override { return Settings::Fields().Listing(&this->m_settings); }
    BOOL SetSetting(const char* field, const char* value, CString* why) override
    {
        Settings edited = this->m_settings;
        if (!Settings::Fields().SetFromText(field, value, &edited, why)) return FALSE;
        // The value goes in as the dialog's OK would take it: the record's own check too.
        const auto& check = Settings::Form().check;
        if (check != nullptr && !check(&edited, kPlugLanguageEnglish, why)) return FALSE;
        this->m_settings = edited;
        this->ApplySettings();
        m_exportConfirmed = true;  // the caller chose the value
        return TRUE;
    }
    LONGLONG ListItems(PlugItemSink sink, void* context) override
    {
        const std::vector<KitOutput> outputs = Outputs();
        LONGLONG count = 0;
        for (int row = 0; const KitOutput* output = OutputForRow(outputs, row); ++row)
            count += ListRowItems(row, *output, Items(*output), sink, context);
        return count;
    }
    // The listing a part of a row at a time (VynListPlugRowItems): the row's item count, -1 for a
    // row it does not have (none of a refused Analyze, none past the rows it returned); the items
    // from index first to before last. Only reads.
    LONGLONG RowItemCount(int row) const
    {
        const std::vector<KitOutput> outputs = Outputs();
        const KitOutput* output = AnalyzedRow(outputs, row);
        return output != nullptr ? static_cast<LONGLONG>(output->timeline->Size()) : -1;
    }
    LONGLONG ListRowPart(int row, LONGLONG first, LONGLONG last, PlugItemSink sink, void* context) const
    {
        const std::vector<KitOutput> outputs = Outputs();
        const KitOutput* output = AnalyzedRow(outputs, row);
        if (output == nullptr || first < 0 || last <= first) return 0;
        return ListRowItems(row, *output, Items(*output), sink, context, static_cast<std::size_t>(first),
                            static_cast<std::size_t>(last));
    }
    using KitSlots = CKitPlugSlots;  // whose ListItems is the kit's (KitListsRowParts)

    ExportState LastExport() const { return m_exportState; }
    // The CSV text of the last decode; the merged layout unless the plug-in writes its own.
    virtual CString CsvText() const { return MergedCsvText(Outputs(), Items(), this->m_context.sampleRate); }
    // The file the export writes for the record's path; the path itself unless the plug-in
    // completes or numbers it.
    virtual CString ExportPath(const CString& path) { return path; }

protected:
    // The readers of the buses in use onto the capture (their indices set by ApplySettings).
    virtual BOOL LoadBuses(const DecodeContext& context) = 0;
    // The items of output row `output`, counted in the form's output rows.
    virtual const ResultTimeline& OutputTimeline(int output) const = 0;
    virtual const std::vector<ItemStyle>& ItemStyles() const = 0;

    void OnSettingsConfirmed() override { m_exportConfirmed = true; }
    void OnSettingsLoaded() override { m_exportConfirmed = false; }

    // The form's output rows; a plug-in whose rows the form does not describe gives its own.
    virtual std::vector<KitOutput> Outputs() const
    {
        return ReadOutputs(Settings::Form(), Settings::Fields(), &this->m_settings,
                           [this](int output) -> const ResultTimeline& { return OutputTimeline(output); });
    }
    // A row whose item types look different from the other rows' has styles of its own.
    virtual const std::vector<ItemStyle>& RowItemStyles(const KitOutput&) const { return ItemStyles(); }
    // One row in the area: its items drawn from the item style table. A plug-in overrides it only
    // for what no item shape covers.
    virtual int DrawRow(const DrawArea& area, int row)
    {
        const std::vector<KitOutput> outputs = Outputs();
        const KitOutput* output = OutputForRow(outputs, row);
        if (output == nullptr) return 0;
        const ItemTable table = Items(*output);
        DrawRowItems(this->MakeDrawContext(area, table.format), *output, table, m_idle);
        return 1;
    }

    // The export step of GetRows: the CSV file when the record asks for one and the user has
    // confirmed where it goes. Its outcome is LastExport().
    void ExportCsv()
    {
        m_exportState = ExportState::kNone;
        const SetupRow* csv = CsvRow();
        if (csv == nullptr) return;
        const Settings& s = this->m_settings;
        const SettingsField* save = Settings::Fields().Find(csv->fields[0]);
        const SettingsField* path = Settings::Fields().Find(csv->fields[1]);
        if (save == nullptr || path == nullptr || *save->number(const_cast<Settings*>(&s)) == 0) return;
        const CString& named = *path->text(const_cast<Settings*>(&s));
        if (!m_exportConfirmed) {
            m_exportState = ExportState::kWaitingForConfirmation;
            vyn::ui::ShowStatusNotice(
                ExportWaitNotice(m_descriptor.name.For(this->m_language), named, this->m_language));
            return;
        }
        const CString file = ExportPath(named);
        const SettingsField* append = csv->fields.size() > 2 ? Settings::Fields().Find(csv->fields[2]) : nullptr;
        const bool appending = append != nullptr && *append->number(const_cast<Settings*>(&s)) != 0;
        CString why;
        m_exportState =
            WriteExportFile(file, CsvText(), &why, appending) ? ExportState::kWritten : ExportState::kFailed;
        if (m_exportState == ExportState::kFailed) {
            // The decoded rows stay; the user learns that the file was not written.
            VYN_TRACE(m_descriptor.id, "CSV file %s", why.GetString());
            vyn::ui::ShowStatusNotice(
                ExportFailedNotice(m_descriptor.name.For(this->m_language), why, this->m_language));
            AfxMessageBox(kExportFailedBox, MB_OK | MB_ICONWARNING);
        }
    }

    ItemTable Items() const { return Resolve(ItemStyles()); }
    ItemTable Items(const KitOutput& output) const { return Resolve(RowItemStyles(output)); }
    ItemTable Resolve(const std::vector<ItemStyle>& styles) const
    {
        return ResolveItemTable(styles, Settings::Form(), Settings::Fields(), &this->m_settings, this->m_language);
    }

private:
    static int Answer(char* text, const char* value)
    {
        CopyText(text, kPlugTextSize, value);
        return 1;
    }

    // The output of a row the last Analyze returned, or null.
    const KitOutput* AnalyzedRow(const std::vector<KitOutput>& outputs, int row) const
    {
        return row >= 0 && row < this->AnalyzedRowCount() ? OutputForRow(outputs, row) : nullptr;
    }

    static const SetupRow* CsvRow()
    {
        for (const SetupRow& row : Settings::Form().rows)
            if (row.kind == SetupRowKind::CsvPath) return &row;
        return nullptr;
    }

    const PlugDescriptor& m_descriptor;
    CIdleItem m_idle;
    bool m_exportConfirmed = true;  // a new plug-in's defaults are its own, not a document's
    ExportState m_exportState = ExportState::kNone;
};

// The kit plug-in: the slots above, answered from its decoder. Trigger is one of the options
// above; SetupDlg a settings dialog of the plug-in's own instead of the form's.
template <class Settings, class DecoderType, class Trigger = KitNoTrigger, class SetupDlg = CKitSetupDlg<Settings>>
requires KitDecoder<DecoderType, Settings>
class CKitPlug : public CKitPlugSlots<Settings, typename KitBaseFor<Settings, SetupDlg, Trigger>::type> {
    using Slots = CKitPlugSlots<Settings, typename KitBaseFor<Settings, SetupDlg, Trigger>::type>;

public:
    using Slots::Slots;

    BOOL ApplySettings() override
    {
        if constexpr (std::is_void_v<decltype(m_decoder.ApplySettings(this->m_settings))>) {
            m_decoder.ApplySettings(this->m_settings);
            return TRUE;
        } else {
            return m_decoder.ApplySettings(this->m_settings);
        }
    }
    BOOL Decode() override
    {
        if constexpr (requires { m_decoder.Decode(this->m_settings, this->Context()); })
            return m_decoder.Decode(this->m_settings, this->Context());
        else if constexpr (requires { m_decoder.Decode(this->Context()); })
            return m_decoder.Decode(this->Context());
        else
            return m_decoder.Decode(this->m_settings, this->Context(), this->m_language);
    }

    const DecoderType& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override
    {
        if constexpr (requires { m_decoder.LoadBuses(this->m_settings, context); })
            return m_decoder.LoadBuses(this->m_settings, context);
        else
            return m_decoder.LoadBuses(context);
    }
    const ResultTimeline& OutputTimeline(int output) const override
    {
        if constexpr (KitDecoderRows<DecoderType>) {
            return m_decoder.OutputTimeline(output);
        } else {
            static const ResultTimeline none;
            return none;
        }
    }
    const std::vector<ItemStyle>& ItemStyles() const override
    {
        if constexpr (KitDecoderStyles<DecoderType>) {
            return m_decoder.ItemStyles();
        } else {
            static const std::vector<ItemStyle> defaults;
            return defaults;
        }
    }

    DecoderType m_decoder;
};

// The library's entry: CreatePlug, the tool exports, and the resources registered once when the
// library is loaded. Used once, in the plug-in's own source.
#define VYN_PLUG_ENTRY(PlugClass)                             \
    namespace {                                               \
    const bool g_vynPlugResources = [] {                      \
        PlugClass::RegisterResources(AfxGetInstanceHandle()); \
        return true;                                          \
    }();                                                      \
    }                                                         \
    VYN_EXPORT ILogicPlug* CreatePlug()                       \
    {                                                         \
        (void)g_vynPlugResources;                             \
        CResourceScope scope(AfxGetInstanceHandle());         \
        return new PlugClass;                                 \
    }                                                         \
    VYN_PLUG_TOOL_EXPORTS                                     \
    VYN_PLUG_ROW_PART_EXPORTS(PlugClass)

// Whether the plug-in lists its items as the kit does, not by a ListItems of its own: only then
// do the kit's parts of a row add up to its listing.
template <class PlugClass>
concept KitListsRowParts = std::same_as<decltype(&PlugClass::ListItems), decltype(&PlugClass::KitSlots::ListItems)>;

template <class PlugClass>
LONGLONG KitRowItemCount(ILogicPlug* plug, int row)
{
    if constexpr (KitListsRowParts<PlugClass>) {
        const auto* kit = dynamic_cast<const PlugClass*>(plug);
        return kit != nullptr ? kit->RowItemCount(row) : -1;
    } else {
        return -1;
    }
}

template <class PlugClass>
LONGLONG KitListRowPart(ILogicPlug* plug, int row, LONGLONG first, LONGLONG last, PlugItemSink sink, void* context)
{
    if constexpr (KitListsRowParts<PlugClass>) {
        const auto* kit = dynamic_cast<const PlugClass*>(plug);
        return kit != nullptr && sink != nullptr ? kit->ListRowPart(row, first, last, sink, context) : 0;
    } else {
        return 0;
    }
}

// The listing a part of a row at a time (PlugToolAccess.h), of a plug-in of class PlugClass.
#define VYN_PLUG_ROW_PART_EXPORTS(PlugClass)                                                          \
    VYN_EXPORT LONGLONG VynCountPlugRowItems(ILogicPlug* plug, int row)                               \
    {                                                                                                 \
        return KitRowItemCount<PlugClass>(plug, row);                                                 \
    }                                                                                                 \
    VYN_EXPORT LONGLONG VynListPlugRowItems(ILogicPlug* plug, int row, LONGLONG first, LONGLONG last, \
                                            PlugItemSink sink, void* context)                         \
    {                                                                                                 \
        return KitListRowPart<PlugClass>(plug, row, first, last, sink, context);                      \
    }

// The tool exports of any plug-in whose object derives from IPlugToolAccess.
#define VYN_PLUG_TOOL_EXPORTS                                                                           \
    VYN_EXPORT int VynListPlugSettings(ILogicPlug* plug, char* text, int capacity)                      \
    {                                                                                                   \
        return KitListSettings(dynamic_cast<IPlugToolAccess*>(plug), text, capacity);                   \
    }                                                                                                   \
    VYN_EXPORT int VynSetPlugSetting(ILogicPlug* plug, const char* field, const char* value, char* why, \
                                     int whyCapacity)                                                   \
    {                                                                                                   \
        return KitSetSetting(dynamic_cast<IPlugToolAccess*>(plug), field, value, why, whyCapacity);     \
    }                                                                                                   \
    VYN_EXPORT LONGLONG VynListPlugItems(ILogicPlug* plug, PlugItemSink sink, void* context)            \
    {                                                                                                   \
        IPlugToolAccess* access = dynamic_cast<IPlugToolAccess*>(plug);                                 \
        return access && sink ? access->ListItems(sink, context) : 0;                                   \
    }

// The exports as VYN_PLUG_ENTRY defines them in each plug-in (tests call them directly).
VYN_EXPORT int VynListPlugSettings(ILogicPlug* plug, char* text, int capacity);
VYN_EXPORT int VynSetPlugSetting(ILogicPlug* plug, const char* field, const char* value, char* why, int whyCapacity);
VYN_EXPORT LONGLONG VynListPlugItems(ILogicPlug* plug, PlugItemSink sink, void* context);

int KitListSettings(IPlugToolAccess* access, char* text, int capacity);
int KitSetSetting(IPlugToolAccess* access, const char* field, const char* value, char* why, int whyCapacity);
