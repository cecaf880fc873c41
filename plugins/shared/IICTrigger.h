#pragma once
// The two-wire trigger: a START, a STOP, or a 7-bit address with a direction and an acknowledge.
// The builders turn the choice into trigger-language text or compiled trigger records over the
// SCL and SDA channels; CIICTriggerDlg is the page where the user makes the choice, bound to
// four fields of a plug-in's settings record (triggerKind, direction, response, addressText).
#include "framework/BusReader.h"
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"
#include "framework/TriggerForm.h"
#include "platform/core/CString.h"
#include "platform/ui/Resources.h"

enum IICTriggerKind { kIicTriggerStart = 0, kIicTriggerStop = 1, kIicTriggerAddress = 2 };
enum IICTriggerDirection { kIicTriggerRead = 0, kIicTriggerWrite = 1 };

struct IICTriggerSetup {
    int kind = kIicTriggerAddress;
    int direction = kIicTriggerRead;
    int response = 0;  // 0 ACK, 1 NACK
    CString addressText;
    bool eightBitAddress = false;  // the text is the 8-bit form (address in bits 7 to 1)
};

struct IICTriggerMasks {
    DWORD scl = 0;
    DWORD sda = 0;
};

// Every reason below is a sentence in `language` (kPlugLanguageChinese or another code page).

// The buses' channels as words of channels 0-31: false with the reason when a bus did not load
// (its mask is empty) or holds a channel above 31.
bool ResolveIicTriggerMasks(const CBusReader& scl, const CBusReader& sda, IICTriggerMasks* masks, CString* why,
                            int language = kPlugLanguageEnglish);
// The 7-bit address of the setup's text: false with the reason when the text is not a decimal or
// "0x" hexadecimal number of the form (0..0x7F for a 7-bit text, 0..0xFF for an 8-bit one).
bool ParseIicTriggerAddress(const IICTriggerSetup& setup, int* address7, CString* why,
                            int language = kPlugLanguageEnglish);

// The trigger-language program; FALSE with the reason (no text) when the masks are empty or the
// address does not parse.
BOOL BuildIicTriggerProgram(const IICTriggerSetup& setup, const IICTriggerMasks& masks, CString* text, CString* why,
                            int language = kPlugLanguageEnglish);
// The records into table (kPlugTriggerTableBytes): 3 for START and STOP, 30 for an address; 0
// with the reason for another kind, empty masks or an address that does not parse.
int BuildIicTriggerRecords(const IICTriggerSetup& setup, const IICTriggerMasks& masks, BYTE* table, CString* why,
                           int language = kPlugLanguageEnglish);

// The step texts the program is made of (labels before the zero-label clean-up).
std::string BuildStartTriggerText(const std::string& target);
std::string BuildStopTriggerText(const std::string& target);
std::string BuildBitTriggerText(const std::string& label, int bit, const std::string& then,
                                const std::string& otherwise);
std::string BuildAddressTriggerText(int address7, const std::string& then, const std::string& otherwise);
std::string BuildReadWriteTriggerText(int direction, const std::string& target);
std::string BuildAckTriggerText(int response, const std::string& target);

namespace iic_trigger_ids {
constexpr UINT kStart = 4018, kStop = 4019, kAddress = 4020, kAddressText = 4032, kRead = 4026, kWrite = 4027,
               kAck = 4028, kNack = 4029, kPicture = 4030, kHint = 4031, kAddressLabel = 4033;
constexpr UINT kAddressBitmap = 4012, kStopBitmap = 4014, kStartBitmap = 4015;
}  // namespace iic_trigger_ids

// The page's templates (4002 Chinese, 4003 English) and its three pictures.
void RegisterIicTriggerTemplates(HINSTANCE module);
// The pictures of the three trigger kinds (SCL above SDA) under the ids given.
void RegisterIicTriggerPictures(HINSTANCE module, UINT start, UINT stop, UINT address);

// The page bound to the four trigger fields.
class CIICTriggerPage : public CTriggerFormPage {
public:
    struct Fields {
        int* kind;
        int* direction;
        int* response;
        CString* addressText;
    };
    CIICTriggerPage(Fields fields, UINT templateId, CWnd* parent);
    // The shown page's choice into the fields; 1. A page never shown leaves them.
    BOOL SaveTriggerSettings() override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowKind(int kind);

    Fields m_fields;
    CMyStrEdit m_addressEdit;
    CMyStatic m_hint;
    CStatic m_picture;
    CBitmap m_bitmap;
};

template <class Settings>
class CIICTriggerDlg : public CIICTriggerPage {
public:
    CIICTriggerDlg(Settings* s, UINT templateId, CWnd* parent)
        : CIICTriggerPage({&s->triggerKind, &s->direction, &s->response, &s->addressText}, templateId, parent)
    {}
};
