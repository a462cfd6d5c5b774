// Filling the full protocol: every SZV-M file with its duplicate checks, every insurer, and every
// person row as one appearance in its month.
#include <string>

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
}

}  // namespace tarvello::zorvan
