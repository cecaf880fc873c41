/*
 * Connects the SHT1x decoder to the host: it runs the dialogs, draws and lists the decoded symbols
 * and notes as two rows, and writes the trigger program. A confirmed setup replaces the settings
 * record, applies it and unlocks the trigger page. Drawing and listing read the decoder's symbol
 * and note lists, with row 0 for symbols and row 1 for notes throughout. The trigger program takes
 * its channels from the decoder's bus readers, so these must have been resolved before it can be
 * built.
 */
#include "SHT11Plug.h"

#include <algorithm>

#include "framework/KitRows.h"
#include "framework/TriggerForm.h"
#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"

using namespace sht11_ids;

namespace {

const PlugDescriptor kSht11Descriptor{
    "SHT11",
    "1.00",
    {"SHT11", "SHT11"},
    {"温湿度传感器SHT1x（10、11、15）通信分析。", "SHT1x(SHT10, SHT11, SHT15) Communication analysis"},
    {10},  // views of fewer than 10 samples show no items
};

// Indexed by the symbol's kind, so the order must follow the kind values. A command of value 3
// reads "CMD:0x03"; patterns without a conversion, such as "START", ignore the value passed to
// them.
const char* const kSymbolPatterns[] = {"idle", "START", "CMD:0x%02X", "0x%02X", "Wait", "ACK:%d", "CRC:0x%02X"};

// A kind outside the table gives an empty label instead of a read past its end.
CString SymbolLabel(const SHT11Symbol& symbol)
{
    CString label;
    if (symbol.kind >= 0 && symbol.kind < static_cast<int>(std::size(kSymbolPatterns)))
        label.Format(kSymbolPatterns[symbol.kind], symbol.value);
    return label;
}

// The result points into the given settings, so it is valid no longer than they are. Kinds without
// a case of their own, waits among them, share the Busy colour.
const int* SymbolColour(const CSHT11Settings& s, int kind)
{
    switch (kind) {
    case kShtStart: return &s.startColour;
    case kShtCommand: return &s.cmdColour;
    case kShtByte: return &s.dataColour;
    case kShtAck: return &s.ackColour;
    case kShtCrc: return &s.crcColour;
    default: return &s.busyColour;
    }
}

bool IsVisible(const DrawContext& view, LONGLONG start, LONGLONG end)
{
    // Both ends count as inside: in a view of 100 to 200, an item ending at 100 is visible and one
    // ending at 99 is not.
    return end >= view.first && start <= view.last;
}

// Draws a visible item clipped to the visible range, labelled.
void DrawClipped(const DrawContext& view, LONGLONG start, LONGLONG end, int colour, const CString& label)
{
    // An item of 50 to 500 in a view of 100 to 200 is drawn as 100 to 200. Callers test IsVisible
    // first, because an item outside the view would come out with its ends reversed.
    DrawLabelledBox(view, std::max(start, view.first), std::min(end, view.last), static_cast<COLORREF>(colour), label);
}

}  // namespace

// Built on the first call and kept until the program ends, so the references handed out by Fields
// and Form stay valid. The Stored numbers fix each value's place in saved records; renumbering
// them would load old values into the wrong fields.
const DeclaredSettings& CSHT11Settings::Declared()
{
    using S = CSHT11Settings;
    // The hand-written setup dialog (SHT11Dialogs.cpp) edits every setting: none has a row, and the
    // form gives only the caption and the buses. The stored order has the Busy colour before the
    // ACK colour.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "sht11", kSHT11SettingsVersion, 1, {},
            {
                Stored(0, BusField("sckBus", &S::sckBus)),
                Stored(1, BusField("dataBus", &S::dataBus)),
                Stored(2, ColourField("startColour", &S::startColour)),
                Stored(3, ColourField("cmdColour", &S::cmdColour)),
                Stored(4, ColourField("dataColour", &S::dataColour)),
                Stored(5, ColourField("busyColour", &S::busyColour)),
                Stored(6, ColourField("ackColour", &S::ackColour)),
                Stored(7, ColourField("crcColour", &S::crcColour)),
                // A record whose value lies outside a list is refused on load, as a tool's value is.
                Stored(8, ChoiceField("voltage", &S::voltage, {"5V", "4V", "3.5V", "3V", "2.5V"})),
                Stored(9, ChoiceField("resolution", &S::resolution, {"12/14bit", "8/12bit"})),
                Stored(10, ChoiceField("unit", &S::unit, {"celsius", "fahrenheit"})),
            },
            SetupForm{{"插件设置", "Setting"},
                      {},
                      {{{"时钟总线", "clock bus"}, "sckBus", 1}, {{"数据总线", "data bus"}, "dataBus", 1}}})
            .NewerLoadAsCurrent()
            .ShortRecordsLoad();
    return declared;
}

// Applies the default record at once, so the plug-in does not depend on the setup dialog having
// been shown.
CSHT11Plug::CSHT11Plug() : CKitPlug(kSht11Descriptor) { ApplySettings(); }

void CSHT11Plug::RegisterResources(HINSTANCE module)
{
    CSetupDlg::RegisterTemplates(module);
    CTriggerDlg::RegisterTemplates(module);
}

BOOL CSHT11Plug::ShowSetup(const PlugCaptureInfo* info)
{
    CResourceScope scope(AfxGetInstanceHandle());
    // The dialog edits a copy: Cancel leaves the record as it was, whatever the controls wrote.
    CSHT11Settings edited = m_settings;
    // The dialog's controls keep references into edited. It is declared before the dialog and so
    // destroyed after it, which keeps those references valid to the end.
    CSetupDlg dialog(info, &edited, m_language, IsChinese() ? kSetupChinese : kSetupEnglish, nullptr);
    if (dialog.DoModal() != IDOK) return FALSE;
    // The record must be replaced before ApplySettings, or the old values would be applied again.
    m_settings = edited;
    m_context.TakeInfo(info);
    ApplySettings();
    // Set before OnSettingsConfirmed, so that a ShowTrigger call made from there is not turned
    // away.
    m_setupConfirmed = true;
    OnSettingsConfirmed();
    return TRUE;
}

CWnd* CSHT11Plug::ShowTrigger(const PlugCaptureInfo*, CWnd* parent)
{
    // The host lists no trigger for the plug-in before its settings were confirmed once.
    if (!m_setupConfirmed) return nullptr;
    CResourceScope scope(AfxGetInstanceHandle());
    CTriggerDlg& page = GetTriggerDlg();
    // The page object is reused between calls and can hold one window at a time. Destroying the
    // old window lets Create make a new one in the current language and under the new parent.
    if (page.GetSafeHwnd() != nullptr) page.DestroyWindow();
    if (!page.Create(IsChinese() ? kTriggerChinese : kTriggerEnglish, parent, AfxGetInstanceHandle())) return nullptr;
    return &page;
}

BOOL CSHT11Plug::GetRows(PlugRowList* rows)
{
    // Both rows share one position: with the default dataBus of 1 it is 2. Their indexes, 0 for
    // symbols and 1 for notes, must agree with DrawRow and ListItems.
    const int position = m_settings.dataBus + 1;
    rows->Count = 2;
    rows->Rows[0].Position = position;
    CopyText(rows->Rows[0].Name, kPlugRowNameSize, "Signal Decode");
    rows->Rows[1].Position = position;
    CopyText(rows->Rows[1].Name, kPlugRowNameSize, "Data Decode");
    return TRUE;
}

int CSHT11Plug::DrawRow(const DrawArea& area, int row)
{
    const DrawContext view = MakeDrawContext(area, kFormatHex);
    // A label is formed only for an item in view: a long capture holds millions.
    if (row == 0) {
        for (const SHT11Symbol& symbol : m_decoder.symbols)
            if (IsVisible(view, symbol.start, symbol.end))
                DrawClipped(view, symbol.start, symbol.end, *SymbolColour(m_settings, symbol.kind),
                            SymbolLabel(symbol));
    } else {
        // A note holds its colour as a pointer that is read at each drawing, so what it points to
        // must live as long as the notes do.
        for (const SHT11Note& note : m_decoder.notes)
            if (IsVisible(view, note.start, note.end))
                DrawClipped(view, note.start, note.end, *note.colour, NoteLabel(m_decoder, note));
    }
    return 1;
}

LONGLONG CSHT11Plug::ListItems(PlugItemSink sink, void* context)
{
    // Millions of items with a few thousand labels: each label is formed once.
    CItemLabelCache symbolLabels([](const ResultItem& item) { return SymbolLabel({item.type, item.value}); });
    // The cache identifies a label by kind and subject, and the note rebuilt here carries just
    // these two. NoteLabel must therefore not come to depend on a note's start, end or value. Both
    // caches live for one call, so no label outlasts the decoding it was made from.
    CItemLabelCache noteLabels([this](const ResultItem& item) {
        SHT11Note note;
        note.kind = item.type;
        note.subject = item.value;
        return NoteLabel(m_decoder, note);
    });
    LONGLONG count = 0;
    for (const SHT11Symbol& symbol : m_decoder.symbols) {
        sink(context, 0, symbol.kind, symbol.value, symbol.start, symbol.end,
             symbolLabels.Label({symbol.kind, symbol.value}));
        ++count;
    }
    // The notes in position order (a missing wait is noted while decoding, the rest afterwards).
    std::vector<const SHT11Note*> notes;
    for (const SHT11Note& note : m_decoder.notes)
        notes.push_back(&note);
    // Sorts pointers, which leaves the decoder's own order untouched. The stable sort keeps notes
    // with the same start in the order in which they were decoded.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const SHT11Note* a, const SHT11Note* b) { return a->start < b->start; });
    for (const SHT11Note* note : notes) {
        // The host receives the note's value, while the label is formed from its subject; the two
        // are separate fields.
        sink(context, 1, 0, note->value, note->start, note->end, noteLabels.Label({note->kind, note->subject}));
        ++count;
    }
    return count;
}

BOOL CSHT11Plug::BuildTriggerProgram(CString* text)
{
    CString why;
    if (!BuildSht11TriggerProgram(m_decoder.sck, m_decoder.data, text, &why, m_language)) {
        RefuseTrigger("sht11", why);
        return FALSE;
    }
    // The result is ignored on purpose of control flow: a copy that cannot be written does not
    // stop the trigger.
    WriteSht11TriggerCopy(*text);
    return TRUE;
}

BOOL BuildSht11TriggerProgram(const CBusReader& sck, const CBusReader& data, CString* text, CString* why, int language)
{
    // Cleared first, so a refusal cannot leave an earlier program in the caller's string. On each
    // failure path why receives the reason.
    text->Empty();
    DWORD clock = 0, line = 0;
    if (sck.Mask().none() || data.Mask().none()) {
        *why = InLanguage(language, "SCK和DATA总线尚未确定：请先用它们分析一次采集数据。",
                          "The SCK and DATA buses are not resolved: analyse a capture with them first.");
        return FALSE;
    }
    // Each bus becomes a 32-bit word with one bit per channel, which is why channels above 31 are
    // refused.
    if (!sck.LowChannelWord(&clock) || !data.LowChannelWord(&line)) {
        *why = InLanguage(language, "SCK或DATA总线有高于31的通道，分析仪无法在其上触发。",
                          "A trigger bus holds a channel above 31, which the analyzer cannot trigger on.");
        return FALSE;
    }
    const DWORD both = clock | line;
    CString program;
    program.Format(
        "bus Clockline = 0x%x;\r\nbus DATBUS = 0x%x;\r\nbus ALLBUS = 0x%x;\r\n"
        "data C0D0 = mask(ALLBUS,0x00);\r\ndata C0D1 = mask(ALLBUS,0x%x);\r\n"
        "data C1D0 = mask(ALLBUS,0x%x);\r\ndata C1D1 = mask(ALLBUS,0x%x);\r\n",
        clock, line, both, line, clock, both);
    // Both high, DATA falls with SCK high, SCK falls, SCK rises, DATA rises with SCK high, SCK falls.
    program +=
        "step0: if(ALLBUS == C1D1 changed){goto next;}else{goto self;}\r\n"
        "step1: if(ALLBUS == C1D0 changed){goto next;}else{goto step0;}\r\n"
        "step2: if(ALLBUS == C0D0 changed){goto next;}else{goto step0;}\r\n"
        "step3: if(ALLBUS == C1D0 changed){goto next;}else{goto step0;}\r\n"
        "step4: if(ALLBUS == C1D1 changed){goto next;}else{goto step0;}\r\n"
        "step5: if(ALLBUS == C0D1 changed){goto trigger;}else{goto step0;}\r\n";
    *text = program;
    return TRUE;
}

bool WriteSht11TriggerCopy(const CString& text)
{
    const CString folder = vyn::JoinPath(vyn::GetUserDataFolder(), "TL");
    const CString path = vyn::JoinPath(folder, "TL.txt");
    try {
        // Opening a file does not create its folder, so the folder has to be there first.
        if (!vyn::CreateFolder(folder)) {
            VYN_TRACE("sht11", "trigger copy not written: folder %s cannot be made", folder.GetString());
            return false;
        }
        // modeCreate empties an existing file, so a shorter program leaves no tail of the previous
        // one. The file is closed when it goes out of scope, also when Write throws.
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
        return true;
    } catch (const CException& e) {
        VYN_TRACE("sht11", "trigger copy %s not written: %s", path.GetString(), e.what());
        return false;
    }
}

VYN_PLUG_ENTRY(CSHT11Plug)
