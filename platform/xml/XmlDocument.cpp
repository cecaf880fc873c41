#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include "platform/core/SafeFile.h"
#include "platform/xml/XmlLibrary.h"

namespace vyn {

namespace xmllib {

namespace {

// Files labelled with a GB code page are read and written as GB18030, which holds every
// character of GB2312 and GBK with the same bytes and can encode the rest of Unicode.
constexpr const char* kGbFamilyLabels[] = {"GB2312", "GBK", "CP936", "EUC-CN"};
constexpr const char* kGbSuperset = "GB18030";

// No DTD, external entity or network resource is ever fetched.
xmlParserInputPtr RefuseExternalResource(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

}  // namespace

void EnsureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        for (const char* label : kGbFamilyLabels)
            xmlAddEncodingAlias(kGbSuperset, label);
        xmlSetExternalEntityLoader(RefuseExternalResource);
    });
}

std::string QualifiedName(const xmlChar* name, const xmlNs* ns)
{
    std::string result;
    if (ns != nullptr && ns->prefix != nullptr) {
        result = AsCText(ns->prefix);
        result += ':';
    }
    if (name != nullptr) result += AsCText(name);
    return result;
}

bool Serialise(xmlNodePtr node, const char* encoding, int saveOptions, std::string& out)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) return false;
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, encoding, saveOptions);
    if (save == nullptr) {
        xmlBufferFree(buffer);
        return false;
    }
    const long written =
        node->type == XML_DOCUMENT_NODE ? xmlSaveDoc(save, reinterpret_cast<xmlDocPtr>(node)) : xmlSaveTree(save, node);
    const int closed = xmlSaveClose(save);
    const bool ok = written >= 0 && closed >= 0;
    if (ok) out.assign(AsCText(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return ok;
}

}  // namespace xmllib

using namespace xmllib;

namespace {

// Safe parsing: no network, no DTD loading, entity references kept as references (no
// XML_PARSE_NOENT, no XML_PARSE_DTDLOAD), the parser's size limits kept (no XML_PARSE_HUGE).
// Errors go to KeepFirstError instead of being printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING;

// The files this DOM is given (settings, record files, protocol and address tables, language
// lists) are kilobytes. Nothing larger is read, so a wrong file (a disk image, a device that never
// ends) cannot fill the memory.
constexpr size_t kMaxDocumentBytes = size_t{64} << 20;
constexpr size_t kReadChunkBytes = size_t{64} << 10;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDeclarationStart = "<?xml";

std::string_view SkipByteOrderMark(std::string_view text)
{
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    return text;
}

bool StartsWithDeclaration(std::string_view text)
{
    text = SkipByteOrderMark(text);
    return text.size() > kDeclarationStart.size() && text.starts_with(kDeclarationStart) &&
           xmlIsBlank_ch(text[kDeclarationStart.size()]);
}

// The value of the declaration's encoding pseudo-attribute: <?xml version="1.0" encoding="X"?>.
std::string DeclaredEncoding(std::string_view text)
{
    if (!StartsWithDeclaration(text)) return {};
    text = SkipByteOrderMark(text);
    const std::string_view declaration = text.substr(0, text.find("?>"));
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    at += std::string_view("encoding").size();
    auto skipBlanks = [&] {
        while (at < declaration.size() && xmlIsBlank_ch(declaration[at]))
            ++at;
    };
    skipBlanks();
    if (at >= declaration.size() || declaration[at] != '=') return {};
    ++at;
    skipBlanks();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
    const char quote = declaration[at++];
    const size_t end = declaration.find(quote, at);
    if (end == std::string_view::npos) return {};
    return std::string(declaration.substr(at, end - at));
}

// The parser goes on after the first fatal error and reports what follows from it; the first
// error is the reason.
void KeepFirstError(void* userData, xmlErrorPtr error)
{
    auto* context = static_cast<xmlParserCtxtPtr>(userData);
    auto* reason = static_cast<CString*>(context->_private);
    if (error == nullptr || !reason->IsEmpty() || error->level < XML_ERR_ERROR) return;
    std::string message = error->message != nullptr ? error->message : "not well-formed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    reason->Format("line %d: %s", error->line, message.c_str());
}

void SetReason(CString* reason, CString text)
{
    if (reason != nullptr) *reason = std::move(text);
}

// Parses the bytes; `takeAsUtf8` ignores what the declaration says about the bytes' encoding.
xmlDocPtr ParseBytes(std::string_view bytes, const char* url, bool takeAsUtf8, CString* reason)
{
    EnsureInitialised();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context == nullptr) {
        SetReason(reason, "out of memory");
        return nullptr;
    }
    const int options = kParseOptions | (takeAsUtf8 ? XML_PARSE_IGNORE_ENC : 0);
    CString firstError;
    context->_private = &firstError;
    context->sax->serror = KeepFirstError;
    xmlDocPtr doc = nullptr;
    if (bytes.size() > kMaxDocumentBytes) {  // also keeps the size within libxml2's int
        SetReason(reason, "document too large");
    } else {
        doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), url, nullptr, options);
        if (doc == nullptr || !context->wellFormed) {
            SetReason(reason, firstError.IsEmpty() ? CString("not well-formed XML") : firstError);
            if (doc != nullptr) xmlFreeDoc(doc);
            doc = nullptr;
        }
    }
    xmlFreeParserCtxt(context);
    return doc;
}

// The file's bytes, up to one byte more than a document may have.
bool ReadDocumentFile(const char* path, std::string& bytes, CString* reason)
{
    std::FILE* file = std::fopen(path, "rbe");
    if (file == nullptr) {
        SetReason(reason, CString("cannot open ") + path);
        return false;
    }
    bytes.clear();
    while (bytes.size() <= kMaxDocumentBytes) {
        const size_t had = bytes.size();
        bytes.resize(had + kReadChunkBytes);
        const size_t got = std::fread(bytes.data() + had, 1, kReadChunkBytes, file);
        bytes.resize(had + got);
        if (got < kReadChunkBytes) break;
    }
    const bool failed = std::ferror(file) != 0;  // a folder, for one
    std::fclose(file);
    if (failed) SetReason(reason, CString("cannot read ") + path);
    return !failed;
}

}  // namespace

XmlDocument::XmlDocument(void* doc, bool hasDeclaration) : m_doc(doc), m_hasDeclaration(hasDeclaration)
{
    AsDoc(m_doc)->_private = this;
}

XmlDocument::~XmlDocument()
{
    // Free only the detached subtrees' tops: a kept node that was later appended somewhere is
    // freed with its new parent. Nodes use the document's name dictionary, so they go first.
    std::vector<xmlNodePtr> tops;
    for (void* node : m_detachedNodes) {
        if (AsNode(node)->parent == nullptr) tops.push_back(AsNode(node));
    }
    for (xmlNodePtr top : tops)
        xmlFreeNode(top);
    xmlFreeDoc(AsDoc(m_doc));
}

std::unique_ptr<XmlDocument> XmlDocument::Parse(std::string_view utf8Text, CString* reason)
{
    xmlDocPtr doc = ParseBytes(utf8Text, nullptr, true, reason);
    if (doc == nullptr) return nullptr;
    const std::string encoding = DeclaredEncoding(utf8Text);
    if (!encoding.empty()) doc->encoding = xmlStrdup(AsXmlText(encoding.c_str()));
    return std::unique_ptr<XmlDocument>(new XmlDocument(doc, StartsWithDeclaration(utf8Text)));
}

std::unique_ptr<XmlDocument> XmlDocument::LoadFile(const char* path, CString* reason)
{
    std::string bytes;
    if (path == nullptr || !ReadDocumentFile(path, bytes, reason)) return nullptr;
    xmlDocPtr doc = ParseBytes(bytes, path, false, reason);
    if (doc == nullptr) return nullptr;
    // libxml2 records the declared encoding (or the one a byte-order mark gave) in doc->encoding.
    const bool hasDeclaration = StartsWithDeclaration(bytes) || doc->encoding != nullptr;
    return std::unique_ptr<XmlDocument>(new XmlDocument(doc, hasDeclaration));
}

bool XmlDocument::SaveFile(const char* path, CString* reason) const
{
    xmlDocPtr doc = AsDoc(m_doc);
    // Without its document element the text is not XML; the file keeps what it held.
    if (xmlDocGetRootElement(doc) == nullptr) {
        SetReason(reason, "the document has no element");
        return false;
    }
    const char* encoding = doc->encoding != nullptr ? AsCText(doc->encoding) : "UTF-8";
    std::string bytes;
    if (!Serialise(reinterpret_cast<xmlNodePtr>(doc), encoding, m_hasDeclaration ? 0 : XML_SAVE_NO_DECL, bytes)) {
        SetReason(reason, CString("cannot write the document in the encoding ") + encoding);
        return false;
    }
    // A new file renamed over the old once it is complete: a failed save keeps the old file.
    try {
        vyn::WriteFileReplacing(path,
                                [&bytes](CFile& file) { file.Write(bytes.data(), static_cast<UINT>(bytes.size())); });
    } catch (const CException& e) {
        SetReason(reason, CString("cannot write ") + e.what());
        return false;
    }
    return true;
}

CString XmlDocument::GetEncoding() const
{
    const xmlChar* encoding = AsDoc(m_doc)->encoding;
    return encoding != nullptr ? CString(AsCText(encoding)) : CString();
}

XmlElement XmlDocument::GetDocumentElement() const { return XmlElement(xmlDocGetRootElement(AsDoc(m_doc))); }

XmlElement XmlDocument::CreateElement(const char* tagName)
{
    if (tagName == nullptr || xmlValidateQName(AsXmlText(tagName), 0) != 0) return {};
    xmlNodePtr node = xmlNewDocNode(AsDoc(m_doc), nullptr, AsXmlText(tagName), nullptr);
    if (node == nullptr) return {};
    KeepDetached(node);
    return XmlElement(node);
}

std::vector<XmlElement> XmlDocument::GetElementsByTagName(const char* tagName) const
{
    XmlElement root = GetDocumentElement();
    if (!root || tagName == nullptr) return {};
    std::vector<XmlElement> found;
    if (root.GetName() == tagName) found.push_back(root);
    std::vector<XmlElement> below = root.GetElementsByTagName(tagName);
    found.insert(found.end(), below.begin(), below.end());
    return found;
}

XmlElement XmlDocument::SelectSingleNode(const char* path) const { return XmlElement(m_doc).SelectSingleNode(path); }

void XmlDocument::KeepDetached(void* node)
{
    if (std::find(m_detachedNodes.begin(), m_detachedNodes.end(), node) == m_detachedNodes.end()) {
        m_detachedNodes.push_back(node);
    }
}

}  // namespace vyn
