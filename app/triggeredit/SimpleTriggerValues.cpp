/*
 * Stores the form's selects and texts in two fixed arrays and reaches them by name. Setting and
 * getting go through one lookup, which turns a name such as "Text12" into an array slot or rejects
 * it. Copying to and from the document works on the arrays directly, and the compiler is handed
 * just the few values it reads.
 */
#include "triggeredit/SimpleTriggerValues.h"

#include <algorithm>
#include <cstring>

namespace {

// The number after prefix in name when it is a plain decimal from 1 to count (no sign, no
// leading zero, nothing after it); 0 otherwise.
int ElementNumber(const char* name, const char* prefix, int count)
{
    const size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0) return 0;
    const char* digits = name + length;
    // Refusing a leading 0 rejects both "Text0" and "Text01", so a slot has a single spelling.
    if (*digits < '1' || *digits > '9') return 0;
    int number = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        number = number * 10 + (*p - '0');
        // Checked at each digit so that a long run of digits cannot overflow: "Text256" stops here
        // at 256.
        if (number > count) return 0;
    }
    return number;
}

}  // namespace

CString* CSimpleTriggerValues::Find(const char* name)
{
    if (name == nullptr) return nullptr;
    if (int n = ElementNumber(name, "Select", kSimpleSelectCount)) return &m_selects[static_cast<size_t>(n - 1)];
    if (int n = ElementNumber(name, "Text", kSimpleTextCount)) return &m_texts[static_cast<size_t>(n - 1)];
    return nullptr;
}

BOOL CSimpleTriggerValues::SetValue(const char* name, const char* value)
{
    CString* slot = Find(name);
    if (slot == nullptr) return FALSE;
    *slot = value;
    return TRUE;
}

BOOL CSimpleTriggerValues::GetValue(const char* name, CString& value) const
{
    // Find changes nothing itself, so const is dropped only to share the lookup; the slot is just
    // read.
    const CString* slot = const_cast<CSimpleTriggerValues*>(this)->Find(name);
    if (slot == nullptr) return FALSE;
    value = *slot;
    return TRUE;
}

void CSimpleTriggerValues::TakeKept(std::span<CString, kSimpleSelectCount> selects,
                                    std::span<CString, kKeptSimpleTextCount> texts) const
{
    std::copy(m_selects.begin(), m_selects.end(), selects.begin());
    std::copy_n(m_texts.begin(), kKeptSimpleTextCount, texts.begin());
}

void CSimpleTriggerValues::RestoreKept(std::span<const CString, kSimpleSelectCount> selects,
                                       std::span<const CString, kKeptSimpleTextCount> texts)
{
    std::copy(selects.begin(), selects.end(), m_selects.begin());
    // Texts beyond the kept ones are left as they are.
    std::copy(texts.begin(), texts.end(), m_texts.begin());
}

void CSimpleTriggerValues::ChooseFirstOptions(std::span<const std::vector<CString>, kSimpleSelectCount> options)
{
    for (size_t i = 0; i < m_selects.size(); ++i) {
        if (m_selects[i].IsEmpty() && !options[i].empty()) m_selects[i] = options[i].front();
    }
}

SimpleTriggerForm CSimpleTriggerValues::CompilerForm() const
{
    // Names count from 1 and slots from 0, so Text12 is slot 11.
    return {.type = m_type,
            .select1 = m_selects[0],
            .select2 = m_selects[1],
            .select3 = m_selects[2],
            .text1 = m_texts[0],
            .text2 = m_texts[1],
            .text12 = m_texts[11]};
}
