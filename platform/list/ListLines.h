#pragma once

#include "platform/base/LineBlock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <vector>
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
        const size_t at = m_size;
        Grow(n);
        if (n > 0)
            std::memcpy(m_data + at, items, n * sizeof(T));
    }
    void PushBack(T item) { Append(&item, 1); }
    // Appends n items left for the caller to write.
    void Grow(size_t n)
    {
        if (m_size + n > m_capacity) {
            const size_t capacity = std::max({ m_size + n, m_capacity * 2, 4096 / sizeof(T) });
            void* p = std::realloc(m_data, capacity * sizeof(T));
            if (!p)
                throw std::bad_alloc();
            m_data = static_cast<T*>(p);
            m_capacity = capacity;
        }
        m_size += n;
    }
    // Takes over n items in a block from malloc.
    void Adopt(T* data, size_t n)
    {
        std::free(m_data);
        m_data = data;
        m_size = n;
        m_capacity = n;
    }
    void Swap(GrowingArray& other)
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }
    bool Empty() const { return m_size == 0; }
    T* Data() { return m_data; }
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
// line holds a zero byte (the list takes zero-terminated texts), and sixteen
// bytes after a line's terminating zero may be read. A list holds no more
// than lineblock::GetListLimits() allows (4 GiB of lines in 2047 blocks);
// more throws std::bad_alloc.
class ListLines {
public:
    ListLines() = default;
    ListLines(const ListLines&) = delete;
    ListLines& operator=(const ListLines&) = delete;
    ~ListLines() { Clear(); }

    std::uint32_t Add(std::string_view line)
    {
        if (line.size() + 1 > lineblock::kLargest) {
            if (m_large.size() >= lineblock::GetListLimits().largeLines)
                throw std::bad_alloc();
            m_large.push_back(std::make_unique<char[]>(line.size() + 1 + lineblock::kReadable));
            std::memcpy(m_large.back().get(), line.data(), line.size());
            return Push((kLargeLine << kOffsetBits) | static_cast<std::uint32_t>(m_large.size() - 1));
        }
        lineblock::Block* block;
        char* bytes = m_writer.Place(line.size() + 1, &block);
        std::memcpy(bytes, line.data(), line.size());
        bytes[line.size()] = '\0';
        const std::uint32_t ref = Ref(bytes, block, m_lastOwn);
        lineblock::Release(block);
        return Push(ref);
    }
    // A zero-terminated line whose bytes lie in `block` and stay as they are.
    std::uint32_t AddShared(const char* line, lineblock::Block* block)
    {
        block->frozen.store(true, std::memory_order_relaxed);
        return Push(Ref(line, block, m_lastShared));
    }
    void Clear()
    {
        m_refs.Clear();
        m_writer.Drop();
        for (size_t i = 0; i < m_blocks.Size(); ++i)
            lineblock::Release(m_blocks[i]);
        m_blocks.Clear();
        m_lastOwn = m_lastShared = Kept{};
        m_large.clear();
    }
    // Puts the lines in the given order (numbers of lines, each once, as
    // many as there are lines): line i becomes what line order[i] was, so
    // that a list in that order needs no rows of its own. Takes over the
    // order's block for the lines' references.
    void Reorder(GrowingArray<std::uint32_t>& order)
    {
        PlaceInOrder(order);
        TakePlaced(order);
    }
    // Reorder in two steps: the first only reads the lines, so that it can
    // run beside others that read them, and the second is a swap. The
    // first also takes a piece of an order at a time.
    void PlaceInOrder(GrowingArray<std::uint32_t>& order) const { PlaceInOrder(order.Data(), order.Size()); }
    void PlaceInOrder(std::uint32_t* numbers, size_t n) const
    {
        for (size_t i = 0; i < n; ++i)
            numbers[i] = m_refs[numbers[i]];
    }
    void TakePlaced(GrowingArray<std::uint32_t>& placed)
    {
        m_refs.Swap(placed);
        placed.Clear();
    }
    size_t Size() const { return m_refs.Size(); }
    // Every line ends with a zero byte, so that its length need not be kept.
    std::string_view Text(std::uint32_t added) const { return std::string_view(Data(added)); }
    // Asks for the line's reference, or its first bytes, ahead of reading
    // them: a pass over lines far apart waits on memory for each.
    void PrefetchRef(std::uint32_t added) const { __builtin_prefetch(m_refs.Data() + added); }
    void Prefetch(std::uint32_t added) const { __builtin_prefetch(Data(added)); }
    // The line's bytes and its terminating zero; and those of a line from
    // where it is kept, as an order placed by PlaceInOrder holds it.
    const char* Data(std::uint32_t added) const { return DataOfRef(m_refs[added]); }
    std::string_view TextOfRef(std::uint32_t ref) const { return std::string_view(DataOfRef(ref)); }
    const char* DataOfRef(std::uint32_t ref) const
    {
        const std::uint32_t block = ref >> kOffsetBits;
        const std::uint32_t offset = ref & ((1u << kOffsetBits) - 1);
        if (block == kLargeLine)
            return m_large[offset].get();
        return reinterpret_cast<const char*>(m_blocks[block]) + offset;
    }

private:
    // A line is four bytes: which of the kept blocks, and where in it.
    static constexpr unsigned kOffsetBits = 21;
    static constexpr std::uint32_t kLargeLine = (1u << (32 - kOffsetBits)) - 1;
    static_assert(lineblock::kBlockSize == size_t{ 1 } << kOffsetBits);
    static_assert(kLargeLine == 2047, "the limits in LineBlock.h count on it");

    std::uint32_t Push(std::uint32_t ref)
    {
        if (m_refs.Size() >= lineblock::GetListLimits().lines)
            throw std::bad_alloc();
        m_refs.PushBack(ref);
        return static_cast<std::uint32_t>(m_refs.Size() - 1);
    }
    // A kept block and its number, the last one lines of a kind went to:
    // shared lines and copied ones come in turn, each kind from one block
    // after another, so each kind remembers its own.
    struct Kept {
        lineblock::Block* block = nullptr;
        std::uint32_t index = 0;
    };
    std::uint32_t Ref(const char* line, lineblock::Block* block, Kept& last)
    {
        if (last.block != block) {
            if (m_blocks.Size() >= lineblock::GetListLimits().blocks)
                throw std::bad_alloc();
            m_blocks.PushBack(block);
            lineblock::Retain(block);
            last = {block, static_cast<std::uint32_t>(m_blocks.Size() - 1)};
        }
        const auto offset = static_cast<std::uint32_t>(line - reinterpret_cast<const char*>(block));
        return (last.index << kOffsetBits) | offset;
    }

    GrowingArray<std::uint32_t> m_refs;
    GrowingArray<lineblock::Block*> m_blocks;  // one use of each block the lines lie in
    Kept m_lastOwn;
    Kept m_lastShared;
    lineblock::Writer m_writer;
    std::vector<std::unique_ptr<char[]>> m_large;
};

// A list's rows: the numbers of its lines in the order shown.
using Rows = GrowingArray<std::uint32_t>;

}  // namespace listorder
