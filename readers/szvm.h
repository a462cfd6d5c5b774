// The SZV-M reader: one monthly list of insured persons (UTF-8 XML) into a TSZVMFile record.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvello::szvm {

// One insured person ("ЗЛ") of the list.
struct TSZVMFileRec {
    int Number = 0;  // the person's line number ("НомерПП")
    std::string Surname;
    std::string FirstName;
    std::string Patronymic;
    std::string Snils;  // 11 digits when written in the printed 14-character form
    std::string Inn;    // empty when absent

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
    // Clears the object and reads one SZV-M file; on false ErrorText tells why. Never throws.
    bool LoadFromFile(const std::filesystem::path& path);
    void Clear();

    // Group the persons sharing a СНИЛС / a non-empty ИНН; a second call adds nothing new.
    void BuildDblSnils();
    void BuildDblInn();
    // Index of the group whose Key equals the text exactly, or -1.
    int FindDblSnils(const std::string& snils) const;
    int FindDblInn(const std::string& inn) const;

    std::string ErrorText;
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

    // Key -> group position beside DblSnils / DblInn; checked against the list on every look-up.
    mutable std::unordered_map<std::string, int> m_snilsIndex;
    mutable std::unordered_map<std::string, int> m_innIndex;
};

}  // namespace tarvello::szvm
