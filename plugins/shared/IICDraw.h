#pragma once
// How the decoded I2C items look: one entry per item type (its draw item, name, value width and
// whether it shows its name alone), the drawing of a timeline with the frame bands under it, the
// item texts for tools and the rows of a plug-in whose decoder is CIICBusCore.
#include <memory>
#include <vector>

#include "IICBusCore.h"
#include "PlugToolAccess.h"

struct IICItemLook {
    int type = 0;
    std::unique_ptr<CDrawItem> item;
    CString name;
    int bits = 0;           // the value's width handed to the draw item
    bool nameOnly = false;  // START and STOP show their name alone
};

class CIICItemLooks {
public:
    // A field "name:value" in the colour (a settings field the look keeps pointing at).
    void AddField(int type, const char* name, const int* colour, int bits);
    void AddName(int type, const char* name, const int* colour);
    void AddAck(const int* colour);
    void AddReadWrite(const int* colour);
    const IICItemLook* Find(int type) const;

private:
    std::vector<IICItemLook> m_looks;  // by type; types without a look are not drawn
};

// The colour field of a settings record as the draw items read it (both are 32-bit words).
inline const COLORREF* ColourOf(const int* field) { return reinterpret_cast<const COLORREF*>(field); }

// The timeline's items in the context; a timeline of fewer than 5 items draws nothing. With a band
// item, a box lies under each frame from its first START to its STOP. 1 when anything was drawn.
int DrawIicTimeline(const DrawContext& context, const ResultTimeline& timeline, const CIICItemLooks& looks,
                    CDrawItem* band);

// The item's text as drawn with room to spare ("ADDRESS:0x50", "Write", "ACK", "START").
CString IicItemLabel(const ResultItem& item, const CIICItemLooks& looks, int format);

// The decoded timeline of output row `row`: 0 the main one, k the classification row k - 1; null
// when there is no such row.
const ResultTimeline* IicRowTimeline(const CIICBusCore& core, int row);
// The name of classification row `index`: "Address 0x50" by address, "(R)"/"(W)" by direction.
CString IicClassRowName(const IICClassRow& row, const IICDecodeOptions& options);
// Every drawn item of every row to the sink; the count.
LONGLONG ListIicItems(const CIICBusCore& core, const CIICItemLooks& looks, int format, PlugItemSink sink,
                      void* context);
