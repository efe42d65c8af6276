#pragma once

#include "platform/base/CString.h"

#include <vector>

// An ordered array of byte strings.
class CStringArray {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int Add(const CString& s)
    {
        m_items.push_back(s);
        return GetSize() - 1;
    }
    int Add(CString&& s)
    {
        m_items.push_back(std::move(s));
        return GetSize() - 1;
    }
    void RemoveAll() { m_items.clear(); }
    const CString& GetAt(int nIndex) const { return m_items[static_cast<size_t>(nIndex)]; }
    void SetAt(int nIndex, const CString& s) { m_items[static_cast<size_t>(nIndex)] = s; }
    CString& operator[](int nIndex) { return m_items[static_cast<size_t>(nIndex)]; }
    const CString& operator[](int nIndex) const { return GetAt(nIndex); }

private:
    std::vector<CString> m_items;
};
