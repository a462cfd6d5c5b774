// Entering the files into the short protocol, with the duplicate СНИЛС / ИНН checks of each
// SZV-M file.
#include "engine/zorvan.h"
#include "text/cp1251.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

namespace {

// The pieces are joined without separators, so the leading and trailing spaces inside them belong
// to the messages.
struct TTexts {
    std::string Snils = cp1251::FromUtf8("СНИЛС ");
    std::string Inn = cp1251::FromUtf8("ИНН ");
    std::string RepeatedIn = cp1251::FromUtf8(" дублируется у сотрудников: ");
    std::string WithInn = cp1251::FromUtf8(" (ИНН ");
    std::string WithSnils = cp1251::FromUtf8(" (СНИЛС ");
    std::string NotGiven = cp1251::FromUtf8("не указан");
    std::string InFile = cp1251::FromUtf8("в файле ");
    std::string RepeatsSnils = cp1251::FromUtf8(" повторяются СНИЛС");
    std::string RepeatsInn = cp1251::FromUtf8(" повторяются ИНН");
    std::string RepeatsBoth = cp1251::FromUtf8(" повторяются СНИЛС и ИНН");
};

// The pieces are converted on the first call and shared by reference afterwards, so callers may
// keep the reference for as long as they like.
const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// One body serves both protocol classes, which need only offer the same Add methods. The insurer
// block and the file entry come first because their returned indexes address everything added
// later. The call also leaves f.DblSnils and f.DblInn filled, and RegisterSZVMFiles reads them
// afterwards.
template <class TDocument>
TEnteredFile Enter(TDocument& doc, szvm::TSZVMFile& f) {
    TEnteredFile entered;
    entered.Strakh = doc.AddStrakh(f.InsurerName, f.Inn);
    if (!f.Kpp.empty()) doc.AddStrakhKPP(entered.Strakh, f.Kpp);
    doc.AddStrakhRegNum(entered.Strakh, f.RegNumber);
    entered.Entry =
        doc.AddSZVMFile(f.FileName, f.FormType, f.Month, f.Year, f.InsurerName, f.Inn, f.Kpp,
                        f.RegNumber, static_cast<int>(f.Persons.size()), f.FillDate);
    // A wrong period adds an error to the entry but does not stop the work: the file stays listed
    // and its duplicates are still looked for.
    if (!HasValidPeriod(f)) doc.AddSZVMFileMsg(entered.Entry, codes::Error, OutOfPeriodText());

    // The groups are built here, just before they are read; the same holds for the ИНН groups
    // below.
    f.BuildDblSnils();
    for (const szvm::TDblSnils& group : f.DblSnils) {
        doc.AddSZVMFileMsg(entered.Entry, codes::Error, DuplicateMessage(f, group, true));
    }
    f.BuildDblInn();
    for (const szvm::TDblSnils& group : f.DblInn) {
        doc.AddSZVMFileMsg(entered.Entry, codes::Error, DuplicateMessage(f, group, false));
    }
    return entered;
}

}  // namespace

TEnteredFile EnterSZVMFile(prot::TSZVMZorvanProt& doc, szvm::TSZVMFile& file) {
    return Enter(doc, file);
}

TEnteredFile EnterSZVMFile(fullprot::TSZVMZorvanFullProt& doc, szvm::TSZVMFile& file) {
    return Enter(doc, file);
}

// Builds one line per group, such as "СНИЛС … дублируется у сотрудников: A (ИНН 123), B (ИНН не
// указан)". With bySnils false the roles swap: the ИНН leads and each person's СНИЛС stands in the
// brackets.
std::string DuplicateMessage(const szvm::TSZVMFile& file, const szvm::TDblSnils& group,
                             bool bySnils) {
    const TTexts& texts = Texts();
    std::string text =
        bySnils ? texts.Snils + stringfuncs::FormatSnils(group.Key) : texts.Inn + group.Key;
    text += texts.RepeatedIn;
    bool first = true;
    for (const int row : group.Rows) {
        // Rows holds zero-based positions in file.Persons, so a group must be used with the file
        // it was built from; at() throws on a position past the end.
        const szvm::TSZVMFileRec& person = file.Persons.at(static_cast<std::size_t>(row));
        if (!first) text += ", ";
        first = false;
        text += stringfuncs::JoinFIO(person.Surname, person.FirstName, person.Patronymic);
        // A СНИЛС group names each person's ИНН; an ИНН group names the unformatted СНИЛС.
        const std::string_view other = bySnils ? person.Inn : person.Snils;
        text += bySnils ? texts.WithInn : texts.WithSnils;
        text += other.empty() ? std::string_view(texts.NotGiven) : other;
        text += ")";
    }
    return text;
}

void TZorvanApp::RegisterSZVMFiles() {
    const TTexts& texts = Texts();
    for (const auto& file : m_files.SZVM) {
        szvm::TSZVMFile& f = *file;
        // Has to precede the tests of DblSnils and DblInn below, since entering the file is what
        // builds them.
        EnterSZVMFile(m_shortProt, f);
        const int d = FindInsurer(f.Inn);
        // The file is already in the protocol at this point; without a matching insurer there is
        // just no result to name or to put a note on.
        if (d < 0) continue;
        // The protocol block takes the name of the insurer's latest file.
        m_results[static_cast<std::size_t>(d)].Name = f.InsurerName;
        const bool snils = !f.DblSnils.empty();
        const bool inn = !f.DblInn.empty();
        if (!snils && !inn) continue;
        // The lambda holds f, snils and inn by reference, so it can be called only during this
        // pass of the loop. For a file with both kinds of duplicate it gives "в файле X
        // повторяются СНИЛС и ИНН", one note instead of two.
        NoteNotCompared(static_cast<std::size_t>(d), TNotCompared::Duplicates, [&] {
            return texts.InFile + f.FileName +
                   (snils && inn ? texts.RepeatsBoth
                    : snils      ? texts.RepeatsSnils
                                 : texts.RepeatsInn);
        });
    }
}

// Every ПСВ file gets an entry with its reading errors and warnings, whether or not its insurer is
// found. Only then is the insurer's block settled, which relies on HasSZVM having been set before
// this runs.
void TZorvanApp::RegisterPSVFiles() {
    for (const auto& file : m_files.PSV) {
        const psv2023::TPSVFile& f = *file;
        const int entry =
            m_shortProt.AddPSVFile(f.FileName, f.CorrNumber, f.Month, f.Year, f.OrgName, f.Inn,
                                   f.Kpp, static_cast<int>(f.Persons.size()), f.DocDate);
        for (const std::string& error : f.Errors) {
            m_shortProt.AddPSVFileMsg(entry, codes::Error, error);
        }
        for (const std::string& warning : f.Warnings) {
            m_shortProt.AddPSVFileMsg(entry, codes::Warning, warning);
        }
        const int d = FindInsurer(f.Inn);
        if (d < 0) continue;
        TInsurerResult& result = m_results[static_cast<std::size_t>(d)];
        // An insurer with SZV-M files keeps the block and the name they gave it; one of ПСВ
        // files alone is named by its latest file.
        if (result.HasSZVM) continue;
        result.Name = f.OrgName;
        const int block = m_shortProt.AddStrakh(f.OrgName, f.Inn);
        // As with SZV-M files, an empty КПП is not added to the block.
        if (!f.Kpp.empty()) m_shortProt.AddStrakhKPP(block, f.Kpp);
    }
}

// These files are only listed: no insurer block is opened and no result is touched, so an insurer
// with RSV-1 files alone gets nothing but the entries.
void TZorvanApp::RegisterRSV1Files() {
    for (const auto& file : m_files.RSV1) {
        const rsv1_062016::TRSV1File& r = *file;
        const int code = RSVFormType(r.InfoType);
        // A corrective or cancelling file is listed under the period it corrects.
        const bool initial = code == codes::RSVInitial;
        // The form gives a quarter by its last month, so the division turns 3, 6, 9, 12 into 1 to
        // 4: a corrective file with CorrQuarter 9 is listed under quarter 3 of CorrYear.
        m_shortProt.AddRSV1File(r.FileName, code, (initial ? r.Quarter : r.CorrQuarter) / 3,
                                initial ? r.Year : r.CorrYear, r.OrgName, r.Inn, r.Kpp, r.RegNumber,
                                static_cast<int>(r.Persons.size()), r.CompileDate);
    }
}

}  // namespace tarvello::zorvan
