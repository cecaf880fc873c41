#pragma once
// Resource and command ids of the display: the context menu 3001 and its commands, strings,
// dialogs and cursors.
#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "wavepane/WavePaneExport.h"

namespace wavepane {

inline constexpr UINT kMenuId = 3001;
inline constexpr int kBusRowMenu = 0;
inline constexpr int kWaveMenu = 1;
inline constexpr int kSelectionMenu = 2;
inline constexpr int kMarkMenu = 3;
inline constexpr int kChannelRowMenu = 4;

// Sub-menu 0: bus row
inline constexpr UINT kCmdAddBefore = 32776;
inline constexpr UINT kCmdAddAfter = 32777;
inline constexpr UINT kCmdDeleteBus = 32815;
inline constexpr UINT kCmdDisplaySettings = 32826;
inline constexpr UINT kCmdBusProperties = 32814;
// Sub-menu 1: waveform area
inline constexpr UINT kCmdZoomIn = 32793;
inline constexpr UINT kCmdZoomOut = 32794;
inline constexpr UINT kCmdZoomFit = 32795;
inline constexpr UINT kCmdAddMark = 32797;
inline constexpr UINT kCmdGotoTrigger = 32787;
inline constexpr UINT kCmdGotoStart = 32798;
inline constexpr UINT kCmdGotoEnd = 32799;
inline constexpr UINT kCmdWaveProperties = 32821;
inline constexpr UINT kCmdNoAction1 = 32791;
inline constexpr UINT kCmdNoAction2 = 32800;
// Sub-menu 2: after a selection
inline constexpr UINT kCmdZoomSelection = 32805;
inline constexpr UINT kCmdSetQuickTrigger = 32806;
inline constexpr UINT kCmdFindNext = 32807;
inline constexpr UINT kCmdFindPrev = 32809;
inline constexpr UINT kCmdSavePicture = 32822;
inline constexpr UINT kCmdCopyPicture = 32824;
// Sub-menu 3: a mark on the ruler
inline constexpr UINT kCmdDeleteMark = 32812;
inline constexpr UINT kCmdMarkProperties = 32813;
// Sub-menu 4: channel row
inline constexpr UINT kCmdDeleteChannel = 32818;
inline constexpr UINT kCmdChannelProperties = 32819;
// Dynamic items of the waveform area's menu: place mark i, go to mark i.
inline constexpr UINT kCmdPlaceMarkFirst = 40000;
inline constexpr UINT kCmdPlaceMarkLast = 40100;
inline constexpr UINT kCmdGotoMarkFirst = 41000;
inline constexpr UINT kCmdGotoMarkLast = 41100;

// Strings
inline constexpr UINT kStrBusNeedsChannel = 4000;
inline constexpr UINT kStrNameEmpty = 4001;
inline constexpr UINT kStrPlace = 4002;
inline constexpr UINT kStrGoto = 4003;
inline constexpr UINT kStrWidth = 4004;
inline constexpr UINT kStrUngrouped = 4005;
// Ours: the mark dialog's refusal of a time it cannot read.
inline constexpr UINT kStrBadTime = 4006;
// Ours: the title of the chooser that saves the selection's picture.
inline constexpr UINT kStrSavePictureTitle = 4007;

// Dialogs
inline constexpr UINT kDlgBus = 180;
inline constexpr UINT kDlgMark = 183;
inline constexpr UINT kDlgWaveProperties = 3005;
inline constexpr UINT kDlgDisplaySettings = 3009;

// Cursors
inline constexpr UINT kCursorSplitter = 132;
inline constexpr UINT kCursorZoom = 156;
inline constexpr UINT kCursorResize = 3000;
inline constexpr UINT kCursorMark = 3003;
inline constexpr UINT kCursorMarkLeft = 3006;
inline constexpr UINT kCursorMarkRight = 1013;

// The module of the display library, for its resources.
WAVEPANE_API HINSTANCE Module();
// Registers the built-in (Chinese) resources once.
WAVEPANE_API void EnsureResources();
// A string of the display's resources, through its language.
WAVEPANE_API CString LoadText(UINT id);

}  // namespace wavepane
