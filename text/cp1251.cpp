#include "text/cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tarvello::cp1251 {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Code points of the bytes 0x80..0xFF. Constant-initialised, so conversions are safe while
// other units build their static texts.
constexpr std::array<char32_t, 128> HighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98 (0x98 is unassigned)
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

struct TReverse {
    char32_t CodePoint;
    unsigned char Byte;
};

// The high half sorted by code point, for a binary search; 0x98 has no code point of its own.
constexpr std::array<TReverse, 127> MakeReverse() {
    std::array<TReverse, 127> table{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < HighHalf.size(); ++i) {
        if (HighHalf[i] == Replacement) continue;
        table[n++] = TReverse{HighHalf[i], static_cast<unsigned char>(0x80 + i)};
    }
    std::sort(table.begin(), table.end(),
              [](const TReverse& a, const TReverse& b) { return a.CodePoint < b.CodePoint; });
    return table;
}
constexpr std::array<TReverse, 127> Reverse = MakeReverse();

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at text[i]; advances i. An ill-formed sequence yields U+FFFD and
// consumes its maximal well-formed prefix (at least one byte), as Unicode recommends: overlong
// forms, surrogates and values above U+10FFFF are ill-formed.
char32_t DecodeOne(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80) return lead;
    std::size_t count;
    char32_t cp;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return Replacement;
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (i >= text.size()) return Replacement;
        const unsigned char next = byte(i);
        if (next < lo || next > hi) return Replacement;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (next & 0x3F);
        ++i;
    }
    return cp;
}

}  // namespace

char32_t ToUnicode(unsigned char byte) { return byte < 0x80 ? byte : HighHalf[byte - 0x80]; }

int FromUnicode(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    if (codePoint >= 0x0410 && codePoint <= 0x044F)
        return static_cast<int>(codePoint - 0x0410 + 0xC0);
    const auto it =
        std::lower_bound(Reverse.begin(), Reverse.end(), codePoint,
                         [](const TReverse& entry, char32_t cp) { return entry.CodePoint < cp; });
    if (it == Reverse.end() || it->CodePoint != codePoint) return -1;
    return it->Byte;
}

std::string FromUtf8(std::string_view utf8) {
    // Never longer than its input: one byte out for every sequence in.
    std::string result(utf8.size(), '\0');
    char* out = result.data();
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Markup is mostly ASCII: eight such bytes are copied at once.
        if (utf8.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, utf8.data() + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                std::memcpy(out, &word, 8);
                out += 8;
                i += 8;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            *out++ = utf8[i++];
            continue;
        }
        // Most of a Russian text: U+0410..U+044F, written D0 90..D1 8F, maps to C0..FF.
        if ((lead == 0xD0 || lead == 0xD1) && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            const unsigned cp = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
            if ((next & 0xC0) == 0x80 && cp >= 0x0410 && cp <= 0x044F) {
                *out++ = static_cast<char>(cp - 0x0410 + 0xC0);
                i += 2;
                continue;
            }
        }
        const int byte = FromUnicode(DecodeOne(utf8, i));
        *out++ = byte < 0 ? '?' : static_cast<char>(byte);
    }
    result.resize(static_cast<std::size_t>(out - result.data()));
    return result;
}

std::string ToUtf8(std::string_view text) {
    std::string result;
    result.reserve(text.size() * 2);
    for (const char c : text) AppendUtf8(result, ToUnicode(static_cast<unsigned char>(c)));
    return result;
}

std::string FromPath(const std::filesystem::path& path) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        // The native bytes, which need not be valid UTF-8.
        return FromUtf8(path.native());
    } else {
        const std::u8string utf8 = path.u8string();
        return FromUtf8(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
    }
}

std::filesystem::path ToPath(std::string_view text) {
    const std::string utf8 = ToUtf8(text);
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace tarvello::cp1251
