#include "text/cp1251.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Sixteen bytes at a time where the processor can (SSSE3, asked at run time).
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TARVELLO_CP1251_SSSE3 1
#include <immintrin.h>
#else
#define TARVELLO_CP1251_SSSE3 0
#endif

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

// windows-1251 bytes of U+0400..U+047F (Cyrillic, written D0 80..D1 BF), "?" for those it
// cannot hold: most of a Russian text converts through this table without a search.
constexpr std::array<char, 128> MakeCyrillic() {
    std::array<char, 128> table{};
    table.fill('?');
    for (std::size_t i = 0; i < HighHalf.size(); ++i) {
        if (HighHalf[i] >= 0x0400 && HighHalf[i] < 0x0480)
            table[HighHalf[i] - 0x0400] = static_cast<char>(0x80 + i);
    }
    return table;
}
constexpr std::array<char, 128> CyrillicByte = MakeCyrillic();

// The letters А..я (U+0410..U+044F, written D0 90..D1 8F) among the four two-byte sequences of
// eight bytes of UTF-8 (the first byte lowest), counted from the first up to the first that is
// something else; `bytes` gets their windows-1251 bytes (C0..FF), the first lowest. Whole
// 16-bit lanes are worked on at once, no carry crosses from one to the next.
std::size_t LettersAtFront(std::uint64_t word, std::uint32_t& bytes) {
    constexpr std::uint64_t Lanes = 0x0001000100010001ULL;
    constexpr std::uint64_t Tops = Lanes * 0x8000;
    // A lane is a sequence D0 xx or D1 xx with xx a continuation byte when this is zero.
    const std::uint64_t shape = (word & (Lanes * 0xC0FE)) ^ (Lanes * 0x80D0);
    std::uint64_t other = (((shape & ~Tops) + ~Tops) | shape) & Tops;
    // The code point less 0x400 in the low seven bits of every lane; А..я are 0x10..0x4F.
    const std::uint64_t index = ((word & Lanes) << 6) | ((word >> 8) & (Lanes * 0x3F));
    other |= ((index + Lanes * 0x30) & (Lanes * 0x80)) << 8;
    other |= (~(index + Lanes * 0x70) & (Lanes * 0x80)) << 8;
    const std::uint64_t letters = index + Lanes * 0xB0;  // А (0x10) is C0
    const std::uint64_t paired = letters | (letters >> 8);
    bytes = static_cast<std::uint32_t>((paired & 0xFFFF) | ((paired >> 16) & 0xFFFF0000));
    return other == 0 ? 4 : static_cast<std::size_t>(std::countr_zero(other)) / 16;
}

// One step of the conversion at in[i] (UTF-8 in [in, in + size), windows-1251 at out[o]): up to
// eight ASCII bytes, a run of Russian letters, or one other sequence. out may be in itself: the
// output never overtakes the input, since every sequence of one or more bytes gives one byte,
// and nothing is written beyond what has been read.
inline void ConvertStep(const char* in, std::size_t size, char* out, std::size_t& i,
                        std::size_t& o) {
    constexpr std::uint64_t Highs = 0x8080808080808080ULL;
    const auto at = [in](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    const auto isCyrillicPair = [&](std::size_t k) {
        return k + 1 < size && (at(k) == 0xD0 || at(k) == 0xD1) && (at(k + 1) & 0xC0) == 0x80;
    };
    // Markup is mostly ASCII: eight such bytes are copied at once (from the register, so that
    // in place nothing unread is overwritten).
    if (size - i >= 8) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        const std::uint64_t high = word & Highs;
        // The ASCII bytes before the first other one (little-endian: the low bytes come first);
        // on other machines one at a time.
        const std::size_t ascii = high == 0 ? 8
                                  : std::endian::native == std::endian::little
                                      ? static_cast<std::size_t>(std::countr_zero(high)) / 8
                                      : 0;
        // All eight bytes may be stored when none of them lands on an unread one.
        if (ascii == 8 || (ascii != 0 && i - o >= 8)) {
            if (out + o != in + i) std::memcpy(out + o, &word, 8);
            i += ascii;
            o += ascii;
            return;
        }
    }
    if (at(i) < 0x80) {
        out[o++] = in[i++];
        return;
    }
    // Russian letters: runs of two-byte sequences D0 80..D1 BF (U+0400..U+047F). Up to four
    // letters А..я at a time from eight bytes (read before any byte is written); Ё, ё and the
    // rest of the block one at a time through the table.
    if (isCyrillicPair(i)) {
        if constexpr (std::endian::native == std::endian::little) {
            while (size - i >= 8) {
                std::uint64_t word;
                std::memcpy(&word, in + i, 8);
                std::uint32_t bytes;
                const std::size_t n = LettersAtFront(word, bytes);
                if (n == 4) {
                    std::memcpy(out + o, &bytes, 4);
                } else {
                    for (std::size_t k = 0; k < n; ++k)
                        out[o + k] = static_cast<char>(bytes >> (8 * k));
                }
                i += 2 * n;
                o += n;
                if (n < 4) break;
            }
        }
        while (isCyrillicPair(i)) {
            out[o++] = CyrillicByte[((at(i) & 0x01u) << 6) | (at(i + 1) & 0x3Fu)];
            i += 2;
        }
        return;
    }
    const int byte = FromUnicode(DecodeOne(std::string_view(in, size), i));
    out[o++] = byte < 0 ? '?' : static_cast<char>(byte);
}

// UTF-8 in [in, in + size) to windows-1251 at out, step by step; answers the output length.
std::size_t ConvertUtf8Plain(const char* in, std::size_t size, char* out) {
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < size) ConvertStep(in, size, out, i, o);
    return o;
}

#if TARVELLO_CP1251_SSSE3
// For each set of the eight bytes of a half block kept (bit k: byte k): where each byte of the
// result comes from, the bytes kept moved to the front in their order and the rest of the eight
// zero (0x80); and how many are kept.
struct TKeepShuffle {
    std::uint64_t Order;
    std::size_t Count;
};
constexpr std::array<TKeepShuffle, 256> MakeKeepShuffles() {
    std::array<TKeepShuffle, 256> table{};
    for (std::size_t keep = 0; keep < 256; ++keep) {
        std::uint64_t order = 0;
        std::size_t n = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            if ((keep >> k) & 1U) order |= static_cast<std::uint64_t>(k) << (8 * n++);
        }
        table[keep].Count = n;
        for (; n < 8; ++n) order |= std::uint64_t{0x80} << (8 * n);
        table[keep].Order = order;
    }
    return table;
}
constexpr std::array<TKeepShuffle, 256> KeepShuffles = MakeKeepShuffles();

// Sixteen bytes at in[i] made only of ASCII and letters А..я (D0 90..D1 8F) at once: answers
// false, having done nothing, when they hold anything else (a letter cut by the block's end is
// left for the next step: the block is then fifteen bytes long).
__attribute__((target("ssse3"))) inline bool ConvertBlock(const char* in, char* out, std::size_t& i,
                                                          std::size_t& o) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (high == 0) {
        // Sixteen ASCII bytes: all of them read before any is written, in place too.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
        i += 16;
        o += 16;
        return true;
    }
    const __m128i leadVec = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE))),
                                           _mm_set1_epi8(static_cast<char>(0xD0)));
    const __m128i contVec = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))),
                                           _mm_set1_epi8(static_cast<char>(0x80)));
    const auto leads = static_cast<unsigned>(_mm_movemask_epi8(leadVec));
    const auto conts = static_cast<unsigned>(_mm_movemask_epi8(contVec));
    // Every other byte is a lead D0/D1 or a continuation, each continuation right after a lead
    // and each lead before one; a lead in the last byte waits for the next block.
    const unsigned whole = leads & 0x7FFFU;
    if ((leads | conts) != high || (whole << 1) != conts) return false;
    // The code point less 0x400 at each lead: its low bit as 0x40, and the next byte's six.
    const __m128i next = _mm_srli_si128(v, 1);
    const __m128i index = _mm_or_si128(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(1)),
                      _mm_set1_epi8(0x40)),
        _mm_and_si128(next, _mm_set1_epi8(0x3F)));
    // А..я are 0x10..0x4F.
    const __m128i fromA = _mm_sub_epi8(index, _mm_set1_epi8(0x10));
    const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(fromA, _mm_set1_epi8(0x3F)), fromA);
    if ((static_cast<unsigned>(_mm_movemask_epi8(inRange)) & whole) != whole) return false;
    const __m128i letters = _mm_add_epi8(fromA, _mm_set1_epi8(static_cast<char>(0xC0)));
    const __m128i bytes =
        _mm_or_si128(_mm_and_si128(leadVec, letters), _mm_andnot_si128(leadVec, v));
    // The bytes kept: ASCII ones and letters at their leads, in each half moved to its front.
    const unsigned length = leads == whole ? 16 : 15;
    const unsigned keep = ~conts & ((1U << length) - 1);
    const TKeepShuffle& low = KeepShuffles[keep & 0xFFU];
    const TKeepShuffle& high8 = KeepShuffles[keep >> 8];
    const __m128i order =
        _mm_set_epi64x(static_cast<long long>(high8.Order + 0x0808080808080808ULL),
                       static_cast<long long>(low.Order));
    const __m128i packed = _mm_shuffle_epi8(bytes, order);
    const std::size_t nLow = low.Count;
    const std::size_t nHigh = high8.Count;
    if (i + length - o >= 16) {
        // Eight bytes from each half: what lies beyond the output is written over later, and
        // none of it lands on a byte not yet read.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), packed);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o + nLow), _mm_srli_si128(packed, 8));
    } else {
        alignas(16) char held[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(held), packed);
        std::memmove(out + o, held, nLow);
        std::memmove(out + o + nLow, held + 8, nHigh);
    }
    i += length;
    o += nLow + nHigh;
    return true;
}

// As ConvertUtf8Plain, sixteen bytes at a time where they are ASCII and letters А..я only.
__attribute__((target("ssse3"))) std::size_t ConvertUtf8Blocks(const char* in, std::size_t size,
                                                               char* out) {
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < size) {
        if (size - i >= 16 && ConvertBlock(in, out, i, o)) continue;
        ConvertStep(in, size, out, i, o);
    }
    return o;
}

bool HasSsse3() {
    // Asked for here: conversions may run while other units build their static texts, before
    // the library has looked at the processor by itself.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}
#endif

// UTF-8 in [in, in + size) to windows-1251 at out; answers the output length. out may be in
// itself.
std::size_t ConvertUtf8(const char* in, std::size_t size, char* out) {
#if TARVELLO_CP1251_SSSE3
    if (HasSsse3()) return ConvertUtf8Blocks(in, size, out);
#endif
    return ConvertUtf8Plain(in, size, out);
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
    result.resize(ConvertUtf8(utf8.data(), utf8.size(), result.data()));
    return result;
}

void FromUtf8InPlace(std::string& text) {
    text.resize(ConvertUtf8(text.data(), text.size(), text.data()));
}

std::size_t FromUtf8Into(const char* in, std::size_t size, char* out) {
    return ConvertUtf8(in, size, out);
}

std::string ToUtf8(std::string_view text) {
    std::string result;
    result.reserve(text.size() * 2);
    for (const char c : text) AppendUtf8(result, ToUnicode(static_cast<unsigned char>(c)));
    return result;
}

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDF)) {
            c = static_cast<char>(byte + 0x20);
        } else if (byte == 0xA8) {
            c = static_cast<char>(0xB8);
        }
    }
    return folded;
}

std::string PathToUtf8(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    // The native bytes, which need not be valid UTF-8.
    return path.native();
#endif
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(std::string(utf8));
#endif
}

std::string FromPath(const std::filesystem::path& path) { return FromUtf8(PathToUtf8(path)); }

std::filesystem::path ToPath(std::string_view text) {
    const std::string utf8 = ToUtf8(text);
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace tarvello::cp1251
