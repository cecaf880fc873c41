#pragma once
// Classes of libWavePane.so that the program and the plug-ins use.
#define WAVEPANE_API __attribute__((visibility("default")))
