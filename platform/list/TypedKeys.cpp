/*
 * Groups typed characters by the time between them, then decides whether to look for the whole
 * group or for one character typed over and over.
 */
#include "platform/list/TypedKeys.h"

#include "platform/list/ListOrder.h"

namespace listorder {

TypedKeys::Search TypedKeys::Type(std::string_view key, std::int64_t now, std::int64_t interval)
{
    if (now - m_last > interval)
        m_typed.clear();
    m_last = now;
    m_typed += key;
    bool repeated = !key.empty() && m_typed.size() % key.size() == 0;
    // The group is cut into pieces as long as `key`: "aaa" with key "a" matches three times and
    // looks for "a", while "ab" with key "b" fails at its first piece and looks for "ab".
    for (size_t i = 0; repeated && i < m_typed.size(); i += key.size())
        repeated = CompareBeginning(std::string_view(m_typed).substr(i, key.size()), key) == 0;
    if (repeated)
        return { std::string(key), true };
    return { m_typed, false };
}

}  // namespace listorder
