#pragma once
// The slots every plug-in supplies, as a small fake on the base under test: it counts the
// settings it applies and keeps the buses its decode context held then.
#include "framework/PlugCore.h"

template <class Base>
class FakePlugOn : public Base {
public:
    int applied = 0;
    const PlugBusArray* busesWhenApplied = nullptr;
    BOOL ApplySettings() override
    {
        busesWhenApplied = this->Context().buses;
        return ++applied, TRUE;
    }
    BOOL CheckBuses() override { return TRUE; }
    BOOL Decode() override { return TRUE; }
    BOOL GetRows(PlugRowList*) override { return TRUE; }
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }
    int Draw(CDC*, int, int, int, int, LONGLONG, LONGLONG) override { return 0; }
    int GetName(char*) override { return 1; }
    int GetDescription(char*) override { return 1; }
    int GetVersion(char*) override { return 1; }
    int GetId(char*) override { return 1; }
};
