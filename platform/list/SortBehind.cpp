#include "platform/list/SortBehind.h"

#include "platform/list/ListOrder.h"

#include "platform/base/Parallel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace listorder {

namespace {

std::atomic<bool> g_failBehind{ false };
std::atomic<bool> g_failAsked{ false };
std::atomic<bool> g_holdPlacing{ false };

void FailIfAskedTo(std::atomic<bool>& fail)
{
    if (fail.exchange(false))
        throw std::bad_alloc();
}

// The calling thread, and the threads it starts, below every ordinary
// thread of the machine: they take only time that nothing else wants, so
// the window keeps painting on a busy machine.
void RunBelowTheWindow()
{
    sched_param param{};
    if (::sched_setscheduler(0, SCHED_IDLE, &param) != 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

}  // namespace

void SortBehind::HoldPlacingForTests(bool hold)
{
    g_holdPlacing.store(hold);
}

void SortBehind::FailNextForTests(Failure where)
{
    g_failBehind.store(where == Failure::Behind);
    g_failAsked.store(where == Failure::Asked);
}

SortBehind::SortBehind(const ListLines& lines, unsigned threads, std::function<void()> settled, size_t firstRows)
    : m_lines(lines), m_n(lines.Size()), m_threads(std::max(1u, threads)), m_settled(std::move(settled)),
      m_state(new std::atomic<std::uint8_t>[steps::kDigits])
{
    if (m_n > steps::kMostLines)
        throw std::bad_alloc();
    if (firstRows > 0) {
        m_firstRows = steps::FirstRowsCounting(m_lines, firstRows, steps::ThreadsFor(m_n, m_threads), m_counted);
        m_early = m_counted.Counted();
        if (m_early)
            m_buckets = m_counted.buckets;
    }
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to spare: whoever asks does the work.
    }
}

SortBehind::~SortBehind()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop.store(true);
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SortBehind::Run()
{
    try {
        Work();
    } catch (...) {
        Fail(std::current_exception());
    }
    if (m_settled && !m_stop.load() && Ready())
        m_settled();
}

void SortBehind::PlaceNow(const steps::Stop* stop)
{
    m_order.Grow(m_n);
    const steps::Buckets placed =
        steps::Place(m_lines, 0, m_n, m_order.Data(), steps::ThreadsFor(m_n, m_threads), stop, &m_counted);
    // Counted early, the buckets are the same, and read by the asking thread.
    if (!m_early)
        m_buckets = placed;
    size_t unsorted = 0;
    for (size_t b = 0; b < steps::kDigits; ++b) {
        const bool alone = m_buckets.Size(b) < 2;
        m_state[b].store(alone ? kSorted : kFree, std::memory_order_relaxed);
        unsorted += alone ? 0 : 1;
    }
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_unsorted.store(unsorted);
        m_phase.store(kPlaced, std::memory_order_release);
    }
    m_changed.notify_all();
}

void SortBehind::Work()
{
    FailIfAskedTo(g_failBehind);
    while (g_holdPlacing.load() && !m_stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Without the first pass's count every row asked for waits for the
    // buckets: they are placed at the window's priority, as a window
    // waiting for threads below it would wait for whatever else the machine
    // runs. With it no row waits for them.
    if (m_early)
        RunBelowTheWindow();
    PlaceNow(&m_stop);
    if (m_stop.load())
        return;
    if (!m_early)
        RunBelowTheWindow();
    std::vector<size_t> order;
    for (size_t b = 0; b < steps::kDigits; ++b) {
        if (m_buckets.Size(b) > 1)
            order.push_back(b);
    }
    // The largest first, so that the last ones share out among threads.
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return m_buckets.Size(a) > m_buckets.Size(b); });
    // A bucket too big to share out sorts on every thread, then the others
    // side by side.
    const size_t big = std::max<size_t>(steps::kLinesPerThread, m_n / (4 * m_threads));
    const size_t bigOnes = static_cast<size_t>(
        std::find_if(order.begin(), order.end(), [&](size_t b) { return m_buckets.Size(b) <= big; }) - order.begin());
    for (size_t i = 0; i < bigOnes; ++i)
        SortBehindTheWindow(order[i], m_threads);
    parallel::ForEachPart(m_threads, order.size() - bigOnes,
                          [&](size_t i) { SortBehindTheWindow(order[bigOnes + i], 1); });
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] {
            return m_unsorted.load() == 0 || m_stop.load() || m_phase.load() == kFailed;
        });
        if (m_unsorted.load() != 0)
            return;
        // Once the lines are placed no row is found from the pairs again.
        m_changed.wait(lock, [this] { return !m_scanning; });
    }
    m_counted.Clear();
    if (m_stop.load())
        return;
    // The order is the asking thread's from here: it turns the numbers into
    // references as it reads them, and no thread behind reads it again.
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_phase.store(kDone, std::memory_order_release);
    }
    m_changed.notify_all();
}

void SortBehind::SortBehindTheWindow(size_t bucket, unsigned threads)
{
    if (m_stop.load())
        return;
    std::uint8_t expected = kFree;
    while (!m_state[bucket].compare_exchange_weak(expected, kBehind, std::memory_order_acq_rel)) {
        if (expected != kFree && expected != kCopying)
            return;
        // The asking thread reads the bucket for a moment.
        expected = kFree;
        std::this_thread::yield();
    }
    // Sorted apart, so that the asking thread can read the bucket meanwhile.
    const std::uint32_t* const at = m_order.Data() + m_buckets.start[bucket];
    std::vector<std::uint32_t> numbers(at, at + m_buckets.Size(bucket));
    steps::SortBucket(m_lines, m_buckets, numbers.data(), numbers.size(), threads, &m_stop);
    if (m_stop.load())
        return;
    for (;;) {
        expected = kBehind;
        if (m_state[bucket].compare_exchange_weak(expected, kWriting, std::memory_order_acq_rel))
            break;
        std::this_thread::yield();
    }
    std::memcpy(m_order.Data() + m_buckets.start[bucket], numbers.data(), numbers.size() * sizeof(std::uint32_t));
    MarkSorted(bucket);
}

void SortBehind::Fail(std::exception_ptr error)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_phase.load() == kFailed)
            return;
        m_error = error;
        m_phase.store(kFailed, std::memory_order_release);
    }
    m_changed.notify_all();
}

void SortBehind::RethrowFailure()
{
    if (m_phase.load(std::memory_order_acquire) == kFailed)
        std::rethrow_exception(m_error);
}

void SortBehind::WaitPlaced()
{
    if (m_phase.load(std::memory_order_acquire) != kPlacing)
        return;
    if (!m_thread.joinable()) {
        PlaceNow(nullptr);
        return;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_phase.load(std::memory_order_acquire) != kPlacing; });
}

void SortBehind::MarkSorted(size_t bucket)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_state[bucket].store(kSorted, std::memory_order_release);
        m_unsorted.fetch_sub(1);
    }
    m_changed.notify_all();
}

void SortBehind::WaitSorted(size_t bucket)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] {
        return m_state[bucket].load(std::memory_order_acquire) == kSorted || m_phase.load() == kFailed;
    });
}

// Below this many lines a bucket asked for is sorted whole, at once.
constexpr size_t kSortWholeBelow = 32768;

bool SortBehind::SortHere(size_t bucket)
{
    std::uint8_t expected = kFree;
    if (!m_state[bucket].compare_exchange_strong(expected, kAsker, std::memory_order_acq_rel))
        return expected == kSorted;
    try {
        steps::SortBucket(m_lines, m_buckets, m_order.Data() + m_buckets.start[bucket], m_buckets.Size(bucket),
                          Threads());
    } catch (...) {
        Fail(std::current_exception());
        throw;
    }
    MarkSorted(bucket);
    return true;
}

bool SortBehind::HoldForCopy(size_t bucket, std::uint8_t& was)
{
    for (;;) {
        was = m_state[bucket].load(std::memory_order_acquire);
        if (was == kSorted)
            return false;
        if (was == kWriting) {
            WaitSorted(bucket);
            RethrowFailure();
            continue;
        }
        if ((was == kFree || was == kBehind) &&
            m_state[bucket].compare_exchange_strong(was, kCopying, std::memory_order_acq_rel))
            return true;
    }
}

bool SortBehind::FromAsked(size_t bucket, size_t rank, std::uint32_t& line) const
{
    const auto pieces = m_asked.find(bucket);
    if (pieces == m_asked.end())
        return false;
    for (const Piece& piece : pieces->second) {
        if (rank >= piece.begin && rank < piece.begin + piece.numbers.size()) {
            line = piece.numbers[rank - piece.begin];
            return true;
        }
    }
    return false;
}

std::uint32_t SortBehind::FromPiece(size_t bucket, size_t row)
{
    const size_t start = m_buckets.start[bucket];
    const size_t rank = row - start;
    std::uint32_t line = 0;
    if (FromAsked(bucket, rank, line))
        return line;
    std::vector<Piece>& pieces = m_asked[bucket];
    std::uint8_t was = kFree;
    if (!HoldForCopy(bucket, was))
        return m_order[row];
    // While it holds the bucket the thread behind neither takes it nor
    // writes it back.
    Piece piece;
    try {
        piece.numbers =
            steps::SortPiece(m_lines, m_buckets, m_order.Data() + start, m_buckets.Size(bucket), rank, piece.begin);
    } catch (...) {
        m_state[bucket].store(was, std::memory_order_release);
        Fail(std::current_exception());
        throw;
    }
    m_state[bucket].store(was, std::memory_order_release);
    pieces.push_back(std::move(piece));
    return pieces.back().numbers[rank - pieces.back().begin];
}

void SortBehind::WaitToAnswer()
{
    RethrowFailure();
    try {
        FailIfAskedTo(g_failAsked);
    } catch (...) {
        Fail(std::current_exception());
        throw;
    }
    if (!m_early || !m_thread.joinable())
        WaitPlaced();
    RethrowFailure();
}

template <class Read>
bool SortBehind::ReadUnplaced(Read&& read)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_phase.load() != kPlacing)
            return false;
        m_scanning = true;
    }
    struct Done {
        SortBehind& behind;
        ~Done()
        {
            {
                const std::lock_guard<std::mutex> lock(behind.m_lock);
                behind.m_scanning = false;
            }
            behind.m_changed.notify_all();
        }
    } done{ *this };
    read();
    return true;
}

bool SortBehind::BeforePlaced(size_t bucket, size_t row, std::uint32_t& line)
{
    const size_t rank = row - m_buckets.start[bucket];
    if (FromAsked(bucket, rank, line))
        return true;
    // The bucket's lines, in the order of adding, as Place will have them:
    // a piece of them is what it would be there.
    Piece piece;
    try {
        std::vector<std::uint32_t> numbers;
        if (!ReadUnplaced([&] { numbers = steps::LinesOf(m_counted, bucket, Threads()); }))
            return false;
        if (numbers.size() < kSortWholeBelow) {
            steps::SortBucket(m_lines, m_buckets, numbers.data(), numbers.size(), Threads());
            piece.begin = 0;
            piece.numbers = std::move(numbers);
        } else {
            piece.numbers = steps::SortPiece(m_lines, m_buckets, numbers.data(), numbers.size(), rank, piece.begin);
        }
    } catch (...) {
        Fail(std::current_exception());
        throw;
    }
    std::vector<Piece>& pieces = m_asked[bucket];
    pieces.push_back(std::move(piece));
    line = pieces.back().numbers[rank - pieces.back().begin];
    return true;
}

std::uint32_t SortBehind::LineAt(size_t row)
{
    WaitToAnswer();
    const size_t bucket = m_buckets.Of(row);
    std::uint32_t line = 0;
    if (m_early && m_phase.load(std::memory_order_acquire) == kPlacing && BeforePlaced(bucket, row, line))
        return line;
    const std::uint8_t state = m_state[bucket].load(std::memory_order_acquire);
    if (state == kSorted)
        return m_order[row];
    // A small bucket no one has is sorted whole; a large one, or one the
    // thread behind has (it may be slow to finish: it runs when nothing
    // else does), gives the piece that holds the row.
    if (state == kFree && m_buckets.Size(bucket) < kSortWholeBelow && SortHere(bucket))
        return m_order[row];
    return FromPiece(bucket, row);
}

std::uint32_t SortBehind::LineSharing(size_t row, size_t bytes)
{
    WaitToAnswer();
    if (bytes > m_buckets.depth + 2)
        return LineAt(row);
    const size_t bucket = m_buckets.Of(row);
    if (m_early && m_phase.load(std::memory_order_acquire) == kPlacing) {
        // Typed keys try row after row: no bucket is sorted for it.
        if (!m_firstOfBucket.empty())
            return m_firstOfBucket[bucket];
        try {
            if (ReadUnplaced([&] { m_firstOfBucket = steps::FirstLineOfEach(m_counted, Threads()); }))
                return m_firstOfBucket[bucket];
        } catch (...) {
            Fail(std::current_exception());
            throw;
        }
    }
    std::uint8_t was = kFree;
    if (!HoldForCopy(bucket, was))
        return m_order[row];
    const std::uint32_t line = m_order[m_buckets.start[bucket]];
    m_state[bucket].store(was, std::memory_order_release);
    return line;
}

void SortBehind::Finish()
{
    RethrowFailure();
    WaitPlaced();
    for (size_t b = 0; b < steps::kDigits; ++b) {
        RethrowFailure();
        SortHere(b);
    }
    if (!m_thread.joinable()) {
        m_phase.store(kDone, std::memory_order_release);
        return;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_phase.load(std::memory_order_acquire) >= kDone; });
}

bool SortBehind::TurnSome(size_t most)
{
    RethrowFailure();
    if (!Ready())
        return false;
    const size_t count = std::min(most, m_n - m_turned);
    m_lines.PlaceInOrder(m_order.Data() + m_turned, count);
    m_turned += count;
    return m_turned == m_n;
}

std::string_view SortBehind::TextAt(size_t row)
{
    if (row < m_turned)
        return m_lines.TextOfRef(m_order[row]);
    return m_lines.Text(LineAt(row));
}

std::string_view SortBehind::TextSharing(size_t row, size_t bytes)
{
    if (row < m_turned)
        return m_lines.TextOfRef(m_order[row]);
    return m_lines.Text(LineSharing(row, bytes));
}

void SortBehind::TakeOrder(Rows& placed)
{
    Finish();
    RethrowFailure();
    if (m_thread.joinable())
        m_thread.join();
    // What is left to turn, on every processor: the asking thread waits.
    const size_t from = m_turned;
    const size_t left = m_n - from;
    std::uint32_t* const order = m_order.Data();
    constexpr size_t kSlice = 1 << 16;
    parallel::ForEachPart(left > kSlice ? m_threads : 1, (left + kSlice - 1) / kSlice, [&](size_t s) {
        m_lines.PlaceInOrder(order + from + s * kSlice, std::min(kSlice, left - s * kSlice));
    });
    m_turned = m_n;
    placed.Swap(m_order);
    m_order.Clear();
}

}  // namespace listorder
