// Ordering lists of records by a text key: the order of a stable exchange sort, at the cost of
// sorting small key entries and moving each record about once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "text/heapuse.h"

namespace tarvello::textsort {

// Orders the list ascending by keyOf(record) in windows-1251 byte order (unsigned bytes, a
// proper prefix first); records with equal keys keep their order. That is what repeated passes
// of neighbour swaps on "strictly greater" give, since byte order is a strict weak ordering.
template <class TRec, class KeyOf>
void StableSortByText(std::vector<TRec>& list, KeyOf keyOf) {
    const std::size_t n = list.size();
    if (n < 2) return;
    // The first sixteen bytes of a key, big-endian and zero-padded, in two numbers: a quick first
    // test that decides most comparisons without reading the records (names often share their
    // first eight bytes, a surname, but rarely sixteen).
    struct TEntry {
        std::uint64_t Prefix[2];
        std::string_view Key;
        std::size_t Index;
    };
    std::vector<TEntry> entries;
    heapuse::ReserveToWrite(entries, n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view key = keyOf(list[i]);
        TEntry entry{{0, 0}, key, i};
        for (std::size_t k = 0; k < 16; ++k) {
            entry.Prefix[k / 8] = (entry.Prefix[k / 8] << 8) |
                                  (k < key.size() ? static_cast<unsigned char>(key[k]) : 0U);
        }
        entries.push_back(entry);
    }
    // Different prefixes decide as the whole keys would (a shorter key is padded with zero
    // bytes, below every byte that could follow in a longer one); equal ones need the keys.
    const auto less = [](const TEntry& a, const TEntry& b) {
        if (a.Prefix[0] != b.Prefix[0]) return a.Prefix[0] < b.Prefix[0];
        if (a.Prefix[1] != b.Prefix[1]) return a.Prefix[1] < b.Prefix[1];
        const int c = a.Key.compare(b.Key);
        return c != 0 ? c < 0 : a.Index < b.Index;
    };
    if (std::is_sorted(entries.begin(), entries.end(), less)) return;
    std::sort(entries.begin(), entries.end(), less);

    // Put every record in its place by walking the cycles of the permutation: each record moves
    // once, plus one move per cycle.
    std::vector<std::size_t> from;
    heapuse::ReserveToWrite(from, n);
    for (std::size_t i = 0; i < n; ++i) from.push_back(entries[i].Index);
    entries = {};
    for (std::size_t start = 0; start < n; ++start) {
        if (from[start] == start) continue;
        TRec held = std::move(list[start]);
        std::size_t hole = start;
        while (from[hole] != start) {
            const std::size_t next = from[hole];
            list[hole] = std::move(list[next]);
            from[hole] = hole;
            hole = next;
        }
        list[hole] = std::move(held);
        from[hole] = hole;
    }
}

}  // namespace tarvello::textsort
