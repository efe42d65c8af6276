// The list's order on two lines as the callers outside platform/list see
// it, and the thread count its sort and first rows take.

#include "platform/list/ListOrder.h"
#include "platform/list/LineOrder.h"

#include "platform/base/Parallel.h"

#include <algorithm>

namespace listorder {

namespace {

const unsigned char* Bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

bool Less(std::string_view a, std::string_view b)
{
    const int compared = order::CompareKeys<false>(Bytes(a), Bytes(b), std::min(a.size(), b.size()));
    return compared != 0 ? compared < 0 : a.size() < b.size();
}

int CompareBeginning(std::string_view line, std::string_view key)
{
    // A line that ends before the key's end and begins with what it has of
    // it is shorter, so below.
    if (line.size() < key.size()) {
        const int compared = order::CompareKeys<false>(Bytes(line), Bytes(key), line.size());
        return compared != 0 ? compared : -1;
    }
    return order::CompareKeys<false>(Bytes(line), Bytes(key), key.size());
}

void SetThreads(unsigned count)
{
    parallel::SetThreads(count);
}

unsigned Threads()
{
    return parallel::Threads();
}

}  // namespace listorder
