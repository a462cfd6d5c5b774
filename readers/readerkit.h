// Small pieces the readers of the tax service's reports (РСВ, ПСВ) share: attribute values,
// children, counts, the shape of a СНИЛС and how a person is named in a message.
#pragma once

#include <optional>
#include <string>

#include "text/xmlwork.h"

namespace tarvello::readerkit {

// The decoded and trimmed value of the first attribute with this name; empty when there is none.
std::string Attr(const xmlwork::TXMLElement& element, const std::string& name);
// The same; nothing when there is none.
std::optional<std::string> FindAttr(const xmlwork::TXMLElement& element, const std::string& name);
// The first child with exactly this name, or nullptr.
const xmlwork::TXMLElement* Child(const xmlwork::TXMLElement& element, const std::string& name);
// Whole non-negative number without sign or blanks, at most nine digits.
std::optional<int> ParseCount(const std::string& text);
// "XXX-XXX-XXX CC" or "XXX-XXX-XXX-CC".
bool IsSnilsShaped(std::string_view text);
// Surname, name and patronymic with one blank between the parts that are given.
std::string JoinGiven(std::string_view surname, std::string_view firstName,
                      std::string_view patronymic);
// "Сведения о лице № 3 (Иванов Иван, СНИЛС 123-456-789 01)": the person as far as it was read
// (windows-1251).
std::string PersonTitle(int number, std::string_view surname, std::string_view firstName,
                        std::string_view patronymic, std::string_view snils);

}  // namespace tarvello::readerkit
