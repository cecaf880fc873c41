#pragma once
// Optional exports of a plug-in library for tools and tests (plugrun, golden files, the peer
// check): its settings by field name and its decoded items, independent of drawing. The program
// never calls them. Each is found with dlsym; a library without one simply lacks that service.
#include "ILogicPlug.h"
#include "platform/core/Types.h"

// Writes the plug-in's settings as lines "name<TAB>kind<TAB>value\n", in archive order, into
// text (zero-terminated, at most capacity bytes). kind says what the field takes: "int MIN..MAX",
// "bool", "choice A|B|C" (the value is the index), "text" or "real". Returns the length the
// whole text needs without its zero; a caller whose capacity was too small calls again.
extern "C" typedef int (*ListPlugSettingsProc)(ILogicPlug* plug, char* text, int capacity);
inline constexpr char kListPlugSettingsSymbol[] = "VynListPlugSettings";

// Sets one field by name from its text form, as the settings dialog's OK would (the plug-in then
// applies its settings). Returns 1, or 0 with the reason, zero-terminated, in why (an unknown
// name lists the known ones; a value out of range says the range).
extern "C" typedef int (*SetPlugSettingProc)(ILogicPlug* plug, const char* field, const char* value, char* why,
                                             int whyCapacity);
inline constexpr char kSetPlugSettingSymbol[] = "VynSetPlugSetting";

// Hands every decoded item of the last Analyze to sink, row by row (the row index as Analyze
// returned it) and in position order within a row; idle fillers are left out. text is the item's
// full label as the plug-in's Draw would write it with room to spare (never cut to fit), type and
// value the item's own numbers. A plug-in of the older framework hands its text rows: type is the
// row kind, value 0. Returns the number of items handed over.
extern "C" typedef void (*PlugItemSink)(void* context, int row, int type, int value, LONGLONG start, LONGLONG end,
                                        const char* text);
extern "C" typedef LONGLONG (*ListPlugItemsProc)(ILogicPlug* plug, PlugItemSink sink, void* context);
inline constexpr char kListPlugItemsSymbol[] = "VynListPlugItems";

// The same listing a part of one row at a time, for a tool that forms the items' lines on several
// threads: the row's item count, idle fillers counted (so that parts are found without reading
// the items), and the items from index first to before last, handed to sink as VynListPlugItems
// hands them (their count returned). The count is -1 for a row the plug-in does not have and for
// a plug-in that lists its items its own way (VynListPlugItems only). Parts may be listed on
// several threads at once, between one Analyze and the next.
extern "C" typedef LONGLONG (*CountPlugRowItemsProc)(ILogicPlug* plug, int row);
inline constexpr char kCountPlugRowItemsSymbol[] = "VynCountPlugRowItems";
extern "C" typedef LONGLONG (*ListPlugRowItemsProc)(ILogicPlug* plug, int row, LONGLONG first, LONGLONG last,
                                                    PlugItemSink sink, void* context);
inline constexpr char kListPlugRowItemsSymbol[] = "VynListPlugRowItems";
