#pragma once
// The layout of the FDL telegrams that both data-link walks read: which octets follow each start
// delimiter, and what each is.
#include <algorithm>
#include <cstddef>
#include <span>

#include "ProfiDecoder.h"

namespace profi_telegram {
inline constexpr int kFixedDataBytes = 8;  // SD3
inline constexpr int kLengthOverhead = 3;  // DA, SA and FC count in SD2's length

constexpr bool IsStartDelimiter(int sd)
{
    return sd == kProfiSd1 || sd == kProfiSd2 || sd == kProfiSd3 || sd == kProfiSd4 || sd == kProfiSc;
}
// The telegrams with a frame check octet (and, asynchronous, an end delimiter).
constexpr bool IsChecked(int sd) { return sd == kProfiSd1 || sd == kProfiSd2 || sd == kProfiSd3; }
// The fields between the start delimiter and the data (none in the short acknowledgement).
constexpr int kAddressedHead[] = {kProfiFieldDa, kProfiFieldSa, kProfiFieldFc};
constexpr int kVariableHead[] = {kProfiFieldLe, kProfiFieldLer, kProfiFieldSd,
                                 kProfiFieldDa, kProfiFieldSa,  kProfiFieldFc};
constexpr std::span<const int> TelegramHead(int sd)
{
    switch (sd) {
    case kProfiSd1:
    case kProfiSd3: return kAddressedHead;
    case kProfiSd2: return kVariableHead;
    case kProfiSd4: return std::span(kAddressedHead).first(2);
    default: return {};
    }
}
// SD2's length (LE) counts DA, SA, FC and the data; SD3 carries 8 data bytes.
constexpr int TelegramDataBytes(int sd, int length)
{
    if (sd == kProfiSd2) return std::max(length - kLengthOverhead, 0);
    return sd == kProfiSd3 ? kFixedDataBytes : 0;
}
// The type of the field `k` places after the start delimiter of an asynchronous telegram with
// `dataBytes` data bytes: the head, the data, then (checked) the check octet and end delimiter.
constexpr int FieldType(int sd, size_t k, size_t dataBytes)
{
    const size_t head = TelegramHead(sd).size();
    if (k < head) return TelegramHead(sd)[k];
    if (k < head + dataBytes) return kProfiFieldData;
    return k == head + dataBytes ? kProfiFieldFcs : kProfiFieldEd;
}
// The same worked out as the code compiles.
template <int sd, size_t k, size_t dataBytes>
constexpr int kFieldType = FieldType(sd, k, dataBytes);
// The fields after the start delimiter of a telegram whose length is fixed (all but SD2).
template <int sd>
constexpr size_t kFixedFields = TelegramHead(sd).size() + TelegramDataBytes(sd, 0) + (IsChecked(sd) ? 2 : 0);
}  // namespace profi_telegram
