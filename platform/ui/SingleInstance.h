#pragma once
// One running instance per user: the first start listens on a local socket in the user's
// private runtime folder; a later start finds it there, asks it to come forward and ends.
#include <functional>
#include <memory>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

class PLATFORM_API CSingleInstance {
public:
    // `name` tells programs apart (the instance property name); it becomes part of a file name.
    explicit CSingleInstance(const char* name);
    ~CSingleInstance();  // stops listening
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // TRUE when no other instance runs: this one then listens, and each later start calls
    // `onAnotherStart` on the UI thread (by default: restore and raise the main window).
    // FALSE when one runs: it has been asked to come forward.
    BOOL Claim(std::function<void()> onAnotherStart = {});
    BOOL IsFirst() const { return m_first; }
    // Where the socket lies.
    CString GetSocketPath() const { return m_socketPath; }

private:
    struct Listener;
    CString m_socketPath;
    CString m_lockPath;
    BOOL m_first = FALSE;
    std::unique_ptr<Listener> m_listener;
};
