/*
 * Lays out the A/D settings form, moves the user's choices between its controls, the dialog record
 * and the analyzer, and reads and writes both parts of the settings section. Opening the dialog
 * fills the bus list first, because the position entries are worded after the selected bus.
 * Confirming checks the chosen bus and only then replaces the analyzer's output row and hands over
 * width and data type. Combo boxes deal in indices, so the maps built with the bus list are what
 * turn a choice back into an analyzer signal. Loading works on copies that reach the dialog and
 * the analyzer together at the end.
 */
#include "AdDialogs.h"

#include "framework-old/HelpTopics.h"
#include "framework-old/OldForm.h"
#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

using namespace ad_ids;

namespace {

using namespace vyn::ui;

// Both filters in FillBusList use this limit, one with >= and one with <, so a signal lands in
// exactly one of the two maps.
constexpr int kMinBusChannels = 2;
// The smallest row record: colour, mask, position and two empty names, each an archive string
// whose length of 0 to 254 takes one byte.
constexpr ULONGLONG kMinRowBytes = 4 + sizeof(ChannelMask) + 4 + 1 + 1;

// The order is part of the stored format: the combo index goes unchanged into dataType, so entry 2
// must stay the one that means kAdTwosComplement.
const LanguageText kDataTypes[] = {{"无符号", "Unsigned"}, {"原码", "True Code"}, {"补码", "Complement Code"}};

const OldForm& SetupDialogForm()
{
    // Static, because the function returns a reference to it; it is built on the first call and
    // carries the texts of both languages.
    static const OldForm form{
        {"A/D设置", "A/D Setup"},
        0,
        440,
        300,
        {
            Placed(IDC_STATIC, ControlKind::GroupBox, {"基本设置", "Base Setup"}, 12, 10, 416, 92),
            Placed(IDC_STATIC, ControlKind::Static, {"A/D输出", "A/D Output:"}, 24, 37, 130, 20),
            Placed(kBus, ControlKind::ComboDropList, "", 160, 34, 256, 24),
            Placed(IDC_STATIC, ControlKind::Static, {"数据类型", "Data Type"}, 24, 67, 130, 20),
            Placed(kDataType, ControlKind::ComboDropList, "", 160, 64, 256, 24),
            Placed(IDC_STATIC, ControlKind::GroupBox, {"A/D虚拟总线属性", "Coversion Result Setup"}, 12, 110, 416, 136),
            Placed(IDC_STATIC, ControlKind::Static, {"名称", "Result Name:"}, 24, 137, 130, 20),
            Placed(kName, ControlKind::Edit, "", 160, 134, 256, 24),
            Placed(IDC_STATIC, ControlKind::Static, {"显示位置", "Location:"}, 24, 172, 130, 20),
            Placed(kPosition, ControlKind::ComboDropList, "", 160, 169, 256, 24),
            Placed(IDC_STATIC, ControlKind::Static, {"颜色", "Color:"}, 24, 209, 130, 20),
            Placed(kColour, ControlKind::OwnerDrawButton, "COLOR", 160, 206, 80, 24),
            Placed(kHelp, ControlKind::PushButton, {"帮助", "&Help"}, 12, 262, 90, 26),
            Placed(IDOK, ControlKind::DefPushButton, {"确定", "&OK"}, 242, 262, 90, 26),
            Placed(IDCANCEL, ControlKind::PushButton, {"取消", "&Cancel"}, 338, 262, 90, 26),
        }};
    return form;
}

// A mask goes out as its words in order, each as an int; LoadMask must read the same number of
// words the same way.
void StoreMask(CArchive& ar, const ChannelMask& mask)
{
    for (DWORD word : mask.Words)
        ar << static_cast<int>(word);
}

ChannelMask LoadMask(CArchive& ar)
{
    ChannelMask mask;
    for (DWORD& word : mask.Words) {
        int value = 0;
        ar >> value;
        word = static_cast<DWORD>(value);
    }
    return mask;
}

// The order of the fields is the file format. Fields of later versions stand at the end, where
// LoadDialogBlock can leave them out for an older section.
void StoreDialogBlock(CArchive& ar, const AdDialogRecord& r)
{
    ar << r.saved << r.busChoice << r.secondChoice << r.secondNumber << r.colour << r.rowName << r.positionChoice
       << r.dataType;
}

// A version 0 section ends after the row name, version 1 adds the position choice and version 2
// the data type. A field the section lacks keeps the value that r came in with, which for
// LoadSettings is the dialog's present one.
void LoadDialogBlock(CArchive& ar, int version, AdDialogRecord& r)
{
    ar >> r.saved >> r.busChoice >> r.secondChoice >> r.secondNumber >> r.colour >> r.rowName;
    if (version >= 1) ar >> r.positionChoice;
    if (version >= 2) ar >> r.dataType;
}

void StoreAnalyzerBlock(CArchive& ar, const AdAnalyzerBlock& b)
{
    StoreMask(ar, b.secondMask);
    // The row count precedes the rows, since the reader needs it both to check the size and to
    // know when to stop.
    ar << b.width << b.secondNumber << b.secondName << b.dataType << static_cast<int>(b.rows.size());
    for (const OutputRowInfo& row : b.rows) {
        ar << row.Colour;
        StoreMask(ar, row.Mask);
        ar << row.Position << row.Name << row.BusName;
    }
}

// FALSE for a row count that is negative or more than what is left could hold.
bool LoadAnalyzerBlock(CArchive& ar, int version, AdAnalyzerBlock& b)
{
    b.secondMask = LoadMask(ar);
    ar >> b.width >> b.secondNumber >> b.secondName;
    // A section before version 2 gives unsigned here, whatever the analyzer had before, while the
    // dialog block keeps its old data type in the same case.
    b.dataType = kAdUnsigned;
    if (version >= 2) ar >> b.dataType;
    int rows = 0;
    ar >> rows;
    // With a 32-byte mask a row takes at least 42 bytes, so a count of 1,000,000 needs 42,000,000
    // bytes to follow. The product is taken in 64 bits, where no int count can overflow it, and
    // the test comes before the loop so that a bad count builds no rows.
    if (rows < 0 || static_cast<ULONGLONG>(rows) * kMinRowBytes > ar.RemainingBytes()) {
        VYN_TRACE("AD", "section refused: %d rows cannot be in what is left of it", rows);
        return false;
    }
    // The caller passes a copy of the analyzer's present block; without this its rows would stay
    // in front of the loaded ones.
    b.rows.clear();
    for (int i = 0; i < rows; ++i) {
        OutputRowInfo row;
        ar >> row.Colour;
        row.Mask = LoadMask(ar);
        ar >> row.Position >> row.Name >> row.BusName;
        b.rows.push_back(row);
    }
    return true;
}

}  // namespace

void CADSetupDlg::RegisterTemplates(HINSTANCE module)
{
    // One form serves both template numbers, as each label carries its Chinese and English text.
    RegisterOldForm(module, kSetupChinese, kSetupEnglish, SetupDialogForm());
}

CADSetupDlg::CADSetupDlg(CADAnalyzer& analyzer) : COldAnalyzerDlg(analyzer), m_analyzer(analyzer)
{
    UseHelpTopic(kAdSetupTopic, kHelp);
}

void CADSetupDlg::DoDataExchange(CDataExchange* dx)
{
    COldAnalyzerDlg::DoDataExchange(dx);
    DDX_Control(dx, kBus, m_bus);
    DDX_Control(dx, kPosition, m_position);
    DDX_Control(dx, kDataType, m_dataType);
    DDX_Control(dx, kColour, m_colour);
    using R = AdDialogRecord;
    // The colour is not among these fields: OnInitDialog puts it on the button and ApplyToAnalyzer
    // reads it back from there.
    ExchangeOldFields<R>(dx, m_record,
                         {{kBus, OldFieldKind::ComboIndex, &R::busChoice},
                          {kName, OldFieldKind::Text, &R::rowName},
                          {kPosition, OldFieldKind::ComboIndex, &R::positionChoice},
                          {kDataType, OldFieldKind::ComboIndex, &R::dataType}});
}

BOOL CADSetupDlg::OnInitDialog()
{
    COldAnalyzerDlg::OnInitDialog();
    for (const LanguageText& type : kDataTypes)
        m_dataType.AddString(type.For(m_language));
    FillBusList();
    // A stored choice outside the current bus list shows no bus chosen.
    const bool known = m_record.busChoice >= 0 && static_cast<size_t>(m_record.busChoice) < m_busMap.size();
    m_bus.SetCurSel(known ? m_record.busChoice : -1);
    FillPositionList();
    m_colour.SetColor(static_cast<COLORREF>(m_record.colour));
    m_position.SetCurSel(m_record.positionChoice);
    // Selected only now that the strings are in the list, since a combo box cannot select an entry
    // it does not have yet.
    m_dataType.SetCurSel(m_record.dataType);
    SetDlgItemText(static_cast<int>(kName), m_record.rowName);
    return TRUE;
}

// Entry i of the bus list stands for signal m_busMap[i], so list and map must be filled together.
// The signals of m_singleMap go to no control; only ApplyToAnalyzer uses them, for a second choice
// held in the record. The first bus is preselected until OnInitDialog sets the stored choice.
void CADSetupDlg::FillBusList()
{
    m_busMap = ListSignals(m_analyzer, {&m_bus}, [](int channels) { return channels >= kMinBusChannels; });
    m_singleMap = ListSignals(m_analyzer, {}, [](int channels) { return channels < kMinBusChannels; });
    m_bus.SetCurSel(0);
}

// The entries name the selected bus, such as "Before DATA" and "After DATA", so they are rebuilt
// whenever the selection changes. With no bus selected the list stays empty.
void CADSetupDlg::FillPositionList()
{
    m_position.ResetContent();
    const int chosen = m_bus.GetCurSel();
    if (chosen < 0) return;
    CString name;
    m_bus.GetLBText(chosen, name);
    FillLocationList(m_position, name, m_language);
    m_position.SetCurSel(m_record.positionChoice);
}

BOOL CADSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(static_cast<DWORD>(wParam)) == kBus && HIWORD(static_cast<DWORD>(wParam)) == CBN_SELCHANGE) {
        // Taken into the record before the refill, which empties the list and then selects from
        // the record. "After DATA" thus becomes "After ADDR" when the user changes the bus; an
        // empty selection (-1) counts as 0.
        m_record.positionChoice = std::max(0, m_position.GetCurSel());
        FillPositionList();
        return TRUE;
    }
    return COldAnalyzerDlg::OnCommand(wParam, lParam);
}

void CADSetupDlg::OnOK()
{
    // On a refusal the window stays open with the user's entries, so the choice can be corrected.
    if (!ApplyToAnalyzer()) return;
    m_record.saved = 1;
    COldAnalyzerDlg::OnOK();  // hides the window and tells the host
}

BOOL CADSetupDlg::ApplyToAnalyzer()
{
    // UpdateData writes straight into m_record. After a successful exchange the new values move to
    // a copy and the old record returns, so that a refusal below leaves the record as it was.
    const AdDialogRecord kept = m_record;
    if (!UpdateData(TRUE)) return FALSE;
    AdDialogRecord edited = m_record;
    m_record = kept;
    const bool chinese = m_language == kPlugLanguageChinese;
    CString why;
    int signal = -1;
    // The index is range-checked before m_busMap is read with it, which also catches -1 for no
    // selection. In the refused cases signal stays -1 and the width test is skipped.
    if (m_busMap.empty())
        why = chinese ? "没有两条及以上通道的总线可选。" : "There is no bus of two or more channels to choose.";
    else if (edited.busChoice < 0 || static_cast<size_t>(edited.busChoice) >= m_busMap.size())
        why = chinese ? "请选择A/D输出总线。" : "Choose the bus of the A/D output.";
    else
        signal = m_busMap[static_cast<size_t>(edited.busChoice)];
    if (signal >= 0 && m_analyzer.GetSignalChannelCount(signal) > kAdMaxWidth)
        why.Format(chinese ? "总线%s的通道太多（最多%d条）。" : "The bus %s has more than %d channels.",
                   m_analyzer.GetSignalName(signal).GetString(), kAdMaxWidth);
    if (!why.IsEmpty()) {
        // The analyzer keeps its row.
        VYN_TRACE("AD", "settings refused: %s", why.GetString());
        AfxMessageBox(why);
        return FALSE;
    }
    m_record = edited;
    m_record.colour = static_cast<int>(m_colour.GetColor());
    // Reached only after every check has passed, so the old row goes away only when a new one is
    // ready to replace it.
    m_analyzer.ClearAll();
    OutputRowInfo row;
    row.Mask = m_analyzer.GetSignalMask(signal);
    row.Name = m_record.rowName;
    // Choice 0 takes the place of the bus itself and choice 1 the place behind it: for a bus at
    // index 2 the row goes to 2 or 3.
    row.Position = m_analyzer.GetSignalBusIndex(signal) + m_record.positionChoice;
    row.Colour = m_record.colour;
    row.BusName = m_analyzer.GetSignalName(signal);
    m_analyzer.AddOutputRow(row);
    SelectedBusInfo selected;
    // The second choice counts from 1, with 0 for none: choice 1 is m_singleMap[0]. Without one,
    // the mask stays empty and the number -1.
    if (m_record.secondChoice > 0 && static_cast<size_t>(m_record.secondChoice) <= m_singleMap.size()) {
        const int second = m_singleMap[static_cast<size_t>(m_record.secondChoice - 1)];
        selected.mask = m_analyzer.GetSignalMask(second);
        selected.name = m_analyzer.GetSignalName(second);
        selected.number = m_record.secondNumber;
    }
    // Width and data type describe the A/D bus, whereas mask, name and number in the same
    // structure belong to the second signal.
    selected.width = m_analyzer.GetSignalChannelCount(signal);
    selected.dataType = m_record.dataType;
    m_analyzer.SetSelectedBus(selected);
    return TRUE;
}

void CADSetupDlg::SerializeSettings(CArchive& ar, int version)
{
    // Storing writes the newest layout and ignores the version; only loading depends on it. The
    // dialog's part must come first in both directions.
    if (ar.IsStoring()) {
        StoreDialogBlock(ar, m_record);
        StoreAnalyzerBlock(ar, m_analyzer.Block());
        return;
    }
    LoadSettings(ar, version);
}

BOOL CADSetupDlg::LoadSettings(CArchive& ar, int version)
{
    // Read whole into copies: a section that cannot be read changes nothing.
    AdDialogRecord record = m_record;
    AdAnalyzerBlock block = m_analyzer.Block();
    try {
        LoadDialogBlock(ar, version, record);
        // A row count that cannot fit and an archive that ends too early have the same outcome:
        // the copies are dropped and FALSE is returned.
        if (!LoadAnalyzerBlock(ar, version, block)) return FALSE;
    } catch (const CArchiveException& e) {
        VYN_TRACE("AD", "section refused: %s", e.what());
        return FALSE;
    }
    m_record = record;
    m_analyzer.SetBlock(block);
    return TRUE;
}
