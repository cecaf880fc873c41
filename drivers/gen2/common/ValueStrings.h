#pragma once
// Short number texts of the settings pages: trailing zeros trimmed, SI prefixes read and written.
#include <optional>
#include <string>

namespace gen2 {

// "0.500000" -> "0.5", "10.0" -> "10"; a text without '.' stays as it is.
std::string TrimZeros(std::string text);
// "47k" -> 47e3, "4k7" -> 4.7e3, "2m5" -> 2.5e-3, "1.55" -> 1.55. Nothing when the text is no number.
// Numbers are read in the "C" locale, whatever the user's.
std::optional<double> ParseEngineering(const std::string& text);
// 2e8 -> "200M", 5e-9 -> "5n", 1500 -> "1.5k", 0 -> "0".
std::string FormatEngineering(double value);
// The folder of the module (the program when null), with a trailing '/'; empty when unknown.
std::string ModuleFolder(const void* addressInModule);

}  // namespace gen2
