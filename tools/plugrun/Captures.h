#pragma once
// The captures the runner can give a plug-in: a raw sample file, the simulated analyzers'
// traffic, and the synthesisers.
#include <memory>
#include <string>
#include <vector>

#include "EdgeCapture.h"

// Samples of ceil(channels / 8) little-endian bytes each; null with the reason in error.
std::unique_ptr<CEdgeCapture> LoadRawCapture(const std::string& path, int channels, std::string* error);
// The capture as such a file; false with the reason in error.
bool WriteRawCapture(CEdgeCapture& capture, int channels, const std::string& path, std::string* error);
// `samples` samples of the simulated analyzers' default traffic on 32 channels at 200 MHz.
std::unique_ptr<CEdgeCapture> SimulatedCapture(LONGLONG samples);
inline constexpr double kSimulatedRate = 2e8;
