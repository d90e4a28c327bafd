// The class library's arrays. An index out of range fails DEBUGCHK; element
// access then throws std::out_of_range (the class library raises an invalid
// argument there), while SetAt and RemoveAt change nothing.
#pragma once

#include <stdexcept>
#include <vector>

#include "kernel/debug.h"
#include "kernel/types.h"
#include "mfc/cstring.h"

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
 public:
  INT_PTR GetSize() const { return INT_PTR(m_items.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return m_items.empty(); }
  // growBy is a hint the class library uses for allocation; not needed here.
  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    (void)growBy;
    m_items.resize(size_t(newSize < 0 ? 0 : newSize));
  }
  void FreeExtra() { m_items.shrink_to_fit(); }
  void RemoveAll() { m_items.clear(); }

  const TYPE& GetAt(INT_PTR index) const { return m_items[Checked(index)]; }
  TYPE& GetAt(INT_PTR index) { return m_items[Checked(index)]; }
  TYPE& ElementAt(INT_PTR index) { return m_items[Checked(index)]; }
  const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
  TYPE& operator[](INT_PTR index) { return GetAt(index); }
  void SetAt(INT_PTR index, ARG_TYPE element) {
    if (InRange(index)) m_items[size_t(index)] = element;
  }
  void SetAtGrow(INT_PTR index, ARG_TYPE element) {
    DEBUGCHK(index >= 0);
    if (index < 0) return;
    if (index >= GetSize()) m_items.resize(size_t(index) + 1);
    m_items[size_t(index)] = element;
  }
  TYPE* GetData() { return m_items.data(); }
  const TYPE* GetData() const { return m_items.data(); }

  INT_PTR Add(ARG_TYPE element) {
    m_items.push_back(element);
    return GetSize() - 1;
  }
  INT_PTR Append(const CArray& other) {
    INT_PTR first = GetSize();
    std::vector<TYPE> copy(other.m_items);  // other may be this array
    m_items.insert(m_items.end(), copy.begin(), copy.end());
    return first;
  }
  void Copy(const CArray& other) {
    if (&other != this) m_items = other.m_items;
  }
  // An index past the end grows the array first, as the class library does.
  void InsertAt(INT_PTR index, ARG_TYPE element, INT_PTR count = 1) {
    DEBUGCHK(index >= 0 && count >= 0);
    if (index < 0 || count <= 0) return;
    TYPE copy(element);  // element may live in this array
    if (index > GetSize()) m_items.resize(size_t(index));
    m_items.insert(m_items.begin() + index, size_t(count), copy);
  }
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    DEBUGCHK(index >= 0 && count >= 0 && index + count <= GetSize());
    if (index < 0 || count < 0 || index + count > GetSize()) return;
    m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
  }

 private:
  bool InRange(INT_PTR index) const {
    DEBUGCHK(index >= 0 && index < GetSize());
    return index >= 0 && index < GetSize();
  }
  size_t Checked(INT_PTR index) const {
    if (!InRange(index)) throw std::out_of_range("CArray index out of range");
    return size_t(index);
  }

  std::vector<TYPE> m_items;
};

class CStringArray : public CArray<CString, const CString&> {};
class CPtrArray : public CArray<void*, void*> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CWordArray : public CArray<WORD, WORD> {};
class CByteArray : public CArray<BYTE, BYTE> {};
