#pragma once
// The values of the simple trigger page by the names its form gives them: "Select1" to "Select3"
// and "Text1" to "Text255". The capture document keeps the three selects and the first sixteen
// texts; the type and the other texts live only while the sheet is open.
#include <array>
#include <span>
#include <vector>

#include "platform/core/CString.h"
#include "trigger/SimpleTriggerCompiler.h"

inline constexpr int kSimpleSelectCount = 3;
inline constexpr int kSimpleTextCount = 255;
inline constexpr int kKeptSimpleTextCount = 16;

class CSimpleTriggerValues {
public:
    const CString& GetType() const { return m_type; }
    void SetType(const char* type) { m_type = type; }

    // FALSE for a name the form does not have (nothing is changed).
    BOOL SetValue(const char* name, const char* value);
    BOOL GetValue(const char* name, CString& value) const;

    // The values the document keeps, and back; the type stays as the tree chose it.
    void TakeKept(std::span<CString, kSimpleSelectCount> selects, std::span<CString, kKeptSimpleTextCount> texts) const;
    void RestoreKept(std::span<const CString, kSimpleSelectCount> selects,
                     std::span<const CString, kKeptSimpleTextCount> texts);

    // Filling the form: a select with no stored text takes its first option.
    void ChooseFirstOptions(std::span<const std::vector<CString>, kSimpleSelectCount> options);

    // What the simple-type compiler reads.
    SimpleTriggerForm CompilerForm() const;

private:
    CString* Find(const char* name);

    CString m_type = "Immediately";
    std::array<CString, kSimpleSelectCount> m_selects;
    std::array<CString, kSimpleTextCount> m_texts;
};
