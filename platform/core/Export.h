#pragma once
// Symbols of libplatform.so that other libraries use. Everything else stays hidden.
#define PLATFORM_API __attribute__((visibility("default")))
// For extern "C" factories of drivers and plug-ins (CreateDevice, CreatePlug, CreateWavePane).
#define VYN_EXPORT extern "C" __attribute__((visibility("default")))
