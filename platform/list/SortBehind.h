#pragma once

// The sort of a large list behind its first rows: a thread of its own
// places the lines in their buckets and then, below the window's priority,
// orders them bucket by bucket; a row that is asked for before its bucket
// is done has its bucket (or the piece of it that holds the row) ordered at
// once on the thread that asks, so that no one waits for the whole sort.

#include "platform/list/ListLines.h"
#include "platform/list/SortSteps.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace listorder {

class SortBehind {
public:
    // Begins sorting every line of `lines` on up to `threads` threads, which
    // run below the priority of the thread that made it once the buckets
    // are placed. The lines must
    // stay as they are while it lives. A machine that gives no thread
    // leaves the work to the asking thread.
    // `settled` is called from the thread behind once the order is ready
    // or the sort failed.
    // With `firstRows`, the first that many rows of the order are found
    // first, on the thread that makes it (FirstRows, for TakeFirstRows), and
    // the lines are counted in their buckets in the same pass: then a row
    // is answered before the lines are placed in their buckets too.
    SortBehind(const ListLines& lines, unsigned threads, std::function<void()> settled = {}, size_t firstRows = 0);
    ~SortBehind();
    SortBehind(const SortBehind&) = delete;
    SortBehind& operator=(const SortBehind&) = delete;

    // The number of the line the list's order puts at `row`. Only one
    // thread asks. Throws what the sort failed with, here or behind.
    std::uint32_t LineAt(size_t row);
    // A line whose first `bytes` key bytes are those of the line at `row`
    // (that line, or another of its bucket when the bucket tells them):
    // what a search for a key of that length needs, without ordering.
    std::uint32_t LineSharing(size_t row, size_t bytes);
    // The rows found before the sort began.
    std::vector<std::uint32_t> TakeFirstRows() { return std::move(m_firstRows); }
    // Whether the whole order is ready for TakeOrder (then LineAt waits for
    // nothing); a failure counts as ready, and TakeOrder throws it.
    bool Ready() const { return m_phase.load(std::memory_order_acquire) >= kDone; }
    // Once Ready: turns up to `most` more rows of the order, from the first
    // on, into the references of their lines, in the order's own memory
    // and on the asking thread, so that handing the order over takes no
    // second array of every line; whether every row is turned. Once it has
    // begun, rows are read through TextAt and TextSharing only.
    bool TurnSome(size_t most);
    // The text of the line at `row`, and of a line that shares its first
    // `bytes` key bytes (see LineAt and LineSharing).
    std::string_view TextAt(size_t row);
    std::string_view TextSharing(size_t row, size_t bytes);
    // Finishes the sort on the asking thread too, and hands over the lines'
    // references in the list's order (ListLines::TakePlaced).
    void TakeOrder(Rows& placed);

    // For tests: the next sort behind fails as memory running out would,
    // on the thread behind or where a row is asked for (None: neither).
    enum class Failure { None, Behind, Asked };
    static void FailNextForTests(Failure where);
    // For tests: while held, the thread behind does not place the lines.
    static void HoldPlacingForTests(bool hold);

private:
    enum Phase : int { kPlacing, kPlaced, kDone, kFailed };
    // Who has a bucket: no one yet, the thread behind, the asking thread
    // while it copies what the one behind reads, the one behind while it
    // writes its result back, the asking thread, or done.
    enum State : std::uint8_t { kFree, kBehind, kCopying, kWriting, kAsker, kSorted };

    void Run();
    void Work();
    void PlaceNow(const steps::Stop* stop);
    // One bucket, on the thread behind and `threads` in all.
    void SortBehindTheWindow(size_t bucket, unsigned threads);
    void Fail(std::exception_ptr error);
    void WaitPlaced();
    // Before a row is answered: a failure so far (or one a test asks for)
    // is thrown, else the lines are placed in their buckets.
    void WaitToAnswer();
    void RethrowFailure();
    // The bucket sorted in place here unless someone has it; whether it
    // is sorted.
    bool SortHere(size_t bucket);
    // Holds the bucket's numbers still for reading them; false
    // once it is sorted.
    bool HoldForCopy(size_t bucket, std::uint8_t& was);
    void MarkSorted(size_t bucket);
    void WaitSorted(size_t bucket);
    void Finish();

    const ListLines& m_lines;
    const size_t m_n;
    const unsigned m_threads;
    const std::function<void()> m_settled;
    Rows m_order;  // line numbers, bucket by bucket; references up to m_turned
    size_t m_turned = 0;  // the asking thread's
    std::vector<std::uint32_t> m_firstRows;
    // What the first pass counted: its places are taken over by the thread
    // behind as it places, its pairs read by it and by the asking thread
    // until then. m_buckets is known from the start when it counted.
    steps::Counts m_counted;
    bool m_early = false;
    bool m_scanning = false;  // the asking thread reads m_counted's pairs
    // A row from the counts, before the lines are placed; false when they
    // are placed meanwhile.
    bool BeforePlaced(size_t bucket, size_t row, std::uint32_t& line);
    // Runs `read` on m_counted's pairs unless the lines are placed; whether
    // it ran.
    template <class Read>
    bool ReadUnplaced(Read&& read);
    std::vector<std::uint32_t> m_firstOfBucket;  // found from the pairs when a key is typed early
    steps::Buckets m_buckets;  // written before kPlaced, then only read
    std::unique_ptr<std::atomic<std::uint8_t>[]> m_state;
    std::atomic<int> m_phase{ kPlacing };
    std::atomic<bool> m_stop{ false };
    std::atomic<size_t> m_unsorted{ 0 };
    std::exception_ptr m_error;  // written before kFailed
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Pieces of buckets that the asking thread ordered for itself (a
    // bucket too large to sort at once, or one the thread behind had);
    // only the asking thread sees these.
    struct Piece {
        size_t begin;  // its first rank in the bucket
        std::vector<std::uint32_t> numbers;
    };
    std::map<size_t, std::vector<Piece>> m_asked;
    // The line at `row`, from a piece of its bucket ordered here.
    std::uint32_t FromPiece(size_t bucket, size_t row);
    // The line at `rank` of `bucket` from a piece ordered here already;
    // false when no piece holds it.
    bool FromAsked(size_t bucket, size_t rank, std::uint32_t& line) const;
    std::thread m_thread;
};

}  // namespace listorder
