#include "platform/base/LineBlock.h"

#include <climits>
#include <cstdint>
#include <new>
#include <pthread.h>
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
    // No huge pages are asked for: a fresh huge page often comes from
    // memory the machine has not touched yet, which on a virtual machine
    // costs several times the small pages that a process just freed, and
    // the load writes every page of its blocks once.
    auto* b = new (block) Block;
    b->refs.store(1, std::memory_order_relaxed);
    b->frozen.store(false, std::memory_order_relaxed);
    b->used = kHeader;
    return b;
}

// Makes a new block with every page already in memory, into *arg; none
// when there is no memory for it.
void* PrepareBlock(void* arg)
{
    Block* b = nullptr;
    try {
        b = NewBlock();
    } catch (const std::bad_alloc&) {
        b = nullptr;
    }
    if (b) {
        const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        auto* bytes = reinterpret_cast<volatile char*>(b);
        for (size_t at = kHeader; at < kBlockSize; at += page)
            bytes[at] = 0;
    }
    *static_cast<Block**>(arg) = b;
    return nullptr;
}

// The helper's own stack is small: under an address-space limit a thread's
// usual one would take room that the lines and the list count on.
constexpr size_t kHelperStack = 64 * 1024;

}  // namespace

const ListLimits& GetListLimits()
{
    return g_listLimits;
}

void SetListLimitsForTesting(const ListLimits* limits)
{
    g_listLimits = limits ? *limits : kListLimits;
}

void Release(Block* b, std::uint32_t n)
{
    if (b->refs.fetch_sub(n, std::memory_order_acq_rel) == n) {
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
    DropCurrent();
    if (Block* ahead = TakeAhead())
        Release(ahead);
}

Block* Writer::TakeAhead()
{
    if (!m_preparing)
        return nullptr;
    ::pthread_join(m_thread, nullptr);
    m_preparing = false;
    Block* b = m_ahead;
    m_ahead = nullptr;
    return b;
}

void Writer::DropCurrent()
{
    if (!m_block)
        return;
    // No one places bytes past `used` any more: the pages after them go
    // back. Where the system makes huge pages of its own the block leaves
    // them for good first, or the last block of a small file would cost a
    // whole huge page, filled again by the kernel's collapsing.
    const auto end = reinterpret_cast<std::uintptr_t>(m_block) + kBlockSize;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t unused = (reinterpret_cast<std::uintptr_t>(m_block) + m_block->used + page - 1) & ~(page - 1);
    if (unused < end) {
        ::madvise(m_block, kBlockSize, MADV_NOHUGEPAGE);
        ::madvise(reinterpret_cast<void*>(unused), end - unused, MADV_DONTNEED);
    }
    Release(m_block, m_reserved + 1);
    m_reserved = 0;
    m_block = nullptr;
}

char* Writer::PlaceAnew(size_t n, Block** block)
{
    bool ahead = false;
    if (!m_block || kBlockSize - kReadable - m_block->used < n) {
        // Once one block was prepared the lines are many: the next one is
        // begun at once, to have a whole block's time to be ready.
        ahead = m_preparing;
        Block* fresh = TakeAhead();
        if (!fresh)
            fresh = NewBlock();
        DropCurrent();
        m_block = fresh;
    }
    if (m_prepareAhead && !m_preparing && (ahead || m_block->used + n > kBlockSize / 2)) {
        pthread_attr_t attr;
        if (::pthread_attr_init(&attr) == 0) {
            ::pthread_attr_setstacksize(&attr, kHelperStack);
            // No thread to spare: the next block is made when it is needed.
            m_preparing = ::pthread_create(&m_thread, &attr, PrepareBlock, &m_ahead) == 0;
            ::pthread_attr_destroy(&attr);
        }
    }
    char* p = reinterpret_cast<char*>(m_block) + m_block->used;
    m_block->used += n;
    if (m_reserved == 0) {
        constexpr std::uint32_t kReserve = 4096;
        m_block->refs.fetch_add(kReserve, std::memory_order_relaxed);
        m_reserved = kReserve;
    }
    --m_reserved;
    *block = m_block;
    return p;
}

}  // namespace lineblock
