#pragma once
// Where the older dialogs find their help topics: the language folder under the host program's
// folder and the topic inside its "vynTrace.chm". Opening the topic is the help service's job.
#include "platform/core/CString.h"

// The running host program's folder, without a trailing separator.
CString GetAppFolder();
// "<folder>/Language/Chinese/vynTrace.chm::<topic>" (English for any language but 936).
CString HelpTopicPath(const CString& appFolder, int language, const char* topic);

// The older plug-ins' topics.
inline constexpr char kI2cSetupTopic[] = "/chajianfenxi/bus-analy/i2cbus.htm";
inline constexpr char kI2cTriggerTopic[] = "/chajianfenxi/insspring/i2cspring.htm";
inline constexpr char kSsiSetupTopic[] = "/chajianfenxi/bus-analy/ssitbus.htm";
inline constexpr char kSsiTriggerTopic[] = "/chajianfenxi/insspring/ssispring.htm";
inline constexpr char kCfSetupTopic[] = "/chajianfenxi/protocol-analy/cfprotocol.htm";
inline constexpr char kAdSetupTopic[] = "/chajianfenxi/bus-analy/adbus.htm";
