#pragma once
// CDriverPreload: every driver library of the driver list opened on a thread of its own while the
// program makes its main window. A new document's device choice loads every installed driver to
// find the attached analyzer; its loads on the UI thread then find the libraries mapped and
// relocated already, and cost little. Nothing of a driver runs here: only the loader's work.
#include <thread>
#include <vector>

#include "platform/core/DynamicLibrary.h"

class CDriverPreload {
public:
    CDriverPreload();
    // Waits for the thread and closes its loads: a library no document holds is unloaded.
    ~CDriverPreload();
    CDriverPreload(const CDriverPreload&) = delete;
    CDriverPreload& operator=(const CDriverPreload&) = delete;

private:
    std::vector<HMODULE> m_libraries;  // written by the thread alone until it is joined
    std::thread m_thread;
};
