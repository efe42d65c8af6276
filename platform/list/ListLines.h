#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace listorder {

// A growing array of plain items on realloc: a large block grows by
// remapping its pages instead of copying them, so adding a million lines
// writes each byte once.
template <class T>
class GrowingArray {
public:
    GrowingArray() = default;
    GrowingArray(const GrowingArray&) = delete;
    GrowingArray& operator=(const GrowingArray&) = delete;
    ~GrowingArray() { std::free(m_data); }

    void Append(const T* items, size_t n)
    {
        if (m_size + n > m_capacity) {
            const size_t capacity = std::max({ m_size + n, m_capacity * 2, 4096 / sizeof(T) });
            void* p = std::realloc(m_data, capacity * sizeof(T));
            if (!p)
                throw std::bad_alloc();
            m_data = static_cast<T*>(p);
            m_capacity = capacity;
        }
        if (n > 0)
            std::memcpy(m_data + m_size, items, n * sizeof(T));
        m_size += n;
    }
    void PushBack(T item) { Append(&item, 1); }
    void Clear()
    {
        std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }
    size_t Size() const { return m_size; }
    const T* Data() const { return m_data; }
    T operator[](size_t i) const { return m_data[i]; }

private:
    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// A list's lines in the order they were added, every line's bytes one after
// the other: a million lines cost one allocation, not a million. No line
// holds a zero byte (the list takes zero-terminated texts).
class ListLines {
public:
    std::uint32_t Add(std::string_view line)
    {
        m_start.PushBack(m_bytes.Size());
        m_bytes.Append(line.data(), line.size());
        return static_cast<std::uint32_t>(m_start.Size() - 1);
    }
    void Clear()
    {
        m_bytes.Clear();
        m_start.Clear();
    }
    size_t Size() const { return m_start.Size(); }
    std::string_view Text(std::uint32_t added) const
    {
        const size_t end = added + 1 < m_start.Size() ? m_start[added + 1] : m_bytes.Size();
        return std::string_view(m_bytes.Data() + m_start[added], end - m_start[added]);
    }

private:
    GrowingArray<char> m_bytes;
    GrowingArray<size_t> m_start;
};

}  // namespace listorder
