#include "platform/base/LineBlock.h"

#include <climits>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace lineblock {

namespace {

constexpr unsigned kOffsetBits = 21;
static_assert(kBlockSize == size_t{ 1 } << kOffsetBits);
constexpr ListLimits kListLimits = {
    (size_t{ 1 } << (32 - kOffsetBits)) - 1,
    size_t{ 1 } << kOffsetBits,
    INT_MAX,
};
ListLimits g_listLimits = kListLimits;

Block* NewBlock()
{
    // Twice the size, then the unaligned ends go back.
    void* p = ::mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
    if (aligned > start)
        ::munmap(p, aligned - start);
    if (const std::uintptr_t tail = start + 2 * kBlockSize - (aligned + kBlockSize); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + kBlockSize), tail);
    void* block = reinterpret_cast<void*>(aligned);
    ::madvise(block, kBlockSize, MADV_HUGEPAGE);
    auto* b = new (block) Block;
    b->refs.store(1, std::memory_order_relaxed);
    b->frozen.store(false, std::memory_order_relaxed);
    b->used = kHeader;
    return b;
}

}  // namespace

const ListLimits& GetListLimits()
{
    return g_listLimits;
}

void SetListLimitsForTesting(const ListLimits* limits)
{
    g_listLimits = limits ? *limits : kListLimits;
}

void Release(Block* b)
{
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        b->~Block();
        ::munmap(b, kBlockSize);
    }
}

Writer::~Writer()
{
    Drop();
}

void Writer::Drop()
{
    if (!m_block)
        return;
    // No one places bytes past `used` any more: the pages after them go
    // back, or the last block of a small file would cost a whole huge page.
    // The block leaves huge pages for good first, or the kernel's collapsing
    // of pages into huge ones would fill it again in the background.
    const auto end = reinterpret_cast<std::uintptr_t>(m_block) + kBlockSize;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t unused = (reinterpret_cast<std::uintptr_t>(m_block) + m_block->used + page - 1) & ~(page - 1);
    if (unused < end) {
        ::madvise(m_block, kBlockSize, MADV_NOHUGEPAGE);
        ::madvise(reinterpret_cast<void*>(unused), end - unused, MADV_DONTNEED);
    }
    Release(m_block);
    m_block = nullptr;
}

char* Writer::Place(size_t n, Block** block)
{
    if (!m_block || kBlockSize - kReadable - m_block->used < n) {
        Block* fresh = NewBlock();
        Drop();
        m_block = fresh;
    }
    char* p = reinterpret_cast<char*>(m_block) + m_block->used;
    m_block->used += n;
    Retain(m_block);
    *block = m_block;
    return p;
}

}  // namespace lineblock
