#pragma once
// CDriverPreload: every driver library of the driver list opened on a thread of its own while the
// program makes its main window. A new document's device choice loads every installed driver to
// find the attached analyzer; its loads on the UI thread then find the libraries mapped and
// relocated already, and cost little. Nothing of a driver runs here: only the loader's work.
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/core/DynamicLibrary.h"

class CDriverPreload {
public:
    CDriverPreload();
    // The device choice holds what it keeps: the thread closes its own loads (a library no
    // document holds is unloaded) and ends, while the caller goes on to show the window.
    void Release();
    // Releases, if that was not done, and waits for the thread.
    ~CDriverPreload();
    CDriverPreload(const CDriverPreload&) = delete;
    CDriverPreload& operator=(const CDriverPreload&) = delete;

private:
    std::vector<HMODULE> m_libraries;  // the thread's alone
    std::binary_semaphore m_released{0};
    bool m_releaseGiven = false;
    std::thread m_thread;
};
