#pragma once
// The fastest CAN bus the plug-in decodes: its settings' bound, and what the signal generator may
// tell it.
inline constexpr int kCanMaxBusFrequency = 1500;  // kbit/s
