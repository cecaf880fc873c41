#include "HartTrigger.h"

namespace {

UartTriggerFields TriggerFields(CHartSettings* s)
{
    return {&s->triggerLine,  &s->triggerKind, &s->triggerText, &s->triggerPrecision, &s->triggerValue,
            &s->triggerRatio, &s->rxdUsed,     &s->txdUsed,     &s->baudRate,         &s->dataBits,
            &s->stopBits,     &s->parity,      &s->invert};
}

}  // namespace

CHartTriggerDlg::CHartTriggerDlg(CHartSettings* settings, UINT templateId, CWnd* parent)
    : CUartTriggerDlg(TriggerFields(settings), templateId, parent)
{}

void CHartTriggerDlg::RegisterTemplates(HINSTANCE module)
{
    CUartTriggerDlg::RegisterTemplates(module, {"HART触发设置", "HART Trigger Setup"});
}
