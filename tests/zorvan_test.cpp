// The run object: the run's failure and its forms, file discovery, insurers and file order, and
// the registration of the files with their duplicate checks.
#include "engine/zorvan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/testkit.h"
#include "text/cp1251.h"
#include "text/xmlwork.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testkit::ReadBytes;
using testkit::TTempDir;
using testkit::WriteBytes;
using zorvan::TZorvanApp;

// windows-1251 from a UTF-8 literal.
std::string U(std::string_view utf8) { return cp1251::FromUtf8(utf8); }
// Going through char8_t tells the path that the bytes are UTF-8. Built from a plain std::string, a
// path on Windows would take the bytes in the system's narrow encoding and the Cyrillic names
// would come out wrong.
fs::path P(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// A small well-formed SZV-M file (UTF-8) with one person.
std::string SzvmXml(std::string_view inn, int year, int month, int formType,
                    std::string_view fillDate = "2016-08-03",
                    std::string_view snils = "123-456-789 01") {
    // The declaration says UTF-8 and the text is returned unconverted, whereas RsvXml converts its
    // text to windows-1251 before returning it. Declaration and bytes have to agree in both
    // builders, so changing one means changing the other.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ЭДПФР>\r\n<СЗВ-М>\r\n";
    xml += "<ТипФормы>" + std::to_string(formType) + "</ТипФормы>\r\n";
    xml += "<Страхователь><РегНомер>087-109-000001</РегНомер><ИНН>" + std::string(inn) +
           "</ИНН><КПП>770101001</КПП><НаименованиеКраткое>ООО &quot;Ромашка&quot;"
           "</НаименованиеКраткое></Страхователь>\r\n";
    xml += "<ОтчетныйПериод><Месяц>" + std::to_string(month) + "</Месяц><КалендарныйГод>" +
           std::to_string(year) + "</КалендарныйГод></ОтчетныйПериод>\r\n";
    // The person list is written in one run, from the opening ЗЛ tag to the closing СписокЗЛ.
    // InsurerWithRepeatedSnilsIsLeftUncompared finds these two tags by their exact text to copy
    // the row, so a change of the attribute or the tag names has to be made there too.
    xml +=
        "<СписокЗЛ><ЗЛ НомерПП=\"1\"><ФИО><Фамилия>Иванов</Фамилия><Имя>Иван</Имя>"
        "<Отчество>Иванович</Отчество></ФИО><СНИЛС>" +
        std::string(snils) + "</СНИЛС><ИНН>770100000001</ИНН></ЗЛ></СписокЗЛ>\r\n";
    xml += "<ДатаЗаполнения>" + std::string(fillDate) + "</ДатаЗаполнения>\r\n";
    xml += "</СЗВ-М>\r\n</ЭДПФР>\r\n";
    return xml;
}

// A small well-formed RSV-1 section 6 file (windows-1251) with one person.
std::string RsvXml(std::string_view fileName, std::string_view inn, std::string_view infoType,
                   int year, int quarter, std::string_view corrPeriod = "") {
    // The text is assembled in UTF-8, like the literals of this source, and only the last line
    // turns the whole of it into windows-1251 to match this declaration. Arguments are therefore
    // passed in UTF-8 and must not be converted beforehand.
    std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ФайлПФР>\r\n";
    xml += "<ИмяФайла>" + std::string(fileName) + "</ИмяФайла>\r\n<ПачкаВходящихДокументов>\r\n";
    xml += "<СВЕДЕНИЯ_ПО_ПАЧКЕ_ДОКУМЕНТОВ_РАЗДЕЛА_6>\r\n<СоставительПачки><НалоговыйНомер><ИНН>" +
           std::string(inn) +
           "</ИНН><КПП>770101001</КПП></НалоговыйНомер><НаименованиеКраткое>ООО Ромашка"
           "</НаименованиеКраткое><РегистрационныйНомер>087-109-000001</РегистрационныйНомер>"
           "</СоставительПачки>\r\n";
    xml += "<ТипСведений>" + std::string(infoType) + "</ТипСведений>\r\n";
    xml += "<ОтчетныйПериод><Квартал>" + std::to_string(quarter) + "</Квартал><Год>" +
           std::to_string(year) + "</Год></ОтчетныйПериод>\r\n";
    // The corrected period is a ready piece of XML, inserted as it stands. With the default empty
    // string the element is absent altogether, which is what an initial file looks like.
    xml += std::string(corrPeriod);
    xml +=
        "<ДатаСоставления>28.10.2016</ДатаСоставления>\r\n"
        "</СВЕДЕНИЯ_ПО_ПАЧКЕ_ДОКУМЕНТОВ_РАЗДЕЛА_6>\r\n";
    // The СНИЛС and the name are those of the default person in SzvmXml, so an SZV-M and an RSV-1
    // file made with the same ИНН describe one and the same person.
    xml +=
        "<СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ><НомерВпачке>1</НомерВпачке>"
        "<СтраховойНомер>123-456-789 01</СтраховойНомер><ФИО><Фамилия>Иванов</Фамилия>"
        "<Имя>Иван</Имя><Отчество>Иванович</Отчество></ФИО><СтажевыйПериод>"
        "<ДатаНачалаПериода>01.07.2016</ДатаНачалаПериода><ДатаКонцаПериода>30.09.2016"
        "</ДатаКонцаПериода></СтажевыйПериод></СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ>\r\n";
    xml += "</ПачкаВходящихДокументов>\r\n</ФайлПФР>\r\n";
    return cp1251::FromUtf8(xml);
}

// The names come in the order the run object holds its files at that moment: the order of the walk
// after ReadFolder, the sorted order after Reconcile. They are turned back into UTF-8 so that they
// can be compared with plain literals.
std::vector<std::string> SzvmNames(const TZorvanApp& app) {
    std::vector<std::string> names;
    for (const auto& file : app.Files().SZVM) names.push_back(cp1251::ToUtf8(file->FileName));
    return names;
}

// ---- The run ---------------------------------------------------------------------------------

const std::string NoSzvmText = "Не удалось прочитать ни одного файла СЗВ-М. Сверка невозможна.";

// The four folders fail for different reasons but must give the same ErrorText. The last row holds
// a correct SZV-M document whose name lacks the ПФР_ prefix: the name alone decides whether a file
// is taken, its content does not.
TEST(ZorvanRun, FailsWithoutAReadableSzvmFileAndWritesNothing) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // UTF-8 name, bytes
    } cases[] = {
        {"empty folder", {}},
        {"RSV-1 files only",
         {{"PFR-700-Y-1.xml", RsvXml("PFR-700-Y-1.xml", "7701000001", "ИСХОДНАЯ", 2016, 9)}}},
        {"only SZV-M file not well-formed",
         {{"ПФР_1.xml", "<?xml version=\"1.0\"?><ЭДПФР><СЗВ-М>"}}},
        {"SZV-M content under another name", {{"СЗВМ_1.xml", SzvmXml("7701000001", 2016, 7, 1)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        for (const auto& [name, bytes] : c.files) WriteBytes(dir.Path() / "in" / P(name), bytes);
        // Needed for the first row: with no files to write nothing else creates the folder, and
        // the run would meet a missing folder instead of an empty one. For the other rows the
        // folder exists already and the call does nothing.
        fs::create_directories(dir.Path() / "in");
        TZorvanApp app;
        app.Reset();
        app.Directory = dir.Path() / "in";
        // The protocol's place is beside the folder of reports, not inside it, so the output
        // cannot become part of what is searched.
        app.OutputPath = dir.Path() / "tarvello.html";
        EXPECT_FALSE(app.Run());
        EXPECT_EQ(app.ErrorText, U(NoSzvmText));
        EXPECT_FALSE(fs::exists(app.OutputPath));
    }
}

TEST(ZorvanRun, FailsOnAFolderThatDoesNotExist) {
    TTempDir dir;
    TZorvanApp app;
    app.Directory = dir.Path() / "missing";
    app.OutputPath = dir.Path() / "tarvello.html";
    EXPECT_FALSE(app.Run());
    EXPECT_EQ(app.ErrorText, U(NoSzvmText));
    EXPECT_FALSE(fs::exists(app.OutputPath));
}

// ErrorText is one general sentence for every row, while Failure and FailureText tell the causes
// apart. Three rows share NoReports: their texts differ by whether subfolders were searched and,
// if they were not, whether reports lie there, in which case the advice to tick the option is
// added.
TEST(ZorvanRun, SaysWhyNoSzvmFileWasRead) {
    const std::string szvm = SzvmXml("7701000001", 2016, 7, 1);
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // UTF-8 path below "in", bytes
        bool subDirs;
        const char* folder;  // below the test's folder
        zorvan::TFailure failure;
        std::string text;  // UTF-8; "<in>" stands for the folder
    } cases[] = {
        {"missing folder",
         {},
         false,
         "missing",
         zorvan::TFailure::FolderMissing,
         "Папка «<in>» не найдена."},
        {"a file",
         {{"ПФР_1.xml", szvm}},
         false,
         "in/ПФР_1.xml",
         zorvan::TFailure::NotAFolder,
         "«<in>» не является папкой."},
        {"empty folder",
         {},
         false,
         "in",
         zorvan::TFailure::NoReports,
         "В папке «<in>» нет файлов СЗВ-М с именами вида ПФР_*.xml (файлы раздела 6 РСВ-1: "
         "PFR-700-Y-*.xml, расчёты РСВ: NO_RASCHSV_*.xml)."},
        {"other names and RSV-1 only",
         {{"СЗВ-М_Ромашка_1.xml", szvm},
          {"PFR-700-Y-1.xml", RsvXml("PFR-700-Y-1.xml", "7701000001", "ИСХОДНАЯ", 2016, 9)}},
         false,
         "in",
         zorvan::TFailure::NoReports,
         "В папке «<in>» нет файлов СЗВ-М с именами вида ПФР_*.xml (файлы раздела 6 РСВ-1: "
         "PFR-700-Y-*.xml, расчёты РСВ: NO_RASCHSV_*.xml)."},
        {"reports in subfolders",
         {{"2016/07/ПФР_1.xml", szvm}},
         false,
         "in",
         zorvan::TFailure::NoReports,
         "В папке «<in>» нет файлов СЗВ-М с именами вида ПФР_*.xml (файлы раздела 6 РСВ-1: "
         "PFR-700-Y-*.xml, расчёты РСВ: NO_RASCHSV_*.xml). Такие файлы есть в подпапках: отметьте "
         "«Включая подпапки»."},
        {"none below either",
         {{"2016/readme.txt", "-"}},
         true,
         "in",
         zorvan::TFailure::NoReports,
         "В папке «<in>» и её подпапках нет файлов СЗВ-М с именами вида ПФР_*.xml (файлы "
         "раздела 6 РСВ-1: PFR-700-Y-*.xml, расчёты РСВ: NO_RASCHSV_*.xml)."},
        {"none readable",
         {{"ПФР_1.xml", "<ЭДПФР>"}, {"a/ПФР_2.xml", ""}},
         true,
         "in",
         zorvan::TFailure::NoneReadable,
         "Найдено файлов СЗВ-М: 2, но ни один не удалось прочитать."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        fs::create_directories(dir.Path() / "in");
        // The names may hold slashes, as in "2016/07/ПФР_1.xml", so one entry of the table can
        // describe a file several folders down.
        for (const auto& [name, bytes] : c.files) WriteBytes(dir.Path() / "in" / P(name), bytes);
        TZorvanApp app;
        // In the row "a file" this path leads to the report itself, not to the folder holding it.
        // That is how the run is given something that exists but is not a folder.
        app.Directory = dir.Path() / P(c.folder);
        app.SubDirs = c.subDirs;
        app.OutputPath = dir.Path() / "tarvello.html";
        EXPECT_FALSE(app.Run());
        EXPECT_EQ(app.ErrorText, U(NoSzvmText));
        EXPECT_EQ(app.Failure, c.failure);
        std::string want = c.text;
        // The text of the last row names no folder, so the search finds nothing and the text is
        // compared as it stands. In the others only the first mark is replaced, which is enough as
        // each has just one.
        if (const auto at = want.find("<in>"); at != std::string::npos) {
            // The folder's name depends on the temporary folder and so cannot stand in the table.
            // It goes through windows-1251 and back because FailureText is held in that encoding,
            // and the two sides then pass through the same conversion.
            want.replace(at, 4, cp1251::ToUtf8(cp1251::FromPath(app.Directory)));
        }
        EXPECT_EQ(cp1251::ToUtf8(app.FailureText), want);
        EXPECT_FALSE(fs::exists(app.OutputPath));
    }
}

#ifndef _WIN32
// As root every folder opens: the run then goes on as the unprivileged user "nobody" in a child
// process, which hands its failure back through a pipe.
TEST(ZorvanRun, SaysWhenTheFolderCannotBeOpened) {
    TTempDir dir;
    WriteBytes(dir.Path() / "in" / P("ПФР_1.xml"), SzvmXml("7701000001", 2016, 7, 1));
    // Others get the right to pass through the parent folder, and nothing more. Without it the
    // user "nobody" could not even reach "in", and the refusal would come from the parent instead
    // of the folder under test.
    fs::permissions(dir.Path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(dir.Path() / "in", fs::perms::none);
    TZorvanApp app;
    app.Directory = dir.Path() / "in";
    app.OutputPath = dir.Path() / "tarvello.html";
    // The outcome is packed into one string, "0 <number of the failure> <text>", because it may
    // have to cross a process boundary as bytes. The branch without a child process uses the same
    // form, so a single comparison at the end serves both.
    const auto run = [&app] {
        const bool ran = app.Run();
        return std::to_string(ran) + " " + std::to_string(static_cast<int>(app.Failure)) + " " +
               app.FailureText;
    };
    std::string outcome;
    if (geteuid() != 0) {
        outcome = run();
    } else {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The child works on its own copy of app, so whatever Run sets there never shows in the
        // parent's object. That is why the outcome travels through the pipe and is not read from
        // app afterwards.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            constexpr uid_t Nobody = 65534;
            // The order matters: the groups go first, then the group id, and the user id last.
            // Once the user id is given up the process has no right left to change the other two.
            // Exit status 2 marks a failure here, 3 an incomplete write.
            if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0) _exit(2);
            const std::string text = run();
            const bool written =
                write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            // _exit ends the child on the spot, without destructors or exit handlers. With an
            // ordinary return the child would carry on through the remaining tests as a second
            // copy of the test program and destroy its copy of the temporary folder object.
            _exit(written ? 0 : 3);
        }
        // The parent has to close its own copy of the writing end. As long as any writing end is
        // open, read waits for more instead of returning 0, and the loop below would never finish.
        close(fds[1]);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(fds[0], buffer, sizeof buffer)) > 0) outcome.append(buffer, got);
        close(fds[0]);
        int status = 0;
        // The child is waited for only after the pipe was read to its end. The other way round, a
        // child blocked on a full pipe and a parent waiting for its exit could hold each other up.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    // The rights are given back before the checks, whose failure does not leave the test, so that
    // the folder can be entered again and removed with its file when the test ends.
    fs::permissions(dir.Path() / "in", fs::perms::owner_all);
    EXPECT_EQ(outcome, "0 " + std::to_string(static_cast<int>(zorvan::TFailure::FolderNotOpened)) +
                           " " + U("Не удалось открыть папку «") +
                           cp1251::FromPath(dir.Path() / "in") + U("»."));
    EXPECT_FALSE(fs::exists(app.OutputPath));
}
#endif

// A listener that records every report as its status line and can stop the run at one of them.
struct TFakeListener {
    std::vector<std::string> Lines;  // UTF-8
    std::string StopAt;              // the run is asked to stop once this line was reported

    // Both callbacks keep a pointer to this listener, so it has to outlive the run and must not be
    // copied or moved in between. The tests declare the listener before the app, which makes it
    // the later of the two to be destroyed.
    zorvan::TProgress Progress() {
        zorvan::TProgress progress;
        progress.Report = [this](zorvan::TStep step, int done, int total) {
            Lines.push_back(cp1251::ToUtf8(zorvan::StepText(step, done, total)));
        };
        progress.StopRequested = [this] {
            // An empty StopAt never stops the run. Otherwise the answer turns to true when the
            // line is recorded and stays so, as lines are only added, so it does not matter how
            // soon after the report or how often the run asks.
            return !StopAt.empty() && std::find(Lines.begin(), Lines.end(), StopAt) != Lines.end();
        };
        return progress;
    }
};

// The total is known before the first file is read, hence the line "0 из 4". The broken file
// counts as one of the four steps although it ends up among the unread: progress counts files
// dealt with, not files read well.
TEST(ZorvanRun, ReportsReadingFileByFileThenReconcilingThenWriting) {
    TTempDir dir;
    WriteBytes(dir.Path() / "in" / P("ПФР_1.xml"), SzvmXml("7701000001", 2016, 7, 1));
    WriteBytes(dir.Path() / "in" / "sub" / P("ПФР_2.xml"), SzvmXml("7701000001", 2016, 8, 1));
    WriteBytes(dir.Path() / "in" / P("ПФР_broken.xml"), "<");
    WriteBytes(dir.Path() / "in" / "PFR-700-Y-1.xml",
               RsvXml("PFR-700-Y-1.xml", "7701000001", "ИСХОДНАЯ", 2016, 9));
    const std::vector<std::string> want = {"Чтение файлов: 0 из 4", "Чтение файлов: 1 из 4",
                                           "Чтение файлов: 2 из 4", "Чтение файлов: 3 из 4",
                                           "Чтение файлов: 4 из 4", "Сверка",
                                           "Запись протокола"};
    // Both values are tried because they lead to different documents: 0 fills the short protocol,
    // 1 the full one. The steps reported must be the same for both.
    for (const int protType : {0, 1}) {
        SCOPED_TRACE(protType);
        TFakeListener listener;
        TZorvanApp app;
        app.Directory = dir.Path() / "in";
        app.SubDirs = true;
        app.ProtType = protType;
        app.OutputPath = dir.Path() / "tarvello.html";
        app.Progress = listener.Progress();
        ASSERT_TRUE(app.Run());
        EXPECT_EQ(listener.Lines, want);
        // Of the four files two are SZV-M reports and one is RSV-1, which is not counted here. The
        // file holding only "<" appears among the unread and not among the reports.
        EXPECT_EQ(app.Files().SZVM.size(), 2u);
        EXPECT_EQ(app.UnreadFiles().size(), 1u);
    }
}

// The stop is tried once in the middle of reading and once after the reconciling was announced. In
// both cases the line that triggers it is the last one reported: the run has to ask after a report
// and before it begins the next step.
TEST(ZorvanRun, StopsWhenAskedAndWritesNothing) {
    TTempDir dir;
    WriteBytes(dir.Path() / "in" / P("ПФР_1.xml"), SzvmXml("7701000001", 2016, 7, 1));
    WriteBytes(dir.Path() / "in" / P("ПФР_2.xml"), SzvmXml("7701000001", 2016, 8, 1));
    const struct {
        std::string stopAt;
        std::vector<std::string> want;
    } cases[] = {
        {"Чтение файлов: 1 из 2", {"Чтение файлов: 0 из 2", "Чтение файлов: 1 из 2"}},
        {"Сверка",
         {"Чтение файлов: 0 из 2", "Чтение файлов: 1 из 2", "Чтение файлов: 2 из 2", "Сверка"}},
    };
    for (const int protType : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.stopAt + " " + std::to_string(protType));
            TFakeListener listener;
            listener.StopAt = c.stopAt;
            TZorvanApp app;
            app.Directory = dir.Path() / "in";
            app.ProtType = protType;
            app.OutputPath = dir.Path() / "tarvello.html";
            app.Progress = listener.Progress();
            // A requested stop comes back as false with its own failure code, in the same way as a
            // folder without reports, and not as an exception.
            EXPECT_FALSE(app.Run());
            EXPECT_EQ(app.Failure, zorvan::TFailure::Stopped);
            EXPECT_EQ(app.ErrorText, U("Сверка остановлена."));
            EXPECT_EQ(listener.Lines, c.want);
            EXPECT_FALSE(fs::exists(app.OutputPath));
        }
    }
}

// ProtType 0 selects the short form, 1 and 2 the full one. ProtFormat 0 gives HTML, 1 and 3 a
// workbook in XML. The document that was not chosen must stay empty, so the counts of the two are
// each other's opposite in every row.
TEST(ZorvanRun, FillsOnlyTheDocumentOfTheChosenFormInTheChosenFormat) {
    TTempDir dir;
    WriteBytes(dir.Path() / "in" / P("ПФР_1.xml"), SzvmXml("7701000001", 2016, 7, 1));
    WriteBytes(dir.Path() / "in" / "PFR-700-Y-1.xml",
               RsvXml("PFR-700-Y-1.xml", "7701000001", "ИСХОДНАЯ", 2016, 9));
    const struct {
        int protType;
        int protFormat;
        bool shortForm;
        bool workbook;
    } cases[] = {{0, 0, true, false},  {0, 1, true, true},   {0, 3, true, true},
                 {1, 0, false, false}, {2, 0, false, false}, {1, 3, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.protType) + "/" + std::to_string(c.protFormat));
        TZorvanApp app;
        app.Directory = dir.Path() / "in";
        app.ProtType = c.protType;
        app.ProtFormat = c.protFormat;
        // The extension fits neither format on purpose: what is written has to follow ProtFormat,
        // not the name of the output file.
        app.OutputPath = dir.Path() / "out.txt";
        // The folder is shared by all the rows, so the protocol of the row before is removed
        // first. Otherwise a run that wrote nothing would be judged by the earlier text. On the
        // first row there is nothing to remove, which is no error.
        fs::remove(app.OutputPath);
        ASSERT_TRUE(app.Run());
        EXPECT_EQ(app.ShortProt().SZVMFiles().size(), c.shortForm ? 1U : 0U);
        EXPECT_EQ(app.ShortProt().RSV1Files().size(), c.shortForm ? 1U : 0U);
        EXPECT_EQ(app.FullProt().SZVMFiles().size(), c.shortForm ? 0U : 1U);
        const std::string written = ReadBytes(app.OutputPath);
        EXPECT_EQ(written.find("<Workbook") != std::string::npos, c.workbook);
        EXPECT_EQ(written.find("<html") != std::string::npos, !c.workbook);
    }
}

// Everything a run gathers has to be dropped when the next one begins. If the second run added to
// the first, there would be 4 files here and not 2. Both files belong to one ИНН, hence the single
// result.
TEST(ZorvanRun, SecondRunOnOneObjectStartsAfresh) {
    TTempDir dir;
    WriteBytes(dir.Path() / "in" / P("ПФР_1.xml"), SzvmXml("7701000001", 2016, 7, 1));
    WriteBytes(dir.Path() / "in" / P("ПФР_2.xml"), SzvmXml("7701000001", 2016, 8, 1));
    TZorvanApp app;
    app.Directory = dir.Path() / "in";
    app.OutputPath = dir.Path() / "first.html";
    ASSERT_TRUE(app.Run());
    const std::string first = ReadBytes(app.OutputPath);
    app.OutputPath = dir.Path() / "second.html";
    ASSERT_TRUE(app.Run());
    EXPECT_EQ(app.Files().SZVM.size(), 2U);
    EXPECT_EQ(app.Results().size(), 1U);
    EXPECT_EQ(app.ShortProt().SZVMFiles().size(), 2U);
    // The two protocols must be equal byte for byte though they were written under different
    // names, so the text may depend neither on OutputPath nor on anything the first run left
    // behind.
    EXPECT_EQ(ReadBytes(app.OutputPath), first);
}

// Unlike a missing folder or a requested stop, which make Run return false, a protocol that cannot
// be written is thrown to the caller as a std::runtime_error. The run must not create the missing
// output folder by itself.
TEST(ZorvanRun, ProtocolThatCannotBeWrittenReachesTheCaller) {
    TTempDir dir;
    WriteBytes(dir.Path() / "in" / P("ПФР_1.xml"), SzvmXml("7701000001", 2016, 7, 1));
    for (const int protType : {0, 1}) {
        SCOPED_TRACE(protType);
        TZorvanApp app;
        app.Directory = dir.Path() / "in";
        app.ProtType = protType;
        app.OutputPath = dir.Path() / "no such folder" / "tarvello.html";
        EXPECT_THROW(app.Run(), std::runtime_error);
    }
}

TEST(ZorvanRun, InsurerWithRepeatedSnilsIsLeftUncompared) {
    TTempDir dir;
    std::string twice = SzvmXml("7701000001", 2016, 8, 1);
    // The row is cut out from its opening tag up to the end of the list and put in once more just
    // before that end. The August file then lists the same person twice and is otherwise a correct
    // report.
    const std::string row = "<ЗЛ НомерПП=\"1\">";
    const std::size_t start = twice.find(row);
    const std::size_t end = twice.find("</СписокЗЛ>");
    twice.insert(end, twice.substr(start, end - start));
    WriteBytes(dir.Path() / "in" / P("ПФР_1.xml"), SzvmXml("7701000001", 2016, 7, 1));
    WriteBytes(dir.Path() / "in" / P("ПФР_2.xml"), twice);
    WriteBytes(dir.Path() / "in" / "PFR-700-Y-1.xml",
               RsvXml("PFR-700-Y-1.xml", "7701000001", "ИСХОДНАЯ", 2016, 9));
    TZorvanApp app;
    app.Directory = dir.Path() / "in";
    app.OutputPath = dir.Path() / "tarvello.html";
    ASSERT_TRUE(app.Run());
    ASSERT_EQ(app.Results().size(), 1U);
    const zorvan::TInsurerResult& result = app.Results()[0];
    // The July file has no repeats, yet the whole insurer is left out: one file with a repeated
    // СНИЛС makes all its months unfit for comparison. The result and the protocol block still
    // exist, so that the reason can be shown, but hold no months, quarters or groups.
    EXPECT_FALSE(result.Compared);
    ASSERT_EQ(result.NotCompared.size(), 1U);
    EXPECT_EQ(result.NotCompared[0].Kind, zorvan::TNotCompared::Duplicates);
    EXPECT_TRUE(app.Months("7701000001").empty());
    EXPECT_TRUE(result.Quarters.empty());
    ASSERT_EQ(app.ShortProt().Strakhs().size(), 1U);
    EXPECT_FALSE(app.ShortProt().Strakhs()[0].Compared);
    EXPECT_TRUE(app.ShortProt().Strakhs()[0].SZVRSVGroups.empty());
    EXPECT_TRUE(app.ShortProt().Strakhs()[0].Current.empty());
}

// ---- File discovery -------------------------------------------------------------------------

TEST(FindFiles, RecognisesReportsByNameWhateverTheirCase) {
    // The prefix and the extension are matched without regard to case, and nothing need stand
    // between them, as in "ПФР_.xml". The extension has to end the name and the prefix to begin
    // it. A character that windows-1251 lacks becomes "?" in the kept name, but the file is still
    // read.
    const struct {
        const char* name;
        int kind;              // 0 not taken, 1 SZV-M, 2 RSV-1
        const char* fileName;  // FileName the SZV-M reader keeps (UTF-8)
    } cases[] = {
        {"ПФР_1.xml", 1, "ПФР_1.xml"}, {"пфр_2.XML", 1, "пфр_2.XML"}, {"пФр_3.Xml", 1, "пФр_3.Xml"},
        {"ПФР_.xml", 1, "ПФР_.xml"},   {"ПФР_😀.xml", 1, "ПФР_?.xml"}, {"ПФР-4.xml", 0, ""},
        {"ПФР_5.xml.bak", 0, ""},      {"xПФР_6.xml", 0, ""},         {"ПФР_7.xm", 0, ""},
        {"PFR-700-Y-1.xml", 2, ""},    {"pfr-700-y-2.XML", 2, ""},    {"PFR-700-Y-.xml", 2, ""},
        {"PFR-700-1.xml", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        // Files of kind 0 get the content of a correct SZV-M report, so when they are passed over
        // it can only be because of their names.
        WriteBytes(dir.Path() / P(c.name), c.kind == 2
                                               ? RsvXml("R.xml", "7701000001", "ИСХОДНАЯ", 2016, 9)
                                               : SzvmXml("7701000001", 2016, 7, 1));
        TZorvanApp app;
        app.Directory = dir.Path();
        app.ReadFolder();
        ASSERT_EQ(app.Files().SZVM.size(), c.kind == 1 ? 1U : 0U);
        EXPECT_EQ(app.Files().RSV1.size(), c.kind == 2 ? 1U : 0U);
        if (c.kind == 1) {
            EXPECT_EQ(cp1251::ToUtf8(app.Files().SZVM[0]->FileName), c.fileName);
        }
        // A file passed over because of its name is not a failure and is not listed as unread.
        // That list is for files which were taken for reports and could not be used.
        EXPECT_TRUE(app.UnreadFiles().empty());
    }
}

// Each folder gives its subfolders' files before its own, so deeper/ПФР_d.xml comes ahead of
// sub/ПФР_c.xml and the files of the root come last. Names are ordered by character code and not
// by alphabet: capital П precedes small п, which puts "пфр_a.XML" after "ПФР_link.xml".
TEST(FindFiles, WalksSubfoldersFirstInNameOrderAndOnlyWhenAsked) {
    TTempDir dir;
    const fs::path root = dir.Path();
    const std::string szvm = SzvmXml("7701000001", 2016, 7, 1);
    WriteBytes(root / P("пфр_a.XML"), szvm);
    WriteBytes(root / P("ПФР_b.xml"), szvm);
    WriteBytes(root / P("ПФР_broken.xml"), "this is no XML");
    WriteBytes(root / P("sub/ПФР_c.xml"), szvm);
    WriteBytes(root / P("sub/deeper/ПФР_d.xml"), szvm);
    // This file is absent from the expected names: a folder whose name begins with a dot is not
    // entered, even with subfolders switched on.
    WriteBytes(root / P(".hidden/ПФР_e.xml"), szvm);
    // A folder named like a report is a folder: searched with the subfolders, never read.
    WriteBytes(root / P("ПФР_dir.xml/ПФР_inside.xml"), szvm);
    WriteBytes(root / "PFR-700-Y-2.xml",
               RsvXml("PFR-700-Y-2.xml", "7701000001", "ИСХОДНАЯ", 2016, 9));
    WriteBytes(root / "pfr-700-y-1.xml",
               RsvXml("pfr-700-y-1.xml", "7701000001", "ИСХОДНАЯ", 2016, 9));
    std::error_code ec;
    // The link leads back to the root. Were it followed, the walk would meet the same files again
    // and again. The form with an error code is used because a system may refuse to create links;
    // the test then goes on without them.
    fs::create_directory_symlink(root, root / "loop", ec);
    const bool haveLinks = !ec;
    if (haveLinks) fs::create_symlink(root / P("sub/ПФР_c.xml"), root / P("ПФР_link.xml"));

    TZorvanApp app;
    app.SubDirs = true;
    app.Directory = root;
    app.ReadFolder();
    std::vector<std::string> want = {"ПФР_d.xml", "ПФР_c.xml",    "ПФР_inside.xml",
                                     "ПФР_b.xml", "ПФР_link.xml", "пфр_a.XML"};
    // Index 4 is "ПФР_link.xml". A link to a file, unlike the link to a folder, is taken as a
    // report under its own name, so it is expected whenever links could be made.
    if (!haveLinks) want.erase(want.begin() + 4);
    EXPECT_EQ(SzvmNames(app), want);
    ASSERT_EQ(app.Files().RSV1.size(), 2U);
    // Here too a capital goes before a small letter, so "PFR-700-Y-2.xml" comes ahead of
    // "pfr-700-y-1.xml" in spite of the numbers.
    EXPECT_EQ(app.Files().RSV1[0]->FileName, "PFR-700-Y-2.xml");
    EXPECT_EQ(app.Files().RSV1[1]->FileName, "pfr-700-y-1.xml");
    ASSERT_EQ(app.UnreadFiles().size(), 1U);
    EXPECT_EQ(app.UnreadFiles()[0].Path, root / P("ПФР_broken.xml"));
    EXPECT_EQ(app.UnreadFiles()[0].Reason, U("Не удалось прочитать файл."));

    TZorvanApp flat;
    flat.Directory = root;
    flat.ReadFolder();
    want = {"ПФР_b.xml", "ПФР_link.xml", "пфр_a.XML"};
    if (!haveLinks) want.erase(want.begin() + 1);
    EXPECT_EQ(SzvmNames(flat), want);
    // Both RSV-1 files lie in the root itself, so their number is the same with and without
    // subfolders.
    EXPECT_EQ(flat.Files().RSV1.size(), 2U);
}

#ifndef _WIN32
// Opening a named pipe that nobody writes to would block the run for good, so the kind of a file
// has to be looked at before it is opened. The other two files are regular ones that fail later:
// one cannot be opened, the other is well-formed but has no persons.
TEST(FindFiles, NamesFilesThatCannotBeReadWithoutOpeningPipes) {
    TTempDir dir;
    const fs::path pipe = dir.Path() / P("ПФР_pipe.xml");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path rsv = dir.Path() / "PFR-700-Y-empty.xml";
    WriteBytes(
        rsv, cp1251::FromUtf8("<?xml version=\"1.0\"?><ФайлПФР><ИмяФайла>x</ИмяФайла></ФайлПФР>"));
    const fs::path locked = dir.Path() / P("ПФР_locked.xml");
    WriteBytes(locked, SzvmXml("7701000001", 2016, 7, 1));
    fs::permissions(locked, fs::perms::none);
    const bool lockWorks = !std::ifstream(locked).is_open();  // not so for the superuser

    TZorvanApp app;
    app.Directory = dir.Path();
    app.ReadFolder();
    // Within a folder the unread files are listed by kind and then by name: both ПФР_ files
    // precede the PFR- one, although Latin letters have the lower codes.
    std::vector<zorvan::TUnreadFile> want = {
        {pipe, U("ПФР_pipe.xml"), U("Не является обычным файлом.")},
        {rsv, "PFR-700-Y-empty.xml", U("Нет сведений о застрахованных лицах.")}};
    if (lockWorks) {
        // "locked" sorts before "pipe", hence the place at the front. The entry is expected only
        // if the removed rights take effect: the superuser reads the file all the same, and it is
        // then counted as an SZV-M report below.
        want.insert(want.begin(), {locked, U("ПФР_locked.xml"), U("Не удалось прочитать файл.")});
    }
    ASSERT_EQ(app.UnreadFiles().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(app.UnreadFiles()[i].Path, want[i].Path);
        EXPECT_EQ(app.UnreadFiles()[i].Shown, want[i].Shown);
        EXPECT_EQ(app.UnreadFiles()[i].Reason, want[i].Reason);
    }
    EXPECT_EQ(app.Files().SZVM.size(), lockWorks ? 0U : 1U);
}

// A file larger than any report (here sparse: it claims the size without holding it) is named
// and never read, whatever kind its name gives it.
TEST(FindFiles, RefusesFilesLargerThanAnyReportUnread) {
    TTempDir dir;
    // The paths stand in the order in which the files are expected to be named: SZV-M, RSV-1, then
    // the РСВ calculations. The order by name would be the reverse, as N comes before P and the
    // Latin letters before the Cyrillic ones.
    const std::vector<fs::path> big = {dir.Path() / P("ПФР_junk.xml"),
                                       dir.Path() / "PFR-700-Y-junk.xml",
                                       dir.Path() / "NO_RASCHSV_junk.xml"};
    for (const fs::path& path : big) {
        WriteBytes(path, "<");
        // One byte more than the limit, the smallest size that must be refused. The content "<"
        // would also fail as XML, so it is the reason checked below that shows the size was what
        // decided.
        fs::resize_file(path, xmlwork::MaxFileSize + 1);
    }
    TZorvanApp app;
    app.Directory = dir.Path();
    app.ReadFolder();
    ASSERT_EQ(app.UnreadFiles().size(), big.size());
    for (std::size_t i = 0; i < big.size(); ++i) {
        EXPECT_EQ(app.UnreadFiles()[i].Path, big[i]);
        EXPECT_EQ(app.UnreadFiles()[i].Reason, U("Файл слишком большой"));
    }
}

// Two threads read the files of a folder, each taking the next; the run takes what they read
// in the walk's order. Files read, files not read (with where their XML failed), the progress
// and the protocol come out as when one thread reads them all, however the reading interleaves.
TEST(FindFiles, TakesFilesInTheWalksOrderWhicheverThreadReadThem) {
    TTempDir dir;
    const fs::path in = dir.Path() / "in";
    const fs::path golden = fs::path(TARVELLO_TEST_DATA) / "bench_golden" / "folder";
    int n = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(golden)) {
        // Files of every size, spread over a subfolder, some broken between them.
        const std::string bytes = ReadBytes(entry.path());
        // Every third file, counting from 0, goes to the subfolder. The order in which the
        // iterator gives the files is unspecified, so the split may differ between machines, but
        // the folder is built once and all the runs below read the same one.
        const fs::path target = (n % 3 == 0 ? in / "sub" : in) / entry.path().filename();
        WriteBytes(target, bytes);
        // Every fifth file gets a companion with the first half of its bytes, which breaks the XML
        // somewhere in the middle. The companion is always named ПФР_cut<n>.xml, so it is read as
        // an SZV-M report whatever the whole file was.
        if (n % 5 == 0) {
            fs::path cut = target;
            cut.replace_filename(P("ПФР_cut") += fs::path(std::to_string(n) + ".xml"));
            WriteBytes(cut, bytes.substr(0, bytes.size() / 2));
        }
        ++n;
    }
    WriteBytes(in / P("ПФР_broken.xml"), "<");
    WriteBytes(in / "sub" / "PFR-700-Y-empty.xml",
               U("<?xml version=\"1.0\"?><ФайлПФР><ИмяФайла>x</ИмяФайла></ФайлПФР>"));
    WriteBytes(in / "NO_RASCHSV_junk.xml", "<");
    fs::resize_file(in / "NO_RASCHSV_junk.xml", xmlwork::MaxFileSize + 1);
    ASSERT_EQ(::mkfifo((in / "sub" / P("ПФР_pipe.xml")).c_str(), 0600), 0);

    // All that a run leaves for its user to see, copied out of the app so that two runs can be
    // compared after their objects are gone.
    struct TOutcome {
        std::vector<std::string> Lines;
        std::vector<std::string> SZVM;
        std::vector<std::string> Unread;
        std::size_t RSV1 = 0;
        std::string Protocol;
    };
    const auto run = [&](int threads) {
        TOutcome outcome;
        TFakeListener listener;
        TZorvanApp app;
        app.Directory = in;
        app.SubDirs = true;
        app.ReadingThreads = threads;
        // Every run writes to the same path and its protocol is read back at once, before the next
        // run replaces it.
        app.OutputPath = dir.Path() / "tarvello.html";
        app.Progress = listener.Progress();
        EXPECT_TRUE(app.Run());
        outcome.Lines = listener.Lines;
        outcome.SZVM = SzvmNames(app);
        for (const zorvan::TUnreadFile& unread : app.UnreadFiles()) {
            // The status of the XML parser and the offset where it stopped are part of the
            // comparison: two runs that name the same file but place its error differently would
            // not count as equal.
            outcome.Unread.push_back(unread.Shown + " | " + unread.Reason + " | " +
                                     std::string(xmlwork::StatusText(unread.XMLStatus)) + " " +
                                     std::to_string(unread.XMLOffset));
        }
        outcome.RSV1 = app.Files().RSV1.size();
        outcome.Protocol = ReadBytes(app.OutputPath);
        return outcome;
    };
    const TOutcome one = run(1);
    // Guards against comparing empty outcomes. Four of the 11 are made by hand: the broken file,
    // the one without persons, the oversized one and the pipe. The other seven fit the halves cut
    // at n = 0, 5, … 30, so adding files to the golden folder can change this number.
    ASSERT_EQ(one.Unread.size(), 11u);
    ASSERT_GT(one.SZVM.size(), 10u);
    // Which thread gets which file varies from run to run, so the comparison with the single
    // thread is made several times. Four rounds make a fault of ordering more likely to show, they
    // do not rule it out.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const TOutcome two = run(2);
        EXPECT_EQ(two.Lines, one.Lines);
        EXPECT_EQ(two.SZVM, one.SZVM);
        EXPECT_EQ(two.Unread, one.Unread);
        EXPECT_EQ(two.RSV1, one.RSV1);
        // Compared as a plain truth value so that a difference does not print two whole protocols
        // into the test log.
        EXPECT_TRUE(two.Protocol == one.Protocol);
    }
}

TEST(FindFiles, NamesSubfoldersThatCannotBeOpened) {
    TTempDir dir;
    const std::string szvm = SzvmXml("7701000001", 2016, 7, 1);
    WriteBytes(dir.Path() / P("a/ПФР_1.xml"), szvm);
    // A chain of folders longer than a path may be: the walk reaches its end by names it cannot
    // open. Built relative to open folders, as a whole path would be refused.
    fs::create_directories(dir.Path() / "deep");
    int fd = ::open((dir.Path() / "deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // A single name of 200 characters is within the usual limit of 255. Together the 25 levels
    // make 25 × 201 = 5025 characters, more than the 4096 a path may have on Linux, so the walk
    // can begin the chain but not open its end by a full path.
    const std::string level(200, 'd');
    int levels = 0;
    for (; levels < 25; ++levels) {
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0700), 0);
        // Each level is made and opened relative to the one above, and the upper one is closed
        // straight after. Only one folder is held open at a time, and no long path is ever handed
        // to the system.
        const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    const fs::path locked = dir.Path() / "locked";
    fs::create_directories(locked);
    WriteBytes(locked / P("ПФР_2.xml"), szvm);
    fs::permissions(locked, fs::perms::none);
    std::error_code ec;
    fs::directory_iterator probe(locked, ec);
    const bool lockWorks = static_cast<bool>(ec);  // not so for the superuser

    TZorvanApp app;
    app.SubDirs = true;
    app.Directory = dir.Path();
    app.ReadFolder();
    // The chain gives one entry, not one for each level: the walk names the first folder it cannot
    // open and has no way to see below it. It comes before "locked" by name. Folder "a", read
    // without trouble, leaves no entry.
    ASSERT_FALSE(app.UnreadFiles().empty());
    const zorvan::TUnreadFile& deep = app.UnreadFiles()[0];
    EXPECT_EQ(deep.Reason, U("Не удалось открыть папку."));
    // Searching backwards from position 0 makes this a test of how the text begins. Just the first
    // level is compared, since how deep the walk gets also depends on the length of the temporary
    // folder's own path.
    EXPECT_EQ(deep.Shown.rfind("deep/" + level + "/", 0), 0U) << deep.Shown.substr(0, 300);
    if (lockWorks) {
        ASSERT_EQ(app.UnreadFiles().size(), 2U);
        EXPECT_EQ(app.UnreadFiles()[1].Shown, "locked");
        EXPECT_EQ(app.UnreadFiles()[1].Reason, U("Не удалось открыть папку."));
    } else {
        EXPECT_EQ(app.UnreadFiles().size(), 1U);
    }
    // The report in "a" is read in either case, so a folder that cannot be opened does not end the
    // walk. The second one is the report in "locked", which only the superuser reaches.
    EXPECT_EQ(app.Files().SZVM.size(), lockWorks ? 1U : 2U);
    // The standard removal stops at names too long for a path.
    EXPECT_EQ(std::system(("rm -rf '" + (dir.Path() / "deep").string() + "'").c_str()), 0);
}
#endif

// The XML gives the whole year as quarter 0, while the program counts it as 12 months; a code such
// as 9 is already a count of months. For the corrected period 0 becomes 12 only when a year stands
// beside it. Without a year it stays 0, which means that no period is corrected.
TEST(FindFiles, BringsRsvQuarterCodesIntoMonthCounts) {
    const std::string corrected2016 =
        "<КорректируемыйОтчетныйПериод><Квартал>0</Квартал><Год>2016</Год>"
        "</КорректируемыйОтчетныйПериод>";
    const struct {
        const char* name;
        std::string infoType;
        int quarter;
        std::string corrPeriod;
        int wantQuarter, wantCorrYear, wantCorrQuarter;
    } cases[] = {
        {"whole year", "ИСХОДНАЯ", 0, "", 12, 0, 0},
        {"third quarter", "ИСХОДНАЯ", 9, "", 9, 0, 0},
        {"corrected whole year", "КОРРЕКТИРУЮЩАЯ", 6, corrected2016, 6, 2016, 12},
        {"corrected without year", "КОРРЕКТИРУЮЩАЯ", 6,
         "<КорректируемыйОтчетныйПериод><Квартал>0</Квартал></КорректируемыйОтчетныйПериод>", 6, 0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        WriteBytes(dir.Path() / "PFR-700-Y-1.xml",
                   RsvXml("R", "7701000001", c.infoType, 2016, c.quarter, c.corrPeriod));
        TZorvanApp app;
        app.Directory = dir.Path();
        app.ReadFolder();
        ASSERT_EQ(app.Files().RSV1.size(), 1U);
        EXPECT_EQ(app.Files().RSV1[0]->Quarter, c.wantQuarter);
        EXPECT_EQ(app.Files().RSV1[0]->CorrYear, c.wantCorrYear);
        EXPECT_EQ(app.Files().RSV1[0]->CorrQuarter, c.wantCorrQuarter);
    }
}

// ---- Insurers and file order (files built in memory) ---------------------------------------

struct TSzvm {
    // The ИНН has no default because it decides which insurer a file belongs to. The other fields
    // describe one ordinary July report, so each test names just the values it is about.
    // Designated initialisers must follow the order of the fields, so moving a field affects the
    // tests.
    std::string inn;
    int year = 2016;
    int month = 7;
    std::string fillDate = "2016-08-03";
    int formType = 1;
    std::string fileName = "F";
    std::string kpp = "770101001";
    std::string regNumber = "087-109-000001";
    std::string name = "ООО Ромашка";
};

// The file name and the insurer's name are given in UTF-8 and converted here, as the program keeps
// its texts in windows-1251. The other texts are copied unchanged, which is right as long as they
// are plain ASCII.
std::unique_ptr<szvm::TSZVMFile> MakeSzvm(const TSzvm& params,
                                          std::vector<szvm::TSZVMFileRec> persons = {}) {
    auto file = std::make_unique<szvm::TSZVMFile>();
    file->FileName = U(params.fileName);
    file->Inn = params.inn;
    file->Year = params.year;
    file->Month = params.month;
    file->FillDate = params.fillDate;
    file->FormType = params.formType;
    file->Kpp = params.kpp;
    file->RegNumber = params.regNumber;
    file->InsurerName = U(params.name);
    file->Persons = std::move(persons);
    return file;
}

struct TRsv {
    std::string inn;
    std::string infoType = "ИСХОДНАЯ";
    int year = 2016;
    // A count of months from the start of the year, not the number of a quarter: 9 is the third
    // quarter. Files made here skip the reader, so the whole year has to be given as 12 and not as
    // the 0 found in the XML.
    int quarter = 9;
    int corrYear = 0;
    int corrQuarter = 0;
    std::string compileDate = "28.10.2016";
    std::string fileName = "R";
};

std::unique_ptr<rsv1_062016::TRSV1File> MakeRsv(const TRsv& params) {
    auto file = std::make_unique<rsv1_062016::TRSV1File>();
    file->FileName = params.fileName;
    file->Inn = params.inn;
    file->InfoType = U(params.infoType);
    file->Year = params.year;
    file->Quarter = params.quarter;
    file->CorrYear = params.corrYear;
    file->CorrQuarter = params.corrQuarter;
    file->CompileDate = params.compileDate;
    file->OrgName = U("ООО Ромашка");
    file->Kpp = "770101001";
    file->RegNumber = "087-109-000001";
    // Two blank records, enough for the count of persons the registration shows. Tests that need
    // real people in RSV-1 files have to fill them in themselves.
    file->Persons.resize(2);
    return file;
}

szvm::TSZVMFileRec Row(int number, std::string_view surname, std::string_view firstName,
                       std::string_view patronymic, std::string snils, std::string inn = "") {
    return szvm::TSZVMFileRec{number,        U(surname),       U(firstName),
                              U(patronymic), std::move(snils), std::move(inn)};
}

// An ИНН is compared as text: "123" and "0123" are two insurers, and the files without an ИНН
// together form one more. A different КПП, number or name does not split an insurer; it is added
// to the insurer's lists if not there yet.
TEST(GroupByInsurer, KeysInsurersByInnAloneInOrderOfFirstAppearance) {
    TZorvanApp app;
    app.AddReport(MakeSzvm({.inn = "123", .kpp = "770101001", .regNumber = "1"}));
    app.AddReport(MakeSzvm({.inn = "0123"}));
    app.AddReport(
        MakeSzvm({.inn = "123", .kpp = "770201001", .regNumber = "", .name = "ООО Ромашка-2"}));
    app.AddReport(MakeSzvm({.inn = ""}));
    app.AddReport(MakeSzvm({.inn = "", .kpp = ""}));
    app.AddReport(MakeRsv({.inn = "999"}));
    app.AddReport(MakeRsv({.inn = "123"}));
    app.Reconcile();

    const auto& results = app.Results();
    ASSERT_EQ(results.size(), 4U);
    EXPECT_EQ(results[0].Inn, "123");
    EXPECT_EQ(results[0].Names, (std::vector<std::string>{U("ООО Ромашка"), U("ООО Ромашка-2")}));
    EXPECT_EQ(results[0].Kpps, (std::vector<std::string>{"770101001", "770201001"}));
    // The empty number of the third file is kept as a value of its own. The last one comes from
    // the RSV-1 file, which adds to an insurer first met in SZV-M files.
    EXPECT_EQ(results[0].RegNumbers, (std::vector<std::string>{"1", "", "087-109-000001"}));
    EXPECT_EQ(results[1].Inn, "0123");
    EXPECT_EQ(results[2].Inn, "");
    EXPECT_EQ(results[2].Kpps, (std::vector<std::string>{"770101001", ""}));
    EXPECT_EQ(results[3].Inn, "999");
    // The result is a pointer into Results() itself, not a copy. An unknown ИНН gives a null
    // pointer, and "12" shows that the beginning of an ИНН is not enough for a match.
    EXPECT_EQ(app.ResultFor("0123"), &results[1]);
    EXPECT_EQ(app.ResultFor(""), &results[2]);
    EXPECT_EQ(app.ResultFor("12"), nullptr);
    // An insurer with RSV-1 files alone has no protocol block; the blocks follow the sorted
    // SZV-M files: "", "0123", "123".
    EXPECT_FALSE(results[3].HasSZVM);
    ASSERT_EQ(app.ShortProt().Strakhs().size(), 3U);
    EXPECT_EQ(app.ShortProt().Strakhs()[0].INN, "");
    EXPECT_EQ(app.ShortProt().Strakhs()[1].INN, "0123");
    EXPECT_EQ(app.ShortProt().Strakhs()[2].INN, "123");
}

// The keys are compared in turn: ИНН, year, month, date of filling, form type. The ИНН is ordered
// as text, so "10" precedes "2" even with a later year. The form type decides only on equal dates:
// a supplementary form of 1 August comes after an initial one of 30 July.
TEST(SortFiles, PutsSzvmFilesInInnYearMonthDateAndFormOrder) {
    const struct {
        const char* name;
        std::vector<TSzvm> read;
        std::vector<std::string> want;  // file names in sorted order
    } cases[] = {
        {"June before July whatever the order read",
         {{.inn = "1", .month = 7, .fileName = "jul"},
          {.inn = "1", .month = 6, .fillDate = "2016-08-03", .fileName = "jun"}},
         {"jun", "jul"}},
        {"year before month",
         {{.inn = "1", .year = 2017, .month = 1, .fileName = "2017-01"},
          {.inn = "1", .year = 2016, .month = 12, .fileName = "2016-12"}},
         {"2016-12", "2017-01"}},
        {"ИНН in byte order first",
         {{.inn = "2", .year = 2015, .fileName = "b"},
          {.inn = "10", .year = 2017, .fileName = "a"}},
         {"a", "b"}},
        {"earlier date of filling first",
         {{.inn = "1", .fillDate = "2016-08-01", .formType = 2, .fileName = "supp"},
          {.inn = "1", .fillDate = "2016-07-30", .formType = 1, .fileName = "init"}},
         {"init", "supp"}},
        {"same date: initial, supplementary, cancelling",
         {{.inn = "1", .formType = 3, .fileName = "canc"},
          {.inn = "1", .formType = 2, .fileName = "supp"},
          {.inn = "1", .formType = 1, .fileName = "init"}},
         {"init", "supp", "canc"}},
        {"equal keys keep the order read",
         {{.inn = "1", .fileName = "first"},
          {.inn = "1", .fileName = "second"},
          {.inn = "0", .fileName = "zero"}},
         {"zero", "first", "second"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZorvanApp app;
        for (const TSzvm& params : c.read) app.AddReport(MakeSzvm(params));
        // Reconcile sorts the files in place, so the names read back afterwards show the new
        // order. Files whose keys are all equal must keep the order in which they were added,
        // which calls for a stable sort.
        app.Reconcile();
        EXPECT_EQ(SzvmNames(app), c.want);
    }
}

// Dates here are written day first, so they have to be compared by year, month and day: as text
// "05.08.2016" would precede "28.07.2016". The order uses a file's own period, so a correcting
// file of quarter 3 comes before an initial one of quarter 6 although it corrects quarter 9. An
// empty date goes first.
TEST(SortFiles, PutsRsvFilesInInnYearQuarterAndDateOrder) {
    const struct {
        const char* name;
        std::vector<TRsv> read;
        std::vector<std::string> want;
    } cases[] = {
        {"date order, not text order",
         {{.inn = "1", .compileDate = "05.08.2016", .fileName = "aug"},
          {.inn = "1", .compileDate = "28.07.2016", .fileName = "jul"}},
         {"jul", "aug"}},
        {"own period, not the corrected one",
         {{.inn = "1",
           .infoType = "КОРРЕКТИРУЮЩАЯ",
           .quarter = 3,
           .corrYear = 2016,
           .corrQuarter = 9,
           .fileName = "corr"},
          {.inn = "1", .quarter = 6, .fileName = "init"}},
         {"corr", "init"}},
        {"same date: by the text of the information type",
         {{.inn = "1", .infoType = "ОТМЕНЯЮЩАЯ", .fileName = "canc"},
          {.inn = "1", .infoType = "КОРРЕКТИРУЮЩАЯ", .fileName = "corr"},
          {.inn = "1", .infoType = "ИСХОДНАЯ", .fileName = "init"}},
         {"init", "corr", "canc"}},
        {"different dates: the information type plays no part",
         {{.inn = "1", .infoType = "ИСХОДНАЯ", .compileDate = "02.10.2016", .fileName = "init"},
          {.inn = "1",
           .infoType = "КОРРЕКТИРУЮЩАЯ",
           .compileDate = "01.10.2016",
           .fileName = "corr"}},
         {"corr", "init"}},
        {"ИНН, year and quarter before the date",
         {{.inn = "2", .compileDate = "01.01.2016", .fileName = "c"},
          {.inn = "1", .year = 2017, .compileDate = "01.01.2016", .fileName = "b"},
          {.inn = "1", .year = 2016, .quarter = 12, .compileDate = "01.01.2018", .fileName = "a2"},
          {.inn = "1", .year = 2016, .quarter = 3, .compileDate = "01.01.2019", .fileName = "a1"}},
         {"a1", "a2", "b", "c"}},
        {"a date not in the usual form",
         {{.inn = "1", .compileDate = "28.07.2016", .fileName = "usual"},
          {.inn = "1", .compileDate = "", .fileName = "empty"}},
         {"empty", "usual"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZorvanApp app;
        for (const TRsv& params : c.read) app.AddReport(MakeRsv(params));
        // The information type counts only on equal dates and is compared as text. The first
        // letters И, К, О follow each other in the alphabet and in windows-1251, which gives
        // initial, corrective, cancelling.
        app.Reconcile();
        std::vector<std::string> names;
        for (const auto& file : app.Files().RSV1) names.push_back(file->FileName);
        EXPECT_EQ(names, c.want);
    }
}

// ---- Registration and duplicate checks -------------------------------------------------------

// The short form's stages; the tests below look at what registering the files left.
void Register(TZorvanApp& app) { app.Reconcile(); }

// False also when the insurer does not exist at all, so a test relying on a negative answer should
// be sure that the insurer was registered.
bool HasDuplicates(const TZorvanApp& app, std::string_view inn) {
    const zorvan::TInsurerResult* result = app.ResultFor(inn);
    return result != nullptr && result->Has(zorvan::TNotCompared::Duplicates);
}

// The index counts the files in their sorted order, not in the order they were added, and at()
// throws if there is no such file. Each message must be of the expected kind; a wrong kind is
// reported without hiding the texts.
std::vector<std::string> Messages(const TZorvanApp& app, std::size_t file, int kind = 1) {
    std::vector<std::string> texts;
    for (const auto& msg : app.ShortProt().SZVMFiles().at(file).Msgs) {
        EXPECT_EQ(msg.Kind, kind);
        texts.push_back(cp1251::ToUtf8(msg.Text));
    }
    return texts;
}

// СНИЛС groups are reported before ИНН groups. Three rows have no ИНН and yet form no group: an
// empty value is not a repeat. A СНИЛС of 11 digits is shown as 111-222-333 44, one of another
// length as it was written. A missing name part leaves its space behind, as in "Кузнецов  Ильич".
TEST(RegisterSZVMFiles, ReportsRepeatedSnilsAndInnWithThePeopleOfEachGroup) {
    TZorvanApp app;
    app.AddReport(
        MakeSzvm({.inn = "7701000001"},
                 {Row(1, "Иванов", "Иван", "Иванович", "12345678901", "770100000001"),
                  Row(2, "Петров", "Пётр", "Петрович", "11122233344", "770100000002"),
                  Row(3, "Сидоров", "Сидор", "", "12345"), Row(4, "Кузнецов", "", "Ильич", "12345"),
                  Row(5, "Петрова", "Анна", "Петровна", "11122233344"),
                  Row(6, "Орлов", "Олег", "Олегович", "", "770100000001")}));
    Register(app);
    // A group lists its rows in the order they were grouped: the later repeat first.
    EXPECT_EQ(Messages(app, 0),
              (std::vector<std::string>{
                  "СНИЛС 111-222-333 44 дублируется у сотрудников: Петрова Анна Петровна (ИНН не "
                  "указан), Петров Пётр Петрович (ИНН 770100000002)",
                  "СНИЛС 12345 дублируется у сотрудников: Кузнецов  Ильич (ИНН не указан), "
                  "Сидоров Сидор  (ИНН не указан)",
                  "ИНН 770100000001 дублируется у сотрудников: Орлов Олег Олегович (СНИЛС не "
                  "указан), Иванов Иван Иванович (СНИЛС 12345678901)"}));
    EXPECT_TRUE(HasDuplicates(app, "7701000001"));
}

// The August file is added first but sorts after July, so the messages are looked up at 0 for
// July, 1 for August and 2 for the other insurer. Only August has repeats and gets the note, yet
// the mark falls on the insurer as a whole.
TEST(RegisterSZVMFiles, FlagsTheWholeInsurerButNotesOnlyTheFileWithRepeats) {
    TZorvanApp app;
    app.AddReport(MakeSzvm(
        {.inn = "1", .month = 8, .name = "Второе имя"},
        {Row(1, "А", "Б", "В", "12345678901", "1"), Row(2, "Г", "Д", "Е", "12345678901", "2")}));
    app.AddReport(MakeSzvm({.inn = "1", .month = 7, .kpp = "", .regNumber = ""},
                           {Row(1, "А", "Б", "В", "12345678901", "1")}));
    app.AddReport(MakeSzvm({.inn = "2"}, {Row(1, "А", "Б", "В", "12345678901")}));
    Register(app);
    EXPECT_TRUE(Messages(app, 0).empty());
    EXPECT_EQ(Messages(app, 1).size(), 1U);
    EXPECT_TRUE(Messages(app, 2).empty());
    EXPECT_TRUE(HasDuplicates(app, "1"));
    EXPECT_FALSE(HasDuplicates(app, "2"));

    const auto& blocks = app.ShortProt().Strakhs();
    ASSERT_EQ(blocks.size(), 2U);
    // The name of the insurer's last file in file order; an empty КПП adds nothing, an empty
    // registration number is a value.
    EXPECT_EQ(blocks[0].Name, U("Второе имя"));
    EXPECT_EQ(blocks[0].KPPs, (std::vector<std::string>{"770101001"}));
    EXPECT_EQ(blocks[0].RegNums, (std::vector<std::string>{"", "087-109-000001"}));
    const auto& entry = app.ShortProt().SZVMFiles()[1];
    EXPECT_EQ(entry.FileName, "F");
    EXPECT_EQ(entry.Month, 8);
    EXPECT_EQ(entry.RowCount, 2);
    EXPECT_EQ(entry.StrakhName, U("Второе имя"));
}

// The period is accepted from January 2016 to December 2022; the table has both edges and their
// neighbours 2015-12 and 2023-1. A wrong period does not stop the check for repeats: the file gets
// both messages, the one about the period first.
TEST(RegisterSZVMFiles, NotesAnImpossiblePeriodBeforeTheRepeats) {
    const struct {
        int year, month;
        bool valid;
    } cases[] = {{2016, 0, false},  {2016, 13, false}, {999, 7, false},  {10000, 7, false},
                 {2015, 12, false}, {2100, 1, false},  {1000, 1, false}, {9999, 12, false},
                 {2106, 3, false},  {2099, 12, false}, {2023, 1, false}, {2016, 1, true},
                 {2022, 12, true},  {2022, 6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        TZorvanApp app;
        app.AddReport(
            MakeSzvm({.inn = "1", .year = c.year, .month = c.month},
                     {Row(1, "А", "Б", "В", "12345678901"), Row(2, "Г", "Д", "Е", "12345678901")}));
        Register(app);
        std::vector<std::string> want;
        if (!c.valid) {
            want.push_back(
                "Отчётный период указан неверно (месяц или год). Файл в сверке не участвует.");
        }
        want.push_back(
            "СНИЛС 123-456-789 01 дублируется у сотрудников: Г Д Е (ИНН не указан), А Б В (ИНН не "
            "указан)");
        EXPECT_EQ(Messages(app, 0), want);
    }
}

// The listed quarter is the count of months divided by 3. An initial file shows its own period: 12
// gives 4. The others show the corrected one: the cancelling file belongs to March 2017 but is
// listed under quarter 4 of 2016. A type in other letters than expected is not recognised, and all
// three values stay 0.
TEST(RegisterRSV1Files, ListsCorrectingFilesUnderThePeriodTheyCorrect) {
    const struct {
        const char* name;
        TRsv params;
        int formType, quarter, year;
    } cases[] = {
        {"initial", {.inn = "1", .year = 2016, .quarter = 12}, 1, 4, 2016},
        {"corrective",
         {.inn = "1",
          .infoType = "КОРРЕКТИРУЮЩАЯ",
          .year = 2016,
          .quarter = 9,
          .corrYear = 2016,
          .corrQuarter = 6},
         2,
         2,
         2016},
        {"cancelling",
         {.inn = "1",
          .infoType = "ОТМЕНЯЮЩАЯ",
          .year = 2017,
          .quarter = 3,
          .corrYear = 2016,
          .corrQuarter = 12},
         3,
         4,
         2016},
        {"initial in lower case", {.inn = "1", .infoType = "исходная", .quarter = 9}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZorvanApp app;
        app.AddReport(MakeRsv(c.params));
        Register(app);
        ASSERT_EQ(app.ShortProt().RSV1Files().size(), 1U);
        const auto& entry = app.ShortProt().RSV1Files()[0];
        EXPECT_EQ(entry.FormType, c.formType);
        EXPECT_EQ(entry.Quarter, c.quarter);
        EXPECT_EQ(entry.Year, c.year);
        EXPECT_EQ(entry.PersonCount, 2);
        EXPECT_EQ(entry.FillDate, "28.10.2016");
        EXPECT_EQ(entry.StrakhName, U("ООО Ромашка"));
        // RSV-1 files create no insurer block.
        EXPECT_TRUE(app.ShortProt().Strakhs().empty());
    }
}

// Sets or removes environment variables for the life of a test and puts the old values back.
#ifdef _WIN32
inline void SetVariable(const char* name, const char* value) { ::_putenv_s(name, value); }
// An empty value removes a variable there.
inline void RemoveVariable(const char* name) { ::_putenv_s(name, ""); }
#else
// The last argument makes setenv replace a value that is already there; with 0 it would silently
// keep the old one.
inline void SetVariable(const char* name, const char* value) { ::setenv(name, value, 1); }
inline void RemoveVariable(const char* name) { ::unsetenv(name); }
#endif

class TEnvironment {
public:
    // A null value means that the variable is to be absent, an empty string that it is to be set
    // to nothing. A name should be listed once: the old values are put back in the order they were
    // saved, so a repeated name would end with the value from its first entry.
    TEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // The old value is copied before anything is changed, because the pointer from getenv
            // may stop being valid once the environment is modified. The flag keeps a variable
            // that was not set apart from one that was empty, which the text alone could not tell.
            m_old.push_back({name, old != nullptr, old != nullptr ? old : ""});
            if (value != nullptr) {
                SetVariable(name, value);
            } else {
                RemoveVariable(name);
            }
        }
    }
    ~TEnvironment() {
        for (const auto& old : m_old) {
            if (old.Set) {
                SetVariable(old.Name, old.Value.c_str());
            } else {
                RemoveVariable(old.Name);
            }
        }
    }
    // A copy would put the old values back a second time, perhaps after another object had changed
    // the same variables.
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    struct TOld {
        // Only the pointer is kept, so the name has to live as long as the object. The string
        // literals used here do.
        const char* Name;
        bool Set;
        std::string Value;
    };
    std::vector<TOld> m_old;
};

#ifndef _WIN32
// TEMP when it names something; else the system's temporary folder, whatever variables name
// it, and never the current folder; when no variable names one, the user's own folder in /tmp.
// (Windows: scripts/windows-check runs the program with the system's own TEMP.)
TEST(DefaultOutputPath, TempWhenNotEmptyElseTheSystemTemporaryFolder) {
    TTempDir dir;
    // These strings are kept as named variables because the table below stores bare pointers into
    // them. A temporary would be gone before the loop reads it.
    const std::string temp = dir.Path().string();
    const std::string tempWithSlash = temp + "/";
    const std::string system = (dir.Path() / "system").string();
    // The folder is really created, so that the variable naming it leads to a folder that exists.
    fs::create_directories(system);
    const struct {
        const char* temp;
        const char* tmpdir;
        int format;
        fs::path want;
    } cases[] = {
        {temp.c_str(), system.c_str(), 0, dir.Path() / "tarvello.html"},
        {tempWithSlash.c_str(), nullptr, 1, dir.Path() / "tarvello.xml"},
        {"", system.c_str(), 3, fs::path(system) / "tarvello.xml"},
        {"", system.c_str(), zorvan::XlsxFormat, fs::path(system) / "tarvello.xlsx"},
        {nullptr, system.c_str(), 0, fs::path(system) / "tarvello.html"},
        // The folder every user shares: a folder of the user's own inside it.
        {"", "", 0,
         fs::path("/tmp") / ("tarvello-" + std::to_string(::geteuid())) / "tarvello.html"},
        {"relative", nullptr, 0, fs::current_path() / "relative" / "tarvello.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want.string());
        // All four variables that commonly name a temporary folder are set or removed, so that no
        // setting of the machine running the test decides the result. The object lives for one
        // turn of the loop, so each row starts from the real environment.
        const TEnvironment environment{
            {"TEMP", c.temp}, {"TMPDIR", c.tmpdir}, {"TMP", nullptr}, {"TEMPDIR", nullptr}};
        // Both paths are normalised first, since a TEMP ending in a slash may be joined to the
        // file name in a different way and still mean the same file.
        EXPECT_EQ(zorvan::DefaultOutputPath(c.format).lexically_normal(),
                  c.want.lexically_normal());
        // Matters most for the last row: a relative TEMP is resolved against the current folder at
        // the time of the call, so the result no longer depends on where the program goes later.
        EXPECT_TRUE(zorvan::DefaultOutputPath(c.format).is_absolute());
    }
}
#endif

}  // namespace
}  // namespace tarvello
