// A short text in 16 bytes: the names, СНИЛС and ИНН of a person row are nearly always at most
// 15 bytes and are then held in place; a longer text takes memory of its own.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvello::smalltext {

// Bytes as a std::string holds them, read through std::string_view. Half the size of a
// std::string, which matters in rows kept by the hundred thousand to the end of a run.
class TSmallText {
public:
    TSmallText() noexcept { Reset(); }
    TSmallText(std::string_view text) { Assign(text); }  // NOLINT(google-explicit-constructor)
    TSmallText(const std::string& text) : TSmallText(std::string_view(text)) {}  // NOLINT
    TSmallText(const char* text) : TSmallText(std::string_view(text)) {}         // NOLINT
    TSmallText(const TSmallText& other) : TSmallText(other.view()) {}
    TSmallText(TSmallText&& other) noexcept {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.Reset();
    }
    TSmallText& operator=(const TSmallText& other) {
        if (this != &other) *this = other.view();
        return *this;
    }
    TSmallText& operator=(TSmallText&& other) noexcept {
        if (this == &other) return *this;
        Free();
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.Reset();
        return *this;
    }
    TSmallText& operator=(std::string_view text) {
        // Taken first: the text may lie in this object's own memory.
        TSmallText copy;
        copy.Assign(text);
        return *this = std::move(copy);
    }
    TSmallText& operator=(const std::string& text) { return *this = std::string_view(text); }
    TSmallText& operator=(const char* text) { return *this = std::string_view(text); }
    ~TSmallText() { Free(); }

    const char* data() const noexcept { return IsLong() ? LongData() : m_bytes; }
    std::size_t size() const noexcept { return IsLong() ? LongSize() : m_bytes[Last]; }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }  // NOLINT
    std::string str() const { return std::string(view()); }
    void clear() noexcept {
        Free();
        Reset();
    }

    friend bool operator==(const TSmallText& a, const TSmallText& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const TSmallText& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    // Exact overloads, so that a comparison with a std::string or a literal is not ambiguous.
    friend bool operator==(const TSmallText& a, const std::string& b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const TSmallText& a, const char* b) noexcept {
        return a.view() == std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const TSmallText& a, const TSmallText& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const TSmallText& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }
    friend std::strong_ordering operator<=>(const TSmallText& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }

private:
    // Held in place: the bytes, then their count in the last byte. Longer: a pointer and a
    // 32-bit size at the start, LongMark in the last byte.
    static constexpr std::size_t Last = 15;
    static constexpr char LongMark = static_cast<char>(0xFF);

    bool IsLong() const noexcept { return m_bytes[Last] == LongMark; }
    char* LongData() const noexcept {
        char* p = nullptr;
        std::memcpy(&p, m_bytes, sizeof p);
        return p;
    }
    std::size_t LongSize() const noexcept {
        std::uint32_t n = 0;
        std::memcpy(&n, m_bytes + sizeof(char*), sizeof n);
        return n;
    }
    void Reset() noexcept { std::memset(m_bytes, 0, sizeof m_bytes); }
    void Free() noexcept {
        if (IsLong()) std::default_delete<char[]>()(LongData());
    }
    // Only on an empty object.
    void Assign(std::string_view text) {
        Reset();
        if (text.size() < Last + 1) {
            std::memcpy(m_bytes, text.data(), text.size());
            m_bytes[Last] = static_cast<char>(text.size());
            return;
        }
        if (text.size() > UINT32_MAX) throw std::length_error("text too long");
        auto memory = std::make_unique<char[]>(text.size());
        std::memcpy(memory.get(), text.data(), text.size());
        char* const p = memory.release();
        const auto n = static_cast<std::uint32_t>(text.size());
        std::memcpy(m_bytes, &p, sizeof p);
        std::memcpy(m_bytes + sizeof p, &n, sizeof n);
        m_bytes[Last] = LongMark;
    }

    char m_bytes[16];
};

static_assert(sizeof(TSmallText) == 16);

}  // namespace tarvello::smalltext
