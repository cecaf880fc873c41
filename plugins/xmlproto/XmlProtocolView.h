#pragma once
// The XML protocol engine's items on screen and for tools: each by the look of its field (name and
// value, name, value, the meaning of a choice's value, a filled packet box).
#include "XmlProtocolEngine.h"
#include "framework/DrawItems.h"

// The engine's last decode between the context's first and last position. A packet that began
// before the range is drawn whole.
void DrawXmlItems(const DrawContext& context, const CXmlProtocolEngine& engine, CIdleItem& idle);
// An item's label as Draw writes it with room to spare, in a display format.
CString XmlItemLabel(const CXmlProtocolEngine& engine, const ResultItem& item, int format);
