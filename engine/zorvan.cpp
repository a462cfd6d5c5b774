#include "engine/zorvan.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <tuple>

#include "engine/psv.h"
#include "protocol/protwriter.h"
#include "protocol/xlsxbook.h"
#include "text/cp1251.h"
#include "text/heapuse.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

namespace {

// The longest name of one file or folder most file systems allow, in bytes (UTF-16 units on
// Windows).
constexpr std::size_t NameLimit = 255;

struct TTexts {
    std::string Initial = cp1251::FromUtf8("ИСХОДНАЯ");
    std::string Corrective = cp1251::FromUtf8("КОРРЕКТИРУЮЩАЯ");
    std::string Cancelling = cp1251::FromUtf8("ОТМЕНЯЮЩАЯ");
    std::string OutOfPeriod = cp1251::FromUtf8(
        "Отчётный период указан неверно (месяц или год). Файл в сверке не участвует.");
    std::string NoSZVMFile =
        cp1251::FromUtf8("Не удалось прочитать ни одного файла СЗВ-М. Сверка невозможна.");
    std::string Stopped = cp1251::FromUtf8("Сверка остановлена.");
    std::string Reading = cp1251::FromUtf8("Чтение файлов: ");
    std::string Of = cp1251::FromUtf8(" из ");
    std::string Reconciling = cp1251::FromUtf8("Сверка");
    std::string Writing = cp1251::FromUtf8("Запись протокола");
    // Around the folder's path.
    std::string FolderMissing[2] = {cp1251::FromUtf8("Папка «"), cp1251::FromUtf8("» не найдена.")};
    std::string PathTooLong[2] = {cp1251::FromUtf8("Путь к папке «"),
                                  cp1251::FromUtf8("» слишком длинный.")};
    std::string NameTooLong[2] = {cp1251::FromUtf8("В пути к папке «"),
                                  cp1251::FromUtf8("» слишком длинное имя.")};
    std::string NotAFolder[2] = {cp1251::FromUtf8("«"), cp1251::FromUtf8("» не является папкой.")};
    std::string FolderNotOpened[2] = {cp1251::FromUtf8("Не удалось открыть папку «"),
                                      cp1251::FromUtf8("».")};
    std::string NoReports[2] = {cp1251::FromUtf8("В папке «"),
                                cp1251::FromUtf8("» нет файлов СЗВ-М с именами вида ПФР_*.xml "
                                                 "(файлы раздела 6 РСВ-1: PFR-700-Y-*.xml, "
                                                 "расчёты РСВ: NO_RASCHSV_*.xml).")};
    std::string NoReportsBelow[2] = {
        cp1251::FromUtf8("В папке «"),
        cp1251::FromUtf8("» и её подпапках нет файлов СЗВ-М с именами вида ПФР_*.xml "
                         "(файлы раздела 6 РСВ-1: PFR-700-Y-*.xml, расчёты РСВ: "
                         "NO_RASCHSV_*.xml).")};
    std::string InSubfolders =
        cp1251::FromUtf8(" Такие файлы есть в подпапках: отметьте «Включая подпапки».");
    std::string NoneReadable[2] = {cp1251::FromUtf8("Найдено файлов СЗВ-М: "),
                                   cp1251::FromUtf8(", но ни один не удалось прочитать.")};
    std::string NoPSVReadable = cp1251::FromUtf8("Найдено файлов ПСВ: ");
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

void AddDistinct(std::vector<std::string>& list, const std::string& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// The SZV-M file order: ИНН, year, month, date of filling (YYYY-MM-DD, so text order is date
// order), form type. Integers and byte order of texts: a strict weak ordering.
bool SZVMLess(const szvm::TSZVMFile& a, const szvm::TSZVMFile& b) {
    return std::tie(a.Inn, a.Year, a.Month, a.FillDate, a.FormType) <
           std::tie(b.Inn, b.Year, b.Month, b.FillDate, b.FormType);
}

// The RSV-1 file order: ИНН, year, quarter code, date of drawing up as a date, and the
// information type only between identical dates.
bool RSVGreater(const rsv1_062016::TRSV1File& a, const rsv1_062016::TRSV1File& b) {
    if (a.Inn != b.Inn) return a.Inn > b.Inn;
    if (a.Year != b.Year) return a.Year > b.Year;
    if (a.Quarter != b.Quarter) return a.Quarter > b.Quarter;
    if (a.CompileDate != b.CompileDate) {
        return stringfuncs::CompareDates(a.CompileDate, b.CompileDate) == 1;
    }
    return a.InfoType > b.InfoType;
}

// The calculations of contributions: ИНН, year, quarter, then the order they are applied in.
bool RSV2017Less(const rsv2017::TRSV2017File& a, const rsv2017::TRSV2017File& b) {
    if (a.Inn != b.Inn) return a.Inn < b.Inn;
    if (a.Year != b.Year) return a.Year < b.Year;
    if (a.Quarter != b.Quarter) return a.Quarter < b.Quarter;
    return RSV2017CalcLess(a, b);
}

// The ПСВ files: ИНН, year, month, then the order they are applied in.
bool PSVLess(const psv2023::TPSVFile& a, const psv2023::TPSVFile& b) {
    if (a.Inn != b.Inn) return a.Inn < b.Inn;
    if (a.Year != b.Year) return a.Year < b.Year;
    if (a.Month != b.Month) return a.Month < b.Month;
    return psv::PSVFileLess(a, b);
}

// dd.mm.yyyy in shape: then the date comparison orders distinct texts strictly, and the whole
// RSV-1 comparison is a strict weak ordering.
bool IsDateShaped(const std::string& date) {
    return date.size() == 10 && date[2] == '.' && date[5] == '.';
}

}  // namespace

int RSVFormType(std::string_view infoType) {
    const TTexts& texts = Texts();
    if (infoType == texts.Initial) return codes::RSVInitial;
    if (infoType == texts.Corrective) return codes::RSVCorrective;
    if (infoType == texts.Cancelling) return codes::RSVCancelling;
    return codes::RSVOther;
}

bool HasValidPeriod(const szvm::TSZVMFile& file) {
    return file.Month >= 1 && file.Month <= 12 && file.Year >= 2016 && file.Year <= 2022;
}

const std::string& OutOfPeriodText() { return Texts().OutOfPeriod; }

std::string StepText(TStep step, int done, int total) {
    const TTexts& texts = Texts();
    switch (step) {
        case TStep::Reading:
            return texts.Reading + std::to_string(done) + texts.Of + std::to_string(total);
        case TStep::Reconciling:
            return texts.Reconciling;
        case TStep::Writing:
            return texts.Writing;
    }
    return std::string();
}

namespace {

struct TDefaultOutput {
    std::filesystem::path Path;
    // In the user's own folder inside the system's temporary folder, which all users share.
    bool OwnFolder = false;
};

TDefaultOutput ChooseDefaultOutput(int protFormat) {
    namespace fs = std::filesystem;
    TDefaultOutput result;
    fs::path folder;
#ifdef _WIN32
    // The wide variable: the narrow one goes through the ANSI code page, which cannot hold every
    // user name.
    const wchar_t* temp = ::_wgetenv(L"TEMP");
    if (temp != nullptr && *temp != L'\0') {
        folder = temp;
    } else {
        std::error_code error;
        folder = fs::temp_directory_path(error);
    }
#else
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0';
    };
    if (named("TEMP")) {
        folder = std::getenv("TEMP");
    } else {
        // The variables the library reads for it. None set, or naming nothing: the folder every
        // Unix has, which every user shares, and so a folder of the user's own inside it.
        std::error_code error;
        if (named("TMPDIR") || named("TMP") || named("TEMPDIR")) {
            folder = fs::temp_directory_path(error);
        }
        if (error || folder.empty()) {
            folder = fs::path("/tmp") / protwriter::OwnFolderName();
            result.OwnFolder = true;
        }
    }
#endif
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    if (!error) folder = absolute;
    result.Path = folder / (protFormat == HTMLFormat   ? "tarvello.html"
                            : protFormat == XlsxFormat ? "tarvello.xlsx"
                                                       : "tarvello.xml");
    return result;
}

}  // namespace

std::filesystem::path DefaultOutputPath(int protFormat) {
    return ChooseDefaultOutput(protFormat).Path;
}

const std::string& ReportAsOutputText() {
    static const std::string text = "Протокол нельзя записать поверх файла отчётности: ";
    return text;
}

bool TInsurerResult::Has(TNotCompared kind) const {
    return std::any_of(NotCompared.begin(), NotCompared.end(),
                       [kind](const TNotComparedReason& reason) { return reason.Kind == kind; });
}

void TZorvanApp::AddReport(std::unique_ptr<szvm::TSZVMFile> file) {
    m_files.SZVM.push_back(std::move(file));
}

void TZorvanApp::AddReport(std::unique_ptr<rsv1_062016::TRSV1File> file) {
    m_files.RSV1.push_back(std::move(file));
}

void TZorvanApp::AddReport(std::unique_ptr<rsv2017::TRSV2017File> file) {
    m_files.RSV2017.push_back(std::move(file));
}

void TZorvanApp::AddReport(std::unique_ptr<psv2023::TPSVFile> file) {
    m_files.PSV.push_back(std::move(file));
}

const TInsurerResult* TZorvanApp::ResultFor(std::string_view inn) const {
    const int d = FindInsurer(inn);
    return d < 0 ? nullptr : &m_results[static_cast<std::size_t>(d)];
}

bool TZorvanApp::HasMonthlyReportsOf(std::string_view inn) const {
    const TInsurerResult* result = ResultFor(inn);
    return result != nullptr && (result->HasSZVM || result->HasPSV);
}

const TStrakhSotrListByPer* TZorvanApp::MonthSet(std::string_view inn, TPeriod month) const {
    const int d = FindInsurer(inn);
    if (d < 0) return nullptr;
    for (const TStrakhSotrListByPer& period : m_insurers[static_cast<std::size_t>(d)].Periods) {
        if (period.Year == month.Year && period.Month == month.Month) return &period;
    }
    return nullptr;
}

std::vector<TPeriod> TZorvanApp::Months(std::string_view inn) const {
    std::vector<TPeriod> months;
    const int d = FindInsurer(inn);
    if (d < 0) return months;
    for (const TStrakhSotrListByPer& period : m_insurers[static_cast<std::size_t>(d)].Periods) {
        months.push_back({period.Year, period.Month});
    }
    return months;
}

void TZorvanApp::Reset() {
    m_files = TReportFiles();
    m_results.clear();
    m_insurers.clear();
    m_insurerIndex.clear();
    m_shortProt.Clear();
    m_fullProt.Clear();
    m_unreadFiles.clear();
    m_reportPaths.clear();
}

bool TZorvanApp::Stop() {
    Failure = TFailure::Stopped;
    ErrorText = Texts().Stopped;
    FailureText.clear();
    return false;
}

void TZorvanApp::DescribeFailure() {
    const TTexts& texts = Texts();
    const std::string folder = cp1251::FromPath(Directory);
    const auto around = [&folder](const std::string(&parts)[2]) {
        return parts[0] + folder + parts[1];
    };
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(Directory, ec);
    if (ec == std::errc::filename_too_long) {
        // The system says no more than that: the whole path, or one name in it.
        const bool longName = std::any_of(
            Directory.begin(), Directory.end(),
            [](const std::filesystem::path& name) { return name.native().size() > NameLimit; });
        Failure = TFailure::PathTooLong;
        FailureText = around(longName ? texts.NameTooLong : texts.PathTooLong);
    } else if (!std::filesystem::exists(status)) {
        Failure = TFailure::FolderMissing;
        FailureText = around(texts.FolderMissing);
    } else if (!std::filesystem::is_directory(status)) {
        Failure = TFailure::NotAFolder;
        FailureText = around(texts.NotAFolder);
    } else if (m_folderFailed) {
        Failure = TFailure::FolderNotOpened;
        FailureText = around(texts.FolderNotOpened);
    } else if (m_szvmNamed > 0) {
        Failure = TFailure::NoneReadable;
        FailureText = texts.NoneReadable[0] + std::to_string(m_szvmNamed) + texts.NoneReadable[1];
    } else if (m_psvNamed > 0) {
        Failure = TFailure::NoneReadable;
        FailureText = texts.NoPSVReadable + std::to_string(m_psvNamed) + texts.NoneReadable[1];
    } else if (SubDirs) {
        Failure = TFailure::NoReports;
        FailureText = around(texts.NoReportsBelow);
    } else {
        Failure = TFailure::NoReports;
        FailureText = around(texts.NoReports);
        if (SubfoldersHoldSZVMFiles()) FailureText += texts.InSubfolders;
    }
}

void TZorvanApp::ReadFolder() {
    m_folderFailed = false;
    m_szvmNamed = 0;
    m_psvNamed = 0;
    m_stopped = false;
    FindFiles(Directory);
}

bool TZorvanApp::Run() {
    // A run frees and takes again the memory of many large files.
    const heapuse::TKeepFreedMemory keepFreed;
    Reset();
    Failure = TFailure::None;
    FailureText.clear();
    ReadFolder();
    if (m_stopped) return Stop();
    // A run needs a monthly report: SZV-M up to 2022, ПСВ from 2023.
    if (m_files.SZVM.empty() && m_files.PSV.empty()) {
        ErrorText = Texts().NoSZVMFile;
        DescribeFailure();
        return false;
    }
    for (const TUnreadFile& unread : m_unreadFiles) {
        m_shortProt.AddUnreadFile(unread.Shown, unread.Reason);
        m_fullProt.AddUnreadFile(unread.Shown, unread.Reason);
    }

    if (StopRequested()) return Stop();
    Report(TStep::Reconciling);
    if (!Reconcile()) return Stop();
    if (StopRequested()) return Stop();
    Report(TStep::Writing);
    SaveProtocol();
    return true;
}

bool TZorvanApp::Reconcile() {
    GroupByInsurer();
    SortFiles();
    if (ProtType != ShortForm) {
        IndexFilesByInsurer();
        BuildFullProt();
        return true;
    }

    RegisterSZVMFiles();
    RegisterRSV1Files();
    RegisterRSV2017Files();
    RegisterPSVFiles();
    IndexFilesByInsurer();
    // Each insurer's stages finish before the next insurer starts, and all of them before the
    // comparison rows are handed over: those read what every insurer's stages left.
    for (std::size_t d = 0; d < m_insurers.size(); ++d) {
        if (StopRequested()) return false;
        ComparePSV(d);
        if (m_results[d].Has(TNotCompared::Duplicates)) {
            if (ExtraChecks) CompareUnblockedQuarters(d);
            continue;
        }
        BuildPeriods(d);
        BuildPSVMonths(d);
        ListCurrent(d);
        CollectRSV(d);
        CollectRSV2017(d);
        CompareLastMonths(d);
    }
    // The effective ПСВ months and quarters have given their comparisons and monthly sets (an
    // insurer whose sets were built let go of them then): nothing reads them again. The sets
    // are kept, and build their look-up index again only if they are searched.
    for (TInsurerRun& insurer : m_insurers) {
        insurer.PSVData = psv::TEmployerData();
        for (TStrakhSotrListByPer& period : insurer.Periods) period.ReleaseIndex();
    }
    // What the stages held is free, and stays in the process: the rows made next, and the
    // protocol's order, take it instead of fresh pages.
    ReleaseComparedPersons();
    for (std::size_t d = 0; d < m_insurers.size(); ++d) {
        BuildComparisonRows(d);
        HandOverResult(d);
        HandOverPSVQuarters(d);
    }
    if (ExtraChecks) {
        if (StopRequested()) return false;
        AddCheckDigitMsgs();
        AddDeadlineMsgs();
        BuildSummary();
    }
    return true;
}

void TZorvanApp::RefuseReportAsOutput() const {
    // Identity, not names: a link or a second name of a report is the report too. A protocol
    // file that does not exist yet is no report.
    std::error_code error;
    if (!std::filesystem::exists(OutputPath, error)) return;
    for (const std::filesystem::path& report : m_reportPaths) {
        if (std::filesystem::equivalent(OutputPath, report, error)) {
            throw protwriter::TWriteError::ReportFile(
                OutputPath, ReportAsOutputText() + cp1251::PathToUtf8(OutputPath));
        }
    }
}

void TZorvanApp::SaveProtocol() {
    protwriter::TOutputKind kind = protwriter::TOutputKind::Chosen;
    if (OutputPath.empty()) {
        const TDefaultOutput output = ChooseDefaultOutput(ProtFormat);
        OutputPath = output.Path;
        kind = output.OwnFolder ? protwriter::TOutputKind::OwnFolder
                                : protwriter::TOutputKind::Private;
    }
    RefuseReportAsOutput();
    if (ProtType != ShortForm) {
        if (ProtFormat == XlsxFormat) {
            xlsxbook::SaveFull(m_fullProt, OutputPath, kind);
        } else if (ProtFormat != HTMLFormat) {
            m_fullProt.SaveExcelXML(OutputPath, kind);
        } else {
            m_fullProt.SaveHTML(OutputPath, kind);
        }
    } else if (ProtFormat == XlsxFormat) {
        xlsxbook::SaveShort(m_shortProt, OutputPath, kind);
    } else if (ProtFormat != HTMLFormat) {
        m_shortProt.SaveExcelXML(OutputPath, kind);
    } else {
        m_shortProt.SaveHTML(OutputPath, kind);
    }
}

int TZorvanApp::FindInsurer(std::string_view inn) const {
    const auto found = m_insurerIndex.find(inn);
    return found == m_insurerIndex.end() ? -1 : static_cast<int>(found->second);
}

void TZorvanApp::GroupByInsurer() {
    const auto recordFor = [this](const std::string& inn) -> TInsurerResult& {
        const auto [found, added] = m_insurerIndex.try_emplace(inn, m_results.size());
        if (added) {
            m_results.emplace_back().Inn = inn;
            m_insurers.emplace_back();
        }
        return m_results[found->second];
    };
    for (const auto& file : m_files.SZVM) {
        TInsurerResult& rec = recordFor(file->Inn);
        rec.HasSZVM = true;
        AddDistinct(rec.Names, file->InsurerName);
        AddDistinct(rec.Kpps, file->Kpp);
        AddDistinct(rec.RegNumbers, file->RegNumber);
    }
    for (const auto& file : m_files.RSV1) {
        TInsurerResult& rec = recordFor(file->Inn);
        AddDistinct(rec.Names, file->OrgName);
        AddDistinct(rec.Kpps, file->Kpp);
        AddDistinct(rec.RegNumbers, file->RegNumber);
    }
    for (const auto& file : m_files.PSV) {
        TInsurerResult& rec = recordFor(file->Inn);
        rec.HasPSV = true;
        AddDistinct(rec.Names, file->OrgName);
        AddDistinct(rec.Kpps, file->Kpp);
    }
}

void TZorvanApp::SortFiles() {
    // A stable sort gives the order of the exchange sort whenever the comparison is a strict
    // weak ordering.
    std::stable_sort(m_files.SZVM.begin(), m_files.SZVM.end(),
                     [](const auto& a, const auto& b) { return SZVMLess(*a, *b); });
    std::stable_sort(m_files.RSV2017.begin(), m_files.RSV2017.end(),
                     [](const auto& a, const auto& b) { return RSV2017Less(*a, *b); });
    std::stable_sort(m_files.PSV.begin(), m_files.PSV.end(),
                     [](const auto& a, const auto& b) { return PSVLess(*a, *b); });

    const bool datesShaped =
        std::all_of(m_files.RSV1.begin(), m_files.RSV1.end(),
                    [](const auto& file) { return IsDateShaped(file->CompileDate); });
    if (datesShaped) {
        std::stable_sort(m_files.RSV1.begin(), m_files.RSV1.end(),
                         [](const auto& a, const auto& b) { return RSVGreater(*b, *a); });
        return;
    }
    // Odd dates can make the date comparison intransitive: then only the exchange sort itself
    // gives its own order.
    if (m_files.RSV1.size() < 2) return;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < m_files.RSV1.size(); ++i) {
            if (RSVGreater(*m_files.RSV1[i], *m_files.RSV1[i + 1])) {
                std::swap(m_files.RSV1[i], m_files.RSV1[i + 1]);
                swapped = true;
            }
        }
    }
}

void TZorvanApp::IndexFilesByInsurer() {
    for (std::size_t i = 0; i < m_files.SZVM.size(); ++i) {
        const int pos = FindInsurer(m_files.SZVM[i]->Inn);
        if (pos >= 0)
            m_insurers[static_cast<std::size_t>(pos)].SZVMFileIdx.push_back(static_cast<int>(i));
    }
    for (std::size_t j = 0; j < m_files.RSV1.size(); ++j) {
        const int pos = FindInsurer(m_files.RSV1[j]->Inn);
        if (pos >= 0)
            m_insurers[static_cast<std::size_t>(pos)].RSV1FileIdx.push_back(static_cast<int>(j));
    }
    for (std::size_t j = 0; j < m_files.PSV.size(); ++j) {
        const int pos = FindInsurer(m_files.PSV[j]->Inn);
        if (pos >= 0)
            m_insurers[static_cast<std::size_t>(pos)].PSVFileIdx.push_back(static_cast<int>(j));
    }
    // Calculations of an insurer without SZV-M files have nothing to be compared with.
    for (std::size_t j = 0; j < m_files.RSV2017.size(); ++j) {
        const int pos = FindInsurer(m_files.RSV2017[j]->Inn);
        if (pos >= 0) {
            m_insurers[static_cast<std::size_t>(pos)].RSV2017FileIdx.push_back(static_cast<int>(j));
        }
    }
}

}  // namespace tarvello::zorvan
