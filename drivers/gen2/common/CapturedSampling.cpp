#include "CapturedSampling.h"

#include <cctype>

#include "ValueStrings.h"
#include "platform/ui/Services.h"

namespace gen2 {

float TimeBase(const K8322ASettings& s) { return s.ClockSource == 1 ? 0.0f : static_cast<float>(s.Rate); }

float TimeBase(const QX8351Settings& s)
{
    // With the external clock and the sample times shown, the samples are timed at 250 MHz.
    return s.ClockSource == 1 ? (s.Compressed ? 250000000.0f : 0.0f) : s.Rate;
}

// With the external clock the rate times nothing: the page's rate waits for the internal clock.
unsigned TimeBaseFields(const K8322ASettings& s) { return kClockSourceField | (s.ClockSource == 1 ? 0 : kRateField); }

unsigned TimeBaseFields(const QX8351Settings& s)
{
    return kClockSourceField | (s.ClockSource == 1 ? kTimeDisplayField : kRateField);
}

K8322ASettings WithTimeBaseOf(K8322ASettings record, const K8322ASettings& captured)
{
    const unsigned fields = TimeBaseFields(captured);
    record.ClockSource = captured.ClockSource;
    if (fields & kRateField) record.Rate = captured.Rate;
    return record;
}

QX8351Settings WithTimeBaseOf(QX8351Settings record, const QX8351Settings& captured)
{
    const unsigned fields = TimeBaseFields(captured);
    record.ClockSource = captured.ClockSource;
    if (fields & kRateField) {
        record.Rate = captured.Rate;
        record.FreqUnitIndex = captured.FreqUnitIndex;  // the page shows the rate in this unit
    }
    // With the external clock the compressed field is the display list's choice.
    if (fields & kTimeDisplayField) record.Compressed = captured.Compressed;
    return record;
}

namespace {

// 2e8 -> "200 MHz", 50 -> "50 Hz".
std::string RateText(float rate)
{
    std::string text = FormatEngineering(rate);
    if (!text.empty() && std::isalpha(static_cast<unsigned char>(text.back())))
        text.insert(text.size() - 1, " ");
    else
        text += " ";
    return text + "Hz";
}

std::string ChineseName(SamplingName s)
{
    if (!s.externalClock) return RateText(s.timeBase);
    return s.timeBase > 0 ? "外部时钟（按 " + RateText(s.timeBase) + " 计时）" : "外部时钟";
}

std::string EnglishName(SamplingName s)
{
    if (!s.externalClock) return RateText(s.timeBase);
    return s.timeBase > 0 ? "external clock, timed at " + RateText(s.timeBase) : "external clock";
}

// The fields a save keeps, the display list's choice named as the page names it.
std::string KeptFieldsText(SamplingName s, bool chinese)
{
    auto text = [chinese](const char* zh, const char* en) { return std::string(chinese ? zh : en); };
    std::string kept = text("时钟源", "clock source");
    if (s.fields & kRateField) kept += text("和采样频率", " and sample rate");
    if (s.fields & kTimeDisplayField)
        kept += s.timeBase > 0 ? text("和显示方式（显示采样时间）", " and display (Display Time)")
                               : text("和显示方式（显示采样个数）", " and display (Display Number)");
    return kept;
}

}  // namespace

std::string CaptureKeepsItsSamplingText(SamplingName captured, SamplingName chosen, bool chinese)
{
    if (chinese)
        return "当前显示的采集数据以" + ChineseName(captured) + "采样。新的采样设置为" + ChineseName(chosen) +
               "，从下次采集起生效；在此之前保存文档时仍保存该采集数据的" + KeptFieldsText(captured, true) +
               "，其他设置按确认的设置保存。";
    const std::string taken =
        captured.externalClock ? "with the " + EnglishName(captured) : "at " + EnglishName(captured);
    return "The capture shown was taken " + taken + ". The new sampling (" + EnglishName(chosen) +
           ") takes effect with the next capture; until then a save keeps the capture's " +
           KeptFieldsText(captured, false) + ", and every other setting as confirmed.";
}

void TellCaptureKeepsItsSampling(SamplingName captured, SamplingName chosen, int codePage)
{
    const bool chinese = codePage == 936;
    ::MessageBox(nullptr, CaptureKeepsItsSamplingText(captured, chosen, chinese).c_str(),
                 chinese ? "采样设置" : "Sampling", MB_OK | MB_ICONINFORMATION);
}

}  // namespace gen2
