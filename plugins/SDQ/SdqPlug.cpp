/*
 * Supplies what the XML protocol engine needs for SDQ: decoding rules, the packet description and
 * the timing set, together with a settings record and its dialog. The dialog templates are built
 * in code, one for each language, and registered before use by RegisterResources(). While the
 * dialog is open, its data exchange works directly on the settings object it was given; the bus
 * and the row position go through the one-bus base class, the name and the display format are
 * handled here.
 */
#include "SdqPlug.h"

#include "DialogRows.h"
#include "SdqDocuments.h"
#include "framework/PlugDialogs.h"

using namespace sdq_ids;
using namespace vyn::ui;

namespace {

const PlugDescriptor kSdqDescriptor{"SDQ", "1.0", SameText("SDQ"), SameText("SDQ")};

// Strict bits, whole transactions only, no unbounded repetition, a row from 4 items.
const XmlProtocolRules kSdqRules{false, false, 1, 0, 4};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // a row goes before or after its bus

DialogTemplate SetupTemplate(bool chinese)
{
    auto t = [chinese](const char* zh, const char* en) { return chinese ? zh : en; };
    CDialogRows rows(t("SDQ设置", "SDQ Setup"), chinese);
    rows.Group(t("总线设置", "Bus Property"));
    rows.Field(t("总线", "Bus"), kBus, ControlKind::ComboDropList);
    rows.Group(t("虚拟总线设置", "Result Setup"));
    rows.Field(t("名称", "Name"), kName, ControlKind::Edit);
    rows.Field(t("显示位置", "OutPlace"), kPosition, ControlKind::ComboDropList);
    // The order of the buttons is the meaning of displayFormat: hex 0, decimal 1, ASCII 2. The ids
    // are consecutive, and the field's choice names follow the same order.
    rows.Radios(t("显示方式", "Show Type"), {kHex, kDecimal, kAscii},
                {t("十六进制", "Hex"), t("十进制", "Decimal"), t("字符", "ASCII")});
    return rows.Finish();
}

}  // namespace

const CSettingsFields& CSDQSettings::Fields()
{
    using S = CSDQSettings;
    // The same version is given twice, so a record of another version is refused: one that starts
    // with 3 fails to load.
    static const CSettingsFields fields =
        CSettingsFields("sdq", kSdqSettingsVersion, kSdqSettingsVersion,
                        {
                            BusField("busIndex", &S::busIndex),
                            IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition),
                            TextField("rowName", &S::rowName),
                            ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
                        })
            .ShortRecordsLoad();
    return fields;
}

// The base gets pointers into the settings record, and m_settings keeps one too, so the record
// must outlive the dialog.
CSDQSetupDlg::CSDQSetupDlg(const PlugCaptureInfo* info, CSDQSettings* settings, int language, UINT templateId,
                           CWnd* parent)
    : COneBusSetupDlg(info, &settings->busIndex, &settings->rowPosition, language, templateId, parent),
      m_settings(settings)
{}

void CSDQSetupDlg::RegisterTemplates(HINSTANCE module)
{
    // The Chinese template takes the base id and the English one the id after it.
    RegisterDialog(module, kPlugSetupDialog, SetupTemplate(true));
    RegisterDialog(module, kPlugSetupDialog + 1, SetupTemplate(false));
}

void CSDQSetupDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    ExchangeBus(dx, kBus, kPosition);
    DDX_Control(dx, kName, m_name);
    DDX_Text(dx, kName, m_settings->rowName);
    // Stores the index of the chosen button in the group that starts at kHex, so Decimal gives 1.
    DDX_Radio(dx, kHex, m_settings->displayFormat);
}

BOOL CSDQSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);  // subclasses the controls
    FillBusLists();
    // Exchanges once more because the stored bus and position can be selected only after the lists
    // have been filled.
    UpdateData(FALSE);
    return TRUE;
}

BOOL CSDQSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The base class sees each command first; what it does not handle goes on to the normal dialog
    // routing.
    if (OnBusCommand(LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam)))) return TRUE;
    return CDialog::OnCommand(wParam, lParam);
}

void CSDQSetupDlg::OnOK()
{
    // The controls are read before the bus is confirmed, and the dialog stays open if either step
    // fails.
    if (!UpdateData(TRUE) || !ConfirmBus()) return;
    EndDialog(IDOK);
}

CSDQPlug::CSDQPlug() : CXmlProtocolPlug(kSdqDescriptor, kSdqRules) { ApplySettings(); }

void CSDQPlug::RegisterResources(HINSTANCE module)
{
    CSDQSetupDlg::RegisterTemplates(module);
    RegisterEmptyTriggerTemplates(module);
}

CString CSDQPlug::DescriptionText() const { return SdqPacketDescription(); }

CString CSDQPlug::TimingText() const { return SdqTiming(); }

VYN_PLUG_ENTRY(CSDQPlug)
