// The system's own small non-validating XML reader: one report file into a tree of elements.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::xmlwork {

// Views point into the owning TXMLFile's normalised body: valid until its next Parse or its end.
struct TXMLAttr {
    std::string_view Name;   // as written, prefix included
    std::string_view Value;  // without the double quotes; entities not decoded
};
using TXMLAttrArr = std::vector<TXMLAttr>;

struct TXMLElement {
    std::string_view Name;
    TXMLAttrArr Attributes;
    std::string_view Content;  // raw markup of the children included; only the root's is trimmed
    std::vector<const TXMLElement*> Children;  // elements live in the TXMLFile's store

    // Name after its first ":", or the whole name.
    std::string_view LocalName() const;
};

std::string_view AttrLocalName(const TXMLAttr& attr);
// Splits an attribute text into name/value pairs; the views point into the argument. A name or
// value that the text does not hold in one piece (a="x"y, a=b=c) is composed in `composed`,
// which must outlive the views.
TXMLAttrArr ParseAttributes(std::string_view text, std::deque<std::string>& composed);
// As above; composed pieces live in a per-thread buffer, valid until this thread's next call.
TXMLAttrArr ParseAttributes(std::string_view text);
// CR, LF and TAB become blanks, and blanks directly before a ">" are removed.
std::string NormalizeMarkup(std::string_view text);

class TXMLFile {
public:
    TXMLFile();
    ~TXMLFile();
    TXMLFile(const TXMLFile&) = delete;
    TXMLFile& operator=(const TXMLFile&) = delete;

    // Replaces Text with the file's bytes (windows-1251, read in blocks of 64000 bytes).
    bool LoadFromFile(const std::filesystem::path& path);
    // Builds DeclAttributes and the tree under Root from Text; a deep document never recurses.
    // Root is null after a failed Parse. Text may change afterwards: the tree keeps its own copy.
    bool Parse();

    TXMLAttrArr DeclAttributes;
    std::string Text;
    const TXMLElement* Root = nullptr;

private:
    struct TStore;
    bool Load(const std::filesystem::path& path);
    bool Build();
    std::unique_ptr<TStore> m_store;  // the normalised body and every element
};

}  // namespace tarvello::xmlwork
