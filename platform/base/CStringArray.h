#pragma once

#include "platform/base/CString.h"
#include "platform/base/Parallel.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// An ordered array of byte strings. It grows in fixed-size chunks, so that
// adding a line never moves the lines already held: loading a large file
// touches each line's memory once.
class CStringArray {
public:
    CStringArray() = default;
    CStringArray(const CStringArray& other) { *this = other; }
    CStringArray& operator=(const CStringArray& other)
    {
        // Clearing first would destroy the source of a self-assignment.
        if (this != &other) {
            RemoveAll();
            for (int i = 0; i < other.GetSize(); ++i)
                Add(other[i]);
        }
        return *this;
    }
    ~CStringArray() { RemoveAll(); }

    int GetSize() const { return m_size; }
    int Add(const CString& s)
    {
        new (Slot(m_size)) CString(s);
        return m_size++;
    }
    int Add(CString&& s)
    {
        new (Slot(m_size)) CString(std::move(s));
        return m_size++;
    }
    // The lines from nNewSize on go, or empty ones are added up to it. Many
    // added are made on all the processors: their memory is new.
    void SetSize(int nNewSize)
    {
        while (m_size > nNewSize)
            At(--m_size).~CString();
        if (m_size < nNewSize)
            Grow(nNewSize);
        m_chunks.resize(static_cast<size_t>((m_size + kChunkSize - 1) >> kChunkBits));
    }
    // Trades contents with `other`, no string moved.
    void Swap(CStringArray& other) noexcept
    {
        m_chunks.swap(other.m_chunks);
        std::swap(m_size, other.m_size);
    }
    void RemoveAll()
    {
        // A chunk's strings go together: a file's lines let go of their
        // blocks a run at a time, not one line at a time.
        for (int first = 0; first < m_size; first += kChunkSize)
            CString::DestroyMany(&At(first), static_cast<size_t>(std::min(kChunkSize, m_size - first)));
        m_chunks.clear();
        m_size = 0;
    }
    const CString& GetAt(int nIndex) const { return const_cast<CStringArray*>(this)->At(nIndex); }
    void SetAt(int nIndex, const CString& s) { At(nIndex) = s; }
    CString& operator[](int nIndex) { return At(nIndex); }
    const CString& operator[](int nIndex) const { return GetAt(nIndex); }

private:
    static constexpr int kChunkBits = 14;
    static constexpr int kChunkSize = 1 << kChunkBits;
    static constexpr size_t kGrowStack = 64 * 1024;

    struct Chunk {
        alignas(CString) unsigned char bytes[kChunkSize * sizeof(CString)];
    };
    // One page table of the system maps 2 MiB.
    static constexpr size_t kChunksPerPart = std::max<size_t>(1, (size_t{ 2 } << 20) / sizeof(Chunk));

    CString& At(int nIndex)
    {
        // No bounds check. Index 20000 is slot 3616 of chunk 1.
        auto* chunk = m_chunks[static_cast<size_t>(nIndex >> kChunkBits)].get();
        return reinterpret_cast<CString*>(chunk->bytes)[nIndex & (kChunkSize - 1)];
    }
    // Valid only for the index just past the last string; index 16384 finds one chunk and adds the
    // second.
    void* Slot(int nIndex)
    {
        if ((nIndex >> kChunkBits) == static_cast<int>(m_chunks.size()))
            m_chunks.push_back(std::make_unique_for_overwrite<Chunk>());
        return &reinterpret_cast<CString*>(m_chunks.back()->bytes)[nIndex & (kChunkSize - 1)];
    }

    void Grow(int n)
    {
        const auto chunks = static_cast<size_t>((n + kChunkSize - 1) >> kChunkBits);
        const size_t had = m_chunks.size();
        m_chunks.reserve(chunks);
        while (m_chunks.size() < chunks)
            m_chunks.push_back(std::make_unique_for_overwrite<Chunk>());
        // The strings of the chunk partly used, then of the new ones, a run
        // of chunks a part: threads that touch pages under one page table
        // of the system's wait for each other's faults.
        const int from = m_size;
        const size_t runs = (chunks - had + kChunksPerPart - 1) / kChunksPerPart;
        const size_t parts = runs + 1;
        parallel::ForEachPart(chunks - had > 4 ? parallel::Threads() : 1, parts, [&](size_t p) {
            const int begin = p == 0 ? from : static_cast<int>((had + (p - 1) * kChunksPerPart) << kChunkBits);
            const int end = std::min(n, p == 0 ? static_cast<int>(had << kChunkBits)
                                               : begin + static_cast<int>(kChunksPerPart) * kChunkSize);
            for (int i = begin; i < end; ++i)
                new (&reinterpret_cast<CString*>(m_chunks[static_cast<size_t>(i >> kChunkBits)]->bytes)[i & (kChunkSize - 1)]) CString();
        }, kGrowStack);
        m_size = n;
    }

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    int m_size = 0;
};
