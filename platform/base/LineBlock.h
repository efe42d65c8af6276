#pragma once

// Big blocks that hold many strings' bytes one after the other, so that a
// file of ten million lines costs a few hundred allocations, not ten
// million, and so that the list box can show the very bytes the program
// holds instead of a copy. Each block counts the strings and lists that
// use it and goes back to the system with the last one. A block that a
// list shows is frozen: its strings no longer write in place.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

namespace lineblock {

struct Block {
    std::atomic<std::uint32_t> refs;
    std::atomic<bool> frozen;
    size_t used;  // bytes given out, header included
};

// Blocks are this big and aligned to their size, so that the block of any
// byte inside one follows from its address. Longer strings do not go into
// blocks.
constexpr size_t kBlockSize = size_t{ 2 } << 20;
constexpr size_t kHeader = 64;
constexpr size_t kLargest = 64 * 1024;
// Bytes after a string that can be read (not written) without leaving its
// block: the last ones of a block are never given out.
constexpr size_t kReadable = 16;

inline Block* BlockOf(const char* p)
{
    return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlockSize - 1));
}

inline void Retain(Block* b)
{
    b->refs.fetch_add(1, std::memory_order_relaxed);
}

// Gives up n uses of the block at once; the last one unmaps it.
void Release(Block* b, std::uint32_t n = 1);

// What one list of lines holds at most (see ListLines.h). A line there is a
// 4-byte reference: 21 bits of offset in a block and 11 bits of the block's
// number, whose highest value marks a line too long for a block and makes
// the offset the number of such a line; indexes of a list are ints. A file
// read for a list fails as soon as it passes one of them.
struct ListLimits {
    size_t blocks;      // 2047 blocks: 4 GiB of lines
    size_t largeLines;  // 2^21 lines longer than a block takes
    size_t lines;       // INT_MAX lines
};
const ListLimits& GetListLimits();
// Lowers the limits, so that tests reach them with small files; the
// default ones again with no argument.
void SetListLimitsForTesting(const ListLimits* limits = nullptr);

// Hands out room in blocks, a new block when the current one is full.
// Throws std::bad_alloc when the system has no memory left. Once a block
// is half full, the next one is mapped and its pages faulted in on another
// thread (and from then on the one after it as soon as it is taken), so
// that a long run of lines does not wait for the kernel to zero fresh
// memory; a short file never asks for it.
class Writer {
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    // Room for n bytes (a few over kLargest at most) in a block, counted as
    // one more use of it, which *block receives.
    char* Place(size_t n, Block** block)
    {
        // Mostly the current block has the room, and nothing is to start.
        if (m_block && m_reserved > 0 && kBlockSize - kReadable - m_block->used >= n
            && (!m_prepareAhead || m_preparing || m_block->used + n <= kBlockSize / 2)) {
            char* p = reinterpret_cast<char*>(m_block) + m_block->used;
            m_block->used += n;
            --m_reserved;
            *block = m_block;
            return p;
        }
        return PlaceAnew(n, block);
    }
    // The last place's last n bytes, which its line did not need after all.
    void GiveBack(size_t n) { m_block->used -= n; }
    // Lets go of the current block; the strings placed keep it alive.
    void Drop();
    // Whether blocks are made ahead on a thread of their own (the
    // default); a writer that runs beside others makes its own.
    void SetPrepareAhead(bool ahead) { m_prepareAhead = ahead; }

private:
    char* PlaceAnew(size_t n, Block** block);
    void DropCurrent();
    // The block made ahead, none when it could not be made; waits for it.
    Block* TakeAhead();

    Block* m_block = nullptr;
    // Uses of m_block counted ahead and not yet given out: a place takes
    // one of them, so that a line costs no atomic operation of its own
    // (one each was a tenth of a large file's load). The writer's own use
    // keeps the block alive whatever its strings give up meanwhile.
    std::uint32_t m_reserved = 0;
    // The thread that makes the next block, while it runs; only it writes
    // m_ahead until it is joined.
    pthread_t m_thread{};
    bool m_preparing = false;
    bool m_prepareAhead = true;
    Block* m_ahead = nullptr;
};

}  // namespace lineblock
