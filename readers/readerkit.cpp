/*
 * Lifts plain values out of XML elements for the readers and builds the words by which a message
 * names a person. A missing or malformed value is answered as empty, nothing, nullptr or false,
 * and the caller turns that into an error or a warning. FindAttr does the lookup and Attr flattens
 * its answer, so a caller that must tell an absent attribute from an empty one needs FindAttr.
 */
#include "readers/readerkit.h"

#include "text/cp1251.h"
#include "text/stringfuncs.h"

namespace tarvello::readerkit {

std::string Attr(const xmlwork::TXMLElement& element, const std::string& name) {
    return FindAttr(element, name).value_or(std::string());
}

std::optional<std::string> FindAttr(const xmlwork::TXMLElement& element, const std::string& name) {
    for (const xmlwork::TXMLAttr& attr : element.Attributes()) {
        if (attr.Name == name) {
            // Decoded first and trimmed second, and copied into a string of its own before the
            // decoded temporary is gone.
            return std::string(stringfuncs::TrimText(stringfuncs::DecodeEntities(attr.Value)));
        }
    }
    return std::nullopt;
}

const xmlwork::TXMLElement* Child(const xmlwork::TXMLElement& element, const std::string& name) {
    for (const xmlwork::TXMLElement* child : element.Children()) {
        if (xmlwork::HasName(*child, name, xmlwork::TNameMatch::Exact)) return child;
    }
    return nullptr;
}

std::optional<int> ParseCount(const std::string& text) {
    // Nine digits reach 999999999 at most, which a 32-bit int holds, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsSnilsShaped(std::string_view text) {
    if (text.size() != 14) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 3 || i == 7) {
            if (c != '-') return false;
        } else if (i == 11) {
            if (c != ' ' && c != '-') return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string JoinGiven(std::string_view surname, std::string_view firstName,
                      std::string_view patronymic) {
    std::string text(surname);
    for (const std::string_view part : {firstName, patronymic}) {
        if (part.empty()) continue;
        // No blank before the first given part: an empty surname with "Иван" gives "Иван".
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

std::string PersonTitle(int number, std::string_view surname, std::string_view firstName,
                        std::string_view patronymic, std::string_view snils) {
    static const std::string before = cp1251::FromUtf8("Сведения о лице № ");
    static const std::string withSnils = cp1251::FromUtf8("СНИЛС ");
    std::string title = before + std::to_string(number);
    const std::string name = JoinGiven(surname, firstName, patronymic);
    if (name.empty() && snils.empty()) return title;
    title += " (";
    title += name;
    if (!snils.empty()) {
        if (!name.empty()) title += ", ";
        title += withSnils;
        title += snils;
    }
    title += ')';
    return title;
}

}  // namespace tarvello::readerkit
