// Filling the full protocol: every SZV-M file with its duplicate checks, every insurer, and every
// person row as one appearance in its month; from 2023 every ПСВ record in its month, and a
// quarter's last month without ПСВ from section 3 of its РСВ.
#include <string>
#include <unordered_map>

#include "engine/zorvan.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

void TZorvanApp::BuildFullProt() {
    for (const auto& file : m_files.SZVM) {
        szvm::TSZVMFile& f = *file;
        const TEnteredFile entered = EnterSZVMFile(m_fullProt, f);
        // A month or year outside the calendar would give the tables a column that no month name
        // can head: such a file is listed with its error, and its rows are left out.
        if (!HasValidPeriod(f)) continue;
        const int fileNo = entered.Entry + 1;
        for (const szvm::TSZVMFileRec& p : f.Persons) {
            m_fullProt.AddEmpPresence(
                entered.Strakh, stringfuncs::JoinFIO(p.Surname, p.FirstName, p.Patronymic), p.Snils,
                p.Inn, f.Year, f.Month, fileNo, p.Number, f.FormType);
        }
    }
    if (m_files.PSV.empty()) return;

    for (const auto& file : m_files.RSV2017) {
        const rsv2017::TRSV2017File& r = *file;
        zorvrsvprot::TRSV2017FileRec rec;
        rec.FileName = r.FileName;
        rec.CorrNumber = r.CorrNumber;
        rec.Quarter = r.Quarter;
        rec.Year = r.Year;
        rec.StrakhName = r.OrgName;
        rec.INN = r.Inn;
        rec.KPP = r.Kpp;
        rec.PersonCount = static_cast<int>(r.Persons.size());
        rec.DocDate = r.DocDate;
        m_fullProt.AddRSV2017File(std::move(rec));
    }
    for (const auto& file : m_files.PSV) {
        const psv2023::TPSVFile& f = *file;
        zorvrsvprot::TPSVFileRec rec;
        rec.FileName = f.FileName;
        rec.CorrNumber = f.CorrNumber;
        rec.Month = f.Month;
        rec.Year = f.Year;
        rec.StrakhName = f.OrgName;
        rec.INN = f.Inn;
        rec.KPP = f.Kpp;
        rec.PersonCount = static_cast<int>(f.Persons.size());
        rec.DocDate = f.DocDate;
        for (const std::string& error : f.Errors) rec.Msgs.push_back({codes::Error, error});
        for (const std::string& warning : f.Warnings) rec.Msgs.push_back({codes::Warning, warning});
        const int fileNo = m_fullProt.AddPSVFile(std::move(rec)) + 1;
        int block = m_fullProt.FindStrakh(f.Inn);
        if (block < 0) {
            block = m_fullProt.AddStrakh(f.OrgName, f.Inn);
            if (!f.Kpp.empty()) m_fullProt.AddStrakhKPP(block, f.Kpp);
        }
        // Every record in its month, the annulling ones too, as the SZV-M rows of every file.
        for (const psv2023::TPSVPersonRec& p : f.Persons) {
            m_fullProt.AddEmpPresence(
                block, stringfuncs::JoinFIO(p.Surname, p.FirstName, p.Patronymic),
                stringfuncs::SnilsDigits(p.Snils), p.Inn, f.Year, f.Month, fileNo, p.Number,
                p.Annulled ? codes::PSVAnnulling : codes::PSVRecord);
        }
    }
    // A quarter's last month without ПСВ: the persons with a row for it in section 3.
    std::unordered_map<const rsv2017::TRSV2017File*, int> calcNo;
    for (std::size_t j = 0; j < m_files.RSV2017.size(); ++j) {
        calcNo[m_files.RSV2017[j].get()] = static_cast<int>(j) + 1;
    }
    for (std::size_t d = 0; d < m_insurers.size(); ++d) {
        std::vector<const psv2023::TPSVFile*> psvFiles;
        for (const int i : m_insurers[d].PSVFileIdx) {
            psvFiles.push_back(m_files.PSV[static_cast<std::size_t>(i)].get());
        }
        std::vector<const rsv2017::TRSV2017File*> calcs;
        for (const int j : m_insurers[d].RSV2017FileIdx) {
            const rsv2017::TRSV2017File& calc = *m_files.RSV2017[static_cast<std::size_t>(j)];
            if (ComparesWithPSV(d, calc) && RSV2017PeriodProblem(calc).empty()) {
                calcs.push_back(&calc);
            }
        }
        if (psvFiles.empty() || calcs.empty()) continue;
        const int block = m_fullProt.FindStrakh(m_results[d].Inn);
        for (const psv::TEmployerData& data : psv::GroupByEmployer(psvFiles, calcs)) {
            for (const psv::TMonthList& list : psv::MonthLists(data)) {
                if (list.Source != psv::TListSource::RSV) continue;
                for (const psv::TRSVQuarter& quarter : data.Quarters) {
                    if (quarter.Year != list.Year || 3 * quarter.Quarter != list.Month) continue;
                    for (const psv::TRSVEffectiveRec& rec : quarter.Persons) {
                        if (!rec.HasRow[2]) continue;
                        const rsv2017::TRSVPersonRec& p = *rec.Person;
                        m_fullProt.AddEmpPresence(
                            block, stringfuncs::JoinFIO(p.Surname, p.FirstName, p.Patronymic),
                            stringfuncs::SnilsDigits(p.Snils), p.Inn, list.Year, list.Month,
                            calcNo.at(rec.Calc), p.Number, codes::RSVSection3);
                    }
                }
            }
        }
    }
}

}  // namespace tarvello::zorvan
