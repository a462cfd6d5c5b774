// The SZV-M reader: one monthly list of insured persons (UTF-8 XML) into a TSZVMFile record.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/smalltext.h"
#include "text/xmlwork.h"

namespace tarvello::szvm {

// One insured person ("ЗЛ") of the list.
struct TSZVMFileRec {
    // Held in 16 bytes each, not a std::string's 32: a year's rows of a large insurer are kept
    // to the end of the run.
    int Number = 0;  // the person's line number ("НомерПП")
    smalltext::TSmallText Surname;
    smalltext::TSmallText FirstName;
    smalltext::TSmallText Patronymic;
    smalltext::TSmallText Snils;  // 11 digits when written in the printed 14-character form
    smalltext::TSmallText Inn;    // empty when absent

    void Clear();
};

// One group of persons sharing a СНИЛС (in DblSnils) or an ИНН (in DblInn).
struct TDblSnils {
    std::string Key;
    std::vector<int> Rows;  // 0-based positions in Persons, each at most once

    void Clear();
    // Appends the index unless Rows already holds it.
    void AddRow(int index);
};

class TSZVMFile {
public:
    // Clears the object and reads one SZV-M file (UTF-8 whatever its declaration says); on false
    // ErrorText tells why. Never throws.
    bool LoadFromFile(const std::filesystem::path& path);
    // The same from the file's bytes as stored; fileName (UTF-8) becomes FileName.
    bool LoadFromBytes(std::string_view bytes, std::string_view fileName);
    void Clear();

    // Group the persons sharing a СНИЛС / a non-empty ИНН; a second call adds nothing new.
    void BuildDblSnils();
    void BuildDblInn();
    // Index of the group whose Key equals the text exactly, or -1.
    int FindDblSnils(const std::string& snils) const;
    int FindDblInn(const std::string& inn) const;

    std::string ErrorText;              // windows-1251: why the file was not read
    std::vector<std::string> Errors;    // none: a fault of a person refuses the whole file
    std::vector<std::string> Warnings;  // none
    // What the XML layer answered, and where it failed (xmlwork::TXMLFile::Status, Offset).
    xmlwork::TXMLStatus XMLStatus = xmlwork::TXMLStatus::Ok;
    std::size_t XMLOffset = 0;
    std::string FileName;  // the last path component, windows-1251
    std::string Guid;
    std::string DateTime;
    std::string FillDate;
    std::string InsurerName;
    std::string RegNumber;
    std::string Inn;
    std::string Kpp;
    int FormType = 0;  // 1 initial, 2 supplementary, 3 cancelling; 0 when absent
    int Month = 0;
    int Year = 0;
    std::vector<TSZVMFileRec> Persons;
    std::vector<TDblSnils> DblSnils;  // filled only by BuildDblSnils
    std::vector<TDblSnils> DblInn;    // filled only by BuildDblInn

private:
    class TReader;

    bool Load(const xmlwork::TXMLSource& source);
    // The rest of a read once the text is loaded (or not): parse, then the records.
    bool Read(xmlwork::TXMLFile& xml, bool loaded, std::string fileName);
    bool Fail(const std::string& reason, const xmlwork::TXMLFile& xml);

    // Key -> group position beside DblSnils / DblInn; checked against the list on every look-up.
    mutable std::unordered_map<std::string, int> m_snilsIndex;
    mutable std::unordered_map<std::string, int> m_innIndex;
};

}  // namespace tarvello::szvm
