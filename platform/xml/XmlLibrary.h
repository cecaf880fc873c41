#pragma once
// What the DOM's sources share about libxml2; never included outside platform/xml.
#include <string>

#include <libxml/tree.h>

namespace vyn::xmllib {

// Initialises libxml2 once per process, from whichever thread comes first: the parser,
// the GB family's encoding aliases and a loader that refuses every external resource.
void EnsureInitialised();

inline xmlNodePtr AsNode(void* node) { return static_cast<xmlNodePtr>(node); }
inline xmlDocPtr AsDoc(void* doc) { return static_cast<xmlDocPtr>(doc); }
inline const xmlChar* AsXmlText(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline const char* AsCText(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// "prefix:name" for a name in a prefixed namespace, else the name.
std::string QualifiedName(const xmlChar* name, const xmlNs* ns);

// The node serialised as UTF-8 (the whole document when `node` is the document).
bool Serialise(xmlNodePtr node, const char* encoding, int saveOptions, std::string& out);

}  // namespace vyn::xmllib
