/*
 * Checks that XML held as windows-1251 bytes is loaded, normalised and built into a tree as
 * expected, and that unreadable input fails with nothing half built. Most tests put text into a
 * TXMLFile, either directly or through a load, call a parse, and compare the tree with a short
 * string drawn by Describe. Tables of cases hold input beside the wanted picture, and SCOPED_TRACE
 * names the row that failed. Loading tests write scratch files under the build directory or read
 * the stored report. The spare memory kept between documents belongs to the whole process, so the
 * tests that measure or tune it release it themselves.
 */
#include "text/xmlwork.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "tests/testkit.h"
#include "text/cp1251.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvello {
namespace {

using xmlwork::TXMLElement;
using xmlwork::TXMLFile;

// String literals here are UTF-8 while the parser's text and names are windows-1251, so Russian
// input and expected values both go through this. Without it a comparison would set two-byte
// letters against one-byte ones.
std::string U(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// Bytes the C library has handed out and not had back; 0 where that cannot be told (another C
// library, or a sanitizer's allocator).
std::size_t HeapInUse() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    const struct mallinfo2 info = mallinfo2();
    // The C library counts blocks from its arenas and blocks mapped on their own separately. Large
    // buffers usually fall in the second group, so leaving out hblkhd would hide just the memory
    // the test looks for.
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

// A compact picture of a small tree: name, [attributes], then (children) or =content.
std::string Describe(const TXMLElement& e) {
    std::string r(e.Name());
    if (!e.Attributes().empty()) {
        r += '[';
        // Each pair ends with a bar, so a pair with empty name and value still shows, as "=|".
        for (const auto& a : e.Attributes())
            r.append(a.Name).append("=").append(a.Value).append("|");
        r += ']';
    }
    // Children win over content: an element that has children never shows its content here. An
    // element with neither is its bare name, so "<b/>" and "<b></b>" give the same picture.
    if (!e.Children().empty()) {
        r += '(';
        for (std::size_t i = 0; i < e.Children().size(); ++i) {
            if (i != 0) r += ',';
            // Recurses once per level, so it suits shallow trees only. The test with a million
            // levels walks down in a loop instead.
            r += Describe(*e.Children()[i]);
        }
        r += ')';
    } else if (!e.Content().empty()) {
        r.append("=").append(e.Content());
    }
    return r;
}

// Any list of attributes: a vector, or an element's list split as it is read.
template <class TAttrs>
std::string DescribeAttrs(const TAttrs& attrs) {
    std::string r;
    for (const auto& a : attrs) r.append(a.Name).append("=").append(a.Value).append("|");
    return r;
}

// Declares windows-1251, the coding in which these tests put bytes straight into Text. In the
// loading tests the coding is chosen by an argument to the call.
const std::string Decl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

TEST(XMLParse, RejectsTextsWithoutDeclarationOrRoot) {
    // The short rows sit at the edge of the smallest text: "<?xml?>" alone has seven characters,
    // also once blanks around it are trimmed, and "<?xml?><" has eight but still no root.
    const struct {
        std::string_view name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"seven characters", "<?xml?>"},
        {"seven characters after trimming", " \r\n<?xml?>\t \r\n"},
        {"byte-order mark", "\xEF\xBB\xBF" + Decl + "<r/>"},
        {"upper-case declaration", "<?XML version=\"1.0\"?><r/>"},
        {"declaration not closed", "<?xml version=\"1.0\" <r/>"},
        {"nothing after declaration", Decl + "  \r\n"},
        {"text before root", Decl + "text<r/>"},
        {"comment before root not closed", Decl + "<!-- note <r/>"},
        {"document type declaration", Decl + "<!DOCTYPE r><r/>"},
        {"only a less-than sign", "<?xml?><"},
        {"root start tag not closed", Decl + "<r"},
        {"root attribute text not closed", Decl + "<r a=\"1>2/>"},
        {"empty-element root without closing >", Decl + "<r/"},
        {"root without end tag", Decl + "<r><a/>"},
        {"end tag in other case", Decl + "<r>1</R>"},
        {"end tag where the root should stand", Decl + "</r>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, so no row can pass or fail because of what an earlier one
        // left behind.
        TXMLFile xml;
        xml.Text = c.text;
        EXPECT_FALSE(xml.Parse());
        EXPECT_EQ(xml.Root, nullptr);
    }
}

TEST(XMLParse, BuildsTheTreeByTheScanRules) {
    // Worked example for the breaks row: in "1\r\n2\t3 > 4 " the \r and the \n each become a
    // blank, so two stand between 1 and 2, the tab becomes one, and the blank before ">" goes even
    // inside plain text. That leaves "1  2 3> 4 ", whose last blank stays because only the root's
    // content is trimmed.
    const struct {
        std::string_view name, body, want;
    } cases[] = {
        {"root holding only text", "<r>\r\n  text value\t</r>", "r=text value"},
        {"element with text and empty element", "<r><a>1</a><b/></r>", "r(a=1,b)"},
        {"empty-element root", "<r/>", "r"},
        {"empty-element root with attributes", "<r a=\"1\" b=\"2\"/>", "r[a=1|b=2|]"},
        {"only the root's content is trimmed", "<r>  <a> x </a>  </r>", "r(a= x )"},
        {"prefix kept in the name", "<p:r><p:a>1</p:a></p:r>", "p:r(p:a=1)"},
        {"entities stay as written", "<r><a>&quot;x&quot; &amp; y</a></r>",
         "r(a=&quot;x&quot; &amp; y)"},
        {"breaks and tabs become blanks, blanks before > go", "<r><a>1\r\n2\t3 > 4 </a >\r\n</r >",
         "r(a=1  2 3> 4 )"},
        {"> inside quoted values", "<r a=\"1>2\"><b c=\"/>\"/><d e=\">\">5</d></r>",
         "r[a=1>2|](b[c=/>|],d[e=>|]=5)"},
        {"blank before /> ends an empty element", "<r><b /><c>1</c><d  /><e a=\"1\" /></r>",
         "r(b,c=1,d,e[a=1|])"},
        {"empty root written with a blank", "<r />", "r"},
        {"attributes of a root whose content begins with blanks",
         "<r a=\"1\" b=\"x y\">\r\n  <c   d=\"2\" e=\"/\">3</c></r>",
         "r[a=1|b=x y|](c[d=2|e=/|]=3)"},
        {"attributes of a root holding only blanks", "<r a=\"1\">\r\n\t </r>", "r[a=1|]"},
        {"comments and instructions are passed over",
         "<!-- a --><?pi x?>\r\n<!--b--><r><a/><!-- <c/> --><?pi y?> <b>2</b><!----></r><!-- z -->",
         "r(a,b=2)"},
        {"comment first in a content", "<r><p><!-- x --><q>1</q></p></r>", "r(p(q=1))"},
        {"whatever follows the root's end tag is ignored", "<r>1</r><s>2</s>junk<", "r=1"},
        {"empty content", "<r><a></a></r>", "r(a)"},
        {"<? before a letter, _ or : is an instruction", "<r><?a?><?Z x?><?_p?><?:q?><a/></r>",
         "r(a)"},
        {"<? before anything else is a tag", "<r><?1>x</?1><? a=\"1\"/><?-/></r>",
         "r(?1=x,?[a=1|],?-)"},
        // End tags are grouped by name: names alike but in one byte, short and long, each find
        // their own.
        {"names alike but in one byte",
         "<r><ab><a>1</a></ab><ac><b>2</b></ac><x1234567y1234567z><c/></x1234567y1234567z>"
         "<x1234567q1234567z><d/></x1234567q1234567z><aXcd><e/></aXcd><aYcd><f/></aYcd></r>",
         "r(ab(a=1),ac(b=2),x1234567y1234567z(c),x1234567q1234567z(d),aXcd(e),aYcd(f))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLFile xml;
        // The line breaks around the body make every row also check that blanks between
        // declaration and root, and after the root, do no harm.
        xml.Text = Decl + "\r\n" + std::string(c.body) + "\r\n";
        // A failed ASSERT leaves the whole test, so later rows do not run. It has to be one here
        // because Root is dereferenced below.
        ASSERT_TRUE(xml.Parse());
        ASSERT_NE(xml.Root, nullptr);
        EXPECT_EQ(Describe(*xml.Root), c.want);
    }
}

TEST(XMLParse, AWindows1251LetterAfterLessThanQuestionStartsAnInstruction) {
    TXMLFile xml;
    // П and ё are letters in windows-1251, so those two are passed over as instructions. № is
    // above ASCII too but no letter, so "<?№/>" is read as an empty element named "?№".
    xml.Text = U("<?xml version=\"1.0\"?><r><?Пи x?><?ё?><a/><?№/></r>");
    ASSERT_TRUE(xml.Parse());
    ASSERT_NE(xml.Root, nullptr);
    EXPECT_EQ(Describe(*xml.Root), U("r(a,?№)"));
}

TEST(XMLParse, FailsWhenAnElementCannotBeReadWhole) {
    // Each of these used to drop the remaining siblings without a word.
    const struct {
        // An element ends at the first end tag of its own name. In "<r><a><a>1</a></a></r>" the
        // outer a therefore holds "<a>1", whose inner a finds no end. In "<a><b>1</a></b>" the a
        // holds "<b>1", and the "</b>" further on lies outside it and cannot help.
        std::string_view name, body;
    } cases[] = {
        {"missing end tag", "<r><p><x>1</x><y>2<z/></p><q>3</q></r>"},
        {"unclosed child start tag", "<r><p><x>1</x><y</p><q>3</q></r>"},
        {"same name inside ends at the inner end tag", "<r><a><a>1</a></a></r>"},
        {"end tag of another element", "<r><a><b>1</a></b><b>2</b></r>"},
        {"comment not closed", "<r><a/><!-- note <b/></r>"},
        {"instruction not closed", "<r><a/><?pi <b/></r>"},
        {"CDATA section", "<r><a/><![CDATA[x]]><b/></r>"},
        {"text between elements", "<r><a/>text<b/></r>"},
        {"single character at the very end", "<r><a/>x</r>"},
        {"text after a comment", "<r><!-- c -->x</r>"},
        {"deep failure", "<r><a><b><c><d></c></b></a></r>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLFile xml;
        xml.Text = Decl + std::string(c.body);
        EXPECT_FALSE(xml.Parse());
        EXPECT_EQ(xml.Root, nullptr);
    }
}

TEST(XMLParse, SaysWhyAndWhereItFailed) {
    using xmlwork::TXMLStatus;
    const struct {
        std::string_view name;
        std::string text;
        TXMLStatus status;
        // Must first occur in the text at the point of failure, because the expected offset is
        // found by searching for it from the start.
        std::string_view at;  // the text from where the failure is named
    } cases[] = {
        {"no declaration", "  <r/>", TXMLStatus::NoDeclaration, "<r/>"},
        {"declaration not closed", "<?xml version=\"1.0\" <r/>", TXMLStatus::NoDeclaration,
         "<?xml"},
        {"comment before the root not closed", Decl + "<!-- x <r/>", TXMLStatus::BadComment,
         "<!--"},
        {"text for a root", Decl + "text", TXMLStatus::UnexpectedContent, "text"},
        {"root start tag not closed", Decl + "<r a=\"1></r>", TXMLStatus::BadStartElement, "<r"},
        {"root end tag missing", Decl + "<r><a/>", TXMLStatus::EndElementMissing, "<r>"},
        {"child end tag missing", Decl + "<r><p><a>1</p></r>", TXMLStatus::EndElementMissing,
         "<a>"},
        {"text between children", Decl + "<r><a/>text<b/></r>", TXMLStatus::UnexpectedContent,
         "text"},
        {"comment between children not closed", Decl + "<r><a/><!-- x <b/></r>",
         TXMLStatus::BadComment, "<!--"},
        {"child start tag not closed", Decl + "<r><a b=\"1/></r>", TXMLStatus::BadStartElement,
         "<a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLFile xml;
        ASSERT_TRUE(xml.LoadFromBytes(c.text));
        // Loading alone leaves Ok, so the status checked after the parse was set by the parse.
        EXPECT_EQ(xml.Status, TXMLStatus::Ok);
        EXPECT_FALSE(xml.ParseReleasingText());
        EXPECT_EQ(xml.Status, c.status);
        // Offsets count from the start of the loaded text, leading blanks included: "  <r/>" must
        // give 2. The search uses the row's own string, since xml.Text has been through the
        // releasing parse.
        EXPECT_EQ(xml.Offset, c.text.find(c.at));
    }
    TXMLFile xml;
    EXPECT_FALSE(xml.LoadFromFile(std::filesystem::path(TARVELLO_TEST_DATA) / "xmlwork" /
                                  "no_such_file.xml"));
    EXPECT_EQ(xml.Status, TXMLStatus::FileNotRead);
    // The same object goes from FileNotRead back to Ok, so a status tells of the last operation
    // and does not stick.
    ASSERT_TRUE(xml.LoadFromBytes(Decl + "<r/>"));
    ASSERT_TRUE(xml.Parse());
    EXPECT_EQ(xml.Status, TXMLStatus::Ok);
}

TEST(XMLLoadFromBytes, ConvertsAsLoadingTheFileWould) {
    TXMLFile xml;
    ASSERT_TRUE(xml.LoadFromBytes("<?xml?><r>Иван</r>", xmlwork::TFileCoding::Utf8));
    EXPECT_EQ(xml.Text, U("<?xml?><r>Иван</r>"));
    // With no coding named the bytes are taken as windows-1251 and stay as they are, so the input
    // is converted beforehand here, while the call above gets UTF-8 and converts it.
    ASSERT_TRUE(xml.LoadFromBytes(U("<?xml?><r>Иван</r>")));
    EXPECT_EQ(xml.Text, U("<?xml?><r>Иван</r>"));
}

TEST(XMLParse, KeepsDeclarationAttributes) {
    TXMLFile xml;
    xml.Text = "<?xml version=\"1.0\"  encoding=\"UTF-8\" ?><r/>";
    ASSERT_TRUE(xml.Parse());
    // Every blank outside quotes ends a pair. The second of the two blanks therefore ends an empty
    // one, shown as "=|", while the blank before "?>" adds nothing.
    EXPECT_EQ(DescribeAttrs(xml.DeclAttributes), "version=1.0|=|encoding=UTF-8|");
}

TEST(XMLParse, ReadsRussianNamesAndAttributes) {
    TXMLFile xml;
    xml.Text =
        U("<?xml version=\"1.0\"?><ЭДПФР><ЗЛ "
          "НомерПП=\"12\"><АФ:Фамилия>Иванов</АФ:Фамилия></ЗЛ></ЭДПФР>");
    ASSERT_TRUE(xml.Parse());
    ASSERT_EQ(xml.Root->Children().size(), 1u);
    const TXMLElement& person = *xml.Root->Children()[0];
    EXPECT_EQ(person.Name(), U("ЗЛ"));
    EXPECT_EQ(person.Attributes().size(), 1u);
    EXPECT_EQ(DescribeAttrs(person.Attributes()), U("НомерПП") + "=12|");
    ASSERT_EQ(person.Children().size(), 1u);
    EXPECT_EQ(person.Children()[0]->Name(), U("АФ:Фамилия"));
    // The name keeps its prefix, and the local name is what follows the first colon.
    EXPECT_EQ(person.Children()[0]->LocalName(), U("Фамилия"));
    EXPECT_EQ(person.Children()[0]->Content(), U("Иванов"));
}

TEST(XMLParse, TreeOutlivesChangesToTextAndIsReplacedByTheNextParse) {
    TXMLFile xml;
    xml.Text = Decl + "<r v=\"1\"><a>1</a></r>";
    ASSERT_TRUE(xml.Parse());
    // The tree and the declaration's attributes must not lean on the Text member: overwriting it
    // here leaves both readable until the next parse.
    xml.Text = Decl + "<s><b>2</b><c/></s>";
    EXPECT_EQ(Describe(*xml.Root), "r[v=1|](a=1)");
    EXPECT_EQ(DescribeAttrs(xml.DeclAttributes), "version=1.0|encoding=windows-1251|");
    ASSERT_TRUE(xml.Parse());
    EXPECT_EQ(Describe(*xml.Root), "s(b=2,c)");
    // A failed parse also drops the tree and attributes of the last good one, so pointers into the
    // old tree must not be kept across a parse.
    xml.Text = "broken";
    EXPECT_FALSE(xml.Parse());
    EXPECT_EQ(xml.Root, nullptr);
    EXPECT_TRUE(xml.DeclAttributes.empty());
}

// The memory of the largest document, kept for the next one, is given back whole when asked, and
// reading goes on as before afterwards.
TEST(XMLParse, SpareMemoryIsGivenBackWholeAndReadingGoesOn) {
    // Each item takes 15 bytes, so the text comes to about 1.5 million, large enough to stand out
    // from small allocations elsewhere.
    std::string doc = Decl + "<r>";
    for (int i = 0; i < 100000; ++i) doc += "<p><n>x</n></p>";
    doc += "</r>";
    // Taken once doc is complete, so doc weighs equally in every reading and only the parser's
    // memory makes a difference.
    const std::size_t before = HeapInUse();
    {
        // The file must be destroyed before the heap is measured. What is still held after this
        // block is the spare memory, not a live tree.
        TXMLFile xml;
        xml.Text = doc;
        ASSERT_TRUE(xml.ParseReleasingText());
    }
    if (before != 0) {
        // Shows that something really was kept. Otherwise the check after the release would pass
        // without proving anything.
        EXPECT_GT(HeapInUse(), before + doc.size());
    }
    xmlwork::ReleaseSpareMemory();
    // Nothing of the size of the text stays behind.
    if (before != 0) {
        // A quarter of the text, some 375,000 bytes, leaves room for small leftovers but not for a
        // kept buffer of the document's size.
        EXPECT_LT(HeapInUse(), before + doc.size() / 4);
    }
    TXMLFile again;
    again.Text = doc;
    ASSERT_TRUE(again.ParseReleasingText());
    EXPECT_EQ(again.Root->Children().size(), 100000U);
    EXPECT_EQ(Describe(*again.Root->Children().back()), "p(n=x)");
}

// Two documents read side by side, then again each after the other, take their working lists,
// attribute blocks and end-tag indexes from the memory the others left: each tree is its own.
TEST(XMLParse, DocumentsReadSideBySideReuseEachOthersMemoryIntact) {
    // Two files are alive at once in every round below, so spare memory is allowed for two. The
    // setting outlives this test, hence the return to 1 at the end.
    xmlwork::SetSpareDocuments(2);
    // In each item the attribute n and the value v add up to count. For count 30000 the first item
    // has 0 and 30000, the last 29999 and 1, so data strayed from another document or item would
    // not match.
    const auto make = [](std::string_view item, int count) {
        std::string doc = Decl + "<r>";
        for (int i = 0; i < count; ++i) {
            doc.append("<").append(item).append(" n=\"").append(std::to_string(i));
            doc.append("\"><v>").append(std::to_string(count - i)).append("</v></");
            doc.append(item).append(">");
        }
        return doc + "</r>";
    };
    const std::string large = make("p", 30000);
    const std::string small = make("q", 5000);
    // An ASSERT inside this lambda leaves only the lambda, so the test goes on to check the other
    // file.
    const auto check = [](const TXMLFile& xml, std::string_view item, int count) {
        ASSERT_NE(xml.Root, nullptr);
        ASSERT_EQ(xml.Root->Children().size(), static_cast<std::size_t>(count));
        // First, middle and last item stand for the whole list, so damage at either end of a block
        // or in its middle has a chance to show.
        for (const int i : {0, count / 2, count - 1}) {
            EXPECT_EQ(Describe(*xml.Root->Children()[static_cast<std::size_t>(i)]),
                      std::string(item) + "[n=" + std::to_string(i) +
                          "|](v=" + std::to_string(count - i) + ")");
        }
    };
    // Sizes swap in the second round and swap back in the third, so a small document can be given
    // what a large one left, and the other way round. Both files die at the end of each round,
    // which frees their memory for the next.
    for (int round = 0; round < 3; ++round) {
        TXMLFile first;
        TXMLFile second;
        first.Text = round == 1 ? small : large;
        second.Text = round == 1 ? large : small;
        ASSERT_TRUE(first.ParseReleasingText());
        ASSERT_TRUE(second.ParseReleasingText());
        check(first, round == 1 ? "q" : "p", round == 1 ? 5000 : 30000);
        check(second, round == 1 ? "p" : "q", round == 1 ? 30000 : 5000);
    }
    xmlwork::ReleaseSpareMemory();
    xmlwork::SetSpareDocuments(1);
}

TEST(XMLParse, MillionLevelsOfDistinctNamesParseWithoutRecursion) {
    constexpr int Depth = 1'000'000;
    std::string text = Decl;
    // The longest level, "<e999999>" with "</e999999>", takes 9 + 10 = 19 bytes. Twenty per level
    // therefore covers the whole text, declaration included, without growing the string again.
    text.reserve(Depth * 20);
    for (int i = 0; i < Depth; ++i) text.append("<e").append(std::to_string(i)).append(">");
    text += "deep";
    // End tags run from the innermost name outwards, and with every name different each element
    // has exactly one end tag to find.
    for (int i = Depth - 1; i >= 0; --i) text.append("</e").append(std::to_string(i)).append(">");
    {
        TXMLFile xml;
        xml.Text = std::move(text);
        ASSERT_TRUE(xml.Parse());
        // Goes down by pointer, one level per turn, because a recursive walk this deep could
        // exhaust the stack. The count starts at 1 for the root.
        const TXMLElement* e = xml.Root;
        int levels = 1;
        bool singleChildren = true;
        while (!e->Children().empty()) {
            // Gathered into one flag and checked after the loop, so a failure is reported once and
            // not for up to a million levels.
            singleChildren = singleChildren && e->Children().size() == 1;
            e = e->Children()[0];
            ++levels;
        }
        EXPECT_TRUE(singleChildren);
        EXPECT_EQ(levels, Depth);
        EXPECT_EQ(e->Name(), "e" + std::to_string(Depth - 1));
        EXPECT_EQ(e->Content(), "deep");
    }  // destroying the tree must not recurse either
}

TEST(XMLParse, MillionLevelsOfOneNameEndFailCleanly) {
    constexpr int Depth = 1'000'000;
    std::string opens;
    for (int i = 0; i < Depth; ++i) opens += "<a>";
    std::string closes;
    for (int i = 0; i < Depth; ++i) closes += "</a>";

    TXMLFile nested;
    nested.Text = Decl + opens + "x" + closes;
    // The root ends at the innermost end tag, so its first child finds none: not readable whole.
    EXPECT_FALSE(nested.Parse());
    EXPECT_EQ(nested.Root, nullptr);

    TXMLFile unclosed;
    // No end tag at all, so already the root finds none. The search for it must give up without
    // recursing or running on.
    unclosed.Text = Decl + opens;
    EXPECT_FALSE(unclosed.Parse());
}

TEST(ParseAttributes, SplitsPairsCharacterByCharacter) {
    // The rules seen at work: a blank, tab or break outside quotes ends the pair, and "=" switches
    // between name and value. So "a=b=c" puts a in the name, b in the value, then c in the name
    // again, giving "ac=b". Single quotes are ordinary characters. At the end of the text a pair
    // without a name is dropped, so "=\"x\"" gives nothing, while one ended by a blank is kept
    // even when empty, as in "a = \"x\"".
    const struct {
        std::string_view text, want;
    } cases[] = {
        {"version=\"1.0\" encoding=\"UTF-8\"", "version=1.0|encoding=UTF-8|"},
        {"a=\"1\"  b=\"2\"", "a=1|=|b=2|"},
        {"a=\"1\"\tb=\"2\"\r\nc=\"3\"", "a=1|b=2|=|c=3|"},
        {"a=\"p q\"", "a=p q|"},
        {"a=\"x=y/>\"", "a=x=y/>|"},
        {"a='1'", "a='1'|"},
        {"a=\"&quot;\"", "a=&quot;|"},
        {"a = \"x\"", "a=|=|"},
        {"a=\"x\"y", "a=xy|"},
        {"a=b=c", "ac=b|"},
        {"=\"x\"", ""},
        {"a", "a=|"},
        {"a=\"x", "a=x|"},
        {"/", "/=|"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DescribeAttrs(xmlwork::ParseAttributes(c.text)), c.want);
        // An element's list splits its text the same way as it is read.
        const xmlwork::TXMLAttrList list(c.text);
        EXPECT_EQ(DescribeAttrs(list), c.want);
        // Emptiness is about attributes, not text: "=\"x\"" has characters but yields no pair, so
        // its list must call itself empty.
        EXPECT_EQ(list.empty(), c.want.empty());
    }
}

TEST(ParseAttributes, ViewsPointIntoTheTextOrIntoTheComposedStore) {
    const std::string text = "name=\"value\" a=\"x\"y";
    // Holds the strings that do not stand in one piece in the text. A deque does not move its
    // elements when it grows at the end, so views of earlier strings stay valid. It must live as
    // long as the attributes that point into it.
    std::deque<std::string> composed;
    const xmlwork::TXMLAttrArr attrs = xmlwork::ParseAttributes(text, composed);
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[0].Name.data(), text.data());
    // The value begins after the six characters of name=" and is a view of the text itself,
    // without the quotes.
    EXPECT_EQ(attrs[0].Value.data(), text.data() + 6);
    EXPECT_EQ(attrs[1].Value, "xy");
    // Only the second value had to be put together, since a quote stands between x and y in the
    // text. Its name is still a plain view.
    EXPECT_EQ(composed.size(), 1u);
}

TEST(AttrLocalName, StripsEverythingUpToTheFirstColon) {
    const struct {
        // These names can stay in UTF-8, because a colon is a single ASCII byte that never occurs
        // inside a longer UTF-8 character.
        std::string_view name, want;
    } cases[] = {{"xmlns:АФ", "АФ"}, {"a:b:c", "b:c"}, {"plain", "plain"}, {":x", "x"}, {"x:", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xmlwork::AttrLocalName(xmlwork::TXMLAttr{c.name, "v"}), c.want);
        EXPECT_EQ(TXMLElement::AfterFirstColon(c.name), c.want);
    }
}

TEST(NormalizeMarkup, TurnsBreaksIntoBlanksAndDropsBlanksBeforeGreaterThan) {
    // Only space, tab, \r and \n count as blanks. \f and \v are kept and also stop the removal: in
    // "<a\f\v  >" the two spaces go but the \v before them stays. Blanks not followed by ">" keep
    // their number, so "\r\n" turns into two.
    const struct {
        std::string_view text, want;
    } cases[] = {
        {"a\r\nb\tc", "a  b c"},
        {"<ZL  >", "<ZL>"},
        {"<a \t\r\n>", "<a>"},
        {"x > y >", "x> y>"},
        {"  >>  >", ">>>"},
        {" a  <b ", " a  <b "},
        {"<a\f\v  >", "<a\f\v>"},
        {"a \v>", "a \v>"},
        {"0123456789\fabcdefghij \t\r\n>0123456789 ", "0123456789\fabcdefghij>0123456789 "},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(xmlwork::NormalizeMarkup(c.text), c.want);
    }
    // A run of a million blanks must vanish whole, so the removal may not be limited to some fixed
    // length.
    const std::string longRun = "<a" + std::string(1'000'000, ' ') + ">";
    EXPECT_EQ(xmlwork::NormalizeMarkup(longRun), "<a>");
}

std::filesystem::path ScratchFile(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(TARVELLO_BINARY_DIR) / "xmlwork_test_files";
    // Does nothing when the folder is already there, so each test can call this without regard to
    // order. Files stay behind between runs and share one folder, so tests need names of their
    // own.
    std::filesystem::create_directories(dir);
    return dir / name;
}

TEST(XMLLoadFromFile, ReadsEveryByteAcrossBlockBorders) {
    // Sizes lie on and just beside multiples of 64,000 and of 1,048,576, where a reader working in
    // blocks could lose or repeat a byte. Size 0 checks that an empty file loads and replaces the
    // old text.
    for (const std::size_t size : {0u, 1u, 63'999u, 64'000u, 64'001u, 128'000u, 200'005u,
                                   1'048'576u, 1'048'577u, 3'145'729u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // i * 7 alone would repeat every 256 bytes, and i / 251 shifts the pattern as it goes on.
        // Byte 0 is 0 but byte 256 is (1792 + 1) & 0xFF = 1, so swapped or repeated blocks show
        // up.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        const std::filesystem::path path = ScratchFile("block_" + std::to_string(size) + ".bin");
        // The stream is a temporary, closed at the end of this statement, so the whole file is
        // written before it is read back.
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(size));
        TXMLFile xml;
        xml.Text = "old";
        ASSERT_TRUE(xml.LoadFromFile(path));
        EXPECT_EQ(xml.Text, bytes);
    }
}

// UTF-8 is converted as the whole text would be, wherever the pieces it is read in end: Russian
// letters, three- and four-byte characters, bad and cut sequences, and long runs without ASCII.
TEST(XMLLoadFromFile, ConvertsUtf8AsTheWholeTextWouldBe) {
    // The order matters to the loop below, which takes the first nine as the short ones. The last
    // part is 700,000 lead bytes in a row, of which only the final one, followed by \x90, forms a
    // letter.
    const std::string parts[] = {"<a>",          "Иванов",
                                 "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                 "\xFF",         "\xD0",
                                 "\xE2\x82",     " ",
                                 "\r\n",         std::string(3000, 'x'),
                                 "Ёжик ",        std::string(700'000, '\xD0') + "\x90"};
    // Drawn from all the parts, most pieces end inside a long run; drawn from the first nine,
    // which are short, pieces end anywhere, halfway through a letter too.
    for (const std::size_t kinds : {std::size(parts), std::size_t{9}}) {
        SCOPED_TRACE(kinds);
        std::string bytes;
        // A fixed start makes the same file on every run, so a failure can be repeated.
        std::uint32_t state = 12345;
        while (bytes.size() < 3'500'000) {
            state = state * 1103515245u + 12345u;
            // The low bits of such a generator repeat after few steps, so the choice uses the
            // upper sixteen. The first step gives 54236, which picks index 8 out of twelve parts
            // and index 2 out of nine.
            bytes += parts[(state >> 16) % kinds];
        }
        const std::filesystem::path path = ScratchFile("utf8_pieces.xml");
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        TXMLFile xml;
        ASSERT_TRUE(xml.LoadFromFile(path, xmlwork::TFileCoding::Utf8));
        // Compared as a plain truth value, so a mismatch does not print megabytes of text.
        EXPECT_TRUE(xml.Text == cp1251::FromUtf8(bytes));
    }
}

#ifndef _WIN32
// Another program cutting a report short while it is read: the read fails and leaves the text as
// it was, nothing else.
TEST(XMLLoadFromFile, AFileCutShortWhileReadFailsTheReadOnly) {
    const std::filesystem::path path = ScratchFile("cut_short.xml");
    const std::string bytes(4 << 20, 'a');
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Opened for writing too, since ftruncate needs that.
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1 << 20), 0);
    for (const auto coding : {xmlwork::TFileCoding::Windows1251, xmlwork::TFileCoding::Utf8}) {
        std::string text = "kept";
        // The caller still claims 4 MiB while the file now holds 1 MiB, so the read meets the end
        // early. Anything already added to text has to be taken off again.
        EXPECT_FALSE(xmlwork::AppendFileText(fd, bytes.size(), coding, text));
        EXPECT_EQ(text, "kept");
        // The same descriptor works again after a failed read, so the result must not depend on
        // where the last read stopped.
        EXPECT_TRUE(xmlwork::AppendFileText(fd, 1 << 20, coding, text));
        // The bytes are added behind what text held, whereas LoadFromFile replaces it. The file is
        // all ASCII, so both codings give the same result.
        EXPECT_EQ(text, "kept" + bytes.substr(0, 1 << 20));
    }
    ::close(fd);
    TXMLFile xml;
    // Opened by its path, the file is read at its present size, so having been cut earlier is no
    // error.
    ASSERT_TRUE(xml.LoadFromFile(path));
    EXPECT_EQ(xml.Text, bytes.substr(0, 1 << 20));
}
#endif

TEST(XMLLoadFromFile, RefusesAFileLargerThanTheLimitUnread) {
    // Sparse: it claims the size without holding it.
    const std::filesystem::path path = ScratchFile("big.xml");
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\"?><a/>";
    // One byte above the limit, the smallest size that must be refused. The stream above is closed
    // by now, so nothing is written after the resize.
    std::filesystem::resize_file(path, xmlwork::MaxFileSize + 1);
    TXMLFile xml;
    EXPECT_FALSE(xml.LoadFromFile(path));
    // Capacity, not length, is checked: it would also reveal a large buffer reserved before the
    // refusal.
    EXPECT_LT(xml.Text.capacity(), std::size_t{1} << 20);
    std::filesystem::remove(path);
}

TEST(XMLLoadFromFile, FailsForMissingFileOrFolderAndKeepsText) {
    TXMLFile xml;
    xml.Text = "old";
    EXPECT_FALSE(xml.LoadFromFile(ScratchFile("no_such_file.xml")));
    EXPECT_EQ(xml.Text, "old");
    EXPECT_FALSE(xml.LoadFromFile(std::filesystem::path(TARVELLO_TEST_DATA) / "xmlwork"));
#ifndef _WIN32
    // A pipe with no writer would block a plain open for ever.
    const std::filesystem::path pipe = ScratchFile("pipe.xml");
    // A pipe left by a broken run would make mkfifo fail, because the path would already exist.
    std::filesystem::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(xml.LoadFromFile(pipe));
    // This device never comes to an end, so it has to be turned down before any attempt to read it
    // through.
    EXPECT_FALSE(xml.LoadFromFile("/dev/zero"));
    std::filesystem::remove(pipe);
#endif
}

TEST(XMLLoadFromFile, LoadsAndParsesAWindows1251ReportWithLineBreaks) {
    TXMLFile xml;
    ASSERT_TRUE(xml.LoadFromFile(std::filesystem::path(TARVELLO_TEST_DATA) / "xmlwork" /
                                 "szvm_windows1251_crlf.xml"));
    ASSERT_TRUE(xml.Parse());
    const TXMLElement& root = *xml.Root;
    EXPECT_EQ(root.Name(), U("ЭДПФР"));
    EXPECT_EQ(DescribeAttrs(root.Attributes()),
              U("xmlns=http://пф.рф/СЗВ-М/2016-04-15|xmlns:АФ=http://пф.рф/АФ|"));
    ASSERT_EQ(root.Children().size(), 1u);
    const TXMLElement& form = *root.Children()[0];
    // The count is asserted first because the three children are then reached by fixed index.
    ASSERT_EQ(form.Children().size(), 3u);
    // "</Страхователь >" matches once the blank before ">" is gone.
    const TXMLElement& insurer = *form.Children()[0];
    ASSERT_EQ(insurer.Children().size(), 2u);
    EXPECT_EQ(insurer.Children()[0]->Content(), "7701234567");
    EXPECT_EQ(insurer.Children()[1]->Content(), U("ООО &quot;Ромашка&quot;"));
    EXPECT_EQ(form.Children()[1]->Children()[0]->Content(), "7");

    const TXMLElement& list = *form.Children()[2];
    ASSERT_EQ(list.Children().size(), 2u);
    // An element without content is drawn as its bare name, as АФ:Отчество is here, with no "="
    // after it.
    EXPECT_EQ(
        Describe(*list.Children()[0]),
        U("ЗЛ[НомерПП=1|](ФИО(АФ:Фамилия=Иванов,АФ:Имя=Иван,АФ:Отчество),СНИЛС=123-456-789 01)"));
    EXPECT_EQ(Describe(*list.Children()[1]),
              U("ЗЛ[НомерПП=2|](ФИО(АФ:Фамилия=Петрова,АФ:Имя=Анна   Ё),СНИЛС=98765432100)"));
}

// Bytes given in memory are taken as a file holding them would be: a text read before is
// replaced, UTF-8 is converted, and the tree is the file's.
TEST(XMLLoadFromBytes, TakesBytesAsLoadFromFileTakesAFile) {
    const std::filesystem::path path =
        std::filesystem::path(TARVELLO_TEST_DATA) / "xmlwork" / "szvm_windows1251_crlf.xml";
    // The report is windows-1251, so read as UTF-8 its Russian letters are largely bad sequences.
    // Both ways of loading must agree on those too, which is why the wrong coding is tried as
    // well.
    for (const xmlwork::TFileCoding coding :
         {xmlwork::TFileCoding::Windows1251, xmlwork::TFileCoding::Utf8}) {
        TXMLFile fromFile;
        ASSERT_TRUE(fromFile.LoadFromFile(path, coding));
        const std::string bytes = testkit::ReadBytes(path);
        TXMLFile fromBytes;
        // Old text that must be gone after the load. Had the bytes been added behind it, the
        // comparison below would fail.
        fromBytes.Text = "<old/>";
        ASSERT_TRUE(fromBytes.LoadFromBytes(bytes, coding));
        EXPECT_TRUE(fromBytes.Text == fromFile.Text);
    }
    TXMLFile xml;
    ASSERT_TRUE(xml.LoadFromBytes(U("<?xml version=\"1.0\"?><Файл Имя=\"а\"/>")));
    ASSERT_TRUE(xml.Parse());
    EXPECT_EQ(Describe(*xml.Root), U("Файл[Имя=а|]"));
}

}  // namespace
}  // namespace tarvello
