#pragma once
// The simple trigger types (Immediately to DataCount, and External) compiled from the values of
// the simple trigger page into TriggerStep records and into trigger-language text.
#include <span>

#include "TriggerStep.h"
#include "platform/core/CString.h"
#include "trigger/TriggerBusList.h"
#include "trigger/TriggerRecords.h"

// The values of the simple trigger page that the compiler reads.
struct SimpleTriggerForm {
    CString type;     // the type string ("Immediately", "Posedge", ... "External"), any case
    CString select1;  // the bus, or "name[k]" for one channel of it
    CString select2;  // the operator (Data) or the time unit "ns", "us", "ms", "s" (time types)
    CString select3;  // the edge bus (PosedgePtn, NegedgePtn) or the comparison (DataWidth)
    CString text1;    // the value
    CString text2;    // the time (DataWidth, Fdelay, Bdelay) or the count (DataCount)
    CString text12;   // the value list of DataQueue, separated by blanks, semicolons or commas
};

// The compiler's refusals among the program's strings (a language file replaces their texts), and
// the trigger page's when the immediate trigger's program file cannot be read. After each: its values.
inline constexpr UINT IDS_SIMPLE_NO_SUCH_BUS = 62209;         // the name
inline constexpr UINT IDS_SIMPLE_VALUE_NOT_NUMBER = 62210;    // the text
inline constexpr UINT IDS_SIMPLE_TIME_NOT_NUMBER = 62211;     // the text
inline constexpr UINT IDS_SIMPLE_COUNT_NOT_NUMBER = 62212;    // the text
inline constexpr UINT IDS_SIMPLE_NOT_A_TYPE = 62213;          // the type
inline constexpr UINT IDS_SIMPLE_QUEUE_NOT_NUMBER = 62214;    // the queue value
inline constexpr UINT IDS_SIMPLE_QUEUE_EMPTY = 62215;         // no value
inline constexpr UINT IDS_SIMPLE_QUEUE_TOO_LONG = 62216;      // values, the most the table takes
inline constexpr UINT IDS_SIMPLE_TIME_TOO_LONG = 62217;       // the time, its unit
inline constexpr UINT IDS_SIMPLE_NO_WHOLE_RECORD = 62218;     // the file, its folder
inline constexpr UINT IDS_SIMPLE_TEXT_TOO_LONG = 62219;       // the most characters
inline constexpr UINT IDS_SIMPLE_PROGRAM_UNREADABLE = 62220;  // the file
inline constexpr UINT IDS_SIMPLE_RISE_VALUE_LOW = 62221;      // the value
inline constexpr UINT IDS_SIMPLE_FALL_VALUE_HIGH = 62222;     // the value
inline constexpr UINT IDS_SIMPLE_QUEUE_REPEATS = 62223;       // a queue value, the one after it
void RegisterSimpleTriggerCompilerStrings();

class CSimpleTriggerCompiler {
public:
    // programFolder: where "ImmEx.dll", the immediate trigger's records, lies.
    CSimpleTriggerCompiler(const ITriggerBusList& buses, CString programFolder);

    // Writes the records into the (zeroed) table, ProgramType in the first one, and returns their
    // count; 0 when the form names no known bus, a value does not parse, a time passes the
    // timer's 32-bit tick limit, the program does not fit or "ImmEx.dll" holds no whole record
    // (GetLastError tells why). External, which needs no step, gives 0 with no error. A missing
    // "ImmEx.dll" throws CFileException.
    int CompileSimpleTrigger(const SimpleTriggerForm& form, TriggerTableSpan table);

    // Writes the text form into text. FALSE, leaving text as it was, when there is none (see
    // GetLastError).
    BOOL BuildSimpleTriggerScript(const SimpleTriggerForm& form, std::span<char, kTriggerTextSize> text);

    // Why the last compile gave no records or no text; empty when it did not fail.
    const CString& GetLastError() const { return m_error; }

private:
    struct Inputs;
    bool Prepare(const SimpleTriggerForm& form, Inputs& in);
    bool PrepareTime(const SimpleTriggerForm& form, Inputs& in);
    bool PrepareQueue(const SimpleTriggerForm& form, Inputs& in);
    bool EdgeMeetsValue(const Inputs& in);
    bool ResolveBus(const CString& name, ChannelMask& mask);
    bool ReadNumber(const CString& text, UINT refusal, DWORD& value);
    int WriteRecords(const Inputs& in, TriggerTableSpan table);
    int ReadImmediateProgram(TriggerTableSpan table);
    CString MakeScript(const Inputs& in) const;

    const ITriggerBusList& m_buses;
    CString m_programFolder;
    CString m_error;
};
