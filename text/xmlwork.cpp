#include "text/xmlwork.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "text/stringfuncs.h"

namespace tarvello::xmlwork {

namespace {

constexpr std::size_t ReadBlockSize = 64000;
constexpr std::size_t ElementBlockSize = 4096;

bool IsBlankOrBreak(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// The first byte of code 32 or less from `from` on, eight bytes at a time; blanks, CR, LF and
// TAB are all among them.
const char* SkipToBlankOrControl(const char* from, const char* end) {
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t High = 0x8080808080808080ULL;
    while (end - from >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        // Sets a byte's high bit for every byte below 0x21 (and possibly for later ones).
        if (((word - Ones * 0x21) & ~word & High) != 0) break;
        from += 8;
    }
    while (from != end && static_cast<unsigned char>(*from) > 32) ++from;
    return from;
}

std::string_view AfterFirstColon(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// A name or value collected character by character. It stays a view into the attribute text
// while its characters stand side by side there; otherwise (a="x"y, a=b=c) it is composed.
class TPiece {
public:
    explicit TPiece(std::string_view text) : m_text(text) {}

    void Add(std::size_t i) {
        if (!m_composed) {
            if (m_length == 0) {
                m_start = i;
                m_length = 1;
                return;
            }
            if (m_start + m_length == i) {
                ++m_length;
                return;
            }
            m_own.assign(m_text.substr(m_start, m_length));
            m_composed = true;
        }
        m_own.push_back(m_text[i]);
    }
    bool Empty() const { return !m_composed && m_length == 0; }
    void Reset() {
        m_length = 0;
        m_composed = false;
        m_own.clear();
    }
    std::string_view Take(std::deque<std::string>& composed) const {
        if (m_composed) return composed.emplace_back(m_own);
        if (m_length == 0) return {};
        return m_text.substr(m_start, m_length);
    }

private:
    std::string_view m_text;
    std::size_t m_start = 0;
    std::size_t m_length = 0;
    bool m_composed = false;
    std::string m_own;
};

TXMLAttrArr SplitAttributes(std::string_view text, std::deque<std::string>& composed) {
    TXMLAttrArr result;
    if (text.empty()) return result;
    TPiece name(text);
    TPiece value(text);
    bool insideQuotes = false;
    bool afterEquals = false;
    const auto append = [&] {
        result.push_back(TXMLAttr{name.Take(composed), value.Take(composed)});
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (insideQuotes) {
            if (c == '"')
                insideQuotes = false;
            else
                value.Add(i);
        } else if (c == '=') {
            afterEquals = !afterEquals;
        } else if (c == '"') {
            insideQuotes = true;
        } else if (IsBlankOrBreak(c)) {
            // Even an empty pair is kept: two blanks between attributes give one.
            append();
            name.Reset();
            value.Reset();
            afterEquals = false;
        } else if (afterEquals) {
            value.Add(i);
        } else {
            name.Add(i);
        }
    }
    if (!name.Empty()) append();
    return result;
}

// A start tag as scanned at the "<" at position p of a text.
struct TStartTag {
    std::string_view Name;
    std::string_view AttrText;     // not yet trimmed; empty when the name ends at "/" or ">"
    bool Empty = false;            // an empty-element tag
    std::size_t ContentStart = 0;  // for a tag with content: just after its ">"
    std::size_t Next = 0;          // for an empty-element tag: just after its ">"
};

// The character at p is taken for "<" without looking at it. False when the text ends before
// the tag does.
bool ScanStartTag(std::string_view text, std::size_t p, TStartTag& tag) {
    const std::size_t n = text.size();
    std::size_t i = p + 1;
    while (i < n && text[i] != ' ' && text[i] != '/' && text[i] != '>') ++i;
    if (i >= n) return false;
    tag.Name = text.substr(p + 1, i - p - 1);
    tag.AttrText = {};
    std::size_t end = i;  // the "/" or ">" that ends the tag's name or attribute text
    if (text[i] == ' ') {
        // The first character after the blank always belongs to the attribute text, so
        // "<a />" has the attribute text "/" and is not an empty-element tag.
        const std::size_t first = i + 1;
        if (first >= n) return false;
        bool inside = text[first] == '"';
        std::size_t k = first + 1;
        for (; k < n; ++k) {
            const char c = text[k];
            if (c == '"')
                inside = !inside;
            else if (!inside && (c == '/' || c == '>'))
                break;
        }
        if (k >= n) return false;
        tag.AttrText = text.substr(first, k - first);
        end = k;
    }
    if (text[end] == '>') {
        tag.Empty = false;
        tag.ContentStart = end + 1;
        return true;
    }
    const std::size_t close = text.find('>', end + 1);
    if (close == std::string_view::npos) return false;
    tag.Empty = true;
    tag.Next = close + 1;
    return true;
}

// Distinct names numbered in order of first appearance: a flat open-addressing table of small
// slots, so that a document with a million distinct names stays cheap.
class TNameGroups {
public:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);

    std::size_t Size() const { return m_names.size(); }

    std::size_t Intern(std::string_view name) {
        if ((m_names.size() + 1) * 2 > m_slots.size()) Grow();
        const std::uint64_t hash = Hash(name);
        TSlot& slot = m_slots[Probe(name, hash)];
        if (slot.Group == Free) {
            if (m_names.size() >= Free) throw std::length_error("too many element names");
            slot =
                TSlot{static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(m_names.size())};
            m_names.push_back(name);
        }
        return slot.Group;
    }

    std::size_t Find(std::string_view name) const {
        if (m_slots.empty()) return None;
        const TSlot& slot = m_slots[Probe(name, Hash(name))];
        return slot.Group == Free ? None : slot.Group;
    }

private:
    static constexpr std::uint32_t Free = 0xFFFFFFFF;
    struct TSlot {
        std::uint32_t Hash = 0;  // the low half of the name's hash: the home slot and a quick check
        std::uint32_t Group = Free;
    };

    static std::uint64_t Hash(std::string_view name) {
        std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ name.size();
        std::size_t i = 0;
        for (; i + 8 <= name.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, name.data() + i, 8);
            h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
            h ^= h >> 29;
        }
        if (i < name.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, name.data() + i, name.size() - i);
            h = (h ^ word) * 0x94D049BB133111EBULL;
        }
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ULL;
        return h ^ (h >> 32);
    }

    // The slot of `name`, or the free slot where it would go.
    std::size_t Probe(std::string_view name, std::uint64_t hash) const {
        const std::size_t mask = m_slots.size() - 1;
        const auto low = static_cast<std::uint32_t>(hash);
        for (std::size_t i = low & mask;; i = (i + 1) & mask) {
            const TSlot& slot = m_slots[i];
            if (slot.Group == Free || (slot.Hash == low && m_names[slot.Group] == name)) return i;
        }
    }

    void Grow() {
        std::vector<TSlot> old(m_slots.empty() ? 32 : m_slots.size() * 2);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const TSlot& slot : old) {
            if (slot.Group == Free) continue;
            std::size_t i = slot.Hash & mask;
            while (m_slots[i].Group != Free) i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<TSlot> m_slots;  // a power of two in size, at most half full
    std::vector<std::string_view> m_names;
};

}  // namespace

std::string_view TXMLElement::LocalName() const { return AfterFirstColon(Name); }

std::string_view AttrLocalName(const TXMLAttr& attr) { return AfterFirstColon(attr.Name); }

TXMLAttrArr ParseAttributes(std::string_view text, std::deque<std::string>& composed) {
    return SplitAttributes(text, composed);
}

TXMLAttrArr ParseAttributes(std::string_view text) {
    thread_local std::deque<std::string> composed;
    composed.clear();
    return SplitAttributes(text, composed);
}

std::string NormalizeMarkup(std::string_view text) {
    // Runs of blanks are dropped whole when a ">" follows them; no blank is left before any
    // ">" then, so one pass does what repeated passes would. Spans are copied in bulk.
    std::string result;
    result.reserve(text.size());
    const char* in = text.data();
    const char* const end = in + text.size();
    while (in != end) {
        const char* run = in;
        for (;;) {
            run = SkipToBlankOrControl(run, end);
            if (run == end || IsBlankOrBreak(*run)) break;
            ++run;  // another control character: kept as it is
        }
        result.append(in, run);
        in = run;
        while (run != end && IsBlankOrBreak(*run)) ++run;
        if (run == end || *run != '>') result.append(static_cast<std::size_t>(run - in), ' ');
        in = run;
    }
    return result;
}

// Everything one Parse builds. Elements sit in fixed blocks, so pointers to them stay valid and
// destroying the store never walks the tree.
struct TXMLFile::TStore {
    std::string Declaration;
    std::string Body;
    std::deque<std::string> Composed;  // attribute names and values not held in one piece
    std::vector<std::unique_ptr<TXMLElement[]>> Blocks;
    std::size_t UsedInLast = ElementBlockSize;

    // Positions of every "</name>" in Body, grouped by name and ascending within a group, so
    // that the first end tag after a position is a binary search instead of a scan.
    TNameGroups EndTagGroup;
    std::vector<std::size_t> GroupStart;  // one more entry than there are groups
    std::vector<std::size_t> EndTagPos;

    TXMLElement* NewElement() {
        if (UsedInLast == ElementBlockSize) {
            Blocks.push_back(std::make_unique<TXMLElement[]>(ElementBlockSize));
            UsedInLast = 0;
        }
        return &Blocks.back()[UsedInLast++];
    }

    void IndexEndTags();
    std::size_t FindEndTag(std::string_view name, std::size_t from, std::size_t limit) const;
    bool ParseChildren(TXMLElement& element, std::vector<TXMLElement*>& pending);
};

void TXMLFile::TStore::IndexEndTags() {
    // An end tag "</X>" holds no blank, "/" or ">" in X (a start tag's name ends at the first of
    // them), so each "</" can only begin the end tag of the name running up to the first such
    // character, and only when that character is ">".
    const std::string_view body = Body;
    std::vector<std::size_t> positions;
    std::vector<std::size_t> groups;
    std::size_t from = 0;
    while (from + 1 < body.size()) {
        const void* hit = std::memchr(body.data() + from, '<', body.size() - from - 1);
        if (hit == nullptr) break;
        const std::size_t lt =
            static_cast<std::size_t>(static_cast<const char*>(hit) - body.data());
        from = lt + 1;
        if (body[lt + 1] != '/') continue;
        std::size_t i = lt + 2;
        while (i < body.size() && body[i] != ' ' && body[i] != '/' && body[i] != '>') ++i;
        if (i >= body.size() || body[i] != '>') continue;
        groups.push_back(EndTagGroup.Intern(body.substr(lt + 2, i - lt - 2)));
        positions.push_back(lt);
        from = i + 1;
    }
    // Counting sort by group keeps the positions of each group ascending.
    GroupStart.assign(EndTagGroup.Size() + 1, 0);
    for (const std::size_t g : groups) ++GroupStart[g + 1];
    for (std::size_t g = 1; g < GroupStart.size(); ++g) GroupStart[g] += GroupStart[g - 1];
    EndTagPos.resize(positions.size());
    std::vector<std::size_t> fill(GroupStart.begin(), GroupStart.end() - 1);
    for (std::size_t k = 0; k < positions.size(); ++k) EndTagPos[fill[groups[k]]++] = positions[k];
}

// The position in Body of the first "</name>" that starts at or after `from` and ends by
// `limit`, or npos: the plain forward search within a content, without the scan.
std::size_t TXMLFile::TStore::FindEndTag(std::string_view name, std::size_t from,
                                         std::size_t limit) const {
    const std::size_t group = EndTagGroup.Find(name);
    if (group == TNameGroups::None) return std::string_view::npos;
    const auto begin = EndTagPos.begin() + static_cast<std::ptrdiff_t>(GroupStart[group]);
    const auto end = EndTagPos.begin() + static_cast<std::ptrdiff_t>(GroupStart[group + 1]);
    const auto it = std::lower_bound(begin, end, from);
    if (it == end || *it + name.size() + 3 > limit) return std::string_view::npos;
    return *it;
}

// Builds the children of one element from its content. Each child is queued in `pending`
// to get its own children later, so a deep document needs no deep call stack; the tree is
// the same as if every child were done at once. Answers false when the content holds no
// element or a child's start tag or end tag is missing (the children before it stay); the
// answer is for information only.
bool TXMLFile::TStore::ParseChildren(TXMLElement& element, std::vector<TXMLElement*>& pending) {
    element.Children.clear();
    const std::string_view c = stringfuncs::TrimBlanks(element.Content);
    if (c.empty() || c.front() != '<') return false;
    const std::size_t base = static_cast<std::size_t>(c.data() - Body.data());
    std::size_t p = 0;
    do {
        TStartTag tag;
        if (!ScanStartTag(c, p, tag)) return false;
        std::string_view content;
        std::size_t next;
        if (tag.Empty) {
            next = tag.Next;
        } else {
            const std::size_t e = FindEndTag(tag.Name, base + tag.ContentStart, base + c.size());
            if (e == std::string_view::npos) return false;
            content = c.substr(tag.ContentStart, e - base - tag.ContentStart);
            next = e - base + tag.Name.size() + 3;
        }
        TXMLElement* child = NewElement();
        child->Name = tag.Name;
        child->Attributes = SplitAttributes(stringfuncs::TrimBlanks(tag.AttrText), Composed);
        child->Content = content;
        element.Children.push_back(child);
        pending.push_back(child);
        // A single character left at the very end is not taken for another element.
        p = next;
        while (p + 1 < c.size() && IsBlankOrBreak(c[p])) ++p;
    } while (p + 1 < c.size());
    return true;
}

TXMLFile::TXMLFile() = default;
TXMLFile::~TXMLFile() = default;

// A file or tree too large for memory is a failure like any other: nothing escapes.
bool TXMLFile::LoadFromFile(const std::filesystem::path& path) {
    try {
        return Load(path);
    } catch (const std::exception&) {
        Text.clear();
        return false;
    }
}

bool TXMLFile::Parse() {
    try {
        return Build();
    } catch (const std::exception&) {
        DeclAttributes.clear();
        Root = nullptr;
        m_store.reset();
        return false;
    }
}

bool TXMLFile::Load(const std::filesystem::path& path) {
    struct TCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
#ifdef _WIN32
    const std::unique_ptr<std::FILE, TCloser> file(_wfopen(path.c_str(), L"rb"));
#else
    const std::unique_ptr<std::FILE, TCloser> file(std::fopen(path.c_str(), "rb"));
#endif
    if (!file) return false;
    Text.clear();
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec) Text.reserve(static_cast<std::size_t>(size));
    std::vector<char> block(ReadBlockSize);
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, ReadBlockSize, file.get());
        // windows-1251 is one byte per character: the bytes are the text as they are.
        Text.append(block.data(), got);
        if (got < ReadBlockSize) return std::ferror(file.get()) == 0;
    }
}

bool TXMLFile::Build() {
    DeclAttributes.clear();
    Root = nullptr;
    m_store = std::make_unique<TStore>();
    TStore& store = *m_store;

    const std::string_view s = stringfuncs::TrimBlanks(Text);
    if (s.size() < 8 || s.substr(0, 5) != "<?xml") return false;
    const std::size_t q = s.find("?>", 5);
    if (q == std::string_view::npos) return false;
    // Kept in the store, so the declaration's views survive a later change of Text.
    store.Declaration.assign(s.substr(6, q > 6 ? q - 6 : 0));
    DeclAttributes = SplitAttributes(stringfuncs::TrimBlanks(store.Declaration), store.Composed);

    // The text is windows-1251 already, so passing it through windows-1251 changes nothing.
    store.Body = NormalizeMarkup(stringfuncs::TrimBlanks(s.substr(q + 2)));
    const std::string_view body = store.Body;
    if (body.empty() || body.front() != '<') return false;

    TStartTag tag;
    if (!ScanStartTag(body, 0, tag)) return false;
    TXMLElement* root = store.NewElement();
    root->Name = stringfuncs::TrimBlanks(tag.Name);
    root->Attributes = SplitAttributes(stringfuncs::TrimBlanks(tag.AttrText), store.Composed);
    if (!tag.Empty) {
        store.IndexEndTags();
        const std::size_t e = store.FindEndTag(root->Name, tag.ContentStart, body.size());
        if (e == std::string_view::npos) return false;
        root->Content =
            stringfuncs::TrimBlanks(body.substr(tag.ContentStart, e - tag.ContentStart));
    }
    Root = root;
    if (!root->Content.empty()) {
        std::vector<TXMLElement*> pending{root};
        while (!pending.empty()) {
            TXMLElement* element = pending.back();
            pending.pop_back();
            store.ParseChildren(*element, pending);
        }
    }
    // The lookup index is only needed while the tree is built.
    store.EndTagGroup = {};
    store.GroupStart = {};
    store.EndTagPos = {};
    return true;
}

}  // namespace tarvello::xmlwork
