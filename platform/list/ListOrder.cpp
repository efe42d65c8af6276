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
    return order::CompareBeginning(line, key);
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
