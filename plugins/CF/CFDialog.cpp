/*
 * Builds the CF setup form and carries its choices to the analyzer and to the archive. The struct
 * setup is the shared state: DoDataExchange moves its selections, texts and checks to and from the
 * controls, while colours and locations are moved by hand in OnInitDialog, FillLocation and OnOK.
 * Selections are positions in strobeList and busList, so FillSignalCombos has to build those lists
 * before a selection can be shown or turned into a signal. OnOK reads the controls, lets Refusal
 * check the selections, and only then clears the analyzer and declares its rows, settings and
 * colours again. SerializeSettings stores the setup fields followed by the analyzer's own section.
 */
#include "CFDialog.h"

#include "framework-old/HelpTopics.h"
#include "framework-old/OldForm.h"
#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

using namespace cf_ids;
using namespace vyn::ui;

namespace {

// One bus's group: the bus, the result name, the location and colour, and its two display checks.
void AddBusGroup(std::vector<OldFormControl>& c, LanguageText title, LanguageText busLabel, int y,
                 std::initializer_list<UINT> ids, LanguageText firstCheck, LanguageText secondCheck)
{
    // The list must hold six ids in this order: bus combo, name edit, location combo, colour
    // button, first check, second check. They are read by position without a length check, so a
    // shorter list would be read past its end. The pointer stays valid because the caller's braced
    // list lives until the call returns.
    const UINT* id = ids.begin();
    c.push_back(Placed(IDC_STATIC, ControlKind::GroupBox, title, 8, y, 544, 120));
    c.push_back(Placed(IDC_STATIC, ControlKind::Static, busLabel, 20, y + 28, 104, 20));
    c.push_back(Placed(id[0], ControlKind::ComboDropList, "", 130, y + 24, 220, 24));
    c.push_back(Placed(IDC_STATIC, ControlKind::Static, {"结果名称:", "Result Name:"}, 20, y + 60, 104, 20));
    c.push_back(Placed(id[1], ControlKind::Edit, "", 130, y + 56, 120, 24));
    c.push_back(Placed(IDC_STATIC, ControlKind::Static, {"显示位置:", "Location:"}, 260, y + 60, 70, 20));
    c.push_back(Placed(id[2], ControlKind::ComboDropList, "", 334, y + 56, 150, 24));
    c.push_back(Placed(id[3], ControlKind::OwnerDrawButton, {"颜色", "Color"}, 492, y + 56, 50, 24));
    c.push_back(Placed(IDC_STATIC, ControlKind::Static, {"显示:", "Displaying"}, 20, y + 92, 104, 20));
    c.push_back(Placed(id[4], ControlKind::CheckBox, firstCheck, 130, y + 90, 200, 20));
    c.push_back(Placed(id[5], ControlKind::CheckBox, secondCheck, 340, y + 90, 200, 20));
}

// Captions and group boxes share IDC_STATIC because nothing here addresses them again. The
// controls with ids of their own are the ones DoDataExchange binds, so an id removed here must be
// removed there too.
OldForm MakeSetupForm()
{
    OldForm form{{"CF卡解码设置", "CF Card Decode Setup"}, WS_POPUP | WS_CAPTION, 560, 512, {}};
    std::vector<OldFormControl>& c = form.controls;
    c.push_back(Placed(IDC_STATIC, ControlKind::GroupBox, {"基本设置", "Basic Setup"}, 8, 8, 544, 92));
    c.push_back(Placed(IDC_STATIC, ControlKind::Static, {"读控制信号", "IORD Signal:"}, 20, 36, 104, 20));
    c.push_back(Placed(kIord, ControlKind::ComboDropList, "", 130, 32, 150, 24));
    c.push_back(Placed(IDC_STATIC, ControlKind::Static, {"写控制信号", "IOWR Signal:"}, 290, 36, 100, 20));
    c.push_back(Placed(kIowr, ControlKind::ComboDropList, "", 394, 32, 150, 24));
    c.push_back(Placed(kTiming, ControlKind::CheckBox, {"时序解释图", "Timing Diagram"}, 20, 68, 200, 20));
    // Each bus group is 120 high with a gap of 8 below it, which gives the tops 108, 236 and 364
    // for the two buses and the colour group. A change of height in AddBusGroup has to be carried
    // into these numbers. The first check of a group switches the decoding and the second the
    // plain values, matching the order of the last two ids.
    AddBusGroup(c, {"地址总线设置", "Address Bus Setup"}, {"地址总线:", "Address Bus:"}, 108,
                {kAddressBus, kAddressName, kAddressLocation, kAddressColour, kRegisterDecode, kShowAddress},
                {"命令格式", "Read/Write Register"}, {"数据格式", "Register Value"});
    AddBusGroup(c, {"数据总线设置", "Data Bus Setup"}, {"数据总线:", "Data Bus:"}, 236,
                {kDataBus, kDataName, kDataLocation, kDataColour, kCommandDecode, kShowData},
                {"命令格式", "ATA Command"}, {"数据格式", "Data Value"});
    c.push_back(Placed(IDC_STATIC, ControlKind::GroupBox, {"颜色设置", "Color Setup"}, 8, 364, 544, 92));
    const std::pair<LanguageText, UINT> colours[] = {{{"ATA命令", "ATA Command"}, kCommandColour},
                                                     {{"ATA寄存器", "ATA Register"}, kRegisterColour},
                                                     {{"时序解释图", "Timing Diagram"}, kTimingColour},
                                                     {{"数据值", "Data Value"}, kDataValueColour}};
    int row = 0;
    // Lays the four colours out two to a line: entries 0 and 1 go to x 20 and 290 at y 390,
    // entries 2 and 3 to the same columns at y 422. A fifth entry would land on y 422 again, on
    // top of the third.
    for (const auto& [label, id] : colours) {
        const int x = row % 2 == 0 ? 20 : 290, y = row < 2 ? 390 : 422;
        c.push_back(Placed(IDC_STATIC, ControlKind::Static, label, x, y + 4, 150, 20));
        c.push_back(Placed(id, ControlKind::OwnerDrawButton, "", x + 160, y, 50, 24));
        ++row;
    }
    c.push_back(Placed(kHelp, ControlKind::PushButton, {"帮助", "Help"}, 8, 472, 90, 28));
    c.push_back(Placed(IDOK, ControlKind::DefPushButton, {"确定", "OK"}, 362, 472, 90, 28));
    c.push_back(Placed(IDCANCEL, ControlKind::PushButton, {"取消", "Cancel"}, 462, 472, 90, 28));
    return form;
}

}  // namespace

CCFDialog::CCFDialog(CCFAnalyzer& analyzer) : COldAnalyzerDlg(analyzer), m_analyzer(analyzer)
{
    UseHelpTopic(kCfSetupTopic, kHelp);
}

void CCFDialog::RegisterTemplates(HINSTANCE module)
{
    // One form is registered for both template ids, since its texts carry their Chinese and
    // English wording together.
    RegisterOldForm(module, kCfSetupChinese, kCfSetupEnglish, MakeSetupForm());
}

void CCFDialog::DoDataExchange(CDataExchange* dx)
{
    COldAnalyzerDlg::DoDataExchange(dx);
    DDX_Control(dx, kAddressBus, m_addressBus);
    DDX_Control(dx, kDataBus, m_dataBus);
    DDX_Control(dx, kAddressLocation, m_addressLocation);
    DDX_Control(dx, kDataLocation, m_dataLocation);
    DDX_Control(dx, kIord, m_iord);
    DDX_Control(dx, kIowr, m_iowr);
    DDX_Control(dx, kAddressName, m_addressName);
    DDX_Control(dx, kDataName, m_dataName);
    DDX_Control(dx, kAddressColour, m_addressColour);
    DDX_Control(dx, kDataColour, m_dataColour);
    DDX_Control(dx, kCommandColour, m_commandColour);
    DDX_Control(dx, kRegisterColour, m_registerColour);
    DDX_Control(dx, kTimingColour, m_timingColour);
    DDX_Control(dx, kDataValueColour, m_dataValueColour);
    using R = CfSetup;
    // The combo fields hold list positions, not signal numbers. Colours and locations are absent
    // from this table, so UpdateData alone neither shows nor saves them.
    ExchangeOldFields<R>(dx, setup,
                         {{kIord, OldFieldKind::ComboIndex, &R::iordSelection},
                          {kIowr, OldFieldKind::ComboIndex, &R::iowrSelection},
                          {kAddressBus, OldFieldKind::ComboIndex, &R::addressSelection},
                          {kDataBus, OldFieldKind::ComboIndex, &R::dataSelection},
                          {kAddressName, OldFieldKind::Text, &R::addressName},
                          {kDataName, OldFieldKind::Text, &R::dataName},
                          {kTiming, OldFieldKind::Check, &R::timing},
                          {kRegisterDecode, OldFieldKind::Check, &R::registerDecode},
                          {kShowAddress, OldFieldKind::Check, &R::showAddressValues},
                          {kCommandDecode, OldFieldKind::Check, &R::commandDecode},
                          {kShowData, OldFieldKind::Check, &R::showDataValues}});
}

// Splits the signals by channel count: fewer than two channels for the strobe combos, two or more
// for the bus combos. Both combos of a pair share one list, so with a busList of {2, 3} a
// dataSelection of 1 means signal 3. An empty list only brings up a message here; the dialog still
// opens, and Refusal then keeps it from being confirmed.
void CCFDialog::FillSignalCombos()
{
    const bool chinese = m_language == kPlugLanguageChinese;
    strobeList = ListSignals(m_analyzer, {&m_iord, &m_iowr}, [](int channels) { return channels < 2; });
    if (strobeList.empty())
        AfxMessageBox(chinese ? "您的信号设置缺少合适的读写控制信号!" : "No Usable Read/Write Control Signal!");
    busList = ListSignals(m_analyzer, {&m_addressBus, &m_dataBus}, [](int channels) { return channels >= 2; });
    if (busList.empty())
        AfxMessageBox(chinese ? "您的信号设置缺少合适的地址和数据总线!" : "No Usable Address/Data Buses!");
}

// Rebuilds the list on each call because its entries are made from the chosen bus's name. With no
// bus chosen (-1), or a position beyond busList, the combo is left empty.
void CCFDialog::FillLocation(CComboBox& location, int busSelection, int stored)
{
    location.ResetContent();
    if (busSelection < 0 || busSelection >= static_cast<int>(busList.size())) return;
    FillLocationList(location, m_analyzer.GetSignalName(busList[static_cast<size_t>(busSelection)]), m_language);
    location.SetCurSel(stored);
}

BOOL CCFDialog::OnInitDialog()
{
    COldAnalyzerDlg::OnInitDialog();
    UpdateData(FALSE);  // subclasses the controls
    FillSignalCombos();
    m_addressColour.SetColor(static_cast<COLORREF>(setup.addressColour));
    m_dataColour.SetColor(static_cast<COLORREF>(setup.dataColour));
    m_commandColour.SetColor(static_cast<COLORREF>(setup.commandColour));
    m_dataValueColour.SetColor(static_cast<COLORREF>(setup.dataValueColour));
    m_timingColour.SetColor(static_cast<COLORREF>(setup.timingColour));
    m_registerColour.SetColor(static_cast<COLORREF>(setup.registerColour));
    if (m_language == kPlugLanguageChinese) {
        m_addressBus.SetTipText("选择地址总线信号");
        m_addressName.SetTipText("设置地址虚拟总线的标识名称");
        m_addressLocation.SetTipText("选择地址虚拟总线的显示位置");
        m_addressColour.SetTipText("选择地址虚拟总线的显示颜色");
        m_dataBus.SetTipText("选择数据总线信号");
        m_dataName.SetTipText("设置数据虚拟总线的标识名称");
        m_dataLocation.SetTipText("选择数据虚拟总线的显示位置");
        m_dataColour.SetTipText("选择数据虚拟总线的显示颜色");
        m_iord.SetTipText("选择读控制信号");
        m_iowr.SetTipText("选择写控制信号");
        m_commandColour.SetTipText("设置数据解码的显示颜色");
        m_registerColour.SetTipText("设置地址解码的显示颜色");
        m_timingColour.SetTipText("设置时序解释图的显示显示颜色");
        m_dataValueColour.SetTipText("设置解码读写数据寄存器的显示颜色");
    }
    // Second pass, needed because the combos had no entries during the first one and a selection
    // cannot be set in an empty list. The location lists follow, as they depend on busList.
    UpdateData(FALSE);
    FillLocation(m_addressLocation, setup.addressSelection, setup.addressLocation);
    FillLocation(m_dataLocation, setup.dataSelection, setup.dataLocation);
    return TRUE;
}

BOOL CCFDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // WM_COMMAND packs the control id in the low word of wParam and the notification code in the
    // high word.
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (code == CBN_SELCHANGE && (id == kAddressBus || id == kDataBus)) {
        // The bus now chosen names the locations; the stored choice stays selected.
        UpdateData(TRUE);
        if (id == kAddressBus)
            FillLocation(m_addressLocation, setup.addressSelection, setup.addressLocation);
        else
            FillLocation(m_dataLocation, setup.dataSelection, setup.dataLocation);
        return TRUE;
    }
    return COldAnalyzerDlg::OnCommand(wParam, lParam);
}

// Returns the message to show, or an empty string when the setup can be used. It judges the fields
// of setup, so UpdateData(TRUE) must have run first. DeclareRow and OnOK index the lists unchecked
// and rely on it.
CString CCFDialog::Refusal() const
{
    const bool chinese = m_language == kPlugLanguageChinese;
    auto chosen = [](int selection, const std::vector<int>& list) {
        // Turns down both -1, a combo without a selection, and a position kept from a longer list,
        // such as 3 when only two signals qualify now.
        return selection >= 0 && selection < static_cast<int>(list.size());
    };
    if (!chosen(setup.addressSelection, busList) || !chosen(setup.dataSelection, busList))
        return chinese ? "请选择地址总线和数据总线（两个或更多通道的总线）。"
                       : "Choose an address bus and a data bus (buses of two or more channels).";
    if (!chosen(setup.iordSelection, strobeList) || !chosen(setup.iowrSelection, strobeList))
        return chinese ? "请选择读控制信号和写控制信号（单通道总线）。"
                       : "Choose the IORD and IOWR signals (one-channel buses).";
    return CString();
}

void CCFDialog::DeclareRow(int busSelection, const CString& name, int location, int colour)
{
    const int signal = busList[static_cast<size_t>(busSelection)];
    // The location, 0 or 1, is added to the bus's own index: a bus at index 4 with location 1
    // gives row position 5.
    m_analyzer.AddOutputRow({m_analyzer.GetSignalMask(signal), name, m_analyzer.GetSignalBusIndex(signal) + location,
                             colour, m_analyzer.GetSignalName(signal)});
}

void CCFDialog::OnOK()
{
    if (!UpdateData(TRUE)) return;
    const CString why = Refusal();
    if (!why.IsEmpty()) {
        VYN_TRACE("cf", "settings not confirmed: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        return;
    }
    // Placed after the last early return, so a refused confirmation leaves the analyzer as it was,
    // and before the rows and colours are added anew.
    m_analyzer.ClearAll();
    // The mask keeps the three colour bytes and drops the top byte of the COLORREF.
    setup.addressColour = static_cast<int>(m_addressColour.GetColor() & 0xFFFFFF);
    setup.dataColour = static_cast<int>(m_dataColour.GetColor() & 0xFFFFFF);
    setup.commandColour = static_cast<int>(m_commandColour.GetColor() & 0xFFFFFF);
    setup.dataValueColour = static_cast<int>(m_dataValueColour.GetColor() & 0xFFFFFF);
    setup.timingColour = static_cast<int>(m_timingColour.GetColor() & 0xFFFFFF);
    setup.registerColour = static_cast<int>(m_registerColour.GetColor() & 0xFFFFFF);
    // Any result other than 0, including the -1 of a combo without a selection, is stored as 1, so
    // the location is always 0 or 1.
    setup.addressLocation = m_addressLocation.GetCurSel() == 0 ? 0 : 1;
    setup.dataLocation = m_dataLocation.GetCurSel() == 0 ? 0 : 1;
    DeclareRow(setup.addressSelection, setup.addressName, setup.addressLocation, setup.addressColour);
    DeclareRow(setup.dataSelection, setup.dataName, setup.dataLocation, setup.dataColour);
    const int iord = strobeList[static_cast<size_t>(setup.iordSelection)];
    const int iowr = strobeList[static_cast<size_t>(setup.iowrSelection)];
    // The values fill CFSettings by position. The first five are all int, so a swapped pair would
    // still compile and silently exchange two options.
    m_analyzer.SetSettings({setup.showAddressValues, setup.registerDecode, setup.showDataValues, setup.commandDecode,
                            setup.timing, m_analyzer.GetSignalMask(iord), m_analyzer.GetSignalMask(iowr),
                            m_analyzer.GetSignalName(iord), m_analyzer.GetSignalName(iowr)});
    // Kinds 1 to 4 get their colours here. Value items, kind 0, get none, as each bus's colour
    // went in with its row. The data value colour belongs to the transfer length item.
    m_analyzer.AddKindColour(kCfCommandItem, setup.commandColour);
    m_analyzer.AddKindColour(kCfRegisterItem, setup.registerColour);
    m_analyzer.AddKindColour(kCfLengthItem, setup.dataValueColour);
    m_analyzer.AddKindColour(kCfTimingItem, setup.timingColour);
    // These counts are saved and handed to SerializeState, so they must match the four colours and
    // two rows just added.
    setup.markCount = kCfMaxMarks;
    setup.rowCount = kCfMaxOutputRows;
    COldAnalyzerDlg::OnOK();
}

void CCFDialog::SerializeSettings(CArchive& ar, int version)
{
    if (ar.IsStoring()) {
        const CfSetup& s = setup;
        // The order is the storage format and must equal the reading order below. The locations
        // come last because version 0 sections end before them.
        ar << s.addressColour << s.dataColour << s.commandColour << s.dataValueColour << s.timingColour
           << s.registerColour << s.iordSelection << s.iowrSelection << s.addressSelection << s.addressName << s.timing
           << s.registerDecode << s.showAddressValues << s.commandDecode << s.showDataValues << s.dataSelection
           << s.dataName << s.markCount << s.rowCount << s.addressLocation << s.dataLocation;
        m_analyzer.SerializeState(&ar, s.markCount, s.rowCount);
        return;
    }
    // Read into a copy: the dialog keeps its fields unless the whole section is read.
    CfSetup s;
    ar >> s.addressColour >> s.dataColour >> s.commandColour >> s.dataValueColour >> s.timingColour >>
        s.registerColour >> s.iordSelection >> s.iowrSelection >> s.addressSelection >> s.addressName >> s.timing >>
        s.registerDecode >> s.showAddressValues >> s.commandDecode >> s.showDataValues >> s.dataSelection >>
        s.dataName >> s.markCount >> s.rowCount;
    // For version 0 the locations keep the defaults of a fresh CfSetup.
    if (version != 0) ar >> s.addressLocation >> s.dataLocation;
    // Bad counts throw here, before setup is replaced.
    m_analyzer.SerializeState(&ar, s.markCount, s.rowCount);
    setup = s;
}
