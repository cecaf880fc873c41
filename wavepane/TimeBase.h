#pragma once
// The display's time base: the zoom level on a 1-2-5 ladder of pixels per second, the sample rate,
// and the conversions between sample counts and pixel counts that everything on screen uses.
#include "platform/core/Types.h"
#include "wavepane/WavePaneExport.h"

struct WAVEPANE_API TimeBase {
    static constexpr float kDefaultRate = 1e8f;
    static constexpr int kDefaultLevel = 1;
    static constexpr int kFitStartLevel = 6;
    static constexpr int kLowestLevel = -100;  // the fit search gives up below this (result -101)
    static constexpr int kHighestLevel = 100;  // the maximum search gives up above this (result 101)
    static constexpr int kPixelsPerSampleAtMax = 100;

    float rate = kDefaultRate;  // samples per second
    bool noTimeBase = false;    // the rate given was (nearly) zero: times are sample counts
    int level = kDefaultLevel;
    // At the fit level the scale is the one that fits the whole capture to the waveform area
    // (FitTo), so that zooming to fit fills the window rather than the ladder's step below it.
    int fitLevel = kLowestLevel - 1;
    double fitScale = 0;  // 0: the ladder's scale at the fit level too

    // A rate whose magnitude is below 1e-10 stores 1.0 and sets the no-time-base state.
    void SetSampleRate(float newRate);
    // The rate as the capture document stores it: 0 without a time base.
    float StoredRate() const { return noTimeBase ? 0.0f : rate; }

    double Scale() const { return level == fitLevel && fitScale > 0 ? fitScale : ScaleOfLevel(level, noTimeBase); }
    // The fit level for a capture of `end` samples in `width` pixels, and its scale: the last
    // sample one pixel inside the right edge.
    void FitTo(LONGLONG end, int width);
    // scale x n / rate + 0.5, truncated toward zero.
    LONGLONG SamplesToPixels(LONGLONG samples) const;
    // rate x p / scale, truncated toward zero.
    LONGLONG PixelsToSamples(LONGLONG pixels) const;
    // The first pixel column p (>= from) with PixelsToSamples(p) >= target, found directly rather
    // than column by column; for targets already reached it is `from`.
    LONGLONG FirstPixelReaching(LONGLONG from, LONGLONG target) const;

    // The same conversions at a scale worked out once, for loops over many columns.
    struct Frozen {
        double rate;
        double scale;
        LONGLONG SamplesToPixels(LONGLONG samples) const;
        LONGLONG PixelsToSamples(LONGLONG pixels) const;
        LONGLONG FirstPixelReaching(LONGLONG from, LONGLONG target) const;
    };
    Frozen Freeze() const { return {static_cast<double>(rate), Scale()}; }

    // Pixels per second at a level: base x 10^((L-1) div 3) x {1,2,5}[(L-1) mod 3] for L >= 1 and
    // base / 10^((1-L) div 3) / {1,2,5}[(1-L) mod 3] below, base 1e9 (1 without a time base).
    static double ScaleOfLevel(int level, bool noTimeBase);
};

// The level at which a capture of `end` samples fits `width` pixels: from 6 down while it does
// not fit; the current level when the width is 0.
WAVEPANE_API int FitZoomLevel(const TimeBase& base, LONGLONG end, int width);
// From the fit level up until one sample spans at least 100 pixels.
WAVEPANE_API int MaxZoomLevel(const TimeBase& base, LONGLONG end, int width);
// A level clamped to [fit, max] as zooming does: above the maximum it becomes the maximum, else
// below the fit level it becomes the fit level.
WAVEPANE_API int ClampZoomLevel(const TimeBase& base, int level, LONGLONG end, int width);
// A level read from a file, brought onto the ladder the searches walk (one below the lowest to one
// above the highest, the levels they can give): they step from the display's level one level at a
// time, so a level far off it (one damaged bit) would keep them stepping for a minute.
WAVEPANE_API int LadderLevel(int level);
// The level a capture document's display section leaves, after it is written or read (the level
// already on the ladder): above the maximum it becomes the maximum; below the fit level it becomes
// the fit level only when the fit level is below the maximum and there are samples to fit. A
// display reading its section before it is given its capture (as a document being opened does)
// keeps the stored level: the fit and maximum levels of no samples say nothing of the capture it
// will show.
WAVEPANE_API int SectionZoomLevel(const TimeBase& base, int level, LONGLONG end, int width);
