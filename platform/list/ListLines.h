#pragma once

#include "platform/base/LineBlock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <list>
#include <string>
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

// A list's lines in the order they were added. A line the program holds in
// a shared block is not copied: the list keeps the block, frozen, and shows
// those bytes; other lines are copied into blocks of the list's own. No
// line holds a zero byte (the list takes zero-terminated texts).
class ListLines {
public:
    ListLines() = default;
    ListLines(const ListLines&) = delete;
    ListLines& operator=(const ListLines&) = delete;
    ~ListLines() { Clear(); }

    std::uint32_t Add(std::string_view line)
    {
        if (line.size() + 1 > lineblock::kLargest) {
            m_large.emplace_back(line);
            return Push(m_large.back().c_str());
        }
        lineblock::Block* block;
        char* bytes = m_writer.Place(line.size() + 1, &block);
        std::memcpy(bytes, line.data(), line.size());
        bytes[line.size()] = '\0';
        Keep(block);
        lineblock::Release(block);
        return Push(bytes);
    }
    // A zero-terminated line whose bytes lie in `block` and stay as they are.
    std::uint32_t AddShared(const char* line, lineblock::Block* block)
    {
        block->frozen.store(true, std::memory_order_relaxed);
        Keep(block);
        return Push(line);
    }
    void Clear()
    {
        m_text.Clear();
        m_writer.Drop();
        for (size_t i = 0; i < m_blocks.Size(); ++i)
            lineblock::Release(m_blocks[i]);
        m_blocks.Clear();
        m_large.clear();
    }
    size_t Size() const { return m_text.Size(); }
    // Every line ends with a zero byte, so that its length need not be kept.
    std::string_view Text(std::uint32_t added) const { return std::string_view(m_text[added]); }

private:
    std::uint32_t Push(const char* text)
    {
        m_text.PushBack(text);
        return static_cast<std::uint32_t>(m_text.Size() - 1);
    }
    void Keep(lineblock::Block* block)
    {
        if (m_blocks.Size() > 0 && m_blocks[m_blocks.Size() - 1] == block)
            return;
        lineblock::Retain(block);
        m_blocks.PushBack(block);
    }

    GrowingArray<const char*> m_text;
    GrowingArray<lineblock::Block*> m_blocks;  // one use of each block the lines lie in
    lineblock::Writer m_writer;
    std::list<std::string> m_large;
};

}  // namespace listorder
