#include "text/xmlwork.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "text/cp1251.h"
#include "text/heapuse.h"
#include "text/posindex.h"
#include "text/stringfuncs.h"

namespace tarvello::xmlwork {

namespace {

constexpr std::size_t ReadBlockSize = 64000;
constexpr std::size_t ElementBlockSize = 4096;
constexpr std::size_t ChildBlockSize = 16384;
// How many end tags ahead the end-tag lists' pages are put in place as they grow.
constexpr std::size_t EndTagsAhead = std::size_t{1} << 18;

bool IsBlankOrBreak(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

constexpr std::uint64_t Ones = 0x0101010101010101ULL;
constexpr std::uint64_t Highs = 0x8080808080808080ULL;

// Eight bytes, the first of them in the lowest bits.
std::uint64_t LoadWord(const char* p) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, p, 8);
    } else {
        for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<unsigned char>(p[i]);
    }
    return word;
}

// The `size` bytes at a and at b are equal. Names are short: up to 16 bytes take two overlapping
// loads from each side, never a library call.
inline bool SameBytes(const char* a, const char* b, std::size_t size) {
    const auto load4 = [](const char* p) {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        return word;
    };
    const auto load8 = [](const char* p) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        return word;
    };
    if (size >= 8) {
        if (size > 16) return std::memcmp(a, b, size) == 0;
        return load8(a) == load8(b) && load8(a + size - 8) == load8(b + size - 8);
    }
    if (size >= 4) return load4(a) == load4(b) && load4(a + size - 4) == load4(b + size - 4);
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// A name equal to another, compared as SameBytes does.
inline bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

// A high bit for each byte of code 32 or less (blanks, CR, LF and TAB are among them). Above the
// lowest flagged byte the flags may be wrong; the lowest one is always right.
std::uint64_t BlankOrControlBytes(std::uint64_t word) {
    return (word - Ones * 0x21) & ~word & Highs;
}

// The position within the word of its lowest flagged byte.
std::size_t FirstFlagged(std::uint64_t flags) {
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
}

// Normalises the markup in [in, end) into out, which may be in itself (out <= in): CR, LF and TAB
// become blanks, and runs of them directly before a ">" are dropped whole; no blank is left before
// any ">" then, so one pass does what repeated passes would. Answers the end of the output.
char* NormalizeInto(const char* in, const char* const end, char* out) {
    while (in != end) {
        std::size_t plain = 0;  // bytes from `in` on that stay as they are
        if (end - in >= 8) {
            const std::uint64_t flags = BlankOrControlBytes(LoadWord(in));
            plain = flags == 0 ? 8 : FirstFlagged(flags);
        } else {
            while (in + plain != end && static_cast<unsigned char>(in[plain]) > 32) ++plain;
        }
        if (plain != 0) {
            // In place and nothing dropped yet: the bytes are already where they belong.
            if (out != in) std::memmove(out, in, plain);
            out += plain;
            in += plain;
            continue;
        }
        if (!IsBlankOrBreak(*in)) {
            *out++ = *in++;  // another control character: kept as it is
            continue;
        }
        // A run of blanks and breaks; indentation comes eight blanks at a time.
        const char* run = in;
        for (;;) {
            while (end - run >= 8 && LoadWord(run) == Ones * ' ') run += 8;
            if (run == end || !IsBlankOrBreak(*run)) break;
            ++run;
        }
        if (run == end || *run != '>') {
            std::memset(out, ' ', static_cast<std::size_t>(run - in));
            out += run - in;
        }
        in = run;
    }
    return out;
}

// Without leading and trailing blanks, CR, LF and TAB (stringfuncs::TrimBlanks, inline here;
// indentation goes eight blanks at a time).
std::string_view TrimBreaks(std::string_view text) {
    const char* const data = text.data();
    std::size_t begin = 0;
    std::size_t end = text.size();
    for (;;) {
        while (end - begin >= 8 && LoadWord(data + begin) == Ones * ' ') begin += 8;
        if (begin == end || !IsBlankOrBreak(data[begin])) break;
        ++begin;
    }
    for (;;) {
        while (end - begin >= 8 && LoadWord(data + end - 8) == Ones * ' ') end -= 8;
        if (end == begin || !IsBlankOrBreak(data[end - 1])) break;
        --end;
    }
    return text.substr(begin, end - begin);
}

// The position of the first blank, "/" or ">" at or after i, or the text's size: where a tag's
// name ends. All three are below 0x40, as letters are not: eight bytes of letters at a time.
inline std::size_t NameEnd(std::string_view text, std::size_t i) {
    const std::size_t n = text.size();
    for (;;) {
        while (n - i >= 8) {
            const std::uint64_t word = LoadWord(text.data() + i);
            const std::uint64_t low = (word - Ones * 0x40) & ~word & Highs;
            if (low != 0) {
                i += FirstFlagged(low);
                break;
            }
            i += 8;
        }
        if (i >= n) return n;
        const char c = text[i];
        if (c == ' ' || c == '/' || c == '>') return i;
        ++i;
    }
}

// Appends the pairs of an attribute text to `result`; composed pieces go to `composed`.
void SplitAttributesInto(std::string_view text, std::deque<std::string>& composed,
                         TXMLAttrArr& result) {
    TAttrPiece name;
    TAttrPiece value;
    const auto take = [&](const TAttrPiece& piece) -> std::string_view {
        if (piece.Composed()) return composed.emplace_back(piece.View(text));
        return piece.View(text);
    };
    for (std::size_t at = ReadAttribute(text, 0, name, value); at != std::string_view::npos;
         at = ReadAttribute(text, at, name, value)) {
        result.push_back(TXMLAttr{take(name), take(value)});
    }
}

TXMLAttrArr SplitAttributes(std::string_view text, std::deque<std::string>& composed) {
    TXMLAttrArr result;
    SplitAttributesInto(text, composed, result);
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
    const std::size_t i = NameEnd(text, p + 1);
    if (i >= n) return false;
    tag.Name = text.substr(p + 1, i - p - 1);
    tag.AttrText = {};
    std::size_t end = i;  // the "/" or ">" that ends the tag's name or attribute text
    if (text[i] == ' ') {
        // Scanned from its first character, so "<a />" is an empty-element tag without
        // attributes, as writers that put a blank before "/>" mean it.
        const std::size_t first = i + 1;
        bool inside = false;
        std::size_t k = first;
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

// The position of the first "<" in [from, limit) of a text, or npos. A value is short: its first
// sixteen bytes are looked at here, a word at a time, before the library's search takes over.
inline std::size_t FindLess(std::string_view text, std::size_t from, std::size_t limit) {
    for (int word = 0; word < 2 && limit - from >= 8; ++word, from += 8) {
        const std::uint64_t x = LoadWord(text.data() + from) ^ (Ones * '<');
        const std::uint64_t less = (x - Ones) & ~x & Highs;  // the lowest flag is exact
        if (less != 0) return from + FirstFlagged(less);
    }
    if (from >= limit) return std::string_view::npos;
    const void* hit = std::memchr(text.data() + from, '<', limit - from);
    if (hit == nullptr) return std::string_view::npos;
    return static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// "<?" followed by what can start a name (a Latin or windows-1251 letter, "_" or ":") opens a
// processing instruction. A name cannot start with "?", so "<?" followed by anything else is an
// ordinary tag whose name starts with "?".
inline bool IsInstructionAt(std::string_view text, std::size_t p) {
    if (p + 2 >= text.size() || text[p] != '<' || text[p + 1] != '?') return false;
    const auto c = static_cast<unsigned char>(text[p + 2]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':') return true;
    const char32_t unicode = cp1251::ToUnicode(c);
    return c >= 0x80 && unicode >= 0x400 && unicode <= 0x45F;
}

// A "<" that can begin an element: not an end tag, and not "<!" or a processing instruction
// (comments and instructions are passed over before this is asked).
inline bool IsStartTagAt(std::string_view text, std::size_t p) {
    if (text[p] != '<' || p + 1 >= text.size()) return false;
    const char c = text[p + 1];
    return c != '/' && c != '!' && !IsInstructionAt(text, p);
}

// The position of the first character at or after p that is neither a blank, CR, LF or TAB nor
// part of a comment ("<!--" to "-->") or a processing instruction ("<?" to "?>"); the text's
// size when nothing else follows; npos when a comment or instruction is not closed.
std::size_t SkipBlanksAndComments(std::string_view text, std::size_t p) {
    const std::size_t n = text.size();
    // Most often the next element begins right here.
    if (p + 1 < n && text[p] == '<' && text[p + 1] != '?' && text[p + 1] != '!') return p;
    for (;;) {
        while (n - p >= 8 && LoadWord(text.data() + p) == Ones * ' ') p += 8;
        while (p < n && IsBlankOrBreak(text[p])) ++p;
        if (p + 1 >= n || text[p] != '<') return p;
        if (IsInstructionAt(text, p)) {
            const std::size_t close = text.find("?>", p + 2);
            if (close == std::string_view::npos) return std::string_view::npos;
            p = close + 2;
        } else if (text[p + 1] == '!' && text.compare(p, 4, "<!--") == 0) {
            const std::size_t close = text.find("-->", p + 4);
            if (close == std::string_view::npos) return std::string_view::npos;
            p = close + 3;
        } else {
            return p;
        }
    }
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

    std::string_view Name(std::size_t group) const { return m_names[group]; }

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

    static std::uint64_t Hash(std::string_view name) { return posindex::HashText(name); }

    // The slot of `name`, or the free slot where it would go.
    std::size_t Probe(std::string_view name, std::uint64_t hash) const {
        const std::size_t mask = m_slots.size() - 1;
        const auto low = static_cast<std::uint32_t>(hash);
        for (std::size_t i = low & mask;; i = (i + 1) & mask) {
            const TSlot& slot = m_slots[i];
            if (slot.Group == Free || (slot.Hash == low && SameName(m_names[slot.Group], name)))
                return i;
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

// The groups of names met lately, in front of a TNameGroups: the few names of a report's end
// tags come back again and again, and up to 16 bytes two words and the length tell a name whole,
// without hashing it or probing the table (a longer name is compared once its entry is found).
class TRecentNames {
public:
    explicit TRecentNames(TNameGroups& groups) : m_groups(groups) {}

    std::size_t Intern(std::string_view name) {
        const std::size_t size = name.size();
        const char* const data = name.data();
        if (size == 0) return m_groups.Intern(name);
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        if (size >= 8) {
            std::memcpy(&first, data, 8);
            std::memcpy(&last, data + size - 8, 8);
        } else if (size >= 4) {
            std::uint32_t a;
            std::uint32_t b;
            std::memcpy(&a, data, 4);
            std::memcpy(&b, data + size - 4, 4);
            first = a;
            last = b;
        } else {
            for (std::size_t k = 0; k < size; ++k)
                first |= std::uint64_t{static_cast<unsigned char>(data[k])} << (8 * k);
        }
        TEntry& entry = m_entries[((first ^ (last >> 7)) * 0x9E3779B97F4A7C15ULL + size) >> 58];
        if (entry.Size != size || entry.First != first || entry.Last != last ||
            (size > 16 && !SameBytes(m_groups.Name(entry.Group).data(), data, size))) {
            entry = TEntry{first, last, static_cast<std::uint32_t>(size),
                           static_cast<std::uint32_t>(m_groups.Intern(name))};
        }
        return entry.Group;
    }

private:
    struct TEntry {
        std::uint64_t First = 0;
        std::uint64_t Last = 0;
        std::uint32_t Size = 0;  // names here are never empty: 0 is a free entry
        std::uint32_t Group = 0;
    };
    TNameGroups& m_groups;
    std::array<TEntry, 64> m_entries{};
};

// Frees a block made by NewBlock: its objects need no destruction.
struct TBlockFree {
    template <class T>
    void operator()(T* objects) const noexcept {
        ::operator delete(static_cast<void*>(objects));
    }
};
template <class T>
using TBlock = std::unique_ptr<T[], TBlockFree>;

// A block of `count` objects, default-initialised. Its pages are put in place at once before
// the objects are made: making them writes the whole block.
template <class T>
TBlock<T> NewBlock(std::size_t count) {
    // Blocks go back to the pool, or are freed, without their objects being destroyed.
    static_assert(std::is_trivially_destructible_v<T>);
    void* const memory = ::operator new(count * sizeof(T));
    heapuse::Populate(memory, count * sizeof(T));
    T* const objects = static_cast<T*>(memory);
    std::uninitialized_default_construct_n(objects, count);
    return TBlock<T>(objects);
}

using TElementBlock = TBlock<TXMLElement>;
// A large file holds millions of elements.
static_assert(sizeof(void*) != 8 || sizeof(TXMLElement) == 32);
using TChildBlock = TBlock<const TXMLElement*>;

// A position in a document's body, which is never longer than 4 GB - 1 (BuildTree): the end-tag
// lists hold one for every end tag.
using TBodyPos = std::uint32_t;

// The end-tag positions of a document, grouped by name: filled before they are read, so never
// zeroed.
struct TEndTagArray {
    std::unique_ptr<TBodyPos[]> Data;
    std::size_t Capacity = 0;
};

// Texts or working lists of as many documents as are read at once, the largest kept.
template <class TList>
class TSpareLists {
public:
    // A list kept (emptied), or a new one.
    TList Take() {
        if (m_lists.empty()) return TList{};
        TList list = std::move(m_lists.back());
        m_lists.pop_back();
        return list;
    }
    // The smallest list kept with room for `size`, or a new one. A list kept is let go instead
    // when it is more than twice as large (all its memory was touched, and would be held while
    // the smaller document is read); when none has room, every one kept is let go (a larger
    // document has come, and the new list takes their place when kept).
    TList TakeFitting(std::size_t size) {
        auto best = m_lists.end();
        for (auto it = m_lists.begin(); it != m_lists.end(); ++it) {
            if (Capacity(*it) >= size && (best == m_lists.end() || Capacity(*it) < Capacity(*best)))
                best = it;
        }
        if (best == m_lists.end()) {
            m_lists.clear();
            return TList{};
        }
        TList list = std::move(*best);
        m_lists.erase(best);
        if (Capacity(list) / 2 > size) return TList{};  // `list` is let go here
        return list;
    }
    // Keeps the list's memory when fewer than `count` are kept, or in place of the smallest kept
    // when it is larger; `list` is left with what was not kept.
    void Keep(TList& list, std::size_t count) {
        if (Capacity(list) == 0) return;
        if (m_lists.size() < count) {
            m_lists.push_back(std::move(list));
            list = TList{};
            return;
        }
        if (m_lists.empty()) return;
        const auto smallest = Smallest();
        if (Capacity(*smallest) < Capacity(list)) std::swap(*smallest, list);
    }
    // Frees the smallest lists beyond `count`.
    void Trim(std::size_t count) {
        while (m_lists.size() > count) m_lists.erase(Smallest());
    }

private:
    typename std::vector<TList>::iterator Smallest() {
        return std::min_element(m_lists.begin(), m_lists.end(), [](const TList& a, const TList& b) {
            return Capacity(a) < Capacity(b);
        });
    }
    template <class T>
    static std::size_t Capacity(const std::vector<T>& list) {
        return list.capacity();
    }
    static std::size_t Capacity(const std::string& text) { return text.capacity(); }
    static std::size_t Capacity(const TEndTagArray& list) { return list.Capacity; }
    std::vector<TList> m_lists;
};

// The memory of documents already read, kept for the next ones: reading a folder of large
// reports then takes fresh memory from the system (a page fault for every 4 KB) about once
// instead of once per file. One pool for every thread that reads, so that two threads reading
// at once hold no more than the two documents they read: the largest texts and working lists
// met (as many as SetSpareDocuments says), and every element and child block no document holds
// (elements cleared). ReleaseSpareMemory frees it all. Only under g_spareLock.
struct TSpare {
    TSpareLists<std::string> Texts;
    std::vector<TElementBlock> Elements;
    std::vector<TChildBlock> Children;  // each of ChildBlockSize pointers
    // The end-tag indexes and element lists of the last documents.
    TSpareLists<std::vector<TBodyPos>> Positions;
    TSpareLists<std::vector<std::uint32_t>> Groups;
    TSpareLists<TEndTagArray> EndTagPos;
    TSpareLists<std::vector<const TXMLElement*>> Siblings;
    TSpareLists<std::vector<TXMLElement*>> Pending;
};
std::mutex g_spareLock;
TSpare g_spare;
std::size_t g_spareTexts = 1;

// A working list kept for the next document, or a new one.
template <class TList>
TList TakeSpare(TSpareLists<TList> TSpare::*lists) {
    const std::lock_guard lock(g_spareLock);
    return (g_spare.*lists).Take();
}
template <class TList>
void KeepSpare(TSpareLists<TList> TSpare::*lists, TList& list) noexcept {
    try {
        const std::lock_guard lock(g_spareLock);
        (g_spare.*lists).Keep(list, g_spareTexts);
    } catch (...) {
        // Keeping memory for later is only an economy.
    }
}

void KeepSpare(std::string& memory) noexcept { KeepSpare(&TSpare::Texts, memory); }

// The smallest text kept that holds `size` bytes, swapped into `text`.
void TakeSpareText(std::string& text, std::size_t size) {
    std::string kept;
    {
        const std::lock_guard lock(g_spareLock);
        kept = g_spare.Texts.TakeFitting(size);
    }
    if (kept.capacity() != 0) text.swap(kept);
}

}  // namespace

void ReleaseSpareMemory() {
    // Moved out first: assigning an empty string over a string keeps that string's memory.
    TSpare released;
    {
        const std::lock_guard lock(g_spareLock);
        released = std::move(g_spare);
        g_spare = TSpare{};
    }
}

void SetSpareDocuments(std::size_t count) {
    const std::lock_guard lock(g_spareLock);
    g_spareTexts = std::max<std::size_t>(count, 1);
    g_spare.Texts.Trim(g_spareTexts);
}

#ifndef _WIN32
namespace {

// Pieces of this size are read into a buffer of their own, used for every piece: its few pages
// stay in the processor's caches, and the system copies out of its file cache into them for a
// third of what the same copy costs straight into the text's many pages. The text is then written
// once, by the copy or the conversion out of the buffer.
constexpr std::size_t ReadPiece = std::size_t{1} << 18;
// How far ahead of the piece read the text's pages are put in place at once.
constexpr std::size_t PlaceAhead = std::size_t{1} << 21;

// Appends UTF-8 bytes read to the text as windows-1251. After `converted`, the text holds the
// bytes waiting for what follows (none of them ASCII). Every part converted ends with an ASCII
// byte, or at the end of the file (`last`), so it converts exactly as the whole text would: the
// bytes waiting with the new ones up to the first ASCII byte among them, then the new ones up to
// the last; those after it wait in turn.
void AppendUtf8(std::string& text, std::size_t& converted, const char* bytes, std::size_t n,
                bool last) {
    const auto nonAscii = [bytes](std::size_t i) {
        return static_cast<unsigned char>(bytes[i]) >= 0x80;
    };
    std::size_t end = n;
    if (!last) {
        while (end > 0 && nonAscii(end - 1)) --end;
        if (end == 0) {
            // No ASCII byte to end a part: these wait too, searched only this once.
            text.append(bytes, n);
            return;
        }
    }
    std::size_t from = 0;
    if (text.size() > converted) {
        while (from + 1 < end && nonAscii(from)) ++from;
        ++from;
        text.append(bytes, from);
        char* const waiting = text.data() + converted;
        converted += cp1251::FromUtf8Into(waiting, text.size() - converted, waiting);
        text.resize(converted);
    }
    if (end > from) {
        text.resize(converted + (end - from));
        converted += cp1251::FromUtf8Into(bytes + from, end - from, text.data() + converted);
        text.resize(converted);
    }
    text.append(bytes + end, n - end);
}

}  // namespace

bool AppendFileText(int fd, std::size_t size, TFileCoding coding, std::string& text) {
    const std::size_t start = text.size();
    // One reservation for the whole file: the text never moves, and only the pages written
    // are touched.
    text.reserve(start + size);
    const auto piece = std::make_unique_for_overwrite<char[]>(std::min(size, ReadPiece));
    std::size_t converted = start;  // the text before this is final
    std::size_t done = 0;           // bytes of the file read
    std::size_t placed = start;     // the text's pages are in place up to here
    while (done < size) {
        const std::size_t want = std::min(size - done, ReadPiece);
        const std::size_t at = text.size();
        if (at + want > placed) {
            // A converted text ends short of the size: its pages are put in place a few pieces
            // ahead of where it is written, not to the end.
            const std::size_t upTo = std::min(start + size, at + want + PlaceAhead);
            heapuse::Populate(text.data() + placed, upTo - placed);
            placed = upTo;
        }
        const ssize_t got = ::pread(fd, piece.get(), want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Unreadable, or cut short since it was measured.
            text.resize(start);
            return false;
        }
        const auto n = static_cast<std::size_t>(got);
        done += n;
        if (coding == TFileCoding::Utf8) {
            AppendUtf8(text, converted, piece.get(), n, done == size);
        } else {
            text.append(piece.get(), n);
        }
    }
    return true;
}
#endif

std::string_view StatusText(TXMLStatus status) {
    switch (status) {
        case TXMLStatus::Ok:
            return "no error";
        case TXMLStatus::FileNotRead:
            return "file not read";
        case TXMLStatus::OutOfMemory:
            return "out of memory";
        case TXMLStatus::NoDeclaration:
            return "no XML declaration";
        case TXMLStatus::NoRootElement:
            return "no root element";
        case TXMLStatus::BadComment:
            return "comment or instruction not closed";
        case TXMLStatus::BadStartElement:
            return "start tag not closed";
        case TXMLStatus::EndElementMissing:
            return "end tag missing";
        case TXMLStatus::UnexpectedContent:
            return "text where an element should begin";
    }
    return "unknown";
}

bool HasName(const TXMLElement& element, std::string_view name, TNameMatch match) {
    return (match == TNameMatch::Local ? element.LocalName() : element.Name()) == name;
}

TXMLAttrList TXMLElement::Attributes() const {
    // The attribute text follows the name and a blank.
    if (m_start == nullptr || m_start[m_nameSize] != ' ') return {};
    const char* const first = m_start + m_nameSize + 1;
    const char* end;
    if (m_contentAt != 0) {
        // A tag with content ends at the ">" just before it; only the root's content is trimmed,
        // and then blanks stand between.
        end = m_start + m_contentAt - 1;
        while (*end == ' ') --end;
    } else {
        // An empty-element tag: where its scan found the text to end.
        if (m_contentSize == 0) return {};
        end = m_start + m_contentSize;
    }
    return TXMLAttrList(TrimBreaks(std::string_view(first, static_cast<std::size_t>(end - first))));
}

void TAttrPiece::Add(std::string_view text, std::size_t i) {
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
        m_own.assign(text.substr(m_start, m_length));
        m_composed = true;
    }
    m_own.push_back(text[i]);
}

std::size_t ReadAttribute(std::string_view text, std::size_t from, TAttrPiece& name,
                          TAttrPiece& value) {
    name.Reset();
    value.Reset();
    const std::size_t n = text.size();
    if (from > n) return std::string_view::npos;
    // Nearly every pair is written name="value" and ends at a blank or at the end: then both
    // pieces stand side by side, found without going character by character.
    std::size_t equals = from;
    while (equals < n && text[equals] != '=' && text[equals] != '"' &&
           !IsBlankOrBreak(text[equals])) {
        ++equals;
    }
    if (equals > from && equals + 1 < n && text[equals] == '=' && text[equals + 1] == '"') {
        const std::size_t open = equals + 1;
        const void* quote = std::memchr(text.data() + open + 1, '"', n - open - 1);
        if (quote != nullptr) {
            const std::size_t close =
                static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
            if (close + 1 == n || IsBlankOrBreak(text[close + 1])) {
                name.Set(from, equals - from);
                value.Set(open + 1, close - open - 1);
                return close + 2;
            }
        }
    }
    bool insideQuotes = false;
    bool afterEquals = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (insideQuotes) {
            if (c == '"')
                insideQuotes = false;
            else
                value.Add(text, i);
        } else if (c == '=') {
            afterEquals = !afterEquals;
        } else if (c == '"') {
            insideQuotes = true;
        } else if (IsBlankOrBreak(c)) {
            return i + 1;
        } else if (afterEquals) {
            value.Add(text, i);
        } else {
            name.Add(text, i);
        }
    }
    return name.Empty() ? std::string_view::npos : text.size() + 1;
}

std::size_t TXMLAttrList::size() const {
    std::size_t count = 0;
    for (auto it = begin(); it != end(); ++it) ++count;
    return count;
}

TXMLAttrArr ParseAttributes(std::string_view text, std::deque<std::string>& composed) {
    return SplitAttributes(text, composed);
}

TXMLAttrArr ParseAttributes(std::string_view text) {
    thread_local std::deque<std::string> composed;
    composed.clear();
    return SplitAttributes(text, composed);
}

std::string NormalizeMarkup(std::string_view text) {
    std::string result(text.size(), '\0');
    char* const out = result.data();
    result.resize(
        static_cast<std::size_t>(NormalizeInto(text.data(), text.data() + text.size(), out) - out));
    return result;
}

// Everything one Parse builds. Elements and the lists of their children sit in fixed blocks, so
// pointers to them stay valid and destroying the store never walks the tree.
struct TXMLFile::TStore {
    std::string Declaration;
    std::string Memory;                // holds the normalised body
    std::string_view Body;             // the normalised body, in Memory
    std::deque<std::string> Composed;  // attribute names and values not held in one piece
    std::vector<TElementBlock> Blocks;
    std::size_t UsedInLast = ElementBlockSize;
    std::vector<TChildBlock> ChildBlocks;      // each of ChildBlockSize pointers
    std::size_t ChildrenLeft = 0;              // free pointers in the last child block
    std::vector<TChildBlock> LongLists;        // child lists too long for a shared block
    std::vector<const TXMLElement*> Siblings;  // the children of the element being built

    // Positions of every "</name>" in Body, grouped by name and ascending within a group, so
    // that the first end tag after a position is a binary search instead of a scan.
    TNameGroups EndTagGroup;
    std::vector<std::size_t> GroupStart;  // one more entry than there are groups
    TEndTagArray EndTagPos;

    TStore() = default;
    TStore(const TStore&) = delete;
    TStore& operator=(const TStore&) = delete;

    // Hands the memory over to the next documents.
    ~TStore() {
        KeepSpare(Memory);
        try {
            // Elements are plain views: NewElement clears each one as it hands it out again.
            const std::lock_guard lock(g_spareLock);
            for (TElementBlock& block : Blocks) g_spare.Elements.push_back(std::move(block));
            for (TChildBlock& block : ChildBlocks) g_spare.Children.push_back(std::move(block));
        } catch (...) {
            // Keeping memory for later is only an economy: what was not kept is freed.
        }
    }

    TXMLElement* NewElement() {
        if (UsedInLast == ElementBlockSize) {
            TElementBlock block;
            {
                const std::lock_guard lock(g_spareLock);
                if (!g_spare.Elements.empty()) {
                    block = std::move(g_spare.Elements.back());
                    g_spare.Elements.pop_back();
                }
            }
            if (!block) {
                block = NewBlock<TXMLElement>(ElementBlockSize);
            }
            Blocks.push_back(std::move(block));
            UsedInLast = 0;
        }
        TXMLElement* element = &Blocks.back()[UsedInLast++];
        *element = TXMLElement{};
        return element;
    }

    // Gives the element the children gathered in Siblings.
    void SetChildren(TXMLElement& element) {
        const std::size_t n = Siblings.size();
        if (n == 0) return;
        const TXMLElement** list;
        if (n > ChildBlockSize / 4) {
            LongLists.push_back(NewBlock<const TXMLElement*>(n));
            list = LongLists.back().get();
        } else {
            if (n > ChildrenLeft) {
                TChildBlock block;
                {
                    const std::lock_guard lock(g_spareLock);
                    if (!g_spare.Children.empty()) {
                        block = std::move(g_spare.Children.back());
                        g_spare.Children.pop_back();
                    }
                }
                if (!block) {
                    block = NewBlock<const TXMLElement*>(ChildBlockSize);
                }
                ChildBlocks.push_back(std::move(block));
                ChildrenLeft = ChildBlockSize;
            }
            list = ChildBlocks.back().get() + (ChildBlockSize - ChildrenLeft);
            ChildrenLeft -= n;
        }
        std::copy(Siblings.begin(), Siblings.end(), list);
        element.m_children = list;
        element.m_childCount = static_cast<std::uint32_t>(n);
    }

    // The element of a start tag scanned in Body, with its content (a view into Body too)
    // unless it is an empty-element tag. Body is never longer than 4 GB - 1 (BuildTree), so
    // every length fits.
    static void SetElement(TXMLElement& element, const TStartTag& tag, std::string_view content) {
        const char* const name = tag.Name.data();
        element.m_start = name;
        element.m_nameSize = static_cast<std::uint32_t>(tag.Name.size());
        if (!tag.Empty) {
            element.m_contentAt = static_cast<std::uint32_t>(content.data() - name);
            element.m_contentSize = static_cast<std::uint32_t>(content.size());
        } else if (!tag.AttrText.empty()) {
            // Where the scan found the tag's attribute text to end, kept for Attributes().
            element.m_contentSize =
                static_cast<std::uint32_t>(tag.AttrText.data() + tag.AttrText.size() - name);
        }
    }

    bool IsEndTagAt(std::size_t at, std::string_view name, std::size_t limit) const;
    void IndexEndTags();
    std::size_t FindEndTag(std::string_view name, std::size_t from, std::size_t limit,
                           bool* leaf = nullptr) const;
    bool ParseChildren(TXMLElement& element, std::vector<TXMLElement*>& pending);
    bool GatherChildren(const TXMLElement& element, std::vector<TXMLElement*>& pending);

    // Notes why and where (a position in Body) the tree cannot be built; answers false.
    bool Fail(TXMLStatus status, std::size_t at) {
        FailStatus = status;
        FailAt = at;
        return false;
    }
    TXMLStatus FailStatus = TXMLStatus::Ok;
    std::size_t FailAt = 0;
    std::size_t BodyStart = 0;  // the position in Text where the body began
};

// "</name>" at `at`, ending by `limit`.
bool TXMLFile::TStore::IsEndTagAt(std::size_t at, std::string_view name, std::size_t limit) const {
    return at + name.size() + 3 <= limit && Body[at + 1] == '/' &&
           Body[at + 2 + name.size()] == '>' &&
           SameBytes(Body.data() + at + 2, name.data(), name.size());
}

void TXMLFile::TStore::IndexEndTags() {
    // An end tag "</X>" holds no blank, "/" or ">" in X (a start tag's name ends at the first of
    // them), so each "</" can only begin the end tag of the name running up to the first such
    // character, and only when that character is ">".
    const std::string_view body = Body;
    const char* const data = body.data();
    const std::size_t size = body.size();
    // The lists of the last documents, taken from the pool while this one is indexed.
    std::vector<TBodyPos> positions = TakeSpare(&TSpare::Positions);
    std::vector<std::uint32_t> groups = TakeSpare(&TSpare::Groups);
    EndTagPos = TakeSpare(&TSpare::EndTagPos);
    positions.clear();
    groups.clear();
    TRecentNames recent(EndTagGroup);
    std::size_t refill = 0;  // the lists' pages are in place up to this many end tags
    std::size_t from = 1;
    while (from < size) {
        const void* hit = std::memchr(data + from, '/', size - from);
        if (hit == nullptr) break;
        const std::size_t slash = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        from = slash + 1;
        if (data[slash - 1] != '<') continue;
        const std::size_t i = NameEnd(body, slash + 1);
        if (i >= size || data[i] != '>') continue;
        if (positions.size() == refill) {
            refill = heapuse::WriteAhead(positions, EndTagsAhead);
            heapuse::WriteAhead(groups, EndTagsAhead);
        }
        groups.push_back(
            static_cast<std::uint32_t>(recent.Intern(body.substr(slash + 1, i - slash - 1))));
        positions.push_back(static_cast<TBodyPos>(slash - 1));
        from = i + 1;
    }
    // Counting sort by group keeps the positions of each group ascending.
    GroupStart.assign(EndTagGroup.Size() + 1, 0);
    for (const std::uint32_t g : groups) ++GroupStart[g + 1];
    for (std::size_t g = 1; g < GroupStart.size(); ++g) GroupStart[g] += GroupStart[g - 1];
    if (EndTagPos.Capacity < positions.size()) {
        // Room to spare, so that the next document, a little larger, fits too (the part not
        // written is never touched, so it costs no memory).
        EndTagPos.Capacity = positions.size() + positions.size() / 8;
        EndTagPos.Data = std::make_unique_for_overwrite<TBodyPos[]>(EndTagPos.Capacity);
        heapuse::PopulateTail(EndTagPos.Data.get(), 0, positions.size());
    }
    std::vector<std::size_t> fill(GroupStart.begin(), GroupStart.end() - 1);
    TBodyPos* const sorted = EndTagPos.Data.get();
    for (std::size_t k = 0; k < positions.size(); ++k) sorted[fill[groups[k]]++] = positions[k];
    KeepSpare(&TSpare::Positions, positions);
    KeepSpare(&TSpare::Groups, groups);
}

// The position in Body of the first "</name>" that starts at or after `from` and ends by
// `limit`, or npos: the plain forward search within a content, without the scan.
std::size_t TXMLFile::TStore::FindEndTag(std::string_view name, std::size_t from, std::size_t limit,
                                         bool* leaf) const {
    // Most elements hold a value: then the first "<" after the start is their end tag, and no
    // look-up is needed (any "</name>" further on would begin at a later "<"). Such an element
    // holds no markup: it is a leaf.
    if (leaf != nullptr) *leaf = false;
    if (from < limit) {
        const std::size_t lt = FindLess(Body, from, limit);
        if (lt == std::string_view::npos) return std::string_view::npos;
        if (IsEndTagAt(lt, name, limit)) {
            if (leaf != nullptr) *leaf = true;
            return lt;
        }
    }
    const std::size_t group = EndTagGroup.Find(name);
    if (group == TNameGroups::None) return std::string_view::npos;
    const TBodyPos* const begin = EndTagPos.Data.get() + GroupStart[group];
    const TBodyPos* const end = EndTagPos.Data.get() + GroupStart[group + 1];
    const auto it = std::lower_bound(begin, end, from);
    if (it == end || *it + name.size() + 3 > limit) return std::string_view::npos;
    return *it;
}

// Builds the children of one element from its content. Each child is queued in `pending`
// to get its own children later, so a deep document needs no deep call stack; the tree is
// the same as if every child were done at once. Answers false when the content is markup that
// cannot be read whole: a start tag not closed, an end tag missing, a CDATA section or a
// declaration, or text where the next element should begin. Content that does not begin with
// "<" is a text value: no children, and no failure.
bool TXMLFile::TStore::ParseChildren(TXMLElement& element, std::vector<TXMLElement*>& pending) {
    Siblings.clear();
    const bool result = GatherChildren(element, pending);
    SetChildren(element);
    return result;
}

bool TXMLFile::TStore::GatherChildren(const TXMLElement& element,
                                      std::vector<TXMLElement*>& pending) {
    const std::string_view c = TrimBreaks(element.Content());
    if (c.empty() || c.front() != '<') return true;
    const std::size_t base = static_cast<std::size_t>(c.data() - Body.data());
    std::size_t p = 0;
    for (;;) {
        const std::size_t before = p;
        p = SkipBlanksAndComments(c, p);
        if (p == std::string_view::npos) return Fail(TXMLStatus::BadComment, base + before);
        if (p >= c.size()) return true;
        if (!IsStartTagAt(c, p)) return Fail(TXMLStatus::UnexpectedContent, base + p);
        TStartTag tag;
        if (!ScanStartTag(c, p, tag)) return Fail(TXMLStatus::BadStartElement, base + p);
        std::string_view content;
        std::size_t next;
        bool leaf = true;  // holds no markup, so no children either
        if (tag.Empty) {
            next = tag.Next;
        } else {
            const std::size_t e =
                FindEndTag(tag.Name, base + tag.ContentStart, base + c.size(), &leaf);
            if (e == std::string_view::npos) return Fail(TXMLStatus::EndElementMissing, base + p);
            content = c.substr(tag.ContentStart, e - base - tag.ContentStart);
            next = e - base + tag.Name.size() + 3;
        }
        TXMLElement* child = NewElement();
        SetElement(*child, tag, content);
        Siblings.push_back(child);
        if (!leaf) pending.push_back(child);
        p = next;
    }
}

TXMLFile::TXMLFile() = default;
TXMLFile::~TXMLFile() {
    if (m_store) KeepSpare(m_store->Memory);
    KeepSpare(Text);
}

// A file or tree too large for memory is a failure like any other: nothing escapes.
bool TXMLFile::LoadFromFile(const std::filesystem::path& path, TFileCoding coding) {
    Status = TXMLStatus::Ok;
    Offset = 0;
    try {
        if (Load(path, coding)) return true;
        return Fail(TXMLStatus::FileNotRead, 0);
    } catch (const std::bad_alloc&) {
        Text.clear();
        return Fail(TXMLStatus::OutOfMemory, 0);
    } catch (const std::exception&) {
        Text.clear();
        return Fail(TXMLStatus::FileNotRead, 0);
    }
}

bool TXMLFile::LoadFromBytes(std::string_view bytes, TFileCoding coding) {
    Status = TXMLStatus::Ok;
    Offset = 0;
    try {
        Text.assign(bytes);
        if (coding == TFileCoding::Utf8) cp1251::FromUtf8InPlace(Text);
        return true;
    } catch (const std::exception&) {
        // Only memory exhaustion can land here.
        Text.clear();
        return Fail(TXMLStatus::OutOfMemory, 0);
    }
}

bool TXMLSource::LoadInto(TXMLFile& xml, TFileCoding coding) const {
    return m_path != nullptr ? xml.LoadFromFile(*m_path, coding)
                             : xml.LoadFromBytes(m_bytes, coding);
}

std::string TXMLSource::Name(bool wholePath) const {
    if (m_path == nullptr) return cp1251::FromUtf8(m_name);
    return cp1251::FromPath(wholePath ? *m_path : m_path->filename());
}

bool TXMLFile::Fail(TXMLStatus status, std::size_t offset) {
    Status = status;
    Offset = offset;
    return false;
}

bool TXMLFile::Parse() { return ParseGuarded(false); }

bool TXMLFile::ParseReleasingText() { return ParseGuarded(true); }

bool TXMLFile::ParseGuarded(bool releaseText) {
    Status = TXMLStatus::Ok;
    Offset = 0;
    try {
        if (Build(releaseText)) return true;
        return Fail(m_store->FailStatus, m_store->BodyStart + m_store->FailAt);
    } catch (const std::exception&) {
        // Memory exhausted, or more distinct names than the store can count.
        DeclAttributes.clear();
        Root = nullptr;
        m_store.reset();
        if (releaseText) Text.clear();
        return Fail(TXMLStatus::OutOfMemory, 0);
    }
}

bool TXMLFile::Load(const std::filesystem::path& path, TFileCoding coding) {
    struct TCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
#ifdef _WIN32
    const std::unique_ptr<std::FILE, TCloser> file(_wfopen(path.c_str(), L"rb"));
    if (!file) return false;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
#else
    // Opened without waiting and checked after opening: a pipe or device put in place of a
    // file is refused, never waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const std::unique_ptr<std::FILE, TCloser> file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return false;
    }
    const bool ec = false;
    const auto size = static_cast<std::uintmax_t>(info.st_size);
#endif
    Text.clear();
    if (!ec) {
        if (size > MaxFileSize) return false;
        // The memory a larger file left behind is used again. Read in blocks (Windows), the text
        // grows with what is read; otherwise (below) it is reserved once for the size the file
        // gives.
        if (Text.capacity() < size) {
            KeepSpare(Text);
            TakeSpareText(Text, static_cast<std::size_t>(size));
        }
        Text.clear();
    }
#ifndef _WIN32
    // A regular file's bytes are read piece by piece and copied (or converted) once into Text.
    if (size > 0) {
        const auto length = static_cast<std::size_t>(size);
        // One reservation, made with room to spare, so that the next file, a little larger (a
        // folder's files grow month by month), fits in the same memory. The part never written
        // is never touched: it costs no memory.
        if (Text.capacity() < length) Text.reserve(length + length / 8);
        return AppendFileText(fd, length, coding, Text);
    }
#endif
    std::vector<char> block(ReadBlockSize);
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, ReadBlockSize, file.get());
        Text.append(block.data(), got);
        // A file that grows while it is read is held to the same limit.
        if (Text.size() > MaxFileSize) return false;
        if (got < ReadBlockSize) break;
    }
    if (std::ferror(file.get()) != 0) return false;
    if (coding == TFileCoding::Utf8) cp1251::FromUtf8InPlace(Text);
    return true;
}

bool TXMLFile::Build(bool releaseText) {
    DeclAttributes.clear();
    Root = nullptr;
    if (m_store) KeepSpare(m_store->Memory);
    m_store = std::make_unique<TStore>();
    if (!TakeBody(releaseText) || !BuildTree()) return false;

    // The lookup index is only needed while the tree is built.
    TStore& store = *m_store;
    store.EndTagGroup = {};
    store.GroupStart = {};
    KeepSpare(&TSpare::EndTagPos, store.EndTagPos);
    store.EndTagPos = {};
    KeepSpare(&TSpare::Siblings, store.Siblings);
    store.Siblings = {};
    return true;
}

bool TXMLFile::TakeBody(bool releaseText) {
    TStore& store = *m_store;
    const std::string_view s = TrimBreaks(Text);
    store.BodyStart = static_cast<std::size_t>(s.data() - Text.data());
    if (s.size() < 8 || s.substr(0, 5) != "<?xml" || s.find("?>", 5) == std::string_view::npos) {
        const std::size_t at = store.BodyStart;
        if (releaseText) Text.clear();
        store.BodyStart = 0;
        return store.Fail(TXMLStatus::NoDeclaration, at);
    }
    const std::size_t q = s.find("?>", 5);
    // Kept in the store, so the declaration's views survive a later change of Text.
    store.Declaration.assign(s.substr(6, q > 6 ? q - 6 : 0));
    DeclAttributes = SplitAttributes(TrimBreaks(store.Declaration), store.Composed);

    // The text is windows-1251 already, so passing it through windows-1251 changes nothing.
    const std::string_view rawBody = TrimBreaks(s.substr(q + 2));
    store.BodyStart = static_cast<std::size_t>(rawBody.data() - Text.data());
    if (releaseText) {
        // Normalised where it stands, in the text's own memory: the result is never longer.
        const std::size_t offset = static_cast<std::size_t>(rawBody.data() - Text.data());
        const std::size_t length = rawBody.size();
        store.Memory = std::move(Text);
        Text.clear();
        char* const begin = store.Memory.data() + offset;
        const char* const end = NormalizeInto(begin, begin + length, begin);
        store.Body = std::string_view(begin, static_cast<std::size_t>(end - begin));
    } else {
        store.Memory = NormalizeMarkup(rawBody);
        store.Body = store.Memory;
    }
    return true;
}

bool TXMLFile::BuildTree() {
    TStore& store = *m_store;
    const std::string_view body = store.Body;
    if (body.empty()) return store.Fail(TXMLStatus::NoRootElement, 0);
    // An element holds its lengths in 32 bits.
    if (body.size() > std::numeric_limits<std::uint32_t>::max()) {
        return store.Fail(TXMLStatus::OutOfMemory, 0);
    }
    if (body.front() != '<') return store.Fail(TXMLStatus::UnexpectedContent, 0);
    // Comments and processing instructions before the root are passed over.
    const std::size_t rootAt = SkipBlanksAndComments(body, 0);
    if (rootAt == std::string_view::npos) return store.Fail(TXMLStatus::BadComment, 0);
    if (rootAt >= body.size()) return store.Fail(TXMLStatus::NoRootElement, rootAt);
    if (!IsStartTagAt(body, rootAt)) return store.Fail(TXMLStatus::UnexpectedContent, rootAt);

    TStartTag tag;
    if (!ScanStartTag(body, rootAt, tag)) return store.Fail(TXMLStatus::BadStartElement, rootAt);
    TXMLElement* root = store.NewElement();
    std::string_view content;
    if (!tag.Empty) {
        store.IndexEndTags();
        const std::size_t e = store.FindEndTag(tag.Name, tag.ContentStart, body.size());
        if (e == std::string_view::npos) return store.Fail(TXMLStatus::EndElementMissing, rootAt);
        content = TrimBreaks(body.substr(tag.ContentStart, e - tag.ContentStart));
    }
    TStore::SetElement(*root, tag, content);
    Root = root;
    if (content.empty()) return true;
    store.Siblings = TakeSpare(&TSpare::Siblings);
    std::vector<TXMLElement*> pending = TakeSpare(&TSpare::Pending);
    pending.assign(1, root);
    bool whole = true;
    while (!pending.empty()) {
        TXMLElement* element = pending.back();
        pending.pop_back();
        // Elements that cannot be read whole would drop data unseen: the document fails.
        if (!store.ParseChildren(*element, pending)) {
            Root = nullptr;
            whole = false;
            break;
        }
    }
    KeepSpare(&TSpare::Pending, pending);
    return whole;
}

}  // namespace tarvello::xmlwork
