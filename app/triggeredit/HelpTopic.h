#pragma once
// A topic of the program's help ("<language folder>\vynTrace.chm::/xiangxishuom/<page>"), shown
// by the help service, which tells the user when help is not installed.
class CWnd;

void ShowHelpTopic(CWnd* caller, const char* page);
