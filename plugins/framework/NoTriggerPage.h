#pragma once
// A build of a plug-in that lists no trigger page although it carries its trigger code (the CAN
// plug-in's build of the seventeen-slot base): ShowTrigger answers NULL, so the host offers no
// protocol trigger for it, while GetTrigger still answers as the plug-in's base does.
#include "ILogicPlug.h"

template <class PlugBase>
class CNoTriggerPage : public PlugBase {
public:
    using PlugBase::PlugBase;

    CWnd* ShowTrigger(const PlugCaptureInfo*, CWnd*) final { return nullptr; }
};
