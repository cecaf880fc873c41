#pragma once
// Every text and dialog the program registers, registered at once, for the tests that check them
// all (the English file, the dialogs' layout).
#include "AboutDlg.h"
#include "BusPage.h"
#include "ContainerDlg.h"
#include "DevInfoDlg.h"
#include "DeviceSelectDlg.h"
#include "DocumentStrings.h"
#include "ExportFileDlg.h"
#include "FindDlg.h"
#include "GotoMarkDlg.h"
#include "MarkToMarkDlg.h"
#include "PlugManagerDlg.h"
#include "ProgressDlg.h"
#include "SamplePage.h"
#include "ShellResources.h"
#include "StateStepDlgs.h"
#include "TriggerRootDlg.h"
#include "UserInfoDlg.h"

// The setup sheet's pages and the trigger editors' dialogs register their texts as they are made.
inline void RegisterSetupSheetTexts()
{
    CBusPage buses;  // a bus list too, for the trigger page's editors
    CSamplePage sampling(nullptr);
    CTriggerRootDlg trigger(buses, "");  // with its simple-trigger page and state-machine editor
    CSetupTLDlg triggerText;
    CContainerDlg container;
    CStateMachineModel model;
    StateEditorContext context{model, buses};
    CStataDlg step(context, 0);  // with the condition and action rows
}

// Every library of the program that registers texts, registering them.
inline void RegisterProgramTexts()
{
    RegisterShellResources();
    RegisterSetupSheetTexts();
    RegisterAppCommandStrings();
    RegisterAboutDialog();
    RegisterDevInfoDialog();
    RegisterUserInfoDialog();
    RegisterDeviceSelectDialog();
    DocumentString(IDS_BUSY_STOP_FIRST);
    RegisterExportRangeDialog();
    RegisterProgressDialog();
    RegisterMarkToMarkDialog();
    RegisterPlugManagerDialog();
    RegisterFindDialog();
    RegisterGotoMarkDialog();
}
