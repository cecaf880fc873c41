/*
 * Turns a serial line, its character settings and a wanted value into an analyzer trigger, as
 * program text or as binary step records, and runs the page that edits them. For a data trigger
 * both builders cut the character into runs of equal level and time each run separately. The page
 * stores its controls through the pointers in UartTriggerFields; ReadUartTrigger gathers those
 * fields into a UartTriggerSetup, and CheckSetup vets it before a builder writes output.
 * RegisterTemplates has to run before a page opens. Refusals travel back as a reason text, which
 * the page shows.
 */
#include "UartTrigger.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

#include "framework/PlacedControl.h"
#include "framework/TimeText.h"
#include "framework/TriggerForm.h"
#include "framework/TriggerText.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"

using namespace TriggerKeywords;
using namespace uart_trigger_ids;

namespace {

constexpr int kMaxLevels = 66;  // start bit and data bits the record builder keeps
// The longest character a trigger times: the program writes its times as nanoseconds in an int,
// and a second keeps every window of the character clear of that int's end.
constexpr double kMaxCharacterSeconds = 1;

// Both builders call this first, for the start-bit trigger too. The baud rate test has to precede
// the division below, and the later timing arithmetic relies on the one-second limit.
bool CheckSetup(const UartTriggerSetup& s, int language, CString* why)
{
    if (s.baudRate <= 0)
        return *why = InLanguage(language, "波特率必须大于0。", "The baud rate must be above 0."), false;
    if (s.dataBits < 1 || s.dataBits + 1 > kMaxLevels)
        return *why = InLanguage(language, "数据位太多，无法触发。", "Too many data bits to trigger on."), false;
    // Start, data, parity and stop bits: 8 data bits without parity and with one stop bit make 10.
    // At 10 baud that lasts exactly 1 s and passes; at 9 baud it lasts 1.11 s and is refused.
    const int bits = 1 + s.dataBits + (s.parity != kUartParityNone ? 1 : 0) + s.stopBits;
    const double seconds = static_cast<double>(bits) / s.baudRate;
    if (seconds > kMaxCharacterSeconds) {
        why->Format(language == kPlugLanguageChinese
                        ? "波特率%d下一个字符长%g秒，触发最多计时%g秒。"
                        : "At %d baud a character lasts %g s; a trigger times at most %g s.",
                    s.baudRate, seconds, kMaxCharacterSeconds);
        return false;
    }
    return true;
}

// Levels on the line: a 0 bit (the start bit) and a 1 bit (stop bits, idle).
int Level0(const UartTriggerSetup& s) { return s.invert ? 1 : 0; }
int Level1(const UartTriggerSetup& s) { return s.invert ? 0 : 1; }

// The character's levels after the start bit: data bits (least significant first), the parity
// bit, the stop bits.
std::list<int> CharacterLevels(const UartTriggerSetup& s)
{
    std::list<int> levels;
    // The value has 32 bits, so data bits from the 33rd on are sent as 0; the test also keeps the
    // shift inside the width of the type.
    for (int i = 0; i < s.dataBits; ++i)
        levels.push_back(i < 32 && ((s.value >> i) & 1u) ? Level1(s) : Level0(s));
    // The no-parity setting is ruled out first, because UartParityBit takes the setting less one.
    if (s.parity != kUartParityNone)
        levels.push_back(UartParityBit(static_cast<int>(s.value), s.parity - 1) ? Level1(s) : Level0(s));
    for (int i = 0; i < s.stopBits; ++i)
        levels.push_back(Level1(s));
    return levels;
}

// Writes two steps for each run of equal levels: an even-numbered one testing level and duration,
// and an odd-numbered one holding the timeout. The value 0x5A with 8 data bits, no parity and one
// stop bit has eight runs, so the labels go from Data 0 to Data 15.
std::string DataSteps(const UartTriggerSetup& s)
{
    std::list<int> levels = CharacterLevels(s);
    // Bits from the start of the current run to the end of the character; the 1 is the start bit,
    // which CharacterLevels leaves out.
    int remaining = static_cast<int>(levels.size()) + 1;
    int level = Level0(s);
    int run = 1;  // the start bit
    std::string text;
    for (int i = 0; !levels.empty(); i += 2) {
        // Adds the following equal levels to the run. The first run already holds the start bit,
        // so data bits of the same level lengthen it instead of opening a run of their own.
        TakeLeadingRepeats(level, &run, &levels);
        int hi = 0, lo = 0;
        TimeToleranceWindow(s.baudRate, s.ratio, run, &hi, &lo);
        const std::string label = FormatStepLabel("Data", i);
        const std::string bus = JoinNameIndex(kBus, "==", level);
        // With levels left, the run must end inside its window. The last run has only a lower
        // limit, since the line may idle at the stop level for any time.
        if (!levels.empty())
            text += label + IfClause(bus + JoinSpaced(kLasts, TimeWindowCondition(lo, hi))) +
                    BranchClause(MemberAction(kTimer, kClear), FormatStepLabel("Data", i + 2), "", kNext);
        else
            text += label + IfClause(bus + JoinSpaced(kLasts, DurationCondition("time", ">", lo))) +
                    BranchClause(MemberAction(kTimer, kClear), kTrigger, "", kNext);
        // The timer is cleared at each run change, so the timeout covers what is left from this
        // run on: for the first of 10 bits at ratio 0.85, 9 + 0.85 = 9.85 bit times in
        // nanoseconds. The cast to int below depends on CheckSetup's limit.
        const double timeout = static_cast<double>(SamplesToNs(s.baudRate, remaining - 1)) +
                               static_cast<double>(SamplesToNs(s.baudRate, 1)) * s.ratio;
        text += DurationStep(FormatStepLabel("Data", i + 1), kTimer, static_cast<int>(timeout), "",
                             FormatStepLabel0("Begin"));
        // Reduced only after the timeout is written, because that timeout includes the current
        // run. The next run starts at 0 with the opposite level, its bits all still in the list.
        remaining -= run;
        run = 0;
        level = 1 - level;
    }
    return text;
}

// Record fields at their offsets.
struct StepBytes {
    // Zeroed, so a field that a builder does not set reads 0; for the two step indexes that means
    // step 0.
    BYTE bytes[kPlugTriggerStepSize] = {};
    StepBytes& U32(int offset, DWORD v)
    {
        // Copied bytewise, so the offset needs no alignment. The setters do not check offsets, and
        // return the record so that calls can be chained.
        std::memcpy(bytes + offset, &v, sizeof v);
        return *this;
    }
    StepBytes& U16(int offset, WORD v)
    {
        std::memcpy(bytes + offset, &v, sizeof v);
        return *this;
    }
    StepBytes& U8(int offset, BYTE v)
    {
        bytes[offset] = v;
        return *this;
    }
};
// Offsets of a record's fields.
constexpr int kMask = 0x00, kPattern = 0x20, kTime = 0x60, kKind = 0x64, kNextStep = 0x66, kNextFlags = 0x67,
              kElse = 0x68, kElseFlags = 0x69;
// Conditions: the line equals the pattern; and (AND) the timer below, at most or at least the time;
// the timer alone at least the time.
constexpr WORD kEqual = 0x0002, kEqualAndTimerBelow = 0x1C02, kEqualAndTimerAtMost = 0x1E02,
               kEqualAndTimerAtLeast = 0x1D02, kTimerAtLeast = 0x0D00;
// Branch actions: the timer's, and the capture.
constexpr BYTE kStartTimer = 0x01, kStopTimer = 0x02, kClearTimer = 0x03, kCaptureClearTimer = 0x13;

// The level here is the logical bit, 0 or 1, before inversion; the record builder maps it to a
// line pattern. CharacterLevels, in contrast, yields levels already inverted.
struct Run {
    int level;
    int count;
};

}  // namespace

// Reads decimal, or hexadecimal after 0x. Only kValue writes the value and only kRefused writes a
// reason. An empty text has no digit to reject and gives 0; a sign or a blank is refused.
UartValueText ParseUartTriggerValue(const CString& text, int dataBits, int language, unsigned* value, CString* why)
{
    const std::string t = text.GetString();
    const bool hex = t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    // A bare 0x is a number still being typed: the caller keeps the value it had.
    if (hex && t.size() == 2) return UartValueText::kKeep;
    unsigned long long v = 0;
    bool digits = true;
    for (size_t i = hex ? 2 : 0; i < t.size() && digits; ++i) {
        const char c = t[i];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        digits = d >= 0;
        v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
        // Tested after every digit, so the number is below 2^32 before the next multiplication by
        // 10 or 16 and cannot overflow 64 bits.
        if (v > 0xFFFFFFFFull) digits = false;
    }
    if (!digits)
        return *why = InLanguage(language, "触发数据不是一个数值。", "The trigger data is not a number."),
               UartValueText::kRefused;
    // With 8 data bits 255 passes and 256 is refused. From 32 bits on, every number that got this
    // far fits.
    if (dataBits < 32 && v >= (1ull << dataBits)) {
        why->Format(language == kPlugLanguageChinese ? "触发数据超出%d个数据位。"
                                                     : "The trigger data does not fit %d data bits.",
                    dataBits);
        return UartValueText::kRefused;
    }
    *value = static_cast<unsigned>(v);
    return UartValueText::kValue;
}

// Writes the program only on success. The start-bit kind needs a single step on the edge; the data
// kind starts the timer at that edge and continues with DataSteps.
bool BuildUartTriggerProgram(const UartTriggerSetup& s, int language, std::string* program, CString* why)
{
    if (!CheckSetup(s, language, why)) return false;
    char bus[32];
    std::snprintf(bus, sizeof bus, "0x%x", static_cast<unsigned>(s.mask));
    std::string text = "\n bus BUS =" + std::string(bus) + ";\r\n";
    const char* edge = s.invert ? "high" : "low";
    if (s.kind == kUartTriggerStartBit) {
        text += "step0: if(BUS goes " + std::string(edge) + ") {goto trigger;}";
    } else {
        text += FormatStepLabel0("Begin") + IfClause(JoinSpaced3(kBus, kGoes, edge)) +
                BranchClause(MemberAction(kTimer, TriggerKeywords::kStart), kNext, "", kSelf) + DataSteps(s);
    }
    *program = StripZeroLabels(text);
    return true;
}

// Returns the number of records, or 0 with a reason and the table untouched. A data trigger takes
// 4 records per run plus an opening and a closing one, and the table needs room for all of them.
int BuildUartTriggerRecords(const UartTriggerSetup& s, int language, BYTE* table, CString* why)
{
    if (!CheckSetup(s, language, why)) return 0;
    // Line patterns for a logical 0 and 1. Inversion is applied here alone, so the runs below stay
    // in logical bits.
    const DWORD v0 = s.invert ? s.mask : 0;
    const DWORD v1 = s.invert ? 0 : s.mask;
    std::vector<StepBytes> records;
    if (s.kind == kUartTriggerStartBit) {
        // Stays on itself while the line is not at the start level, as its else index is left 0;
        // the match goes on to record 1.
        records.push_back(
            StepBytes().U32(kMask, s.mask).U32(kPattern, v0).U16(kKind, 2).U8(kNextStep, 1).U8(kNextFlags, 0x10));
        records.push_back(StepBytes()
                              .U32(kPattern, v0)
                              .U16(kKind, 1)
                              .U8(kNextStep, 1)
                              .U8(kNextFlags, 0x10)
                              .U8(kElse, 1)
                              .U8(kElseFlags, 0x10));
    } else {
        // The character as runs of equal levels, the start bit merged with the data bits after it.
        std::vector<Run> runs{{0, 1}};
        // The list starts with the start bit, so there is always a last run to compare with.
        auto add = [&runs](int level, int count) {
            if (runs.back().level == level)
                runs.back().count += count;
            else
                runs.push_back({level, count});
        };
        for (int i = 0; i < s.dataBits; ++i)
            add(i < 32 ? static_cast<int>((s.value >> i) & 1u) : 0, 1);
        if (s.parity != kUartParityNone) add(UartParityBit(static_cast<int>(s.value), s.parity - 1), 1);
        add(1, s.stopBits);
        const int n = static_cast<int>(runs.size());
        // An alternating value is the worst case: 0x55 with 8 data bits, no parity and one stop
        // bit gives 10 runs and 42 records. Refusing here also keeps the copy at the end within
        // the table.
        if (4 * n + 2 > kPlugMaxTriggerSteps) {
            *why = InLanguage(language, "触发数据的电平变化太多，触发表放不下。",
                              "The trigger data changes level too often for the trigger table.");
            return 0;
        }
        // One bit time in units of 1/100000000 s, rounded down: 10416 at 9600 baud.
        const LONGLONG h = 100000000 / s.baudRate;
        // Shortest and longest length of a single bit. At ratio 0.85 and 9600 baud they are 8853
        // and 12254.
        const DWORD hr = static_cast<DWORD>(static_cast<double>(h) * s.ratio);
        const DWORD hd = static_cast<DWORD>((1 / s.ratio) * static_cast<double>(h));
        const int total = 1 + s.dataBits + s.stopBits + (s.parity != kUartParityNone ? 1 : 0);
        auto pattern = [&](int level) { return level ? v1 : v0; };
        // Record 0 waits for the idle level before a start bit can count, its else index 0 being
        // itself. A character that fails to match leads back here.
        records.push_back(
            StepBytes().U32(kMask, s.mask).U32(kPattern, v1).U16(kKind, 2).U8(kNextStep, 1).U8(kNextFlags, 3));
        // Each run: s waits for its level and starts the timer; s+1 stays while the level lasts,
        // at most its longest; s+2 then reads the timer against its shortest and, but for the last
        // run, sees the next level; s+3 waits out the rest of a character that does not match and
        // stops the timer, so that the next start bit times from its own start.
        int consumed = 0;
        for (int j = 0; j < n; ++j) {
            const int c = runs[static_cast<size_t>(j)].count;
            // Index of the run's first record, as record 0 comes before the first run: 1, 5, 9 and
            // so on. Each run must therefore add exactly four records, or the jumps miss their
            // targets.
            const BYTE at = static_cast<BYTE>(4 * j + 1);
            const bool last = j == n - 1;
            const DWORD level = pattern(runs[static_cast<size_t>(j)].level);
            // On the run's level the timer starts and control moves on; until then the record
            // repeats itself.
            records.push_back(StepBytes()
                                  .U32(kMask, s.mask)
                                  .U32(kPattern, level)
                                  .U16(kKind, kEqual)
                                  .U8(kNextStep, at + 1)
                                  .U8(kNextFlags, kStartTimer)
                                  .U8(kElse, at));
            if (last) {
                // The last run is accepted 0.45 bit before its nominal end, whatever the
                // precision: one stop bit at 9600 baud needs 5728 of 10416 units. The line may
                // then stay at this level, so no longest time applies.
                const DWORD shortest = static_cast<DWORD>((c - 0.45) * static_cast<double>(h));
                // Repeats itself while the level holds and the time is not reached; either change
                // passes control to the next record, which decides.
                records.push_back(StepBytes()
                                      .U32(kMask, s.mask)
                                      .U32(kPattern, level)
                                      .U32(kTime, shortest)
                                      .U16(kKind, kEqualAndTimerBelow)
                                      .U8(kNextStep, at + 1)
                                      .U8(kElse, at + 2));
                // Reached with the level still held, this captures and goes to the closing record;
                // reached because the level broke off early, it goes to the wait for the
                // character's end.
                records.push_back(StepBytes()
                                      .U32(kMask, s.mask)
                                      .U32(kPattern, level)
                                      .U32(kTime, shortest)
                                      .U16(kKind, kEqualAndTimerAtLeast)
                                      .U8(kNextStep, at + 4)
                                      .U8(kNextFlags, kCaptureClearTimer)
                                      .U8(kElse, at + 3));
            } else {
                // The tolerance applies to one bit of the run only, the others counting in full:
                // two bits at 9600 baud and ratio 0.85 may last 10416 + 12254 = 22670.
                records.push_back(StepBytes()
                                      .U32(kMask, s.mask)
                                      .U32(kPattern, level)
                                      .U32(kTime, static_cast<DWORD>((c - 1) * h) + hd)
                                      .U16(kKind, kEqualAndTimerAtMost)
                                      .U8(kNextStep, at + 1)
                                      .U8(kElse, at + 2));
                // The match needs the next run's level and the shortest time, 10416 + 8853 = 19269
                // in the same example. It then jumps to the next run's first record.
                records.push_back(StepBytes()
                                      .U32(kMask, s.mask)
                                      .U32(kPattern, pattern(runs[static_cast<size_t>(j) + 1].level))
                                      .U32(kTime, static_cast<DWORD>((c - 1) * h) + hr)
                                      .U16(kKind, kEqualAndTimerAtLeast)
                                      .U8(kNextStep, at + 4)
                                      .U8(kNextFlags, kClearTimer)
                                      .U8(kElse, at + 3));
            }
            // Measured from this run's start, since the timer began there: a mismatch in the first
            // run of 10 bits waits until 9.3 bit times. The next index is left 0, so the search
            // resumes at the idle wait.
            records.push_back(StepBytes()
                                  .U32(kTime, static_cast<DWORD>((total - consumed - 0.7) * static_cast<double>(h)))
                                  .U16(kKind, kTimerAtLeast)
                                  .U8(kNextFlags, kStopTimer)
                                  .U8(kElse, at + 3));
            // Added after the wait record, whose time still includes this run.
            consumed += c;
        }
        // Where the last run's match leads. Both branches point back at this record, so the table
        // never starts a second search.
        const BYTE end = static_cast<BYTE>(4 * n + 1);
        records.push_back(StepBytes()
                              .U32(kPattern, v0)
                              .U16(kKind, 1)
                              .U8(kNextStep, end)
                              .U8(kNextFlags, 0x10)
                              .U8(kElse, end)
                              .U8(kElseFlags, 0x10));
    }
    // The table is written only here, after every refusal has had its chance to return.
    for (size_t i = 0; i < records.size(); ++i)
        std::memcpy(table + i * kPlugTriggerStepSize, records[i].bytes, kPlugTriggerStepSize);
    return static_cast<int>(records.size());
}

SetupRow UartLineRow(std::vector<UINT> ids, std::vector<const char*> fields)
{
    return WithColumnTitles(
        WithPositionEntries(OutputRow({"使用", "Enable"}, std::move(ids), std::move(fields)), {"在%s上面", "Before %s"},
                            {"在%s下面", "After %s"}),
        {{"总线名称", "Source Signal"}, {"名称", "Result Name"}, {"显示位置", "Location"}, {"颜色", "Data Color"}});
}

// The page.

namespace {

using namespace vyn::ui;

// A line's levels drawn as a black trace on white, each level `cell` pixels wide, centred in a
// picture of the given size.
void RegisterLevelsPicture(HINSTANCE module, UINT id, int width, int height, const std::vector<int>& levels)
{
    std::vector<DWORD> pixels(static_cast<size_t>(width * height), 0x00FFFFFF);
    // One empty cell is kept on either side: 12 levels in 253 pixels give cells of 18, the trace
    // running from x = 18 to 233.
    const int cell = width / static_cast<int>(levels.size() + 2);
    const int high = height / 4, low = height * 3 / 4;
    auto plot = [&](int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < height) pixels[static_cast<size_t>(y * width + x)] = 0;
    };
    for (size_t i = 0; i < levels.size(); ++i) {
        const int x0 = cell * static_cast<int>(i + 1);
        for (int x = x0; x < x0 + cell; ++x)
            for (int t = 0; t < 2; ++t)
                plot(x, (levels[i] ? high : low) + t);
        // Joins two different levels with a vertical stroke; it runs to low + 1 to cover both rows
        // of the two-pixel trace.
        if (i > 0 && levels[i] != levels[i - 1])
            for (int y = high; y <= low + 1; ++y)
                plot(x0, y), plot(x0 + 1, y);
    }
    RegisterBitmap(module, id, width, height, pixels.data());
}

void RegisterTriggerPictures(HINSTANCE module)
{
    // Idle, the start bit, eight data bits of 0x5A (least significant first), the stop bit, idle.
    RegisterLevelsPicture(module, kDataBitmap, 253, 99, {1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1});
    // Idle, then the falling edge of a start bit.
    RegisterLevelsPicture(module, kStartBitBitmap, 218, 94, {1, 1, 1, 0, 0, 0});
}

// The picture of the chosen kind on top, the line and kind groups under it, all in the page's frame.
TriggerForm UartTriggerForm(LanguageText title)
{
    // WS_GROUP on the first button of each pair separates line from kind, so a choice in one pair
    // leaves the other alone.
    return {360,
            384,
            {
                {IDC_STATIC, ControlKind::GroupBox, title.chinese, title.english, 0, PlacedRect(8, 4, 344, 372)},
                {uart_trigger_ids::kPicture, ControlKind::Picture, "#2002", "#2002", 0, PlacedRect(53, 28, 253, 99)},
                {IDC_STATIC, ControlKind::GroupBox, "触发信号输入", "Trigger Signal", 0, PlacedRect(16, 136, 328, 54)},
                {kRxd, ControlKind::RadioButton, "RXD", "RXD", WS_GROUP, PlacedRect(28, 160, 100, 20)},
                {kTxd, ControlKind::RadioButton, "TXD", "TXD", 0, PlacedRect(180, 160, 100, 20)},
                {IDC_STATIC, ControlKind::GroupBox, "触发类型", "Trigger Type", 0, PlacedRect(16, 198, 328, 170)},
                {kStartBit, ControlKind::RadioButton, "开始位触发", "Start", WS_GROUP, PlacedRect(28, 222, 140, 20)},
                {kData, ControlKind::RadioButton, "数据触发", "Data ", 0, PlacedRect(180, 222, 140, 20)},
                {kTextCaption, ControlKind::Static, "数据", "Data:", 0, PlacedRect(28, 256, 80, 20)},
                {kText, ControlKind::Edit, "", "", 0, PlacedRect(112, 252, 220, 24)},
                {kPrecisionCaption, ControlKind::Static, "精度", "Precision:", 0, PlacedRect(28, 288, 80, 20)},
                {kPrecision, ControlKind::ComboDropList, "", "", 0, PlacedRect(112, 284, 120, 24)},
                {kEcho, ControlKind::Static, "", "", 0, PlacedRect(28, 316, 304, 20)},
                {kReason, ControlKind::Static, "", "", 0, PlacedRect(28, 340, 304, 20)},
            }};
}

}  // namespace

// Has to come before a page opens: OnInitDialog loads both pictures by the ids registered here.
void CUartTriggerDlg::RegisterTemplates(HINSTANCE module, LanguageText title)
{
    RegisterTriggerForm(module, UartTriggerForm(title));
    RegisterTriggerPictures(module);
}

// The fields are pointers to the plug-in's settings, so those settings must outlive the page.
CUartTriggerDlg::CUartTriggerDlg(const UartTriggerFields& fields, UINT templateId, CWnd* parent)
    : CTriggerFormPage(templateId, parent),
      m_fields(fields)
{}

// Attaches the controls, then fills them from the settings. ShowMode comes last because it shows
// the stored text and may move the focus.
BOOL CUartTriggerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_rxd.SubclassDlgItem(kRxd, this);
    m_txd.SubclassDlgItem(kTxd, this);
    m_startBit.SubclassDlgItem(kStartBit, this);
    m_data.SubclassDlgItem(kData, this);
    m_echo.SubclassDlgItem(kEcho, this);
    m_picture.SubclassDlgItem(uart_trigger_ids::kPicture, this);
    m_dataPicture.LoadBitmap(kDataBitmap, AfxGetInstanceHandle());
    m_startBitPicture.LoadBitmap(kStartBitBitmap, AfxGetInstanceHandle());
    if (m_language == kPlugLanguageChinese) {
        m_startBit.SetTipText("UART开始位触发\n当UART总线遇到开始位时开始触发");
        m_data.SetTipText("UART数据触发\n当UART总线遇到输入的值时开始触发");
        m_rxd.SetTipText("选择UART总线中的RXD或TXD信号输入作为触发总线");
        m_txd.SetTipText("选择UART总线中的RXD或TXD信号输入作为触发总线");
    }
    m_rxd.EnableWindow(*m_fields.rxdUsed);
    m_txd.EnableWindow(*m_fields.txdUsed);
    CComboBox* precision = static_cast<CComboBox*>(GetDlgItem(kPrecision));
    // The entry's index is what gets stored; ReadUartTrigger computes the ratio from it by the
    // same rule, so index 3 reads 85% and gives 0.85. Change both together.
    for (int k = 0; k < kUartPrecisionChoices; ++k) {
        CString percent;
        percent.Format("%d%%", 70 + 5 * k);
        precision->AddString(percent);
    }
    precision->SetCurSel(*m_fields.precision);
    // Any other stored line leaves both buttons clear, which saves as no line. Adding the line to
    // kRxd requires the two button ids to be consecutive.
    if (*m_fields.line == kUartTriggerRxd || *m_fields.line == kUartTriggerTxd)
        CheckRadioButton(kRxd, kTxd, kRxd + static_cast<UINT>(*m_fields.line));
    CheckRadioButton(kStartBit, kData, *m_fields.kind == kUartTriggerData ? kData : kStartBit);
    SetDlgItemText(kText, *m_fields.text);
    ShowMode(*m_fields.kind == kUartTriggerData);
    // FALSE keeps the dialog manager from overriding the focus that ShowMode may have set.
    return FALSE;
}

void CUartTriggerDlg::ShowMode(bool data)
{
    EnableControls({kText, kTextCaption, kPrecisionCaption, kPrecision}, data);
    m_echo.ShowWindow(data ? SW_SHOW : SW_HIDE);
    m_picture.SetBitmap(data ? &m_dataPicture : &m_startBitPicture);
    if (data) {
        m_echo.SetText(*m_fields.text);
        GetDlgItem(kText)->SetFocus();
    }
}

BOOL CUartTriggerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    // Only the display changes here; the kind is stored by SaveTriggerSettings.
    if (code == BN_CLICKED && (id == kStartBit || id == kData)) {
        CheckRadioButton(kStartBit, kData, id);
        ShowMode(id == kData);
        return TRUE;
    }
    // Typed text goes into the settings at once, without waiting for SaveTriggerSettings.
    if (code == EN_CHANGE && id == kText) {
        GetDlgItemText(kText, *m_fields.text);
        m_echo.SetText(*m_fields.text);
        return TRUE;
    }
    return CTriggerFormPage::OnCommand(wParam, lParam);
}

BOOL CUartTriggerDlg::SaveTriggerSettings()
{
    // A page that was not shown has no choices to read, so the settings stay as they are.
    if (!Shown()) return TRUE;
    if (!ReadRadioIndex(kRxd, kTxd, m_fields.line)) *m_fields.line = kUartTriggerNoLine;
    *m_fields.kind = IsDlgButtonChecked(kStartBit) ? kUartTriggerStartBit : kUartTriggerData;
    GetDlgItemText(kText, *m_fields.text);
    const int precision = static_cast<CComboBox*>(GetDlgItem(kPrecision))->GetCurSel();
    // The list reports a negative index when nothing is selected; the stored precision is then
    // kept.
    if (precision >= 0) *m_fields.precision = precision;
    return TRUE;
}

// An empty reason clears the message of an earlier failed build.
void CUartTriggerDlg::ShowReason(const CString& reason)
{
    m_reason = reason;
    ShowText(kReason, reason);
}

// Fills the setup from the settings. It also writes back the parsed value and the ratio, the ratio
// only when nothing was refused.
bool ReadUartTrigger(const UartTriggerFields& f, const CBusReader& rxd, const CBusReader& txd, int language,
                     UartTriggerSetup* setup, CString* why)
{
    const int line = *f.line;
    if (line != kUartTriggerRxd && line != kUartTriggerTxd)
        return *why = InLanguage(language, "请选择触发总线。", "Choose the line to trigger on."), false;
    if (!(line == kUartTriggerRxd ? rxd : txd).LowChannelWord(&setup->mask)) {
        *why = InLanguage(language, "触发总线有高于31的通道，分析仪无法在其上触发。",
                          "The trigger line holds a channel above 31, which the analyzer cannot trigger on.");
        return false;
    }
    setup->baudRate = *f.baudRate;
    setup->dataBits = *f.dataBits;
    setup->stopBits = *f.stopBits;
    setup->parity = *f.parity;
    setup->invert = *f.invert != 0;
    setup->kind = *f.kind;
    setup->ratio = (*f.precision * 5 + 70) * 0.01;
    // Set before the text is parsed, so that kKeep can leave the stored value in force.
    setup->value = *f.value;
    if (*f.kind == kUartTriggerData) {
        unsigned value = 0;
        switch (ParseUartTriggerValue(*f.text, *f.dataBits, language, &value, why)) {
        case UartValueText::kRefused: return false;
        case UartValueText::kKeep: break;
        case UartValueText::kValue: *f.value = setup->value = value; break;
        }
    }
    *f.ratio = setup->ratio;
    return true;
}

BOOL CUartTriggerDlg::BuildProgram(const CBusReader& rxd, const CBusReader& txd, const char* owner, CString* text)
{
    text->Empty();
    UartTriggerSetup setup;
    CString why;
    std::string program;
    // The build runs only if the fields could be read, so the reason comes from the first step
    // that refused; on success it is empty.
    const bool built = ReadUartTrigger(m_fields, rxd, txd, m_language, &setup, &why) &&
                       BuildUartTriggerProgram(setup, m_language, &program, &why);
    ShowReason(why);
    if (!built) {
        VYN_TRACE(owner, "no trigger program: %s", why.GetString());
        return FALSE;
    }
    *text = program.c_str();
    return TRUE;
}

// Unlike BuildProgram, which empties its text first, this leaves the table as it was on failure;
// the caller must go by the count, 0 meaning no trigger.
int CUartTriggerDlg::BuildRecords(const CBusReader& rxd, const CBusReader& txd, const char* owner, BYTE* table)
{
    UartTriggerSetup setup;
    CString why;
    const int count = ReadUartTrigger(m_fields, rxd, txd, m_language, &setup, &why)
                          ? BuildUartTriggerRecords(setup, m_language, table, &why)
                          : 0;
    ShowReason(why);
    if (count == 0) VYN_TRACE(owner, "no trigger records: %s", why.GetString());
    return count;
}
