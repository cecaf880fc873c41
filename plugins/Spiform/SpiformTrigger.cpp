/*
 * Turns a flash opcode picked by name into a stored setting, and that setting into
 * trigger-language text. One name table fills the page's list, marks the current choice and
 * resolves the typed name on saving, so the three cannot disagree. The page writes the opcode into
 * the settings object it was constructed with; the program builder reads it from the settings it
 * is passed and adds the channel masks of three buses.
 */
#include "SpiformTrigger.h"

#include "SerialWordTrigger.h"
#include "framework/TriggerForm.h"
#include "platform/core/Trace.h"

using namespace spiform_ids;

namespace {

// The opcodes the trigger offers, in the datasheet's order.
constexpr struct {
    const char* name;
    int opcode;
} kTriggerOpcodes[] = {
    {"WREN", kSpiformWren},
    {"WRDI", kSpiformWrdi},
    {"RDSR", kSpiformRdsr},
    {"WRSR", kSpiformWrsr},
    {"READ", kSpiformRead},
    {"PROGRAM", kSpiformProgram},
    {"SECERASE", kSpiformSectorErase},
    {"CHIPERASE", kSpiformChipErase},
    {"RDID", kSpiformRdid},
};

using namespace vyn::ui;

TriggerForm SpiformTriggerForm()
{
    return {440,  // room for the English label beside the list
            0,
            {
                {IDC_STATIC, ControlKind::GroupBox, "Spi Form触发设置", "Spi Form Trigger Setup"},
                {IDC_STATIC, ControlKind::Static, "AT25Fxx指令触发", "AT25Fxx command trigger"},
                {kOpcodeList, ControlKind::ComboEditable, "", ""},
            }};
}

}  // namespace

int SpiformOpcodeByName(const CString& name)
{
    for (const auto& entry : kTriggerOpcodes)
        if (name == entry.name) return entry.opcode;
    return -1;
}

BOOL BuildSpiformProgram(const CSpiformSettings& s, const CBusReader& chipSelect, const CBusReader& clock,
                         const CBusReader& si, CString* text, CString* why, int language)
{
    text->Empty();
    std::vector<DWORD> masks;
    CString reason;
    // A caller may pass no reason string; the local one then takes its place, so the trace below
    // can read it.
    if (!why) why = &reason;
    if (!TriggerMasks({{&chipSelect, "chip-select"}, {&clock, "clock"}, {&si, "SI"}}, &masks, why, language)) {
        VYN_TRACE("spiform", "trigger refused: %s", why->GetString());
        return FALSE;
    }
    // One value a bit, the opcode's bit 7 (the first on the wire) first.
    CString pattern;
    // The SI mask stands for a 1 and 0x00 for a 0. READ (0x03) with SI on channel 2 gives 0x00 six
    // times, then 0x4 twice.
    for (int bit = 7; bit >= 0; --bit) {
        if ((s.triggerOpcode >> bit) & 1)
            pattern.AppendFormat("0x%x ", static_cast<unsigned>(masks[2]));
        else
            pattern += "0x00 ";
    }
    // The masks come in the order the buses were listed above. On another pattern step1 goes back
    // to step0, so the wait starts again at the next fall of chip select.
    text->Format(
        "bus csBus =0x%x;\r\nbus Clockline =0x%x;\r\nbus siBus =0x%x;\r\n"
        "step0: if(csBus goes low) {goto step1;}\r\n"
        "step1: if(siBus present \"%s\" sync Clockline goes high) {goto trigger;} else {goto step0;}\r\n",
        static_cast<unsigned>(masks[0]), static_cast<unsigned>(masks[1]), static_cast<unsigned>(masks[2]),
        pattern.GetString());
    return TRUE;
}

void CSpiformTriggerDlg::RegisterTemplates(HINSTANCE module)
{
    RegisterTriggerForm(module, SpiformTriggerForm(), kSpiformTriggerDialog, kSpiformTriggerDialog + 1);
}

CSpiformTriggerDlg::CSpiformTriggerDlg(CSpiformSettings* settings, UINT templateId, CWnd* parent)
    : CTriggerFormPage(templateId, parent),
      m_settings(settings)
{}

BOOL CSpiformTriggerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* list = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(kOpcodeList)));
    if (list == nullptr) return FALSE;
    for (const auto& entry : kTriggerOpcodes) {
        const int index = list->AddString(entry.name);
        // The index AddString returned is used because a sorted list may place the name elsewhere.
        // A stored opcode outside the table selects nothing.
        if (entry.opcode == m_settings->triggerOpcode) list->SetCurSel(index);
    }
    return FALSE;
}

BOOL CSpiformTriggerDlg::SaveTriggerSettings()
{
    if (!Shown()) return TRUE;
    CString name;
    GetDlgItemText(static_cast<int>(kOpcodeList), name);
    // Trim changes name itself, so the refusal below quotes the trimmed text.
    const int opcode = SpiformOpcodeByName(name.Trim());
    if (opcode < 0) {
        CString why;
        why.Format(InLanguage(m_language, "指令“%s”不在列表中：请选择WREN、READ、RDID等列出的指令。",
                              "The command \"%s\" is not in the list: choose a listed one, such as WREN, READ or "
                              "RDID."),
                   name.GetString());
        return RefuseValue(why);
    }
    m_settings->triggerOpcode = opcode;
    return TRUE;
}
