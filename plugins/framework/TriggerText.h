#pragma once
// Pieces of trigger-language programs that plug-ins assemble their trigger text from. Texts of
// any length are built whole (no fixed formatting buffer), so long bus names are never cut.
#include <string>

// The trigger language's keywords.
namespace TriggerKeywords {
inline const std::string kChanged = "changed", kPresent = "present", kOccurs = "occurs", kLasts = "lasts",
                         kSync = "sync ", kGoes = "goes", kHigh = "high", kLow = "low", kClear = "clear", kInc = "inc",
                         kDes = "des", kStart = "start", kStop = "stop", kHold = "hold", kTrigger = "trigger",
                         kPre = "pre", kSelf = "self", kNext = "next", kBus = "BUS", kTimer = "timer[0]",
                         kCounter = "counter[0]";
}

std::string FormatStepLabel(const std::string& label, int index);  // "label_index"
std::string FormatStepLabel0(const std::string& label);
std::string IfClause(const std::string& condition);  // " : if( condition )"
// "{thenActionsgoto thenTarget;} else {elseActionsgoto elseTarget;}\r\n"
std::string BranchClause(const std::string& thenActions, const std::string& thenTarget, const std::string& elseActions,
                         const std::string& elseTarget);
std::string GotoElse(const std::string& thenTarget, const std::string& elseTarget);
std::string DurationCondition(const std::string& a, const std::string& b, int ns);          // "ab<n>ns"
std::string TimeWindowCondition(int lowNs, int highNs);                                     // "<l>ns<time<<h>ns"
std::string JoinSpaced(const std::string& a, const std::string& b);                         // " a b"
std::string JoinSpaced3(const std::string& a, const std::string& b, const std::string& c);  // "a b c"
std::string PrefixSpace(const std::string& a);
std::string JoinNameIndex(const std::string& a, const std::string& b, int n);    // "ab<n>"
std::string MemberAction(const std::string& object, const std::string& member);  // "object.member;"
// "label_0 : if( bus>=<ns>ns ){actionsgoto target;} else {goto self;}\r\n"
std::string DurationStep(const std::string& label, const std::string& bus, int ns, const std::string& actions,
                         const std::string& target);
// Removes the index-0 suffixes of labels and jump targets ("step_0 :" -> "step :",
// "wait_0_0;" -> "wait;"); "x_05:" and "x_10:" stay.
std::string StripZeroLabels(const std::string& program);
