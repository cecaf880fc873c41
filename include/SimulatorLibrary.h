#pragma once
// The library of simulated analyzers, as the program names it to the platform's USB layer: the
// file beside the drivers and the function it exports to attach models by name,
// int VynSimAttach(const char* commaSeparatedNames).
inline constexpr char kSimulatorLibraryFile[] = "Hardware/libVynSim.so";
inline constexpr char kSimulatorAttachExport[] = "VynSimAttach";
