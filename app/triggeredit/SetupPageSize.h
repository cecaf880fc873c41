#pragma once
// The setup sheet's pages (buses, sampling, trigger) share one size, so the sheet keeps its size
// from tab to tab. The trigger page is built here, below the sheet, so its size is kept here too.
// The trigger page's tree widens by up to kLongestNameRoom for a long plug-in name.
inline constexpr int kLongestNameRoom = 120;
inline constexpr int kSetupPageWidth = 960 + kLongestNameRoom;
inline constexpr int kSetupPageHeight = 480;
