#pragma once
// CXmlDoc: an XML document of record files, whose elements are records and whose attributes are
// the records' fields. Callers address elements by node ids that encode their position:
//
//   id 0 is the document element; its children have ids 1..255 (their 1-based number among the
//   child elements); child k of element p != 0 has id p + (k << s), where s is 8 times the number
//   of id bytes p uses. One 8-bit child number per level, the level nearest the root in the lowest
//   byte: the 2nd child of element 3 has id 3 + 2 * 256 = 515.
//
// Two builds: the program's (32-bit ids, three levels resolved byte by byte and the fourth byte
// as the last child number) and the plug-ins' (64-bit ids, eight levels, a few more operations).
// Plug-ins are compiled with VYN_PLUGIN_BUILD, which makes `CXmlDoc` their build.
//
// MakeChildId gives kNoNodeId for an id that cannot be formed (child number 0 or above 255, a
// parent whose id bytes are all used): an id that names no element, so that no operation acts on
// another element in its place. AddNode, AppendNode and LoadRoot give 0 when they cannot give an
// id. Only element children count: blanks and comments between records do not shift the numbers.
#include <memory>

#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "platform/xml/XmlDocument.h"

// The path kinds of ResolvePath.
enum XmlPathKind : int {
    kXmlPathAsGiven = 0,
    kXmlPathProgramFolder = 1,  // the folder of the program's (the host program's) file
    kXmlPathDocuments = 2,      // the user's documents folder, created if missing
    kXmlPathAppData = 3,        // the user's application-data folder, created if missing
};

// The file's path for a path kind. The name of kinds 1 to 3 is relative to the folder (backslashes
// in it separate folders); kind 0, an unknown kind, or a folder that cannot be had give the name.
CString ResolvePath(LPCTSTR fileName, int pathKind);

// The header GetXml puts before the document's XML, exactly as readers of these texts expect it.
inline constexpr const char* kXmlDocHeader = "<?xml version=\"1.0\"  encoding=\"GB2312\" ?>\r\n";

namespace xmldoc {

// Who hears why a text given to LoadXml did not parse. The contracts show nothing themselves: the
// program (or a plug-in) installs a reporter that shows the reason; without one it is traced.
using ParseErrorReporter = void (*)(const CString& reason);
// Installs the reporter (null: tracing again) and gives the one it replaces.
ParseErrorReporter SetParseErrorReporter(ParseErrorReporter reporter);
void ReportParseError(const CString& reason);

}  // namespace xmldoc

struct CXmlDocProgramBuild {
    using NodeId = DWORD;
    static constexpr int kLevelCount = 3;
    static constexpr bool kPlugInBuild = false;
};

struct CXmlDocPlugInBuild {
    using NodeId = ULONGLONG;
    static constexpr int kLevelCount = 8;
    static constexpr bool kPlugInBuild = true;
};

template <class Build>
class CXmlDocT {
public:
    using NodeId = typename Build::NodeId;
    static constexpr int kLevelBits = 8;
    static constexpr NodeId kLevelMask = (NodeId{1} << kLevelBits) - 1;
    static constexpr NodeId kMaxChildNumber = kLevelMask;  // 255 children per element can be addressed
    // Child number 256 of the document element, past the last child number: no element has it.
    static constexpr NodeId kNoNodeId = kMaxChildNumber + 1;
    static constexpr bool kPlugInBuild = Build::kPlugInBuild;

    // Starts as <rootName VERSION="1.0"/>.
    explicit CXmlDocT(LPCTSTR rootName);
    CXmlDocT(const CXmlDocT&) = delete;
    CXmlDocT& operator=(const CXmlDocT&) = delete;

    // Replaces the document by the file's; FALSE (and the document kept) when it cannot be read.
    BOOL Load(LPCTSTR fileName, int pathKind = kXmlPathAsGiven);
    // Writes the document in its declared encoding; a fresh document is written as UTF-8 without
    // a declaration.
    BOOL Save(LPCTSTR fileName, int pathKind = kXmlPathAsGiven) const;
    // Replaces the document by the parsed text; on a parse error hands the reason to the parse
    // error reporter (the program shows it in an error box), keeps the document and gives FALSE.
    BOOL LoadXml(LPCTSTR xmlText);
    // The same with the reason given to the caller alone.
    BOOL LoadXml(LPCTSTR xmlText, CString* reason);

    // kXmlDocHeader followed by the document element's XML.
    BOOL GetXml(CString* xml) const requires(!Build::kPlugInBuild);
    // The XML of the element with the id, after kXmlDocHeader when withHeader is set.
    BOOL GetXml(CString* xml, NodeId id, BOOL withHeader) const requires(Build::kPlugInBuild);

    vyn::XmlElement GetNode(NodeId id) const;
    // Appends <tagName NAME="nameValue"/> under the parent and gives its id; 0 (and nothing
    // appended) when the parent does not resolve or the new child would have no id.
    NodeId AddNode(LPCTSTR tagName, LPCTSTR nameValue, NodeId parentId);
    BOOL RemoveNode(NodeId id);
    int GetChildCount(NodeId id) const;
    // TRUE and the attribute's text, or FALSE with *value unchanged. In the plug-ins' build an
    // empty name reads the element's text.
    BOOL GetAttribute(NodeId id, LPCTSTR name, CString* value) const;
    BOOL SetAttribute(NodeId id, LPCTSTR name, LPCTSTR value);
    static NodeId MakeChildId(NodeId parentId, NodeId childNumber);

    // Appends an element (of this or another document; the other's is copied) under the parent
    // and gives its id as AddNode does.
    NodeId AppendNode(vyn::XmlElement element, NodeId parentId) requires(Build::kPlugInBuild);
    // Loads the file (the name as given) as a document of its own and appends its document
    // element under the parent; the new id, or 0 when the file cannot be loaded (no message) or
    // as AppendNode.
    NodeId LoadRoot(LPCTSTR fileName, NodeId parentId) requires(Build::kPlugInBuild);
    // The same with the XML text itself in place of a file.
    NodeId LoadRootXml(LPCTSTR xmlText, NodeId parentId) requires(Build::kPlugInBuild);

private:
    static constexpr int kIdBits = static_cast<int>(sizeof(NodeId) * 8);
    // A parent can take children while a free id byte remains above the bytes it uses.
    static constexpr int kMaxParentLevels =
        Build::kLevelCount < kIdBits / kLevelBits - 1 ? Build::kLevelCount : kIdBits / kLevelBits - 1;

    static vyn::XmlElement ChildByNumber(vyn::XmlElement parent, NodeId number);
    static CString PathFor(LPCTSTR fileName, int pathKind);
    NodeId AppendUnder(vyn::XmlElement element, NodeId parentId);
    NodeId AppendRootOf(const vyn::XmlDocument* other, NodeId parentId);

    std::unique_ptr<vyn::XmlDocument> m_doc;  // none until a text or file has loaded
};

using CProgramXmlDoc = CXmlDocT<CXmlDocProgramBuild>;
using CPlugXmlDoc = CXmlDocT<CXmlDocPlugInBuild>;

#ifdef VYN_PLUGIN_BUILD
using CXmlDoc = CPlugXmlDoc;
#else
using CXmlDoc = CProgramXmlDoc;
#endif

// ---- implementation ----

template <class Build>
CXmlDocT<Build>::CXmlDocT(LPCTSTR rootName)
{
    CString empty;
    empty.Format("<%s VERSION=\"1.0\"/>", rootName != nullptr ? rootName : "");
    LoadXml(empty);
}

template <class Build>
CString CXmlDocT<Build>::PathFor(LPCTSTR fileName, int pathKind)
{
    // The plug-ins know the program folder only.
    if (kPlugInBuild && pathKind != kXmlPathProgramFolder) return CString(fileName);
    return ResolvePath(fileName, pathKind);
}

template <class Build>
BOOL CXmlDocT<Build>::Load(LPCTSTR fileName, int pathKind)
{
    if (fileName == nullptr) return FALSE;
    auto loaded = vyn::XmlDocument::LoadFile(PathFor(fileName, pathKind));
    if (!loaded) return FALSE;
    m_doc = std::move(loaded);
    return TRUE;
}

template <class Build>
BOOL CXmlDocT<Build>::Save(LPCTSTR fileName, int pathKind) const
{
    if (!m_doc || fileName == nullptr) return FALSE;
    return m_doc->SaveFile(PathFor(fileName, pathKind)) ? TRUE : FALSE;
}

template <class Build>
BOOL CXmlDocT<Build>::LoadXml(LPCTSTR xmlText)
{
    CString reason;
    if (LoadXml(xmlText, &reason)) return TRUE;
    xmldoc::ReportParseError(reason);
    return FALSE;
}

template <class Build>
BOOL CXmlDocT<Build>::LoadXml(LPCTSTR xmlText, CString* reason)
{
    CString why;
    auto parsed = vyn::XmlDocument::Parse(xmlText != nullptr ? xmlText : "", &why);
    if (!parsed) {
        if (reason != nullptr) *reason = why;
        return FALSE;
    }
    m_doc = std::move(parsed);
    return TRUE;
}

template <class Build>
BOOL CXmlDocT<Build>::GetXml(CString* xml) const requires(!Build::kPlugInBuild)
{
    vyn::XmlElement root = GetNode(0);
    if (!root || xml == nullptr) return FALSE;
    *xml = CString(kXmlDocHeader) + root.GetXml();
    return TRUE;
}

template <class Build>
BOOL CXmlDocT<Build>::GetXml(CString* xml, NodeId id, BOOL withHeader) const requires(Build::kPlugInBuild)
{
    vyn::XmlElement element = GetNode(id);
    if (!element || xml == nullptr) return FALSE;
    *xml = withHeader ? CString(kXmlDocHeader) + element.GetXml() : element.GetXml();
    return TRUE;
}

template <class Build>
vyn::XmlElement CXmlDocT<Build>::ChildByNumber(vyn::XmlElement parent, NodeId number)
{
    if (number < 1 || number > kMaxChildNumber) return {};
    return parent.GetChild(static_cast<int>(number - 1));
}

template <class Build>
vyn::XmlElement CXmlDocT<Build>::GetNode(NodeId id) const
{
    if (!m_doc) return {};
    vyn::XmlElement element = m_doc->GetDocumentElement();
    if (id == 0) return element;
    // One child number per level while the id holds more than one; the rest is the last number.
    constexpr NodeId kOneLevelSpan = NodeId{1} << kLevelBits;
    for (int level = 0; level < Build::kLevelCount && id > kOneLevelSpan && element; ++level) {
        element = ChildByNumber(element, id & kLevelMask);
        id >>= kLevelBits;
    }
    return element ? ChildByNumber(element, id) : vyn::XmlElement();
}

template <class Build>
typename CXmlDocT<Build>::NodeId CXmlDocT<Build>::MakeChildId(NodeId parentId, NodeId childNumber)
{
    if (childNumber < 1 || childNumber > kMaxChildNumber) return kNoNodeId;
    if (parentId == 0) return childNumber;
    for (int levels = 1; levels <= kMaxParentLevels; ++levels) {
        const int shift = levels * kLevelBits;
        if ((parentId >> shift) == 0) return parentId + (childNumber << shift);
    }
    return kNoNodeId;  // every id byte is taken: the parent is as deep as ids reach
}

template <class Build>
typename CXmlDocT<Build>::NodeId CXmlDocT<Build>::AppendUnder(vyn::XmlElement element, NodeId parentId)
{
    vyn::XmlElement parent = GetNode(parentId);
    if (!parent || !element) return 0;
    // The id is that of the parent's last child after the append; a child of the parent only
    // moves to the end, so the count stays.
    const int countAfter = parent.GetChildCount() + (element.GetParent() == parent ? 0 : 1);
    const NodeId id = MakeChildId(parentId, static_cast<NodeId>(countAfter));
    if (id == kNoNodeId) return 0;
    return parent.AppendChild(element) ? id : 0;
}

template <class Build>
typename CXmlDocT<Build>::NodeId CXmlDocT<Build>::AddNode(LPCTSTR tagName, LPCTSTR nameValue, NodeId parentId)
{
    if (!m_doc || !GetNode(parentId)) return 0;
    vyn::XmlElement element = m_doc->CreateElement(tagName);
    if (!element || !element.SetAttribute("NAME", nameValue)) return 0;
    return AppendUnder(element, parentId);
}

template <class Build>
BOOL CXmlDocT<Build>::RemoveNode(NodeId id)
{
    vyn::XmlElement element = GetNode(id);
    return element && element.Remove() ? TRUE : FALSE;
}

template <class Build>
int CXmlDocT<Build>::GetChildCount(NodeId id) const
{
    return GetNode(id).GetChildCount();
}

template <class Build>
BOOL CXmlDocT<Build>::GetAttribute(NodeId id, LPCTSTR name, CString* value) const
{
    vyn::XmlElement element = GetNode(id);
    if (!element || value == nullptr) return FALSE;
    if (kPlugInBuild && (name == nullptr || *name == '\0')) {
        *value = element.GetText();
        return TRUE;
    }
    return element.GetAttribute(name, *value) ? TRUE : FALSE;
}

template <class Build>
BOOL CXmlDocT<Build>::SetAttribute(NodeId id, LPCTSTR name, LPCTSTR value)
{
    return GetNode(id).SetAttribute(name, value) ? TRUE : FALSE;
}

template <class Build>
typename CXmlDocT<Build>::NodeId CXmlDocT<Build>::AppendNode(vyn::XmlElement element,
                                                             NodeId parentId) requires(Build::kPlugInBuild)
{
    return AppendUnder(element, parentId);
}

template <class Build>
typename CXmlDocT<Build>::NodeId CXmlDocT<Build>::AppendRootOf(const vyn::XmlDocument* other, NodeId parentId)
{
    return other != nullptr ? AppendUnder(other->GetDocumentElement(), parentId) : 0;
}

template <class Build>
typename CXmlDocT<Build>::NodeId CXmlDocT<Build>::LoadRoot(LPCTSTR fileName,
                                                           NodeId parentId) requires(Build::kPlugInBuild)
{
    if (fileName == nullptr) return 0;
    return AppendRootOf(vyn::XmlDocument::LoadFile(fileName).get(), parentId);
}

template <class Build>
typename CXmlDocT<Build>::NodeId CXmlDocT<Build>::LoadRootXml(LPCTSTR xmlText,
                                                              NodeId parentId) requires(Build::kPlugInBuild)
{
    return AppendRootOf(vyn::XmlDocument::Parse(xmlText != nullptr ? xmlText : "").get(), parentId);
}
