#pragma once
// A small XML DOM for record files, protocol tables and settings files.
//
// Ownership: an XmlDocument owns every node of its tree, including elements that were created
// but never appended and elements that were removed. An XmlElement is a plain handle: it stays
// valid for as long as its document lives and must not be used after that.
//
// Text in memory is UTF-8. Files are read and written in the encoding their XML declaration
// names (a file declared GB2312 is read and written in GB2312, whose bytes GB18030 extends).
//
// Safe parsing: no network access, no DTD loading, no external entities; entity references are
// never expanded (an unexpanded reference adds no text), and entity-expansion bombs fail to parse.
//
// One document is used by one thread at a time; different documents may be used on different
// threads at once.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"

namespace vyn {

class XmlDocument;

// A handle to one element of a document; the default handle is "no element".
class PLATFORM_API XmlElement {
public:
    XmlElement() = default;

    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const XmlElement& other) const = default;

    CString GetName() const;

    // The text of every text and CDATA node below the element, in document order.
    CString GetText() const;
    // Replaces the element's children with one text node. False (and nothing changed) for no
    // element or a text XML cannot hold: broken UTF-8, control characters other than tab, CR, LF.
    bool SetText(const char* text);

    bool HasAttribute(const char* name) const;
    // True and the attribute's value, or false with `value` unchanged.
    bool GetAttribute(const char* name, CString& value) const;
    // Creates the attribute when missing. False (and nothing changed) for no element, an invalid
    // attribute name or a value XML cannot hold (as SetText).
    bool SetAttribute(const char* name, const char* value);

    // Child elements only: text, comments and processing instructions are not counted.
    int GetChildCount() const;
    XmlElement GetChild(int index) const;  // 0-based; no element when out of range
    XmlElement GetParent() const;          // no element for the document element

    // Appends `child` as the last child and returns it. An element of this document is moved;
    // an element of another document is copied (with its subtree) and the copy is returned.
    // No element when either handle is empty or the child is this element or one of its ancestors.
    XmlElement AppendChild(XmlElement child);
    // The same, inserting before `before`, which must be a child of this element.
    XmlElement InsertBefore(XmlElement child, XmlElement before);
    // Detaches the element (and its subtree) from its parent; the document keeps owning it.
    bool Remove();

    // Descendant elements (not this one) with the tag name, in document order.
    std::vector<XmlElement> GetElementsByTagName(const char* tagName) const;
    // The first element, in document order, that the path selects from this element:
    // "//name" (anywhere in the document), "/a/b/c" (from the document element), "b/c" (relative).
    XmlElement SelectSingleNode(const char* path) const;

    // The element serialised as UTF-8 XML, without a declaration.
    CString GetXml() const;

private:
    friend class XmlDocument;
    explicit XmlElement(void* node) : m_node(node) {}
    void* m_node = nullptr;  // the element in the document's tree
};

class PLATFORM_API XmlDocument {
public:
    // Parses UTF-8 text. The encoding its declaration names is kept for SaveFile, but the text
    // itself is always taken as UTF-8. Null on failure, with the reason ("line N: message").
    static std::unique_ptr<XmlDocument> Parse(std::string_view utf8Text, CString* reason = nullptr);
    // Reads a file in the encoding its declaration (or byte-order mark) names.
    static std::unique_ptr<XmlDocument> LoadFile(const char* path, CString* reason = nullptr);

    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    ~XmlDocument();

    // Writes the document in its declared encoding, with its declaration; a document that had
    // no declaration is written as UTF-8 without one. The file is replaced whole once the new
    // text is on the disk (platform/core/SafeFile.h): false, and the file as it was, when the
    // document element was removed or the file cannot be written.
    bool SaveFile(const char* path, CString* reason = nullptr) const;

    // The encoding the declaration names ("GB2312"); empty when there was none.
    CString GetEncoding() const;

    XmlElement GetDocumentElement() const;
    // A new element owned by the document and not yet in its tree. No element for an invalid name.
    XmlElement CreateElement(const char* tagName);
    // Elements with the tag name in the whole tree, the document element included, in document order.
    std::vector<XmlElement> GetElementsByTagName(const char* tagName) const;
    XmlElement SelectSingleNode(const char* path) const;

private:
    friend class XmlElement;
    XmlDocument(void* doc, bool hasDeclaration);
    void KeepDetached(void* node);

    void* m_doc = nullptr;               // the parsed tree
    bool m_hasDeclaration = false;       // the source began with an XML declaration
    std::vector<void*> m_detachedNodes;  // created or removed elements the tree does not free
};

}  // namespace vyn
