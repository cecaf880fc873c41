#pragma once
// A built plug-in loaded from a folder of plug-ins (the build's, in the tests), as the program
// loads it; `plug` is null when the library or its factory is missing.
#include <string>

#include "ILogicPlug.h"
#include "platform/core/DynamicLibrary.h"

struct LoadedPlug {
    CDynamicLibrary library;
    ILogicPlug* plug = nullptr;
    LoadedPlug(const std::string& folder, const std::string& name) : library((folder + "/" + name + ".plu").c_str())
    {
        if (auto create = library.Function<CreatePlugProc>(kCreatePlugSymbol)) plug = create();
    }
    ~LoadedPlug() { delete plug; }
    LoadedPlug(const LoadedPlug&) = delete;
    LoadedPlug& operator=(const LoadedPlug&) = delete;
};
