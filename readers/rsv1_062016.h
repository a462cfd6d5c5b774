// The RSV-1 section 6 reader (format of 2016): one windows-1251 XML bundle into a TRSV1File record.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/smalllist.h"
#include "text/smalltext.h"
#include "text/xmlwork.h"

namespace tarvello::rsv1_062016 {

// One period of insured service ("СтажевыйПериод").
struct TRSVStageRec {
    smalltext::TSmallText StartDate;  // dd.mm.yyyy
    smalltext::TSmallText EndDate;    // dd.mm.yyyy
};

// One person record ("СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ").
struct TRSVSotrRec {
    // Texts in 16 bytes each: the rows of a large insurer are kept to the end of the run.
    smalltext::TSmallText Number;
    smalltext::TSmallText Surname;
    smalltext::TSmallText FirstName;
    smalltext::TSmallText Patronymic;
    smalltext::TSmallText Snils;                 // as written, usually the printed form with dashes
    smalltext::TSmallText FillDate;              // not trimmed
    smalllist::TSmallList<TRSVStageRec> Stages;  // nearly always one, held in place

    void Clear();
};

class TRSV1File {
public:
    // Clears the object and reads one file; answers HasPersons. Never throws. The messages name
    // the file by the path given.
    bool LoadFromFile(const std::filesystem::path& path);
    // The same from the file's bytes as stored; the messages name the file fileName (UTF-8).
    bool LoadFromBytes(std::string_view bytes, std::string_view fileName);
    void Clear();

    bool HasPersons = false;  // a person has been read without problems
    std::string FileName;     // the name written inside the file ("ИмяФайла")
    std::string OrgName;
    std::string RegNumber;
    std::string Inn;
    std::string Kpp;
    std::string InfoType;  // "ИСХОДНАЯ", "КОРРЕКТИРУЮЩАЯ", "ОТМЕНЯЮЩАЯ" or other
    std::string BatchNumber;
    int Year = 0;
    int Quarter = 0;  // as written
    int CorrYear = 0;
    int CorrQuarter = 0;
    std::string CompileDate;
    std::vector<TRSVSotrRec> Persons;  // only persons read without problems, in file order
    // One text per person left out, in order, then the fault that ended the read, if any.
    std::vector<std::string> Errors;
    std::vector<std::string> Warnings;  // none
    // Why the file was not read, in one line: the Errors joined with a blank, their line breaks
    // made blanks; "Нет сведений о застрахованных лицах." when there are none. Empty after a
    // read that answered true.
    std::string ErrorText;
    // What the XML layer answered, and where it failed (xmlwork::TXMLFile::Status, Offset).
    xmlwork::TXMLStatus XMLStatus = xmlwork::TXMLStatus::Ok;
    std::size_t XMLOffset = 0;

private:
    class TReader;

    bool Load(const xmlwork::TXMLSource& source);
    // The rest of a read once the text is loaded (or not); shownPath names the file (windows-1251).
    bool Read(xmlwork::TXMLFile& xml, bool loaded, std::string shownPath);
    bool OutOfMemory();
};

}  // namespace tarvello::rsv1_062016
