#pragma once
// The HART plug-in's trigger: the shared UART trigger page and builders bound to its record.
#include "HartSettings.h"
#include "UartTrigger.h"

namespace hart_ids {
constexpr UINT kTriggerStartBit = uart_trigger_ids::kStartBit, kTriggerData = uart_trigger_ids::kData,
               kTriggerText = uart_trigger_ids::kText, kTriggerTextCaption = uart_trigger_ids::kTextCaption;
constexpr UINT kTriggerRxd = uart_trigger_ids::kRxd, kTriggerTxd = uart_trigger_ids::kTxd,
               kTriggerPrecision = uart_trigger_ids::kPrecision,
               kTriggerPrecisionCaption = uart_trigger_ids::kPrecisionCaption;
constexpr UINT kTriggerPicture = uart_trigger_ids::kPicture, kTriggerEcho = uart_trigger_ids::kEcho,
               kTriggerReason = uart_trigger_ids::kReason;
}  // namespace hart_ids

// The record's choices are the trigger's own: the two enumerations hold the same numbers.
static_assert(int{kHartParityNone} == int{kUartParityNone} && int{kHartParitySpace} == int{kUartParitySpace});
static_assert(int{kHartTriggerNoLine} == int{kUartTriggerNoLine} && int{kHartTriggerTxd} == int{kUartTriggerTxd});
static_assert(int{kHartTriggerStartBit} == int{kUartTriggerStartBit} && int{kHartTriggerData} == int{kUartTriggerData});

class CHartTriggerDlg : public CUartTriggerDlg {
public:
    CHartTriggerDlg(CHartSettings* settings, UINT templateId, CWnd* parent);
    static void RegisterTemplates(HINSTANCE module);
};
