#include "readers/szvm.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>
#include <unordered_set>

#include "text/cp1251.h"
#include "text/heapuse.h"
#include "text/posindex.h"
#include "text/stringfuncs.h"
#include "text/xmlwork.h"

namespace tarvello::szvm {

namespace {

using xmlwork::TXMLElement;

// Names and messages as windows-1251, built on first use (never during static initialisation).
struct TTexts {
    std::string Root = cp1251::FromUtf8("ЭДПФР");
    std::string Report = cp1251::FromUtf8("СЗВ-М");
    std::string ServiceInfo = cp1251::FromUtf8("СлужебнаяИнформация");
    std::string FormType = cp1251::FromUtf8("ТипФормы");
    std::string Insurer = cp1251::FromUtf8("Страхователь");
    std::string RegNumber = cp1251::FromUtf8("РегНомер");
    std::string ShortName = cp1251::FromUtf8("НаименованиеКраткое");
    std::string Name = cp1251::FromUtf8("Наименование");
    std::string Inn = cp1251::FromUtf8("ИНН");
    std::string Kpp = cp1251::FromUtf8("КПП");
    std::string Period = cp1251::FromUtf8("ОтчетныйПериод");
    std::string Month = cp1251::FromUtf8("Месяц");
    std::string Year = cp1251::FromUtf8("КалендарныйГод");
    std::string PersonList = cp1251::FromUtf8("СписокЗЛ");
    std::string Person = cp1251::FromUtf8("ЗЛ");
    std::string LineNumber = cp1251::FromUtf8("НомерПП");
    std::string FIO = cp1251::FromUtf8("ФИО");
    std::string Surname = cp1251::FromUtf8("Фамилия");
    std::string FirstName = cp1251::FromUtf8("Имя");
    std::string Patronymic = cp1251::FromUtf8("Отчество");
    std::string Snils = cp1251::FromUtf8("СНИЛС");
    std::string FillDate = cp1251::FromUtf8("ДатаЗаполнения");
    std::string Signature = cp1251::FromUtf8("ЭлектроннаяПодпись");
    std::string Guid = "GUID";
    std::string DateTime = cp1251::FromUtf8("ДатаВремя");

    std::string CannotRead = cp1251::FromUtf8("Не удалось прочитать файл.");
    std::string NotSzvm = cp1251::FromUtf8(
        "Формат XML-файла не соответствует формату, предусмотренному для формы СЗВ-М.");
    std::string FormatErrors =
        cp1251::FromUtf8("Файл содержит форматные ошибки. Чтение невозможно.");
    std::string NoPersons =
        cp1251::FromUtf8("Файл не содержит сведений хотя бы об одном сотруднике.");
    std::string OutOfMemory = cp1251::FromUtf8("Недостаточно памяти для чтения файла.");
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// Trimmed first, then decoded: a decoded entity such as "&nbsp;" survives at the ends.
std::string TrimDecode(std::string_view text) {
    return stringfuncs::DecodeEntities(stringfuncs::TrimText(text));
}

// Decoded first, then trimmed.
std::string DecodeTrim(std::string_view text) {
    return std::string(stringfuncs::TrimText(stringfuncs::DecodeEntities(text)));
}

// Reads one "ЗЛ" into a cleared row; false when the element breaks the list's format.
bool ReadPerson(const TXMLElement& element, TSZVMFileRec& rec) {
    const TTexts& t = Texts();
    if (element.Attributes().empty() || element.Children().empty()) return false;
    bool result = true;
    for (const auto& attr : element.Attributes()) {
        if (xmlwork::AttrLocalName(attr) == t.LineNumber) {
            const auto number = stringfuncs::ParseInt(attr.Value);
            if (!number) {
                result = false;
                break;
            }
            rec.Number = *number;
        } else {
            result = false;
        }
    }
    for (const TXMLElement* child : element.Children()) {
        const std::string_view name = child->LocalName();
        if (name == t.FIO) {
            for (const TXMLElement* part : child->Children()) {
                const std::string_view partName = part->LocalName();
                if (partName == t.Surname) {
                    rec.Surname = TrimDecode(part->Content());
                } else if (partName == t.FirstName) {
                    rec.FirstName = TrimDecode(part->Content());
                } else if (partName == t.Patronymic) {
                    rec.Patronymic = TrimDecode(part->Content());
                } else {
                    result = false;
                }
            }
        } else if (name == t.Snils) {
            rec.Snils = stringfuncs::SnilsDigits(TrimDecode(child->Content()));
        } else if (name == t.Inn) {
            rec.Inn = TrimDecode(child->Content());
        } else {
            result = false;
        }
    }
    return result;
}

// For every row the first later row with an equal key, or -1: one hashing pass gives what a
// pairwise search from each row would find.
template <typename KeyOf>
std::vector<int> NextEqualRows(const std::vector<TSZVMFileRec>& persons, KeyOf keyOf) {
    std::vector<int> next(persons.size(), -1);
    // Key -> the earliest row seen so far, walking from the end.
    posindex::TPositionIndex later;
    later.Reserve(persons.size());
    const auto keyAt = [&](std::size_t row) -> std::string_view { return keyOf(persons[row]); };
    for (std::size_t i = persons.size(); i-- > 0;) {
        const std::string_view key = keyOf(persons[i]);
        const std::uint32_t seen = later.Insert(key, i, keyAt);
        if (seen != i) {
            next[i] = static_cast<int>(seen);
            later.Update(key, i, keyAt);
        }
    }
    return next;
}

int FindGroup(const std::vector<TDblSnils>& groups, std::unordered_map<std::string, int>& index,
              const std::string& key) {
    // The index may lag behind a list that was changed from outside: then rebuild it,
    // keeping the first group of every key as a linear scan would find it.
    auto it = index.find(key);
    if (it != index.end() && it->second >= 0 &&
        static_cast<std::size_t>(it->second) < groups.size() && groups[it->second].Key == key) {
        return it->second;
    }
    if (it == index.end() && index.size() == groups.size()) return -1;
    index.clear();
    for (std::size_t g = 0; g < groups.size(); ++g)
        index.try_emplace(groups[g].Key, static_cast<int>(g));
    it = index.find(key);
    return it == index.end() ? -1 : it->second;
}

// Groups rows i with the first later row j of equal key: the group gets j, then i, each once.
// For rows 0, 2 and 5 sharing a key this gives 2, 0, 5.
template <typename KeyOf>
void BuildGroups(const std::vector<TSZVMFileRec>& persons, std::vector<TDblSnils>& groups,
                 std::unordered_map<std::string, int>& index, bool skipEmpty, KeyOf keyOf) {
    if (persons.size() < 2) return;
    const std::vector<int> next = NextEqualRows(persons, keyOf);
    // Rows already in a group, so that AddRow's "at most once" stays cheap for big groups.
    std::unordered_set<std::uint64_t> member;
    const auto memberKey = [](std::size_t g, int row) {
        return (static_cast<std::uint64_t>(g) << 32) | static_cast<std::uint32_t>(row);
    };
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const int row : groups[g].Rows) member.insert(memberKey(g, row));
    }
    const auto addRow = [&](std::size_t g, int row) {
        if (member.insert(memberKey(g, row)).second) groups[g].Rows.push_back(row);
    };
    for (std::size_t i = 0; i + 1 < persons.size(); ++i) {
        if (skipEmpty && keyOf(persons[i]).empty()) continue;
        const int j = next[i];
        if (j < 0) continue;
        const std::string key(keyOf(persons[static_cast<std::size_t>(j)]));
        int g = FindGroup(groups, index, key);
        if (g < 0) {
            groups.push_back(TDblSnils{key, {}});
            g = static_cast<int>(groups.size() - 1);
            index.try_emplace(key, g);
        }
        addRow(static_cast<std::size_t>(g), j);
        addRow(static_cast<std::size_t>(g), static_cast<int>(i));
    }
}

}  // namespace

void TSZVMFileRec::Clear() { *this = TSZVMFileRec{}; }

void TDblSnils::Clear() {
    Key.clear();
    Rows.clear();
}

void TDblSnils::AddRow(int index) {
    if (std::find(Rows.begin(), Rows.end(), index) == Rows.end()) Rows.push_back(index);
}

void TSZVMFile::Clear() {
    ErrorText.clear();
    Errors.clear();
    Warnings.clear();
    XMLStatus = xmlwork::TXMLStatus::Ok;
    XMLOffset = 0;
    FileName.clear();
    Guid.clear();
    DateTime.clear();
    FillDate.clear();
    InsurerName.clear();
    RegNumber.clear();
    Inn.clear();
    Kpp.clear();
    FormType = 0;
    Month = 0;
    Year = 0;
    Persons.clear();
    DblSnils.clear();
    DblInn.clear();
    m_snilsIndex.clear();
    m_innIndex.clear();
}

// Reading one file into a TSZVMFile. A format error marks the read failed and names it in
// ErrorText; the Read operations go on where the format allows, as the rows read so far stay.
class TSZVMFile::TReader {
public:
    explicit TReader(TSZVMFile& file) : m_file(file) {}

    void ReadRoot(const TXMLElement& root);
    bool Ok() const { return m_ok; }

private:
    void FormatError() {
        m_file.ErrorText = Texts().FormatErrors;
        m_ok = false;
    }
    void ReadReport(const TXMLElement& block);
    // One child of the report block; false when the rest of the block is not read.
    bool ReadReportItem(const TXMLElement& item);
    bool ReadInsurer(const TXMLElement& insurer);
    bool ReadPeriod(const TXMLElement& period);
    bool ReadPersonList(const TXMLElement& list);
    void ReadServiceInfo(const TXMLElement& block);

    TSZVMFile& m_file;
    bool m_ok = true;
};

void TSZVMFile::TReader::ReadRoot(const TXMLElement& root) {
    const TTexts& t = Texts();
    for (const TXMLElement* block : root.Children()) {
        if (xmlwork::HasName(*block, t.Report, xmlwork::TNameMatch::Exact)) {
            ReadReport(*block);
        } else if (xmlwork::HasName(*block, t.ServiceInfo, xmlwork::TNameMatch::Exact)) {
            ReadServiceInfo(*block);
        }
    }
}

void TSZVMFile::TReader::ReadReport(const TXMLElement& block) {
    if (block.Children().empty()) {
        FormatError();
        return;
    }
    for (const TXMLElement* item : block.Children()) {
        if (!ReadReportItem(*item)) {
            FormatError();
            return;
        }
    }
}

bool TSZVMFile::TReader::ReadReportItem(const TXMLElement& item) {
    const TTexts& t = Texts();
    const std::string_view name = item.LocalName();
    if (name == t.FormType) {
        const auto value = stringfuncs::ParseInt(item.Content());
        if (value) m_file.FormType = *value;
        return value.has_value();
    }
    if (name == t.Insurer) return ReadInsurer(item);
    if (name == t.Period) return ReadPeriod(item);
    if (name == t.PersonList) return ReadPersonList(item);
    if (name == t.FillDate) {
        m_file.FillDate = TrimDecode(item.Content());
        return true;
    }
    // The signature is not checked; anything else ends the block.
    return name == t.Signature;
}

bool TSZVMFile::TReader::ReadInsurer(const TXMLElement& insurer) {
    const TTexts& t = Texts();
    if (insurer.Children().empty()) return false;
    for (const TXMLElement* field : insurer.Children()) {
        const std::string_view name = field->LocalName();
        if (name == t.RegNumber) {
            m_file.RegNumber = DecodeTrim(field->Content());
        } else if (name == t.ShortName || name == t.Name) {
            m_file.InsurerName = DecodeTrim(field->Content());
        } else if (name == t.Inn) {
            m_file.Inn = DecodeTrim(field->Content());
        } else if (name == t.Kpp) {
            m_file.Kpp = DecodeTrim(field->Content());
        } else {
            FormatError();
            break;
        }
    }
    return true;
}

bool TSZVMFile::TReader::ReadPeriod(const TXMLElement& period) {
    const TTexts& t = Texts();
    if (period.Children().empty()) return false;
    for (const TXMLElement* field : period.Children()) {
        const std::string_view name = field->LocalName();
        int* target = name == t.Month ? &m_file.Month : name == t.Year ? &m_file.Year : nullptr;
        const auto value =
            target != nullptr ? stringfuncs::ParseInt(field->Content()) : std::nullopt;
        if (!value) {
            FormatError();
            break;
        }
        *target = *value;
    }
    return true;
}

bool TSZVMFile::TReader::ReadPersonList(const TXMLElement& list) {
    const TTexts& t = Texts();
    if (list.Children().empty()) return false;
    std::vector<TSZVMFileRec>& persons = m_file.Persons;
    heapuse::ReserveToWrite(persons, persons.size() + list.Children().size());
    for (const TXMLElement* person : list.Children()) {
        if (person->LocalName() != t.Person) {
            FormatError();
            break;
        }
        // A row that fails stays in the list; the read fails anyway.
        persons.emplace_back();
        if (!ReadPerson(*person, persons.back())) {
            FormatError();
            break;
        }
    }
    return true;
}

void TSZVMFile::TReader::ReadServiceInfo(const TXMLElement& block) {
    const TTexts& t = Texts();
    if (block.Children().empty()) {
        FormatError();
        return;
    }
    for (const TXMLElement* item : block.Children()) {
        const std::string_view name = item->LocalName();
        if (name == t.Guid) {
            m_file.Guid = std::string(item->Content());
        } else if (name == t.DateTime) {
            m_file.DateTime = TrimDecode(item->Content());
        }
    }
}

bool TSZVMFile::LoadFromFile(const std::filesystem::path& path) {
    return Load(xmlwork::TXMLSource::File(path));
}

bool TSZVMFile::LoadFromBytes(std::string_view bytes, std::string_view fileName) {
    return Load(xmlwork::TXMLSource::Bytes(bytes, fileName));
}

bool TSZVMFile::Load(const xmlwork::TXMLSource& source) {
    try {
        Clear();
        xmlwork::TXMLFile xml;
        // The file is UTF-8 whatever its declaration says.
        const bool loaded = source.LoadInto(xml, xmlwork::TFileCoding::Utf8);
        return Read(xml, loaded, source.Name(false));
    } catch (const std::bad_alloc&) {
        ErrorText = Texts().OutOfMemory;
        return false;
    }
}

bool TSZVMFile::Fail(const std::string& reason, const xmlwork::TXMLFile& xml) {
    XMLStatus = xml.Status;
    XMLOffset = xml.Offset;
    ErrorText = xml.Status == xmlwork::TXMLStatus::OutOfMemory ? Texts().OutOfMemory : reason;
    return false;
}

bool TSZVMFile::Read(xmlwork::TXMLFile& xml, bool loaded, std::string fileName) {
    const TTexts& t = Texts();
    if (!loaded) return Fail(t.CannotRead, xml);
    // What comes before the first "<" (a byte-order mark) goes, but at least one character
    // always stays. It becomes blanks, which the parse passes over as it would pass over nothing,
    // so that the text is not moved and positions count from the file's first byte.
    std::size_t skip = 0;
    while (xml.Text.size() - skip >= 2 && xml.Text[skip] != '<') ++skip;
    std::fill_n(xml.Text.begin(), skip, ' ');
    if (!xml.ParseReleasingText()) {
        // A failure of memory has no position in the text; it gets the one it always had.
        if (xml.Status == xmlwork::TXMLStatus::OutOfMemory) xml.Offset += skip;
        return Fail(t.CannotRead, xml);
    }
    FileName = std::move(fileName);

    // The root and its blocks by their names as written; the names below them by local name.
    const TXMLElement* root = xml.Root;
    if (root == nullptr || !xmlwork::HasName(*root, t.Root, xmlwork::TNameMatch::Exact) ||
        root->Children().empty()) {
        return Fail(t.NotSzvm, xml);
    }
    TReader reader(*this);
    reader.ReadRoot(*root);
    if (!reader.Ok()) return false;
    if (Persons.empty()) return Fail(t.NoPersons, xml);
    return true;
}

void TSZVMFile::BuildDblSnils() {
    BuildGroups(Persons, DblSnils, m_snilsIndex, false,
                [](const TSZVMFileRec& rec) { return rec.Snils.view(); });
}

void TSZVMFile::BuildDblInn() {
    BuildGroups(Persons, DblInn, m_innIndex, true,
                [](const TSZVMFileRec& rec) { return rec.Inn.view(); });
}

int TSZVMFile::FindDblSnils(const std::string& snils) const {
    return FindGroup(DblSnils, m_snilsIndex, snils);
}

int TSZVMFile::FindDblInn(const std::string& inn) const {
    return FindGroup(DblInn, m_innIndex, inn);
}

}  // namespace tarvello::szvm
