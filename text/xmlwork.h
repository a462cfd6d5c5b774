// The system's own small non-validating XML reader: one report file into a tree of elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iterator>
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

// A name or value collected character by character from an attribute text. It stays a view
// into the text while its characters stand side by side there; otherwise (a="x"y, a=b=c) it is
// composed in its own memory.
class TAttrPiece {
public:
    void Add(std::string_view text, std::size_t i);
    // The piece is the `length` characters of the text from `start`, side by side.
    void Set(std::size_t start, std::size_t length) {
        m_start = start;
        m_length = length;
        m_composed = false;
    }
    bool Empty() const { return !m_composed && m_length == 0; }
    void Reset() {
        m_length = 0;
        m_composed = false;
        m_own.clear();
    }
    bool Composed() const { return m_composed; }
    // The piece: a view into `text`, or into the piece's own memory when composed.
    std::string_view View(std::string_view text) const {
        if (m_composed) return m_own;
        if (m_length == 0) return {};
        return text.substr(m_start, m_length);
    }

private:
    std::size_t m_start = 0;
    std::size_t m_length = 0;
    bool m_composed = false;
    std::string m_own;
};

// Reads the pair of an attribute text that begins at `from` into name and value, which are reset
// first. A pair ends at a blank outside double quotes (even an empty pair: two blanks between
// attributes give one), or at the end of the text when it has a name. Answers the position to
// read the next pair from, or npos when no pair is left.
std::size_t ReadAttribute(std::string_view text, std::size_t from, TAttrPiece& name,
                          TAttrPiece& value);

// The attributes of one element, split from its attribute text as they are read, so that a tree
// holds no list of them. A pair the text holds in one piece is a view into the owning TXMLFile's
// body, valid until its next Parse; a composed one lives in the iterator that gave it.
class TXMLAttrList {
public:
    class const_iterator {
    public:
        using value_type = TXMLAttr;
        using reference = TXMLAttr;
        using pointer = void;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::input_iterator_tag;

        const_iterator() = default;
        TXMLAttr operator*() const { return {m_name.View(m_text), m_value.View(m_text)}; }
        const_iterator& operator++() {
            m_next = ReadAttribute(m_text, m_next, m_name, m_value);
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_next == other.m_next; }
        // Past the last pair: what end() gives, with nothing to build.
        bool operator==(std::default_sentinel_t) const { return m_next == std::string_view::npos; }

    private:
        friend class TXMLAttrList;
        const_iterator(std::string_view text, std::size_t next) : m_text(text), m_next(next) {}
        std::string_view m_text;
        std::size_t m_next = std::string_view::npos;  // npos: past the last pair
        TAttrPiece m_name;
        TAttrPiece m_value;
    };
    using iterator = const_iterator;
    using value_type = TXMLAttr;

    TXMLAttrList() = default;
    // `text` is the attribute text of a start tag, without the blanks around it.
    explicit TXMLAttrList(std::string_view text) : m_text(text) {}

    const_iterator begin() const {
        const_iterator first(m_text, 0);
        ++first;
        return first;
    }
    // A plain mark rather than an iterator: a loop over the pairs builds no second iterator.
    std::default_sentinel_t end() const { return {}; }
    bool empty() const { return begin() == end(); }
    std::size_t size() const;

private:
    std::string_view m_text;
};

class TXMLElement;

// The children of one element in document order: a read-only list of pointers that, like the
// elements themselves, live in the owning TXMLFile's store.
class TXMLChildren {
public:
    using value_type = const TXMLElement*;
    using const_iterator = const TXMLElement* const*;
    using iterator = const_iterator;

    TXMLChildren() = default;
    TXMLChildren(const TXMLElement* const* data, std::size_t size) : m_data(data), m_size(size) {}

    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const TXMLElement* operator[](std::size_t i) const { return m_data[i]; }
    const TXMLElement* front() const { return m_data[0]; }
    const TXMLElement* back() const { return m_data[m_size - 1]; }

private:
    const TXMLElement* const* m_data = nullptr;
    std::size_t m_size = 0;
};

// One element of a tree: its name, attribute text and content are views into the owning
// TXMLFile's normalised body, held as one address and lengths, so that a record takes 32 bytes
// (a large file holds millions of them).
class TXMLElement {
public:
    std::string_view Name() const { return {m_start, m_nameSize}; }
    // The start tag's attribute text, without the blanks around it.
    TXMLAttrList Attributes() const;
    // Raw markup of the children included; only the root's is trimmed. An empty-element tag
    // has none.
    std::string_view Content() const {
        if (m_contentAt == 0) return {};
        return {m_start + m_contentAt, m_contentSize};
    }
    TXMLChildren Children() const { return {m_children, m_childCount}; }

    // Name after its first ":", or the whole name.
    std::string_view LocalName() const { return AfterFirstColon(Name()); }

    static std::string_view AfterFirstColon(std::string_view name) {
        // A plain loop: names are short, and the readers ask for every element's.
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (name[i] == ':') return name.substr(i + 1);
        }
        return name;
    }

private:
    friend class TXMLFile;  // its store builds the elements

    const char* m_start = nullptr;  // the name, just after the start tag's "<"
    std::uint32_t m_nameSize = 0;
    std::uint32_t m_contentAt = 0;  // from m_start; 0 for an empty-element tag, which has none
    // The content's length; for an empty-element tag, where its attribute text ends (from
    // m_start), or 0 when it has none.
    std::uint32_t m_contentSize = 0;
    std::uint32_t m_childCount = 0;
    const TXMLElement* const* m_children = nullptr;
};

inline std::string_view AttrLocalName(const TXMLAttr& attr) {
    return TXMLElement::AfterFirstColon(attr.Name);
}
// Splits an attribute text into name/value pairs; the views point into the argument. A name or
// value that the text does not hold in one piece (a="x"y, a=b=c) is composed in `composed`,
// which must outlive the views.
TXMLAttrArr ParseAttributes(std::string_view text, std::deque<std::string>& composed);
// As above; composed pieces live in a per-thread buffer, valid until this thread's next call.
TXMLAttrArr ParseAttributes(std::string_view text);
// CR, LF and TAB become blanks, and blanks directly before a ">" are removed.
std::string NormalizeMarkup(std::string_view text);

// The reader keeps the memory of the largest document it has read for the next one (fresh
// memory is costly to touch); this gives it back. Call it when no more files follow. The memory
// kept is one pool, whichever thread read the document and whichever reads the next.
void ReleaseSpareMemory();
// How many documents are read at once (by as many threads): the texts of that many of the
// largest documents are kept for the next ones. 1 unless set.
void SetSpareDocuments(std::size_t count);

// Why the last load or parse of a TXMLFile failed (TXMLFile::Status), as pugixml answers.
enum class TXMLStatus {
    Ok,
    FileNotRead,        // the file could not be opened or read whole, or is no regular file
    OutOfMemory,        // the document does not fit in memory
    NoDeclaration,      // the text does not begin with "<?xml" ... "?>"
    NoRootElement,      // no element follows the declaration
    BadComment,         // a comment or processing instruction is not closed
    BadStartElement,    // a start tag is not closed
    EndElementMissing,  // an element has no end tag within its parent
    UnexpectedContent,  // text, a CDATA section or a declaration where an element should begin
};

// The status in a few English words ("end element missing"), for a diagnostic line.
std::string_view StatusText(TXMLStatus status);

// How a reader compares an element's name with the one it looks for: as written, prefix
// included, or by local name (LocalName). Every reader matches names through HasName.
enum class TNameMatch { Exact, Local };
bool HasName(const TXMLElement& element, std::string_view name, TNameMatch match);

// The largest report file read: 2 GiB. A larger one is refused before anything is read.
inline constexpr std::uintmax_t MaxFileSize = std::uintmax_t{2} << 30;

// How a report file stores its text: windows-1251 bytes as they are, or UTF-8, which loading
// turns into windows-1251 (as cp1251::FromUtf8 does).
enum class TFileCoding { Windows1251, Utf8 };

#ifndef _WIN32
// Appends the first `size` bytes of the open file `fd` to `text`, converted as `coding` says.
// False, with `text` as it was, when they cannot all be read (the file was cut short since it
// was measured, or cannot be read).
bool AppendFileText(int fd, std::size_t size, TFileCoding coding, std::string& text);
#endif

class TXMLFile {
public:
    TXMLFile();
    ~TXMLFile();
    TXMLFile(const TXMLFile&) = delete;
    TXMLFile& operator=(const TXMLFile&) = delete;

    // Replaces Text with the file's text in windows-1251, its bytes as they are or converted
    // from UTF-8. Only a regular file of at most MaxFileSize bytes is read; a file cut short
    // while it is read fails.
    bool LoadFromFile(const std::filesystem::path& path,
                      TFileCoding coding = TFileCoding::Windows1251);
    // The same from bytes in memory, as a file would hold them.
    bool LoadFromBytes(std::string_view bytes, TFileCoding coding = TFileCoding::Windows1251);
    // Builds DeclAttributes and the tree under Root from Text; a deep document never recurses.
    // Root is null after a failed Parse. Text may change afterwards: the tree keeps its own copy.
    bool Parse();
    // The same tree, built in Text's own memory instead of a copy of the document: Text is empty
    // afterwards. What the readers use, so that a large file is held only once.
    bool ParseReleasingText();

    TXMLAttrArr DeclAttributes;
    std::string Text;
    const TXMLElement* Root = nullptr;
    // Why the last LoadFromFile, LoadFromBytes or Parse failed (Ok after a success), and where:
    // the byte position in Text as loaded (windows-1251; an SZV-M file counts its converted
    // text), for a parse failure the position where the markup that fails begins. Blanks that
    // the parse drops before a ">" are not counted, so past one the position is a little short.
    TXMLStatus Status = TXMLStatus::Ok;
    std::size_t Offset = 0;

private:
    struct TStore;
    bool Load(const std::filesystem::path& path, TFileCoding coding);
    bool Fail(TXMLStatus status, std::size_t offset);
    bool ParseGuarded(bool releaseText);
    bool Build(bool releaseText);
    // The declaration into DeclAttributes, the body after it normalised into the store.
    bool TakeBody(bool releaseText);
    // Root and every element below it, from the store's body.
    bool BuildTree();
    std::unique_ptr<TStore> m_store;  // the normalised body and every element
};

// What a reader reads: a file, or the bytes a file would hold with the file's name. Refers to
// the path or bytes given, which must outlive it.
class TXMLSource {
public:
    static TXMLSource File(const std::filesystem::path& path) { return TXMLSource(&path, {}, {}); }
    static TXMLSource Bytes(std::string_view bytes, std::string_view fileName) {
        return TXMLSource(nullptr, bytes, fileName);
    }
    // Replaces xml's text with the source's (TXMLFile::LoadFromFile or LoadFromBytes).
    bool LoadInto(TXMLFile& xml, TFileCoding coding) const;
    // The file's name for messages, windows-1251: the whole path given, or only its last part;
    // for bytes the name given (UTF-8) either way.
    std::string Name(bool wholePath) const;

private:
    TXMLSource(const std::filesystem::path* path, std::string_view bytes, std::string_view name)
        : m_path(path), m_bytes(bytes), m_name(name) {}

    const std::filesystem::path* m_path;
    std::string_view m_bytes;
    std::string_view m_name;
};

}  // namespace tarvello::xmlwork
