// Hashed maps keyed by text that a std::string_view can search without building a string.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvello::texthash {

// Transparent: hashes a std::string and a std::string_view of the same bytes alike. Not
// noexcept on purpose: then the maps keep each key's hash beside it, and a look-up or a rehash
// compares and moves keys without hashing them again.
struct TTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

template <class TValue>
using TTextIndex = std::unordered_map<std::string, TValue, TTextHash, std::equal_to<>>;

}  // namespace tarvello::texthash
