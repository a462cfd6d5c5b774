// Filling the full protocol: every SZV-M file with its duplicate checks, every insurer, and every
// person row as one appearance in its month.
#include <string>

#include "engine/zorvan.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

void TZorvanApp::BuildFullProt() {
    for (std::size_t n = 0; n < SZVMFiles.size(); ++n) {
        szvm::TSZVMFile& f = *SZVMFiles[n];
        const int s = FullProt.AddStrakh(f.InsurerName, f.Inn);
        if (!f.Kpp.empty()) FullProt.AddStrakhKPP(s, f.Kpp);
        FullProt.AddStrakhRegNum(s, f.RegNumber);
        const int entry = FullProt.AddSZVMFile(f.FileName, f.FormType, f.Month, f.Year,
                                               f.InsurerName, f.Inn, f.Kpp, f.RegNumber,
                                               static_cast<int>(f.Persons.size()), f.FillDate);
        // A month or year outside the calendar would give the tables a column that no month name
        // can head: such a file is listed with its error, and its rows are left out.
        const bool inPeriod = HasValidPeriod(f);
        if (!inPeriod) FullProt.AddSZVMFileMsg(entry, codes::Error, OutOfPeriodText());

        f.BuildDblSnils();
        for (const szvm::TDblSnils& group : f.DblSnils) {
            FullProt.AddSZVMFileMsg(entry, codes::Error, DuplicateMessage(f, group, true));
        }
        f.BuildDblInn();
        for (const szvm::TDblSnils& group : f.DblInn) {
            FullProt.AddSZVMFileMsg(entry, codes::Error, DuplicateMessage(f, group, false));
        }

        if (!inPeriod) continue;
        const int fileNo = entry + 1;
        for (const szvm::TSZVMFileRec& p : f.Persons) {
            FullProt.AddEmpPresence(s, stringfuncs::JoinFIO(p.Surname, p.FirstName, p.Patronymic),
                                    p.Snils, p.Inn, f.Year, f.Month, fileNo, p.Number, f.FormType);
        }
    }
}

}  // namespace tarvello::zorvan
