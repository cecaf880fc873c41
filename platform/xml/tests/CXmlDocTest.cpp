/*
 * Checks the numeric node ids of CProgramXmlDoc and CPlugXmlDoc, and how both load, save and print
 * documents. An id holds one child number per byte, the lowest byte being the level just below the
 * root, and 0 is the root itself. The typed tests run the same body for both classes, while the
 * encoding tables are separate because the two id types differ in width. The file tests work in
 * m_folder and point the XDG variables there before they use a path kind that depends on them.
 */
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "CXmlDoc.h"
#include "XmlTestFiles.h"
#include "platform/core/Paths.h"
#include "platform/testkit/FileSizeLimit.h"
#include "platform/testkit/UiTestKit.h"

namespace {

// Shows which element an id led to, since AddNode's second argument ends up in the NAME attribute.
// An empty handle or a missing attribute gives an empty string, because GetAttribute then leaves
// name untouched.
CString NameOf(vyn::XmlElement element)
{
    CString name;
    element.GetAttribute("NAME", name);
    return name;
}

}  // namespace

// ---- the id scheme, in both builds ----

template <class Doc>
class CXmlDocIdTest : public ::testing::Test {};
using BothBuilds = ::testing::Types<CProgramXmlDoc, CPlugXmlDoc>;
TYPED_TEST_SUITE(CXmlDocIdTest, BothBuilds);

TYPED_TEST(CXmlDocIdTest, ItemsAndGrandchildrenGetTheirPositionalIds)
{
    using Id = typename TypeParam::NodeId;
    TypeParam doc("UserInfo");
    // Ids start at 1 because 0 is the root, while the names start at Item0; that is why id 17 must
    // lead to Item16.
    for (Id k = 1; k <= 17; ++k) {
        CString name;
        name.Format("Item%d", static_cast<int>(k - 1));
        EXPECT_EQ(doc.AddNode("UserInfoItem", name, 0), k);
    }
    EXPECT_EQ(NameOf(doc.GetNode(17)), "Item16");
    EXPECT_EQ(doc.GetChildCount(0), 17);

    // 3 + 1 * 256 is 0x0103: the low byte picks the root's child 3, the next byte that child's
    // first child. The second child gives 0x0203, which is 515.
    EXPECT_EQ(doc.AddNode("Sub", "first", 3), Id{3 + 1 * 256});
    EXPECT_EQ(doc.AddNode("Sub", "second", 3), Id{515});
    EXPECT_EQ(NameOf(doc.GetNode(515)), "second");
    // The third level goes into the third byte: 0x0203 becomes 0x010203.
    EXPECT_EQ(doc.AddNode("Leaf", "leaf", 515), Id{515 + 1 * 65536});
    EXPECT_EQ(NameOf(doc.GetNode(515 + 65536)), "leaf");
    // Only direct children count, so the leaf below "second" does not make this 3.
    EXPECT_EQ(doc.GetChildCount(3), 2);
}

TYPED_TEST(CXmlDocIdTest, IdsThatNameNoElementAreRefused)
{
    TypeParam doc("R");
    for (int k = 0; k < 3; ++k)
        doc.AddNode("Item", "i", 0);
    doc.AddNode("Sub", "s", 2);  // id 2 + 256
    // The last two entries are the results of failed MakeChildId calls, so the loop also covers a
    // caller who passes such a result on without looking at it.
    const typename TypeParam::NodeId absent[] = {
        4,                               // no 4th child
        256,                             // child number 256 of the root
        2 + 2 * 256,                     // no 2nd child of item 2
        1 + 1 * 256,                     // item 1 has no children
        0x10002,                         // a zero child number in the middle
        TypeParam::MakeChildId(0, 256),  // ids that cannot be formed
        TypeParam::MakeChildId(1, 0),
    };
    for (auto id : absent) {
        // Set afresh for each id, so a refused GetAttribute that still wrote to its output would
        // show.
        CString value = "unchanged";
        EXPECT_FALSE(doc.GetNode(id)) << id;
        EXPECT_FALSE(doc.RemoveNode(id)) << id;
        EXPECT_FALSE(doc.SetAttribute(id, "a", "b")) << id;
        EXPECT_FALSE(doc.GetAttribute(id, "NAME", &value)) << id;
        EXPECT_EQ(value, "unchanged");
        EXPECT_EQ(doc.GetChildCount(id), 0) << id;
        // AddNode returns 0 for failure. That cannot be mistaken for a new element, because 0 is
        // the root's id and the root is never added.
        EXPECT_EQ(doc.AddNode("X", "x", id), 0u) << id;
    }
    // The three items are still all there is: no refused AddNode fell back to the root, and no
    // refused RemoveNode took an item away.
    EXPECT_EQ(doc.GetChildCount(0), 3);
}

TYPED_TEST(CXmlDocIdTest, ChildNumbersStopAt255)
{
    TypeParam doc("R");
    for (int k = 1; k <= 255; ++k)
        ASSERT_EQ(doc.AddNode("Item", "i", 0), static_cast<typename TypeParam::NodeId>(k));
    // A child number has one byte, and 256 would carry into the byte of the next level: 0x0100
    // reads as child 0 with a first child below it.
    EXPECT_EQ(doc.AddNode("Item", "no id for the 256th", 0), 0u);
    EXPECT_EQ(doc.GetChildCount(0), 255) << "nothing appended when there is no id for it";
}

TYPED_TEST(CXmlDocIdTest, ElementsDownToTheDeepestLevelAreReachedAndNoDeeper)
{
    using Id = typename TypeParam::NodeId;
    // The program's ids take four levels below the root (three byte by byte, then the fourth
    // byte); the plug-ins' take eight.
    const int deepest = std::is_same_v<TypeParam, CProgramXmlDoc> ? 4 : 8;
    TypeParam doc("R");
    Id parent = 0;
    for (int depth = 1; depth <= deepest; ++depth) {
        doc.AddNode("Pad", "pad", parent);  // so the chain runs through child number 2
        const Id id = doc.AddNode("Chain", "chain", parent);
        // Pad takes child number 1 and Chain number 2 at each level, so the ids run 2, 0x0202,
        // 0x020202 and so on until every byte is used.
        ASSERT_EQ(id, TypeParam::MakeChildId(parent, 2)) << depth;
        // Looks at the tree rather than the number: the element reached by the new id must hang
        // under the one reached by the parent's id.
        ASSERT_EQ(doc.GetNode(id).GetParent(), doc.GetNode(parent)) << depth;
        parent = id;
    }
    EXPECT_EQ(doc.AddNode("TooDeep", "x", parent), 0u);
    EXPECT_EQ(doc.GetChildCount(parent), 0);
}

TEST(CXmlDocIdEncoding, MakeChildIdTable)
{
    constexpr DWORD kNone = CProgramXmlDoc::kNoNodeId;
    struct ProgramCase {
        DWORD parent, child, expected;
    };
    // The new number goes into the lowest byte still free. For parent 515, which is 0x0203, two
    // bytes are taken, so child 4 is added as 4 * 65536.
    const ProgramCase program[] = {
        {0, 1, 1},
        {0, 255, 255},
        {0, 0, kNone},    // numbers start at 1
        {0, 256, kNone},  // one byte per number
        {3, 2, 515},
        {515, 4, 515 + 4 * 65536},
        {0x00030201, 255, 0xFF030201},  // the fourth byte is the last level
        {0x01030201, 1, kNone},         // every byte taken
    };
    for (const auto& c : program)
        EXPECT_EQ(CProgramXmlDoc::MakeChildId(c.parent, c.child), c.expected) << c.parent;

    constexpr ULONGLONG kPlugNone = CPlugXmlDoc::kNoNodeId;
    struct PlugCase {
        ULONGLONG parent, child, expected;
    };
    // The same rule over eight bytes. 0x01030201 is full for the program's ids, but here the fifth
    // byte is still free; 300 does not fit into one byte at any level.
    const PlugCase plug[] = {
        {0, 7, 7},
        {0x0102, 1, 0x010102},
        {0x01030201, 1, 0x0101030201},                  // past the program's reach
        {0x00070605'04030201, 8, 0x08070605'04030201},  // the eighth byte
        {0x08070605'04030201, 1, kPlugNone},            // every byte taken
        {5, 300, kPlugNone},
    };
    for (const auto& c : plug)
        EXPECT_EQ(CPlugXmlDoc::MakeChildId(c.parent, c.child), c.expected) << c.parent;
}

// ---- documents, files and texts ----

class CXmlDocFileTest : public XmlTempFolder {};

TEST_F(CXmlDocFileTest, FreshDocumentSavesAsOneElementWithVersion)
{
    CProgramXmlDoc doc("UserInfo");
    const std::string path = PathOf("UserInfo.xml");
    ASSERT_TRUE(doc.Save(path.c_str(), kXmlPathAsGiven));
    // The whole file is compared, so this also fixes that a new document is saved without an XML
    // declaration and ends with a line feed.
    EXPECT_EQ(ReadBytes(path), "<UserInfo VERSION=\"1.0\"/>\n");
}

TEST_F(CXmlDocFileTest, ASaveThatFailsOnAFullDiskKeepsTheOldFile)
{
    const std::string path = PathOf("Devices.xml");
    const std::string old = "<Devices VERSION=\"1.0\"><Device NAME=\"kept\"/></Devices>\n";
    WriteBytes(path, old);
    CProgramXmlDoc doc("Devices");
    // The old file has 55 bytes, and one of these records with its 42-character name is already
    // longer, so the new text cannot fit under the limit set below.
    for (int k = 0; k < 20; ++k)
        doc.AddNode("Device", "a record longer than the disk has room for", 0);
    // The same content as a plain XmlDocument, because its SaveFile gives a reason that can be
    // checked.
    auto dom = vyn::XmlDocument::Parse(std::string(doc.GetNode(0).GetXml()));
    ASSERT_TRUE(dom);
    {
        // The limit holds only inside this block. The save after it must succeed, which shows that
        // the limit, not the document, caused the failures.
        const vyn::testkit::ScopedFileSizeLimit fullDisk(old.size());
        EXPECT_FALSE(doc.Save(path.c_str()));
        EXPECT_EQ(ReadBytes(path), old);
        CString reason;
        EXPECT_FALSE(dom->SaveFile(path.c_str(), &reason));
        EXPECT_NE(reason.Find("cannot write"), -1) << reason.GetString();
        EXPECT_EQ(ReadBytes(path), old);
    }
    // The folder may hold only Devices.xml, so a failed save must also clear away whatever it
    // wrote beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 1) << "no temporary file is left";
    EXPECT_TRUE(doc.Save(path.c_str()));
    EXPECT_NE(ReadBytes(path), old);
}

TEST_F(CXmlDocFileTest, RecordFileIsWrittenWholeAndReadBack)
{
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1), 0);
    std::filesystem::create_directories(m_folder / "Korvane" / "vynTrace");
    // The backslashes must turn into folder levels; the last check of this test looks for the file
    // under the nested folders.
    const char* file = "Korvane\\vynTrace\\UserInfo.xml";
    const char* company = "\xE5\x85\xAC\xE5\x8F\xB8 & Co";  // 公司 & Co

    for (int pass = 0; pass < 2; ++pass) {  // the second pass must not add to the first
        CProgramXmlDoc writer("UserInfo");
        // A new document starts empty even when the file exists, so first is 0 in both passes. Had
        // the second pass added to the first, the reader would count 34 items instead of 17.
        const int first = writer.GetChildCount(0);
        for (int k = first; k < first + 17; ++k) {
            CString name;
            name.Format("Item%d", k);
            const DWORD id = writer.AddNode("UserInfoItem", name, 0);
            if (k == 0) writer.SetAttribute(id, "CompanyName", company);
        }
        ASSERT_TRUE(writer.Save(file, kXmlPathAppData));
    }

    CProgramXmlDoc reader("UserInfo");
    ASSERT_TRUE(reader.Load(file, kXmlPathAppData));
    EXPECT_EQ(reader.GetChildCount(0), 17);
    CString value = "default";
    EXPECT_TRUE(reader.GetAttribute(1, "CompanyName", &value));
    EXPECT_EQ(value, company);
    // Item 2 never got a company attribute, so the preset value must survive the failed read.
    value = "default";
    EXPECT_FALSE(reader.GetAttribute(2, "CompanyAddress", &value));
    EXPECT_EQ(value, "default");
    EXPECT_TRUE(std::filesystem::exists(m_folder / "Korvane" / "vynTrace" / "UserInfo.xml"));
}

TEST_F(CXmlDocFileTest, ResolvePathByKind)
{
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1), 0);
    ASSERT_EQ(setenv("XDG_DOCUMENTS_DIR", (m_folder / "docs").c_str(), 1), 0);
    vyn::SetProgramFolderForTesting((m_folder / "program").c_str());
    const std::string programFolder = (m_folder / "program").string();
    struct Case {
        const char* name;
        int kind;
        std::string expected;
    };
    // A name taken as given keeps its backslashes, while the folder kinds turn them into slashes.
    // Kind 9 is none of the named kinds and returns the name unchanged.
    const Case cases[] = {
        {"a\\b.xml", kXmlPathAsGiven, "a\\b.xml"},
        {"Hardware\\Devices.xml", kXmlPathProgramFolder, programFolder + "/Hardware/Devices.xml"},
        {"x.xml", kXmlPathDocuments, (m_folder / "docs" / "x.xml").string()},
        {"Korvane\\vynTrace\\setting.xml", kXmlPathAppData,
         (m_folder / "config" / "Korvane/vynTrace/setting.xml").string()},
        {"x.xml", 9, "x.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePath(c.name, c.kind).str(), c.expected) << c.kind;
    vyn::SetProgramFolderForTesting("");
    // The test itself never makes these two folders, so finding them shows that ResolvePath did.
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "config")) << "the folder is created when missing";
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "docs"));

    // A folder that cannot be made leaves the name as it is.
    WriteBytes((m_folder / "blocker").string(), "a file, not a folder");
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (m_folder / "blocker").c_str(), 1), 0);
    EXPECT_EQ(ResolvePath("x.xml", kXmlPathAppData), "x.xml");
}

TEST_F(CXmlDocFileTest, FailedLoadsKeepTheDocument)
{
    vyn::testkit::FakeDialogs dialogs;
    CProgramXmlDoc doc("Keep");
    WriteBytes(PathOf("broken.xml"), "<a><b></a>");

    EXPECT_FALSE(doc.Load(PathOf("absent.xml").c_str()));
    EXPECT_FALSE(doc.Load(PathOf("broken.xml").c_str()));
    EXPECT_FALSE(doc.Load(m_folder.c_str())) << "a folder";
    EXPECT_TRUE(dialogs.Boxes().empty()) << "Load shows no message";

    // The reason goes to the caller, or to the reporter the program installed; no box of its own.
    CString reason;
    EXPECT_FALSE(doc.LoadXml("<a>\n<b></a>", &reason));
    EXPECT_NE(reason.Find("line 2"), -1) << reason.GetString();
    EXPECT_FALSE(doc.LoadXml("<a>\n<b></a>"));
    // Static, so that the lambda below can write to it without a capture.
    static CString reported;
    const auto previous = xmldoc::SetParseErrorReporter([](const CString& why) { reported = why; });
    EXPECT_FALSE(doc.LoadXml("<a>\n<b></a>"));
    // The earlier reporter goes back before the checks, so other tests do not report into this
    // one's string.
    xmldoc::SetParseErrorReporter(previous);
    EXPECT_NE(reported.Find("line 2"), -1) << reported.GetString();
    EXPECT_TRUE(dialogs.Boxes().empty()) << "the contracts show no message";

    // After all the failed loads the first root is still there, so a new text takes the place of
    // the document only once it has parsed.
    EXPECT_EQ(doc.GetNode(0).GetName(), "Keep");
}

TEST_F(CXmlDocFileTest, PlugInBuildAppendsTheRootOfAFile)
{
    vyn::testkit::FakeDialogs dialogs;
    const std::string path = PathOf("vab.xml");
    // The attribute holds one character as the GB2312 bytes D6 D0. It must come out below as
    // UTF-8, E4 B8 AD.
    WriteBytes(path, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<vab name=\"" + std::string("\xD6\xD0") + "\"/>");
    WriteBytes(PathOf("broken.xml"), "<vab");
    CPlugXmlDoc doc("INFO");
    doc.AddNode("dataset", "common", 0);

    // 0x0101 is the first child of the root's first child, here the dataset added above. The calls
    // after it fail and return 0.
    EXPECT_EQ(doc.LoadRoot(path.c_str(), 1), 0x0101u);
    EXPECT_EQ(doc.LoadRoot(PathOf("absent.xml").c_str(), 1), 0u);
    EXPECT_EQ(doc.LoadRoot(PathOf("broken.xml").c_str(), 1), 0u);
    EXPECT_EQ(doc.LoadRoot(path.c_str(), 2), 0u) << "no element 2";
    EXPECT_EQ(doc.LoadRoot("<vab/>", 1), 0u) << "a text is not a file name";
    EXPECT_TRUE(dialogs.Boxes().empty()) << "LoadRoot shows no message";

    CString value;
    EXPECT_TRUE(doc.GetAttribute(0x0101, "name", &value));
    EXPECT_EQ(value, "\xE4\xB8\xAD") << "the file is read in its declared encoding";  // 中
    // Still one child: none of the failed loads left anything under the dataset.
    EXPECT_EQ(doc.GetChildCount(1), 1);
}

TEST(CXmlDocTextTest, GetXmlBeginsWithTheHeaderLine)
{
    CProgramXmlDoc doc("INFO");
    doc.AddNode("Item", "Item0", 0);
    CString xml;
    ASSERT_TRUE(doc.GetXml(&xml));
    // The header line belongs to GetXml; a new document written with Save has none. Its double
    // blank and CR LF are part of the expected text.
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\"  encoding=\"GB2312\" ?>\r\n<INFO VERSION=\"1.0\"><Item NAME=\"Item0\"/></INFO>");
}

TEST(CXmlDocTextTest, PlugInBuildReadsTimingSetsByPathCode)
{
    vyn::testkit::FakeDialogs dialogs;
    CPlugXmlDoc doc("INFO");
    ASSERT_TRUE(
        doc.LoadXml("<Monowire name=\"1-Wire\"><dataset name=\"common\"/><dataset name=\"write\"/></Monowire>"));
    // The loaded text replaces the INFO root, so the two datasets are children 1 and 2. The low
    // byte of each id is the dataset and the next byte the position in it: 0x0201 is the second
    // entry of dataset 1.
    EXPECT_EQ(doc.LoadRootXml("<vab name=\"reset\" lmin=\"480us\"/>", 1), 0x0101u);
    EXPECT_EQ(doc.LoadRootXml("<vab name=\"response\" lmin=\"15us\"/>", 1), 0x0201u);
    EXPECT_EQ(doc.LoadRootXml("<vab name=\"0\" lmin=\"60us\">text</vab>", 2), 0x0102u);
    EXPECT_EQ(doc.LoadRootXml("<broken", 2), 0u);
    EXPECT_EQ(doc.LoadRootXml("<vab/>", 7), 0u) << "no dataset 7";
    EXPECT_TRUE(dialogs.Boxes().empty()) << "LoadRootXml shows no message";

    CString value;
    EXPECT_TRUE(doc.GetAttribute(0x0201, "lmin", &value));
    EXPECT_EQ(value, "15us");
    EXPECT_TRUE(doc.GetAttribute(0x0102, "", &value));
    // What comes back here is the element's text, not the value of one of its attributes.
    EXPECT_EQ(value, "text");

    CString xml;
    EXPECT_TRUE(doc.GetXml(&xml, 0x0101, FALSE));
    EXPECT_EQ(xml, "<vab name=\"reset\" lmin=\"480us\"/>");
    EXPECT_TRUE(doc.GetXml(&xml, 0, TRUE));
    EXPECT_TRUE(xml.str().starts_with(kXmlDocHeader));
    // Dataset 1 has no third entry. This call must leave xml alone, because the whole document
    // from the call before is parsed again below.
    EXPECT_FALSE(doc.GetXml(&xml, 0x0301, TRUE));

    // The text with its header parses again, and an element of another document is copied in.
    CPlugXmlDoc copy("INFO");
    ASSERT_TRUE(copy.LoadXml(xml));
    // Dataset 2 already holds the entry named "0", so the copied element becomes its second child,
    // 0x0202.
    EXPECT_EQ(copy.AppendNode(doc.GetNode(0x0201), 2), 0x0202u);
    EXPECT_TRUE(copy.GetAttribute(0x0202, "name", &value));
    EXPECT_EQ(value, "response");
    EXPECT_TRUE(doc.GetNode(0x0201)) << "the source keeps its element";

    // An element of this document moves; one that is already the parent's child keeps the count.
    EXPECT_EQ(copy.AppendNode(copy.GetNode(0x0201), 2), 0x0302u) << "moved from dataset 1";
    // The moved element has left dataset 1, where only "reset" remains.
    EXPECT_EQ(copy.GetChildCount(1), 1);
    // Taking out the first of three children shifts the others down, so the moved one is third
    // again. Ids are positions: an id kept from before such a move can name another element
    // afterwards.
    EXPECT_EQ(copy.AppendNode(copy.GetNode(0x0102), 2), 0x0302u) << "dataset 2's first child moved to its end";
    EXPECT_TRUE(copy.GetAttribute(0x0302, "name", &value));
    EXPECT_EQ(value, "0") << "the moved element is reached by the id it was given";
    EXPECT_EQ(copy.GetChildCount(2), 3);
}
