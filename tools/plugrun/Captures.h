#pragma once
// The captures the runner can give a plug-in: a raw sample file, the simulated analyzers'
// traffic, and the buses named on the command line.
#include <memory>
#include <string>
#include <vector>

#include "EdgeCapture.h"
#include "ILogicPlug.h"
#include "RunCapture.h"

// A raw sample file (RunCaptureFromFile), read a stretch at a time and kept as runs or samples. A
// compressed file is refused with the command that unpacks it; null with the reason in error.
std::unique_ptr<CRunCapture> LoadRawCapture(const std::string& path, int channels, std::string* error,
                                            CaptureForm form = CaptureForm::Chosen);
// The capture as such a file; false with the reason in error.
bool WriteRawCapture(CEdgeCapture& capture, int channels, const std::string& path, std::string* error);
// `samples` samples of the simulated analyzers' default traffic on 32 channels at 200 MHz.
std::unique_ptr<CEdgeCapture> SimulatedCapture(LONGLONG samples);
inline constexpr double kSimulatedRate = 2e8;

// "NAME=c,c,..." as a bus of those channels (each below `channels`, none twice); false with the
// reason in error.
bool ParseBus(const std::string& text, int channels, PlugBusEntry* bus, std::string* error);
