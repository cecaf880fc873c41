/*
 * Tests XmlDocument and XmlElement on texts and on files in a temporary folder. Most tests parse a
 * text, change the tree through element handles, then print or save it and often parse the result
 * again, so that reading and writing check each other. Chinese text is spelled out as bytes in
 * both UTF-8 and the GB encodings, which lets the tests compare exactly what is in memory and what
 * is on disk.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "XmlTestFiles.h"
#include "platform/xml/XmlDocument.h"

using vyn::XmlDocument;
using vyn::XmlElement;

namespace {

// 中文 and 汉字 in UTF-8 and GB2312; 数据 the same.
const std::string kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
const std::string kZhongWenGb = "\xD6\xD0\xCE\xC4";
const std::string kHanZiUtf8 = "\xE6\xB1\x89\xE5\xAD\x97";
const std::string kHanZiGb = "\xBA\xBA\xD7\xD6";
const std::string kShuJuUtf8 = "\xE6\x95\xB0\xE6\x8D\xAE";
const std::string kShuJuGb = "\xCA\xFD\xBE\xDD";
// 镕 is outside GB2312 but in GBK, which files labelled GB2312 often hold.
const std::string kRongUtf8 = "\xE9\x95\x95";
// The second byte, 0x46, is an ASCII letter by itself, and GB2312 uses no second byte that low.
// The pair must be read as one character.
const std::string kRongGbk = "\xE9\x46";

// Uses EXPECT because ASSERT cannot leave a function that returns a value. A failed parse still
// returns null, so callers have to test the result before using it.
std::unique_ptr<XmlDocument> MustParse(const std::string& text)
{
    CString reason;
    auto doc = XmlDocument::Parse(text, &reason);
    EXPECT_TRUE(doc) << reason.GetString();
    return doc;
}

}  // namespace

using XmlFileTest = XmlTempFolder;

TEST_F(XmlFileTest, Gb2312FileIsReadAsUtf8AndWrittenBackAsGb2312)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
    const std::string path = PathOf("setting.xml");
    // The label says GB2312, but the attribute holds a character found only in GBK, so a strict
    // GB2312 decoder would fail on this file.
    WriteBytes(path,
               declaration + "\n<setting><name>" + kZhongWenGb + "</name><other v=\"" + kRongGbk + "\"/></setting>\n");

    CString reason;
    auto doc = XmlDocument::LoadFile(path.c_str(), &reason);
    ASSERT_TRUE(doc) << reason.GetString();
    // The declared name is kept as written, even though the content needs the wider GBK table.
    EXPECT_EQ(doc->GetEncoding(), "GB2312");
    XmlElement name = doc->SelectSingleNode("//name");
    EXPECT_EQ(name.GetText().str(), kZhongWenUtf8);
    CString other;
    EXPECT_TRUE(doc->SelectSingleNode("//other").GetAttribute("v", other));
    EXPECT_EQ(other.str(), kRongUtf8);

    // New characters are set as UTF-8 so that saving has to encode them, not just pass on bytes
    // that were read.
    ASSERT_TRUE(name.SetText(kHanZiUtf8.c_str()));
    ASSERT_TRUE(name.SetAttribute("title", kShuJuUtf8.c_str()));
    ASSERT_TRUE(doc->SaveFile(path.c_str(), &reason)) << reason.GetString();

    const std::string saved = ReadBytes(path);
    EXPECT_TRUE(saved.starts_with(declaration)) << saved;
    EXPECT_NE(saved.find(kHanZiGb), std::string::npos) << saved;
    EXPECT_NE(saved.find(kShuJuGb), std::string::npos) << saved;
    EXPECT_NE(saved.find(kRongGbk), std::string::npos) << saved;
    EXPECT_EQ(saved.find(kHanZiUtf8), std::string::npos);
    // Character references would parse back to the same text, so the second load below would not
    // notice them. Only the raw bytes show the difference.
    EXPECT_EQ(saved.find("&#"), std::string::npos) << "characters were escaped instead of encoded";

    auto again = XmlDocument::LoadFile(path.c_str());
    ASSERT_TRUE(again);
    CString title;
    EXPECT_TRUE(again->SelectSingleNode("/setting/name").GetAttribute("title", title));
    EXPECT_EQ(title.str(), kShuJuUtf8);
    EXPECT_EQ(again->SelectSingleNode("/setting/name").GetText().str(), kHanZiUtf8);
}

TEST_F(XmlFileTest, SavedFileKeepsHowTheSourceDeclaredItself)
{
    struct Case {
        std::string source;
        std::string savedStart;  // the saved file's first bytes
    };
    // Without a declaration none is added, and a declaration without an encoding gains UTF-8. In
    // the last case the text is UTF-8 although it declares GB2312: Parse takes it as UTF-8, and
    // only saving turns it into GB2312 bytes.
    const Case cases[] = {
        {"<r a=\"" + kZhongWenUtf8 + "\"/>", "<r a=\"" + kZhongWenUtf8 + "\"/>"},
        {"<?xml version=\"1.0\"?><r a=\"" + kZhongWenUtf8 + "\"/>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"" + kZhongWenUtf8},
        {"<?xml version=\"1.0\" encoding=\"GB2312\"?><r>" + kZhongWenUtf8 + "</r>",
         "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<r>" + kZhongWenGb + "</r>"},
    };
    for (const Case& c : cases) {
        auto doc = MustParse(c.source);
        ASSERT_TRUE(doc);
        const std::string path = PathOf("out.xml");
        ASSERT_TRUE(doc->SaveFile(path.c_str()));
        // Only the start is compared, because the declaration and the first encoded characters are
        // what differ between the cases.
        EXPECT_TRUE(ReadBytes(path).starts_with(c.savedStart)) << c.source << "\nsaved: " << ReadBytes(path);
    }
}

TEST_F(XmlFileTest, MissingOrBrokenFileGivesNoDocumentAndAReason)
{
    CString reason;
    EXPECT_FALSE(XmlDocument::LoadFile(PathOf("absent.xml").c_str(), &reason));
    EXPECT_NE(reason.Find("absent.xml"), -1) << reason.GetString();

    WriteBytes(PathOf("broken.xml"), "<a>\n<b>\n</a>\n");
    EXPECT_FALSE(XmlDocument::LoadFile(PathOf("broken.xml").c_str(), &reason));
    // The closing tag of a meets the open b on the third line, and the reason must name that line.
    EXPECT_NE(reason.Find("line 3"), -1) << reason.GetString();

    EXPECT_FALSE(XmlDocument::LoadFile(m_folder.c_str(), &reason)) << "a folder";
    EXPECT_NE(reason.Find("cannot read"), -1) << reason.GetString();
    // Reading this device never reaches an end, so the loader must stop at a size limit by itself.
    EXPECT_FALSE(XmlDocument::LoadFile("/dev/zero", &reason)) << "a file without end";
    EXPECT_NE(reason.Find("too large"), -1) << reason.GetString();

    auto doc = MustParse("<r/>");
    EXPECT_FALSE(doc->SaveFile(PathOf("no-such-folder/out.xml").c_str(), &reason));

    // A document whose element was removed is no XML file: the previous file stays.
    const std::string path = PathOf("kept.xml");
    WriteBytes(path, "<kept/>");
    // The top element can be removed because its parent is the document node. What is left has no
    // element, and SaveFile must refuse it before it touches the file on disk.
    ASSERT_TRUE(doc->GetDocumentElement().Remove());
    EXPECT_FALSE(doc->SaveFile(path.c_str(), &reason));
    EXPECT_EQ(ReadBytes(path), "<kept/>");
}

TEST(XmlParseTest, ParseErrorsGiveTheReasonWithItsLine)
{
    struct Case {
        const char* text;
        const char* expected;  // part of the reason
    };
    // The expected pieces are libxml2's own wording, so a change of its messages would show up
    // here. Only a part is compared, which leaves room for whatever else the reason holds.
    const Case cases[] = {
        {"<a><b></a>", "line 1: Opening and ending tag mismatch"},
        {"<a>\n\n<b x=1/></a>", "line 3: "},
        {"", "Document is empty"},
        {"<a/><b/>", "Extra content"},
        {"<a>&undefined;</a>", "Entity 'undefined' not defined"},
    };
    for (const Case& c : cases) {
        CString reason;
        EXPECT_FALSE(XmlDocument::Parse(c.text, &reason)) << c.text;
        EXPECT_NE(reason.Find(c.expected), -1) << c.text << " gave: " << reason.GetString();
    }
}

TEST_F(XmlFileTest, EntitiesAreNeverExpandedNorFetched)
{
    const std::string secretPath = PathOf("secret.txt");
    WriteBytes(secretPath, "LEAKED");
    // The entity points at the file just written, so any loading of external entities would bring
    // its text into the document.
    const std::string external = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secretPath + "\">]><r>[&x;]</r>";
    auto doc = MustParse(external);
    ASSERT_TRUE(doc);
    // The brackets are plain text and stay. Between them is an entity reference node, which
    // GetText passes over.
    EXPECT_EQ(doc->GetDocumentElement().GetText(), "[]");
    EXPECT_EQ(doc->GetDocumentElement().GetXml().Find("LEAKED"), -1);

    auto internal = MustParse("<!DOCTYPE r [<!ENTITY e \"expanded\">]><r a=\"&e;\">&e;</r>");
    ASSERT_TRUE(internal);
    CString value;
    EXPECT_TRUE(internal->GetDocumentElement().GetAttribute("a", value));
    // The attribute exists, so the call succeeds, but its value consists only of the reference and
    // therefore reads as empty.
    EXPECT_EQ(value, "");
    EXPECT_EQ(internal->GetDocumentElement().GetText(), "");

    // Nine levels of ten references each: a billion copies if anything expanded them.
    std::string bomb = "<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    // Each level names the one below ten times, so lol9 stands for 10 to the power 9 copies of
    // three letters, about 3 GB if it were expanded.
    for (int level = 1; level <= 9; ++level) {
        bomb += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int copy = 0; copy < 10; ++copy)
            bomb += "&lol" + std::to_string(level - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><lolz a=\"&lol9;\">&lol9;</lolz>";
    const auto started = std::chrono::steady_clock::now();
    CString reason;
    auto bombDoc = XmlDocument::Parse(bomb, &reason);
    // Both outcomes are accepted: the parser may refuse the text, or it may keep the references
    // unexpanded. The time limit at the end applies to either.
    if (bombDoc) {
        EXPECT_EQ(bombDoc->GetDocumentElement().GetText(), "");
        // GetXml prints the element without the DOCTYPE, so the short result shows that the
        // references were written as references.
        EXPECT_LT(bombDoc->GetDocumentElement().GetXml().GetLength(), 1000);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(XmlParseTest, SelectSingleNodeFindsTheFirstMatchInDocumentOrder)
{
    auto doc = MustParse(
        "<setting><language default=\"2\"/>"
        "<a><b><c id=\"1\"/></b><b><c id=\"2\"/></b></a>"
        "<update option=\"1\"/><c id=\"3\"/></setting>");
    ASSERT_TRUE(doc);
    struct Case {
        const char* path;
        const char* expectedName;  // nullptr: no element
        const char* expectedId;
    };
    // For "//c" the answer is id 1, although id 3 lies higher in the tree, because document order
    // counts and not depth. The invalid path gives an empty handle, just like a path without a
    // match.
    const Case cases[] = {
        {"//language", "language", nullptr},
        {"//update", "update", nullptr},
        {"/setting", "setting", nullptr},
        {"/setting/a/b/c", "c", "1"},
        {"//c", "c", "1"},
        {"/setting/c", "c", "3"},
        {"/setting/missing", nullptr, nullptr},
        {"/other/a", nullptr, nullptr},
        {"//language/@default", nullptr, nullptr},  // an attribute is not an element
        {"//[", nullptr, nullptr},                  // not a path at all
    };
    for (const Case& c : cases) {
        XmlElement found = doc->SelectSingleNode(c.path);
        if (c.expectedName == nullptr) {
            EXPECT_FALSE(found) << c.path;
            continue;
        }
        ASSERT_TRUE(found) << c.path;
        EXPECT_EQ(found.GetName(), c.expectedName) << c.path;
        CString id;
        if (c.expectedId != nullptr) {
            EXPECT_TRUE(found.GetAttribute("id", id) && id == c.expectedId) << c.path;
        }
    }
    // Relative to an element.
    XmlElement secondB = doc->GetElementsByTagName("b").at(1);
    CString id;
    // Starting from the second b, the relative path finds its own c; a search of the whole
    // document would give id 1 first.
    EXPECT_TRUE(secondB.SelectSingleNode("c").GetAttribute("id", id));
    EXPECT_EQ(id, "2");
}

TEST(XmlParseTest, ElementsByTagNameComeInDocumentOrder)
{
    // Each n is the place of the element's start tag in the text, so the loop can compare it with
    // the index.
    auto doc = MustParse("<Name n=\"0\"><x><Name n=\"1\"><Name n=\"2\"/></Name></x><Name n=\"3\"/></Name>");
    ASSERT_TRUE(doc);
    const std::vector<XmlElement> all = doc->GetElementsByTagName("Name");
    ASSERT_EQ(all.size(), 4u);
    for (size_t i = 0; i < all.size(); ++i) {
        CString n;
        EXPECT_TRUE(all[i].GetAttribute("n", n));
        EXPECT_EQ(n, std::to_string(i).c_str());
    }
    // The document's search includes the top element, while an element's search covers only what
    // lies below it: 4 against 3.
    EXPECT_EQ(doc->GetDocumentElement().GetElementsByTagName("Name").size(), 3u);
    EXPECT_TRUE(doc->GetElementsByTagName("none").empty());
}

TEST(XmlTreeTest, ChildrenAreCreatedMovedInsertedAndRemoved)
{
    auto doc = MustParse("<root>\n  <a/>\n  <!-- note -->\n  <b/>\n</root>");
    ASSERT_TRUE(doc);
    XmlElement root = doc->GetDocumentElement();
    EXPECT_EQ(root.GetChildCount(), 2);  // blanks and comments are not children
    XmlElement a = root.GetChild(0);
    XmlElement b = root.GetChild(1);
    EXPECT_EQ(a.GetName(), "a");
    EXPECT_EQ(b.GetName(), "b");
    // An index past the end or below zero gives an empty handle, so a caller can stop at the first
    // empty one.
    EXPECT_FALSE(root.GetChild(2));
    EXPECT_FALSE(root.GetChild(-1));
    EXPECT_EQ(a.GetParent(), root);
    EXPECT_FALSE(root.GetParent());

    XmlElement c = doc->CreateElement("c");
    EXPECT_FALSE(c.GetParent());
    // Returning the same handle shows that an element of the same document is linked itself, not
    // copied.
    EXPECT_EQ(root.InsertBefore(c, b), c);
    EXPECT_EQ(root.GetChild(1), c);
    EXPECT_EQ(a.AppendChild(b), b);  // moved under a
    // b has left root, but c came in before it, so root still has two children: a and c.
    EXPECT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(b.GetParent(), a);

    EXPECT_FALSE(b.AppendChild(a)) << "an ancestor cannot become a child";
    EXPECT_FALSE(a.AppendChild(a));
    // The check on b comes before the new element is linked, so a refused insert changes nothing
    // under root.
    EXPECT_FALSE(root.InsertBefore(doc->CreateElement("d"), b)) << "b is not a child of root";
    EXPECT_FALSE(doc->CreateElement("not a name"));

    EXPECT_TRUE(a.Remove());
    // The second call finds no parent and reports false; an element can be removed only while it
    // is linked somewhere.
    EXPECT_FALSE(a.Remove());
    EXPECT_EQ(root.GetChildCount(), 1);
    EXPECT_EQ(b.GetParent(), a) << "a removed element keeps its subtree";
    EXPECT_EQ(root.AppendChild(a), a) << "and can be put back";
    // The blank texts around removed and moved elements stay where they were, hence the two line
    // feeds before the comment. The element put back goes after the last blank text.
    EXPECT_EQ(root.GetXml(), "<root>\n  \n  <!-- note -->\n  <c/>\n<a><b/></a></root>");
}

TEST(XmlTreeTest, ElementsOfAnotherDocumentAreCopied)
{
    auto target = MustParse("<INFO/>");
    auto source = MustParse("<vab name=\"0\"><x/></vab>");
    ASSERT_TRUE(target && source);
    // The call returns the copy, not the element passed in. A caller who goes on with the old
    // handle would change the other document.
    XmlElement copy = target->GetDocumentElement().AppendChild(source->GetDocumentElement());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, source->GetDocumentElement());
    // Dropping the source before printing would expose a copy that still pointed into the other
    // document's tree.
    source.reset();  // the copy does not depend on the other document
    EXPECT_EQ(target->GetDocumentElement().GetXml(), "<INFO><vab name=\"0\"><x/></vab></INFO>");
}

TEST(XmlTreeTest, TextAndAttributesKeepMarkupCharacters)
{
    auto doc = MustParse("<r><old/>text</r>");
    ASSERT_TRUE(doc);
    XmlElement root = doc->GetDocumentElement();
    XmlElement old = root.GetChild(0);
    // The text ends in a literal "&amp;", which must come back as those five characters. Escaping
    // too little would turn it into a single "&", and escaping twice would lengthen it.
    const char* tricky = "a&b<c>\"d' &amp;";
    EXPECT_TRUE(root.SetText(tricky));
    EXPECT_TRUE(root.SetAttribute("v", tricky));
    EXPECT_FALSE(root.SetAttribute("bad name", "x"));
    EXPECT_EQ(root.GetChildCount(), 0);
    // SetText took this element out of the tree, but the document keeps it, so the handle can
    // still be read.
    EXPECT_EQ(old.GetName(), "old") << "a replaced child stays a valid handle";

    // Printing and parsing again checks the escaping of text and attribute together, because any
    // slip would change the value or break the parse.
    auto reparsed = MustParse(root.GetXml().str());
    ASSERT_TRUE(reparsed);
    CString value = "unchanged";
    EXPECT_EQ(reparsed->GetDocumentElement().GetText(), tricky);
    EXPECT_TRUE(reparsed->GetDocumentElement().GetAttribute("v", value));
    EXPECT_EQ(value, tricky);
    value = "unchanged";
    EXPECT_FALSE(reparsed->GetDocumentElement().GetAttribute("missing", value));
    EXPECT_EQ(value, "unchanged");
}

TEST_F(XmlFileTest, OnlyTextThatXmlCanHoldIsStoredSoTheFileReadsBack)
{
    struct Case {
        std::string text;
        bool stored;
    };
    // A parser turns a raw CR into LF and, in attributes, a raw tab or LF into a blank. The first
    // case therefore comes back equal only if the writer puts such characters out as references.
    const Case cases[] = {
        {"tab\tcr\rlf\n", true},
        {kZhongWenUtf8 + " & <x> \"'", true},
        {"", true},
        {"a\x01", false},  // control characters
        {"\x1f", false},
        {"\xFF\xFE", false},      // not UTF-8
        {"a\xC3", false},         // a sequence cut short
        {"\xED\xA0\x80", false},  // a UTF-16 surrogate
        {"\xEF\xBF\xBE", false},  // U+FFFE
    };
    const std::string path = PathOf("text.xml");
    for (const Case& c : cases) {
        auto doc = MustParse("<r v=\"old\">old</r>");
        ASSERT_TRUE(doc);
        XmlElement root = doc->GetDocumentElement();
        // Attribute and text go through the same check, so each case expects the same answer from
        // both.
        EXPECT_EQ(root.SetAttribute("v", c.text.c_str()), c.stored) << c.text;
        EXPECT_EQ(root.SetText(c.text.c_str()), c.stored) << c.text;
        ASSERT_TRUE(doc->SaveFile(path.c_str()));

        CString reason;
        auto again = XmlDocument::LoadFile(path.c_str(), &reason);
        ASSERT_TRUE(again) << c.text << ": " << reason.GetString();
        // A refused value must leave the old one in both places, and the file must still parse. An
        // accepted empty text is different: it replaces the old one.
        const std::string expected = c.stored ? c.text : "old";
        CString value;
        EXPECT_TRUE(again->GetDocumentElement().GetAttribute("v", value));
        EXPECT_EQ(value.str(), expected);
        EXPECT_EQ(again->GetDocumentElement().GetText().str(), expected);
    }
}
