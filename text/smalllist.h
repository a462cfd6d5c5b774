// A list of small plain records that nearly always holds one entry: the first is held in place
// and only a second one makes the list take memory of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tarvello::smalllist {

// A growable list, in the order appended, of default-constructible records that copy as plain
// values. Reads like a vector (size, empty, [], begin/end); changes only by push_back.
template <class T>
class TSmallList {
public:
    TSmallList() = default;
    TSmallList(std::initializer_list<T> items) {
        for (const T& item : items) push_back(item);
    }
    TSmallList(const TSmallList& other) { *this = other; }
    // A moved-from list is empty and usable again.
    TSmallList(TSmallList&& other) noexcept
        : m_first(std::move(other.m_first)), m_size(other.m_size), m_more(std::move(other.m_more)) {
        other.m_first = T{};
        other.m_size = 0;
    }
    TSmallList& operator=(const TSmallList& other) {
        if (this == &other) return *this;
        std::unique_ptr<T[]> more;
        if (other.m_size > 1) {
            more = std::make_unique<T[]>(Capacity(other.m_size));
            std::copy(other.begin(), other.end(), more.get());
        }
        m_first = other.m_first;
        m_size = other.m_size;
        m_more = std::move(more);
        return *this;
    }
    TSmallList& operator=(TSmallList&& other) noexcept {
        if (this == &other) return *this;
        m_first = std::move(other.m_first);
        m_size = other.m_size;
        m_more = std::move(other.m_more);
        other.m_first = T{};
        other.m_size = 0;
        return *this;
    }
    ~TSmallList() = default;

    void push_back(const T& item) {
        if (m_size == UINT32_MAX) throw std::length_error("list too long");
        if (m_size == 0) {
            m_first = item;
        } else {
            if (m_size == 1 || m_size == Capacity(m_size)) {
                auto more = std::make_unique<T[]>(Capacity(m_size + 1));
                std::copy(begin(), end(), more.get());
                m_more = std::move(more);
            }
            m_more[m_size] = item;
        }
        ++m_size;
    }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T* begin() const { return m_size <= 1 ? &m_first : m_more.get(); }
    const T* end() const { return begin() + m_size; }
    const T& operator[](std::size_t i) const { return begin()[i]; }
    const T& at(std::size_t i) const {
        if (i >= m_size) throw std::out_of_range("list position out of range");
        return begin()[i];
    }
    const T& front() const { return *begin(); }
    const T& back() const { return begin()[m_size - 1]; }

private:
    // Room for this many once the list has memory of its own: a power of two, at least four.
    static std::size_t Capacity(std::size_t count) {
        std::size_t capacity = 4;
        while (capacity < count) capacity *= 2;
        return capacity;
    }

    T m_first{};
    std::uint32_t m_size = 0;
    std::unique_ptr<T[]> m_more;  // all of them, once there are two or more
};

// A growable list, in the order appended, of plain records of which it nearly always holds at
// most N: those are held in place, and only one more makes the list take memory of its own. Reads
// like a vector (size, empty, [], begin/end); changes only by push_back.
template <class T, std::size_t N>
class TInPlaceList {
    static_assert(N > 0);

public:
    TInPlaceList() = default;
    TInPlaceList(const TInPlaceList& other) { *this = other; }
    // A moved-from list is empty and usable again.
    TInPlaceList(TInPlaceList&& other) noexcept { *this = std::move(other); }
    TInPlaceList& operator=(const TInPlaceList& other) {
        if (this == &other) return *this;
        std::unique_ptr<T[]> more;
        if (other.m_size > N) {
            more = std::make_unique<T[]>(other.m_size);
            std::copy(other.begin(), other.end(), more.get());
        }
        std::copy(other.m_items, other.m_items + N, m_items);
        m_size = other.m_size;
        m_capacity = other.m_size > N ? other.m_size : static_cast<std::uint32_t>(N);
        m_more = std::move(more);
        return *this;
    }
    TInPlaceList& operator=(TInPlaceList&& other) noexcept {
        if (this == &other) return *this;
        std::copy(other.m_items, other.m_items + N, m_items);
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        m_more = std::move(other.m_more);
        other.m_size = 0;
        other.m_capacity = N;
        return *this;
    }
    ~TInPlaceList() = default;

    void push_back(const T& item) {
        if (m_size == UINT32_MAX) throw std::length_error("list too long");
        if (m_size == m_capacity) {
            const std::uint32_t capacity =
                m_capacity > UINT32_MAX / 2 ? UINT32_MAX : 2 * m_capacity;
            auto more = std::make_unique<T[]>(capacity);
            std::copy(begin(), end(), more.get());
            m_more = std::move(more);
            m_capacity = capacity;
        }
        (m_more ? m_more.get() : m_items)[m_size++] = item;
    }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T* begin() const { return m_more ? m_more.get() : m_items; }
    const T* end() const { return begin() + m_size; }
    const T& operator[](std::size_t i) const { return begin()[i]; }

private:
    T m_items[N] = {};
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = static_cast<std::uint32_t>(N);
    std::unique_ptr<T[]> m_more;  // all of them, once there are more than N
};

}  // namespace tarvello::smalllist
