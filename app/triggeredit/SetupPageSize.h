#pragma once
// The setup sheet's pages (buses, sampling, trigger) share one size, so the sheet keeps its size
// from tab to tab. The trigger page is built here, below the sheet, so its size is kept here too.
inline constexpr int kSetupPageWidth = 960;
inline constexpr int kSetupPageHeight = 480;
