/*
 * Checks the helpers that turn values into protocol text and the writer that puts that text on
 * disk. The text checks compare returned strings with windows-1251 expectations, so Cyrillic
 * literals go through FromUtf8 first. The TLineWriter checks follow a file from construction, when
 * a temporary file appears in the target's folder, to Close, which puts the whole under its final
 * name; a writer destroyed before Close leaves the old file alone. TSheetNames remembers the names
 * it has given out, so the order of its cases decides the numbers they get.
 */
#include "protocol/protwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/testkit.h"
#include "text/cp1251.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvello::protwriter;
using tarvello::cp1251::FromUtf8;
using tarvello::testkit::ReadBytes;

// The random token is drawn once per process, so one name gives the same path throughout a run,
// while parallel runs are unlikely to meet in the shared temporary folder. Nothing is created
// here; a test that creates the path also removes it.
fs::path TempFile(const std::string& name) {
    static const std::string run = std::to_string(std::random_device{}());
    return fs::temp_directory_path() / ("tarvello-protwriter-" + run + "-" + name);
}

// Ampersands are escaped even when they already start an entity, so a text must be encoded exactly
// once. Tab, line feed and carriage return survive, the other control bytes tried below 0x20
// become a question mark, and 0x7f stays. The NUL case passes its length, since a plain literal
// would end at the NUL.
TEST(XmlEncode, EscapesMarkupKeepsGuillemetsAndReplacesControlBytes) {
    const struct {
        std::string text;
        std::string want;
    } cases[] = {
        {"a & b", "a &amp; b"},
        {"&amp;", "&amp;amp;"},  // an entity in the text is text, not markup
        {"\"q\" <t> 'a'", "&quot;q&quot; &lt;t&gt; &#039;a&#039;"},
        {FromUtf8("«Ромашка»"), FromUtf8("«Ромашка»")},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {std::string("nul\0x", 5), "nul?x"},
        {"\x01\x1f\x7f", "??\x7f"},
        {"a\x98z", "a?z"},  // the one byte windows-1251 leaves unassigned
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XmlEncode(c.text), c.want);
    }
}

TEST(ValueRules, NameKnownValuesAndCallTheRestUnknown) {
    EXPECT_EQ(MonthText(1), FromUtf8("январь"));
    EXPECT_EQ(MonthText(12), FromUtf8("декабрь"));
    EXPECT_EQ(MonthText(0), FromUtf8("неизвестный месяц"));
    EXPECT_EQ(MonthText(13), FromUtf8("неизвестный месяц"));
    // MonthText answers a number outside 1 to 12 with a phrase, while MonthName throws for the
    // same 0 and 13, so a caller with an unchecked month needs the former.
    EXPECT_THROW(MonthName(13), std::out_of_range);
    EXPECT_THROW(MonthName(0), std::out_of_range);
    EXPECT_EQ(SZVMFormTypeText(3), FromUtf8("отменяющая"));
    EXPECT_EQ(SZVMFormTypeText(0), FromUtf8("неизвестный тип"));
    EXPECT_EQ(SZVMFormTypeText(4), FromUtf8("неизвестный тип"));
    EXPECT_EQ(RSVFormTypeText(2), FromUtf8("корректирующая"));
    EXPECT_EQ(RSVFormTypeText(-1), FromUtf8("неизвестный тип"));
    EXPECT_EQ(PersonInnText("", XmlEncode), FromUtf8("Не указан"));
    EXPECT_EQ(PersonInnText("7<7", XmlEncode), "7&lt;7");
}

TEST(StrakhHeadingText, ListsKppsOnlyWhenThereAreAny) {
    // With two KPPs the list is joined by a comma and closed by a semicolon; with none the whole
    // part goes, label included. The registration label stays even when its one value is empty, as
    // the second call shows.
    EXPECT_EQ(
        StrakhHeadingText("A&B", "77", {"1", "<2>"}, {"r1", "r2"}, XmlEncode, TListJoin::EveryPair),
        FromUtf8("Страхователь: A&amp;B; ИНН 77; КПП 1, &lt;2&gt;;   рег. № r1, r2"));
    EXPECT_EQ(StrakhHeadingText("A&B", "77", {}, {""}, HtmlEncode, TListJoin::EveryPair),
              FromUtf8("Страхователь: A&B; ИНН 77;   рег. № "));
}

// SkipEmptyStart writes a separator only once the result holds some text, so leading empty values
// vanish but later ones count: "", "", "x" gives "x", yet "a", "", "b" gives "a, , b" in both
// modes. EveryPair separates neighbours whether empty or not.
TEST(JoinEncoded, SeparatesEmptyValuesOnlyWhenAskedToJoinEveryPair) {
    const struct {
        std::vector<std::string> values;
        std::string every, skipping;
    } cases[] = {
        {{"", "556-594-805075"}, ", 556-594-805075", "556-594-805075"},
        {{"", "", "x"}, ", , x", "x"},
        {{"a", "", "b"}, "a, , b", "a, , b"},
        {{"a&b"}, "a&amp;b", "a&amp;b"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.every);
        EXPECT_EQ(JoinEncoded(c.values, XmlEncode, TListJoin::EveryPair), c.every);
        EXPECT_EQ(JoinEncoded(c.values, XmlEncode, TListJoin::SkipEmptyStart), c.skipping);
    }
}

TEST(TLineWriter, WritesPiecesNumbersAndLineEndsAsGiven) {
    const fs::path path = TempFile("pieces");
    std::string want = "a0-122147483647\r\nline\r\n";
    {
        TLineWriter out(path);
        out << "a" << 0 << -12 << 2147483647;
        out.EndLine();
        out.Line("line");
        // A piece larger than two of the blocks the writer gathers, then pieces of every length
        // up to 2,000 bytes, some of which cross a block's end, and empty ones.
        std::string large(600000, 'x');
        // A changing letter at every 997th byte lets a lost or swapped block show in the
        // comparison, which a run of equal bytes could hide.
        for (std::size_t i = 0; i < large.size(); i += 997)
            large[i] = static_cast<char>('a' + i % 26);
        out << large;
        want += large;
        for (std::size_t length = 0; length <= 2000; ++length) {
            const std::string piece(length, static_cast<char>('0' + length % 10));
            out << piece << std::string_view();
            want += piece;
        }
        out << "last";
        out.Close();
    }
    EXPECT_EQ(ReadBytes(path), want + "last");
    fs::remove(path);
}

// The file appears whole on Close or not at all: an earlier file stays until then, and a writer
// left without Close leaves it as it was and nothing beside it.
TEST(TLineWriter, ReplacesTheFileOnlyOnClose) {
    tarvello::testkit::TTempDir dir;
    const fs::path path = dir.Path() / "p.html";
    tarvello::testkit::WriteBytes(path, "earlier");
    try {
        TLineWriter out(path);
        out.Line("half");
        out << std::string(100000, 'x');  // some of it already in the temporary file
        EXPECT_EQ(ReadBytes(path), "earlier");
        // The throw leaves the block while the writer is still open, so stack unwinding runs its
        // destructor before the handler, and the next check sees what an abandoned writer leaves
        // behind.
        throw std::out_of_range("caller error");
    } catch (const std::out_of_range&) {
    }
    EXPECT_EQ(ReadBytes(path), "earlier");
    {
        TLineWriter out(path);
        out.Line("new");
        out.Close();
    }
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir.Path())) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{path});
}

// A chosen file is reached through a link and keeps the link; the private protocol replaces
// whatever is at its name without opening it, and is for its owner only.
TEST(TLineWriter, ChosenFileFollowsLinksPrivateFileReplacesThem) {
    tarvello::testkit::TTempDir dir;
    const fs::path victim = dir.Path() / "victim.txt";
    tarvello::testkit::WriteBytes(victim, "victim");
    const fs::path link = dir.Path() / "link.html";
    std::error_code linkError;
    fs::create_symlink(victim, link, linkError);
    if (linkError) GTEST_SKIP() << "no symbolic links here: " << linkError.message();
    {
        TLineWriter out(link, TOutputKind::Chosen);
        out << "chosen";
        out.Close();
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(victim), "chosen");

    tarvello::testkit::WriteBytes(victim, "victim");
    {
        TLineWriter out(link, TOutputKind::Private);
        out << "private";
        out.Close();
    }
    // The name now belongs to a plain file that took the link's place, so the reads and the mode
    // below describe that file and not the victim.
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(link), "private");
    EXPECT_EQ(ReadBytes(victim), "victim");
    EXPECT_EQ(fs::status(link).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

#ifndef _WIN32
// While it is written the protocol is its owner's only, whatever the umask; complete, a chosen
// file gets the mode any new file gets. A signal handler removes the temporary files of the
// writers still open, and only those.
TEST(TLineWriter, TemporaryFilesAreOwnerOnlyAndGoOnSignal) {
    tarvello::testkit::TTempDir dir;
    const auto listing = [&dir] {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        return names;
    };
    // With the umask at 0 the system removes no mode bits, so the owner-only mode of the temporary
    // file must come from the writer itself, and the finished file must show the full 0666. The
    // umask belongs to the whole process, hence the restore afterwards.
    const mode_t mask = ::umask(0);
    {
        TLineWriter out(dir.Path() / "done.html");
        const std::vector<fs::path> temps = listing();
        ASSERT_EQ(temps.size(), 1u);
        EXPECT_EQ(fs::status(temps[0]).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        out << "done";
        out.Close();
    }
    ::umask(mask);
    EXPECT_EQ(fs::status(dir.Path() / "done.html").permissions() & fs::perms::all,
              static_cast<fs::perms>(0666));

    TLineWriter chosen(dir.Path() / "chosen.html");
    TLineWriter hidden(dir.Path() / "private.html", TOutputKind::Private);
    chosen << "open";
    hidden << "open";
    // These are done.html and one temporary file for each open writer; neither of the two target
    // names exists before Close.
    EXPECT_EQ(listing().size(), 3u);
    RemoveTemporaryFilesOnSignal();
    EXPECT_EQ(listing(), std::vector<fs::path>{dir.Path() / "done.html"});
}
#endif

TEST(TLineWriter, FailuresThrowWriteErrorNamingTheFile) {
    const fs::path missing = TempFile("no-such-folder") / "p.xml";
    try {
        TLineWriter out(missing);
        FAIL() << "opened a file in a missing folder";
    } catch (const TWriteError& error) {
        EXPECT_EQ(error.Path(), missing);
        EXPECT_EQ(error.Kind(), TWriteError::TKind::CannotWrite);
        // Error texts are compared as UTF-8, without the FromUtf8 that protocol texts need, and
        // what() wraps the same reason together with the path.
        EXPECT_EQ(error.Reason(), "не удалось создать файл: папка не найдена");
        EXPECT_EQ(std::string(error.what()), "Не удалось записать протокол в файл «" +
                                                 missing.string() +
                                                 "»: не удалось создать файл: папка не найдена");
    }
    // A folder named without a closing separator (Windows' temporary folder path ends with one).
    const fs::path folder = TempFile("a-folder");
    fs::create_directory(folder);
    try {
        TLineWriter out(folder);
        FAIL() << "opened a folder";
    } catch (const TWriteError& error) {
        EXPECT_EQ(error.Reason(), "это папка");
    }
    fs::remove(folder);

    // A device is no protocol file: it is refused, not replaced.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_THROW(TLineWriter{"/dev/full"}, TWriteError);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(TSheetNames, ReplacesCharactersExcelRefusesCutsTo31AndNumbersRepeats) {
    const std::string prefix = FromUtf8("Результаты - ");  // 13 characters
    // The 13-character prefix leaves 18 of the 31. A 19-digit value is cut to 18 and then equals
    // the name before it, so its end gives way to the four characters of " (2)", leaving 14
    // digits. In the apostrophe case the cut makes the apostrophe the last character, and it
    // becomes an underscore. Names are compared after replacement, so 12/34, 12:34 and 12?34 are
    // repeats.
    TSheetNames names;
    const struct {
        std::string inn;
        std::string want;
    } cases[] = {
        {"7701000001", "7701000001"},
        {"770100000101", "770100000101"},
        {"12/34", "12_34"},
        {"12:34", "12_34 (2)"},
        {"12?34", "12_34 (3)"},
        {"[a]*\\b", "_a___b"},
        {"A&B", "A&B"},
        {"a&b", "a&b (2)"},  // letter case does not tell names apart
        {"x\ty\x01", "x_y_"},
        {"123456789012345678", "123456789012345678"},
        {"1234567890123456789", "12345678901234 (2)"},
        {"12345678901234567890", "12345678901234 (3)"},
        {"12345678901234567'9", "12345678901234567_"},
        {FromUtf8("ИНН"), FromUtf8("ИНН")},
        {FromUtf8("инн"), FromUtf8("инн (2)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inn);
        const std::string name = names.Take(prefix, c.inn);
        EXPECT_EQ(name, prefix + c.want);
        EXPECT_LE(name.size(), 31u);
    }
    // A repeat is judged on prefix and value together, so 12_34 gets no number here although the
    // same object has already used it after the other prefix.
    EXPECT_EQ(names.Take(FromUtf8("РСВ-СЗВ - "), "12/34"), FromUtf8("РСВ-СЗВ - 12_34"));
}

TEST(WriteStyle, RefusesUnknownBodyKeys) {
    const fs::path path = TempFile("style");
    TLineWriter out(path);
    EXPECT_THROW(WriteStyle(out, "s1", {"A9"}), std::invalid_argument);
    EXPECT_THROW(WriteStyle(out, "s1", {"FC+zz"}), std::invalid_argument);
    // The refusals leave the writer usable, and Close creates the file that is then removed.
    out.Close();
    fs::remove(path);
}

}  // namespace
