/*
 * Wraps one node of a libxml2 tree so callers can read and change an element without touching
 * libxml2. Each method casts m_node back to the node and works on the tree itself, so two handles
 * to one node see the same changes. An empty handle gives an empty value, zero or false. Elements
 * taken out of the tree are not freed: Remove and SetText pass them to the XmlDocument found in
 * the tree's _private pointer, which must therefore be set before either runs.
 */
#include <cstring>

#include <libxml/chvalid.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlstring.h>
#include <libxml/xpath.h>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlLibrary.h"

namespace vyn {

using namespace xmllib;

namespace {

bool IsElement(const xmlNode* node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

// Text and CDATA from `first` and its siblings and their descendants. Entity references are not
// followed: their children are the entity's declared content, which the DOM never expands.
void AppendText(const xmlNode* first, std::string& out)
{
    for (const xmlNode* child = first; child != nullptr; child = child->next) {
        switch (child->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (child->content != nullptr) out += AsCText(child->content);
            break;
        case XML_ELEMENT_NODE: AppendText(child->children, out); break;
        default: break;
        }
    }
}

// UTF-8 made only of characters an XML document can hold. The writer puts anything else (control
// characters but tab, CR and LF; broken UTF-8) into the file as it is, and that file no longer parses.
bool IsXmlText(const char* text)
{
    // On entry length is the number of bytes that may be read, on return the number the character
    // used. For "a" followed by 0xC3, the first pass takes one byte, and the second has one byte
    // left for a two-byte sequence and fails.
    constexpr int kMaxUtf8Length = 4;
    const auto* at = AsXmlText(text);
    for (size_t left = std::strlen(text); left > 0;) {
        int length = left < kMaxUtf8Length ? static_cast<int>(left) : kMaxUtf8Length;
        const int character = xmlGetUTF8Char(at, &length);
        if (character < 0 || !xmlIsCharQ(character)) return false;
        at += length;
        left -= static_cast<size_t>(length);
    }
    return true;
}

xmlAttrPtr FindAttribute(const xmlNode* node, const char* name)
{
    if (name == nullptr) return nullptr;
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        // The comparison is by the written "prefix:name", not by namespace address, so an
        // attribute stored with a prefix is not found by its bare name.
        if (QualifiedName(attribute->name, attribute->ns) == name) return attribute;
    }
    return nullptr;
}

void CollectByTagName(const xmlNode* node, const char* tagName, std::vector<xmlNodePtr>& found)
{
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (!IsElement(child)) continue;
        // A match is stored before its own children are searched, which gives document order. The
        // node the search starts from is never tested.
        if (QualifiedName(child->name, child->ns) == tagName) found.push_back(child);
        CollectByTagName(child, tagName, found);
    }
}

bool IsSelfOrAncestor(const xmlNode* candidate, const xmlNode* node)
{
    for (; node != nullptr; node = node->parent) {
        if (node == candidate) return true;
    }
    return false;
}

// The node to link under this document: the element itself, or a deep copy of an element
// of another document (the other document keeps its own).
xmlNodePtr AdoptableNode(xmlNodePtr parent, xmlNodePtr child)
{
    // Within one document the same node is moved, so existing handles to it follow. It must leave
    // its old place before it is linked again.
    if (child->doc == parent->doc) {
        xmlUnlinkNode(child);
        return child;
    }
    return xmlDocCopyNode(child, parent->doc, 1);
}

void IgnoreXPathError(void*, xmlErrorPtr) {}

}  // namespace

CString XmlElement::GetName() const
{
    if (m_node == nullptr) return {};
    return CString(QualifiedName(AsNode(m_node)->name, AsNode(m_node)->ns));
}

CString XmlElement::GetText() const
{
    if (m_node == nullptr) return {};
    std::string text;
    AppendText(AsNode(m_node)->children, text);
    return CString(std::move(text));
}

bool XmlElement::SetText(const char* text)
{
    if (text == nullptr) text = "";
    // The text is checked before anything changes, so a refused text leaves the old content in
    // place.
    if (m_node == nullptr || !IsXmlText(text)) return false;
    xmlNodePtr node = AsNode(m_node);
    // A text node holds its characters as they are; the writer escapes them.
    xmlNodePtr textNode = xmlNewDocText(node->doc, AsXmlText(text));
    // The new node is made before the old children go, so running out of memory here loses
    // nothing.
    if (textNode == nullptr) return false;
    // Child elements go to the document's keeping, so handles to them stay valid.
    while (node->children != nullptr) {
        // Unlinking the first child makes the next one first, so the loop reads the head of the
        // list again each time.
        xmlNodePtr child = node->children;
        xmlUnlinkNode(child);
        if (IsElement(child)) {
            static_cast<XmlDocument*>(node->doc->_private)->KeepDetached(child);
        } else {
            xmlFreeNode(child);
        }
    }
    xmlAddChild(node, textNode);
    return true;
}

bool XmlElement::HasAttribute(const char* name) const
{
    return m_node != nullptr && FindAttribute(AsNode(m_node), name) != nullptr;
}

bool XmlElement::GetAttribute(const char* name, CString& value) const
{
    if (m_node == nullptr) return false;
    xmlAttrPtr attribute = FindAttribute(AsNode(m_node), name);
    // The caller's value is left as it was when the attribute is missing, so it can hold a
    // default.
    if (attribute == nullptr) return false;
    std::string text;
    AppendText(attribute->children, text);
    value = CString(std::move(text));
    return true;
}

bool XmlElement::SetAttribute(const char* name, const char* value)
{
    if (value == nullptr) value = "";
    // xmlValidateQName returns 0 for a valid name, and its second argument 0 forbids blanks around
    // it.
    if (m_node == nullptr || name == nullptr || xmlValidateQName(AsXmlText(name), 0) != 0 || !IsXmlText(value)) {
        return false;
    }
    return xmlSetProp(AsNode(m_node), AsXmlText(name), AsXmlText(value)) != nullptr;
}

int XmlElement::GetChildCount() const
{
    if (m_node == nullptr) return 0;
    return static_cast<int>(xmlChildElementCount(AsNode(m_node)));
}

XmlElement XmlElement::GetChild(int index) const
{
    if (m_node == nullptr || index < 0) return {};
    for (xmlNodePtr child = xmlFirstElementChild(AsNode(m_node)); child != nullptr;
         child = xmlNextElementSibling(child)) {
        // Counts down over element children only: for index 1 the first child sees 1 and the
        // second sees 0 and is returned. Every call walks from the first child.
        if (index-- == 0) return XmlElement(child);
    }
    return {};
}

XmlElement XmlElement::GetParent() const
{
    if (m_node == nullptr) return {};
    xmlNodePtr parent = AsNode(m_node)->parent;
    // The parent of the top element is the document node, which is not an element, so the top
    // element reports no parent.
    return IsElement(parent) ? XmlElement(parent) : XmlElement();
}

XmlElement XmlElement::AppendChild(XmlElement child)
{
    xmlNodePtr parent = AsNode(m_node);
    xmlNodePtr node = AsNode(child.m_node);
    // Linking an element under itself or its own descendant would make a loop in the tree, so that
    // is refused before anything is unlinked.
    if (!IsElement(parent) || !IsElement(node) || IsSelfOrAncestor(node, parent)) return {};
    xmlNodePtr adopted = AdoptableNode(parent, node);
    if (adopted == nullptr) return {};
    xmlAddChild(parent, adopted);
    return XmlElement(adopted);
}

XmlElement XmlElement::InsertBefore(XmlElement child, XmlElement before)
{
    xmlNodePtr parent = AsNode(m_node);
    xmlNodePtr node = AsNode(child.m_node);
    xmlNodePtr next = AsNode(before.m_node);
    if (!IsElement(parent) || !IsElement(node) || next == nullptr || next->parent != parent ||
        IsSelfOrAncestor(node, parent)) {
        return {};
    }
    // Unlinking the child would also take away the position it should go to, so an element placed
    // before itself stays where it is.
    if (node == next) return child;
    xmlNodePtr adopted = AdoptableNode(parent, node);
    if (adopted == nullptr) return {};
    xmlAddPrevSibling(next, adopted);
    return XmlElement(adopted);
}

bool XmlElement::Remove()
{
    xmlNodePtr node = AsNode(m_node);
    // A node without a parent is already out of the tree; stopping here keeps it from being handed
    // to the document twice.
    if (node == nullptr || node->parent == nullptr) return false;
    xmlUnlinkNode(node);
    static_cast<XmlDocument*>(node->doc->_private)->KeepDetached(node);
    return true;
}

std::vector<XmlElement> XmlElement::GetElementsByTagName(const char* tagName) const
{
    std::vector<XmlElement> result;
    if (m_node == nullptr || tagName == nullptr) return result;
    std::vector<xmlNodePtr> found;
    CollectByTagName(AsNode(m_node), tagName, found);
    result.reserve(found.size());
    for (xmlNodePtr node : found)
        result.push_back(XmlElement(node));
    return result;
}

XmlElement XmlElement::SelectSingleNode(const char* path) const
{
    if (m_node == nullptr || path == nullptr) return {};
    EnsureInitialised();
    xmlNodePtr node = AsNode(m_node);
    xmlXPathContextPtr context = xmlXPathNewContext(node->doc);
    if (context == nullptr) return {};
    // A relative path such as "c" starts at this element, while one starting with "/" still starts
    // at the document.
    context->node = node;
    context->error = IgnoreXPathError;
    XmlElement selected;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(AsXmlText(path), context);
    // Node sets of location paths come in document order; the first element is the answer.
    if (result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr) {
        const xmlNodeSet* nodes = result->nodesetval;
        for (int i = 0; i < nodes->nodeNr && !selected; ++i) {
            // A path may also select attributes or text, as "//language/@default" does; those are
            // passed over.
            if (IsElement(nodes->nodeTab[i])) selected = XmlElement(nodes->nodeTab[i]);
        }
    }
    // Freeing the result frees the list of matches, not the tree's nodes, so the selected handle
    // stays usable.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return selected;
}

CString XmlElement::GetXml() const
{
    if (m_node == nullptr) return {};
    std::string text;
    if (!Serialise(AsNode(m_node), "UTF-8", XML_SAVE_NO_DECL, text)) return {};
    return CString(std::move(text));
}

}  // namespace vyn
