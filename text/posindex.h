// Hash indexes beside lists: the position of the entry with a given text key, with neither a node
// nor a copy of the key per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "text/heapuse.h"

namespace tarvello::posindex {

// A quick 64-bit hash of a text for in-memory tables (not for anything stored or sent).
inline std::uint64_t HashText(std::string_view key) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ key.size();
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, key.data() + i, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 29;
    }
    if (i < key.size()) {
        // Byte by byte: a copy of variable length would be a library call.
        std::uint64_t word = 0;
        for (std::size_t k = i; k < key.size(); ++k)
            word |= std::uint64_t{static_cast<unsigned char>(key[k])} << (8 * (k - i));
        h = (h ^ word) * 0x94D049BB133111EBULL;
    }
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 32);
}

// How many entries ahead of the one stored or looked up a loop over a list has the slot brought
// into the cache (TPositionIndex::Prefetch).
inline constexpr std::size_t PrefetchAhead = 8;

// Positions of a list's entries found by each entry's text key, which the caller supplies as
// keyAt(position) -> std::string_view. One key maps to one position; the caller decides which
// (Insert keeps the first). An open-addressing table with linear probing, at most half full, of
// 8-byte slots.
class TPositionIndex {
public:
    static constexpr std::uint32_t None = 0xFFFFFFFF;

    std::size_t Size() const { return m_count; }
    void Clear() {
        m_slots.clear();
        m_count = 0;
    }
    // Room for this many keys without growing.
    void Reserve(std::size_t count) {
        std::size_t size = m_slots.empty() ? 16 : m_slots.size();
        while (size < 2 * count) size *= 2;
        if (size > m_slots.size()) Rehash(size);
    }

    // The position stored for the key, or None.
    template <class KeyAt>
    std::uint32_t Find(std::string_view key, const KeyAt& keyAt) const {
        if (m_slots.empty()) return None;
        const std::size_t slot = Probe(key, Hash(key), keyAt);
        return m_slots[slot].Pos;
    }

    // Find for a list that may have been reordered or edited behind the index's back: false when
    // the entry stored for the key's hash now holds a key of another hash, so that the index no
    // longer matches the list and must be built again. Two keys of one hash are told apart as
    // Find does, so no key can make a sound index look stale.
    template <class KeyAt>
    bool FindFresh(std::string_view key, const KeyAt& keyAt, std::uint32_t& pos) const {
        pos = None;
        if (m_slots.empty()) return true;
        const std::uint32_t hash = Hash(key);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const TSlot& slot = m_slots[i];
            if (slot.Pos == None) return true;
            if (slot.Hash != hash) continue;
            const std::string_view stored(keyAt(slot.Pos));
            if (stored == key) {
                pos = slot.Pos;
                return true;
            }
            if (Hash(stored) != hash) return false;
        }
    }

    // A hint that the key is about to be looked up or stored: its slot is brought into the
    // cache ahead, which pays off in large tables filled or read in a loop.
    void Prefetch(std::string_view key) const {
#if defined(__GNUC__) || defined(__clang__)
        if (m_slots.empty()) return;
        const TSlot* const slot = &m_slots[Hash(key) & (m_slots.size() - 1)];
        __builtin_prefetch(slot);
        // Said to have an effect: the compiler takes a function that only reads for one without
        // any, and drops its calls, the prefetch with them.
        asm volatile("" : : "r"(slot));
#else
        (void)key;
#endif
    }

    // Stores key -> pos unless the key is there; answers the position stored for the key then.
    template <class KeyAt>
    std::uint32_t Insert(std::string_view key, std::size_t pos, const KeyAt& keyAt) {
        if (pos >= None) throw std::length_error("list too long for its index");
        if (2 * (m_count + 1) > m_slots.size()) Rehash(m_slots.empty() ? 16 : 2 * m_slots.size());
        const std::uint32_t hash = Hash(key);
        TSlot& slot = m_slots[Probe(key, hash, keyAt)];
        if (slot.Pos == None) {
            slot = TSlot{hash, static_cast<std::uint32_t>(pos)};
            ++m_count;
        }
        return slot.Pos;
    }

    // Changes the position stored for a key that is there.
    template <class KeyAt>
    void Update(std::string_view key, std::size_t pos, const KeyAt& keyAt) {
        if (m_slots.empty()) return;
        TSlot& slot = m_slots[Probe(key, Hash(key), keyAt)];
        if (slot.Pos != None) slot.Pos = static_cast<std::uint32_t>(pos);
    }

    // Forgets the key, if it is there.
    template <class KeyAt>
    void Erase(std::string_view key, const KeyAt& keyAt) {
        if (m_slots.empty()) return;
        std::size_t hole = Probe(key, Hash(key), keyAt);
        if (m_slots[hole].Pos == None) return;
        // Linear probing without tombstones: later slots of the same cluster that may no longer
        // be reached move back into the hole.
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t next = (hole + 1) & mask; m_slots[next].Pos != None;
             next = (next + 1) & mask) {
            const std::size_t home = m_slots[next].Hash & mask;
            // The slot may move when its home does not lie cyclically in (hole, next].
            const bool reachable =
                hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (!reachable) {
                m_slots[hole] = m_slots[next];
                hole = next;
            }
        }
        m_slots[hole] = TSlot{};
        --m_count;
    }

    static std::uint32_t Hash(std::string_view key) {
        return static_cast<std::uint32_t>(HashText(key));
    }

private:
    struct TSlot {
        std::uint32_t Hash = 0;
        std::uint32_t Pos = None;
    };

    // The slot holding the key, or the free slot where it would go.
    template <class KeyAt>
    std::size_t Probe(std::string_view key, std::uint32_t hash, const KeyAt& keyAt) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const TSlot& slot = m_slots[i];
            if (slot.Pos == None || (slot.Hash == hash && std::string_view(keyAt(slot.Pos)) == key))
                return i;
        }
    }

    // A new table of `size` slots (a power of two) from the stored hashes alone.
    void Rehash(std::size_t size) {
        // Every slot is written at once: the pages are put in place in one call first.
        std::vector<TSlot> old;
        heapuse::ReserveToWrite(old, size);
        old.resize(size);
        old.swap(m_slots);
        const std::size_t mask = size - 1;
        for (const TSlot& slot : old) {
            if (slot.Pos == None) continue;
            std::size_t i = slot.Hash & mask;
            while (m_slots[i].Pos != None) i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<TSlot> m_slots;  // a power of two in size, or empty
    std::size_t m_count = 0;
};

}  // namespace tarvello::posindex
