/*
 * Checks an XML tree both in memory and through files that are written, read back and walked. The
 * fixture gives each test a temporary folder of its own, so no test sees the files of another.
 * File contents are compared as raw bytes, and the bad inputs are put on disk as raw text without
 * going through the writer. One test hands its file to Python's parser, so a mistake that the
 * writer and the reader here have in common would still show.
 */
#include "nutils/setup/XMLNode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class XMLNodeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the real folder name over the six X's, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/xmlnode-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        mDir = tmpl;
    }
    void TearDown() override { fs::remove_all(mDir); }

    std::string Path(const char* name) const { return (mDir / name).string(); }
    void WriteRaw(const char* name, const std::string& text) const
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a test opens the file. Binary mode keeps the bytes as given.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string ReadRaw(const char* name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path mDir;
};

// The handle returned is the declaration node itself: its attributes land in the declaration line,
// and the children added to it become the top-level elements of the file.
XMLNode MakeDocument()
{
    XMLNode top = XMLNode::createXMLTopNode("xml", true);
    top.addAttribute("version", "1.0");
    return top;
}

TEST_F(XMLNodeFiles, WritesDeclarationAndOneElementPerLine)
{
    XMLNode top = MakeDocument();
    XMLNode root = top.addChild("root");
    root.addAttribute("b", "2");
    root.addAttribute("a", "1");
    root.addChild("first").addText("one");
    root.addChild("second").addText("two");
    ASSERT_TRUE(top.writeToFile(Path("f.xml").c_str()));

    // Attributes keep the order in which they were added, b before a. The root gets no tab
    // although it is a child of the declaration node, and its own children get one.
    EXPECT_EQ(ReadRaw("f.xml"),
              "<?xml version=\"1.0\"?>\n"
              "<root b=\"2\" a=\"1\">\n"
              "\t<first>one</first>\n"
              "\t<second>two</second>\n"
              "</root>\n");
}

TEST_F(XMLNodeFiles, TextsReadBackByteExact)
{
    // The blank-only texts must not be taken for indentation on reading. XML parsers fold a raw CR
    // LF into LF, so the text with carriage returns comes back whole only if the writer and the
    // reader preserve them between them.
    const std::string texts[] = {"plain", "  outer blanks  ", "   ", "\t", "line1\r\nline2\r", "a<b & c>\"d\"'e'",
                                 "caf\xc3\xa9"};
    XMLNode top = MakeDocument();
    XMLNode root = top.addChild("root");
    for (const auto& t : texts)
        root.addChild("t").addText(t.c_str());
    root.addChild("empty").addText("");
    root.addChild("none");
    ASSERT_TRUE(top.writeToFile(Path("t.xml").c_str()));

    XMLNode back = XMLNode::openFileHelper(Path("t.xml").c_str(), "xml");
    ASSERT_FALSE(back.isEmpty());
    XMLNode r = back.getChildNode("root");
    // Seven texts plus "empty" and "none" make nine children, in the order added, so index i below
    // belongs to texts[i].
    ASSERT_EQ(r.nChildNode(), static_cast<int>(std::size(texts)) + 2);
    for (size_t i = 0; i < std::size(texts); ++i) {
        const char* got = r.getChildNode(static_cast<int>(i)).getText();
        ASSERT_NE(got, nullptr) << i;
        EXPECT_EQ(std::string(got), texts[i]) << i;
    }
    // An element written with an empty text has no text once read back.
    EXPECT_EQ(r.getChildNode("empty").getText(), nullptr);
    EXPECT_EQ(r.getChildNode("none").getText(), nullptr);
}

TEST_F(XMLNodeFiles, EmptyTextToldApartFromNoTextInMemory)
{
    XMLNode top = MakeDocument();
    XMLNode e = top.addChild("e");
    EXPECT_EQ(e.getText(), nullptr);
    e.addText("");
    ASSERT_NE(e.getText(), nullptr);
    EXPECT_STREQ(e.getText(), "");
}

TEST_F(XMLNodeFiles, BadFilesGiveEmptyNode)
{
    // Here the inner element is still open when the root is closed. The next file is complete XML
    // but has no declaration, so asking it for "xml" finds nothing.
    WriteRaw("malformed.xml", "<?xml version=\"1.0\"?>\n<root><a></root>\n");
    WriteRaw("nodecl.xml", "<root/>\n");
    WriteRaw("empty.xml", "");
    // The length is passed because the text starts with a zero byte, where a plain C string would
    // end. The 12 bytes are the eleven characters and the literal's own closing zero.
    WriteRaw("garbage.xml", std::string("\x00\xff\x10 not xml", 12));
    for (const char* name : {"missing.xml", "malformed.xml", "nodecl.xml", "empty.xml", "garbage.xml"})
        EXPECT_TRUE(XMLNode::openFileHelper(Path(name).c_str(), "xml").isEmpty()) << name;
    EXPECT_TRUE(XMLNode::openFileHelper(mDir.c_str(), "xml").isEmpty()); // a folder
    // Another tag finds the top-level element of that name.
    EXPECT_FALSE(XMLNode::openFileHelper(Path("nodecl.xml").c_str(), "root").isEmpty());
}

TEST_F(XMLNodeFiles, NavigationAndCounts)
{
    WriteRaw("n.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<xliff version=\"1.2\">\n"
             "  <file>\n"
             "    <trans-unit id=\"A\"><source>a</source></trans-unit>\n"
             "    <trans-unit id=\"B\"><source>b</source><target>bb</target></trans-unit>\n"
             "  </file>\n"
             "</xliff>\n");
    XMLNode top = XMLNode::openFileHelper(Path("n.xml").c_str());
    ASSERT_FALSE(top.isEmpty());
    EXPECT_STREQ(top.getName(), "xml");
    EXPECT_STREQ(top.getAttribute("encoding"), "UTF-8");
    EXPECT_EQ(top.nChildNode(), 1);
    XMLNode file = top.getChildNode("xliff").getChildNode("file");
    EXPECT_EQ(file.nChildNode(), 2);
    XMLNode b = file.getChildNodeWithAttribute("trans-unit", "id", "B");
    ASSERT_FALSE(b.isEmpty());
    EXPECT_STREQ(b.getChildNode("target").getText(), "bb");
    EXPECT_EQ(b.nElement(), 3); // two child elements and one attribute
    // Positions count from 0, so the second unit is at 1. A node that is not a child, such as the
    // document itself, gives -1.
    EXPECT_EQ(file.positionOfChildNode(b), 1);
    EXPECT_EQ(file.positionOfChildNode(top), -1);
    EXPECT_TRUE(file.getChildNodeWithAttribute("trans-unit", "id", "C").isEmpty());
    EXPECT_TRUE(file.getChildNode("nothing").isEmpty());
    EXPECT_TRUE(file.getChildNode(5).isEmpty());
    EXPECT_EQ(b.getAttribute("missing"), nullptr);
    // Empty handles answer quietly.
    XMLNode none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.nChildNode(), 0);
    EXPECT_EQ(none.getName(), nullptr);
    EXPECT_TRUE(none.addChild("x").isEmpty());
}

TEST_F(XMLNodeFiles, HandlesShareTheirElement)
{
    // Declared outside the block so that it is the only handle left when top, a and copy are gone.
    XMLNode child;
    {
        XMLNode top = MakeDocument();
        XMLNode a = top.addChild("a");
        XMLNode copy = a;
        copy.addChild("b");
        EXPECT_EQ(a.nChildNode(), 1);
        child = a.getChildNode("b");
    }
    // The document lives on through the last handle.
    EXPECT_STREQ(child.getName(), "b");
    child.addText("still here");
    EXPECT_STREQ(child.getText(), "still here");
}

TEST_F(XMLNodeFiles, WrittenFileIsWellFormedForAnIndependentReader)
{
    XMLNode top = MakeDocument();
    XMLNode r = top.addChild("r");
    // A conforming parser reads a raw CR LF in an attribute value as a blank, so this value
    // survives only if the writer escapes both characters.
    r.addAttribute("q", "say \"hi\" & <bye>\r\n");
    r.addChild("t").addText("1 < 2 && 3 > 2");
    ASSERT_TRUE(top.writeToFile(Path("w.xml").c_str()));
    // The text passes through C++, then the shell, then Python: the shell turns each escaped quote
    // into a plain one and leaves \r and \n for Python to interpret. Only standard output is read
    // back, so a failed assert leaves no "ok" and the last comparison fails.
    const std::string cmd = "/usr/bin/python3 -c \"import sys,xml.dom.minidom as m; d=m.parse(sys.argv[1]); "
                            "r=d.documentElement; assert r.getAttribute('q')=='say \\\"hi\\\" & <bye>\\r\\n', "
                            "repr(r.getAttribute('q')); print('ok')\" "
                            + Path("w.xml");
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[64] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(buf, n), "ok\n");
}

TEST_F(XMLNodeFiles, WriteToUnwritablePathFails)
{
    XMLNode top = MakeDocument();
    top.addChild("r");
    EXPECT_FALSE(top.writeToFile((mDir / "no" / "such" / "f.xml").c_str()));
}

} // namespace
