#pragma once
// Where the older dialogs find their help topics: the language folder under the host program's
// folder and the topic inside its "vynTrace.chm", opened through the platform's help service.
#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CWnd;

// The running host program's folder, without a trailing separator.
CString GetAppFolder();
// "<folder>/Language/Chinese/vynTrace.chm::<topic>" (English for any language but 936).
CString HelpTopicPath(const CString& appFolder, int language, const char* topic);
// Shows `topic` of the help file of `language` under the host program's folder, owned by `owner`;
// the help service tells the user when the help is not installed.
void OpenHelpTopic(CWnd& owner, int language, const char* topic);

// The older plug-ins' topics.
// The I2C settings dialog has a help button of its own besides the Help command.
inline constexpr UINT kI2cSetupHelpButton = 5007;
inline constexpr char kI2cSetupTopic[] = "/chajianfenxi/bus-analy/i2cbus.htm";
inline constexpr char kI2cTriggerTopic[] = "/chajianfenxi/insspring/i2cspring.htm";
inline constexpr char kSsiSetupTopic[] = "/chajianfenxi/bus-analy/ssitbus.htm";
inline constexpr char kSsiTriggerTopic[] = "/chajianfenxi/insspring/ssispring.htm";
inline constexpr char kCfSetupTopic[] = "/chajianfenxi/protocol-analy/cfprotocol.htm";
inline constexpr char kAdSetupTopic[] = "/chajianfenxi/bus-analy/adbus.htm";
