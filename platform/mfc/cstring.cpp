/*
 * Carries out the string operations on a single std::u16string, m_text, so indexes, counts and
 * lengths are in UTF-16 units. Narrow text is converted by platform::AcpToWide on the way in, and
 * null wide text mostly becomes an empty view through ViewOf. Positions and counts are checked or
 * clamped as ints before they are cast to size_t, since a negative one would turn into a huge
 * value. Extracting calls such as Mid return new strings, while Replace, Trim and the like change
 * m_text in place. Direct writing needs GetBuffer first and ReleaseBuffer after.
 */
#include "mfc/cstring.h"

#include <algorithm>

#include "kernel/debug.h"
#include "kernel/strings.h"
#include "kernel/text.h"

namespace {

// Building a view from a null pointer is undefined, so null is caught here. The view only borrows
// the text and must not outlive it.
std::u16string_view ViewOf(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// wcschr also finds the terminator, so without the test of c a zero inside the string would count
// as a member of any set. A null set has no members.
bool InSet(LPCWSTR set, WCHAR c) { return set && c && wcschr(set, c); }

}  // namespace

CString::CString(LPCWSTR text) : m_text(ViewOf(text)) {}

// Takes exactly length units, zeros included, so text must have that many readable.
CString::CString(LPCWSTR text, int length) {
  if (text && length > 0) m_text.assign(text, size_t(length));
}

CString::CString(LPCSTR text) {
  if (text) m_text = platform::AcpToWide(text);
}

CString::CString(LPCSTR text, int length) {
  if (text && length > 0) m_text = platform::AcpToWide(std::string_view(text, size_t(length)));
}

CString::CString(WCHAR ch, int repeat) {
  if (repeat > 0) m_text.assign(size_t(repeat), ch);
}

CString& CString::operator=(LPCWSTR text) {
  m_text.assign(ViewOf(text));  // safe when text points into this string
  return *this;
}

CString& CString::operator=(LPCSTR text) {
  m_text = text ? platform::AcpToWide(text) : std::u16string();
  return *this;
}

CString& CString::operator=(WCHAR ch) {
  m_text.assign(1, ch);
  return *this;
}

WCHAR CString::GetAt(int index) const {
  DEBUGCHK(index >= 0 && index < GetLength());
  return (index >= 0 && index < GetLength()) ? m_text[size_t(index)] : WCHAR(0);
}

void CString::SetAt(int index, WCHAR ch) {
  DEBUGCHK(index >= 0 && index < GetLength());
  if (index >= 0 && index < GetLength()) m_text[size_t(index)] = ch;
}

// Never shrinks. Added units are zero and count towards GetLength until ReleaseBuffer: after
// GetBuffer(260) on "abc" the length is 260, and ReleaseBuffer() brings it back to 3 if nothing
// was written.
LPWSTR CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) m_text.resize(size_t(minLength));
  return m_text.data();
}

// The search for the zero stops at the current size, and a given length is cut to it, so this call
// never lengthens the text.
void CString::ReleaseBuffer(int newLength) {
  size_t n = newLength < 0 ? wcsnlen(m_text.c_str(), m_text.size()) : std::min(size_t(newLength), m_text.size());
  m_text.resize(n);
}

// Unlike GetBuffer this also cuts longer text, and the length is already final without a scan for
// zero.
LPWSTR CString::GetBufferSetLength(int length) {
  m_text.resize(size_t(std::max(length, 0)));
  return m_text.data();
}

CString CString::Left(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CString(m_text.substr(0, size_t(count)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// first is clamped before count, so the remaining length cannot be negative. On "abcde", Mid(3,
// 10) gives "de", and Mid(9, 2) becomes first 5, count 0 and gives "".
CString CString::Mid(int first, int count) const {
  first = std::clamp(first, 0, GetLength());
  count = std::clamp(count, 0, GetLength() - first);
  return CString(m_text.substr(size_t(first), size_t(count)));
}

CString CString::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CString(m_text.substr(m_text.size() - size_t(count)));
}

// A null set gives an empty result here, but the whole text in SpanExcluding.
CString CString::SpanIncluding(LPCWSTR set) const {
  size_t n = 0;
  while (n < m_text.size() && InSet(set, m_text[n])) ++n;
  return CString(m_text.substr(0, n));
}

CString CString::SpanExcluding(LPCWSTR set) const {
  size_t n = 0;
  while (n < m_text.size() && !InSet(set, m_text[n])) ++n;
  return CString(m_text.substr(0, n));
}

// Runs of delimiters are skipped, so no empty token appears between them. With "a,,b" and ",":
// start 0 gives "a" and start 2, then "b" and start 5, then "" and start -1. Callers loop until
// start is -1.
CString CString::Tokenize(LPCWSTR delimiters, int& start) const {
  if (start < 0 || start >= GetLength()) {
    start = -1;
    return CString();
  }
  size_t b = size_t(start);
  while (b < m_text.size() && InSet(delimiters, m_text[b])) ++b;
  // Only delimiters were left, so this is the end and not an empty token.
  if (b >= m_text.size()) {
    start = -1;
    return CString();
  }
  size_t e = b;
  while (e < m_text.size() && !InSet(delimiters, m_text[e])) ++e;
  // Steps over the delimiter that ended the token. For the last token this lies past the length,
  // which the first test of the next call turns into -1.
  start = int(e) + 1;
  return CString(m_text.substr(b, e - b));
}

int CString::Find(WCHAR ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  size_t p = m_text.find(ch, size_t(start));
  return p == std::u16string::npos ? -1 : int(p);
}

// A start equal to the length is allowed, unlike in the character overload, because an empty sub
// is found there: on "abc", Find(u"", 3) gives 3.
int CString::Find(LPCWSTR sub, int start) const {
  if (!sub || start < 0 || start > GetLength()) return -1;
  size_t p = m_text.find(sub, size_t(start));
  return p == std::u16string::npos ? -1 : int(p);
}

int CString::ReverseFind(WCHAR ch) const {
  size_t p = m_text.rfind(ch);
  return p == std::u16string::npos ? -1 : int(p);
}

int CString::FindOneOf(LPCWSTR set) const {
  for (size_t i = 0; i < m_text.size(); ++i)
    if (InSet(set, m_text[i])) return int(i);
  return -1;
}

int CString::Replace(WCHAR oldCh, WCHAR newCh) {
  int n = 0;
  for (WCHAR& c : m_text)
    if (c == oldCh) c = newCh, ++n;
  return n;
}

// The result is built in out, and m_text stays untouched until the end, so both arguments may
// point into this string. Inserted text is not searched again: replacing "aa" by "a" in "aaa"
// gives "aa" and returns 1.
int CString::Replace(LPCWSTR oldText, LPCWSTR newText) {
  std::u16string_view from = ViewOf(oldText), to = ViewOf(newText);
  // An empty search text would match at pos without moving it on, and the loop would not end.
  if (from.empty()) return 0;
  std::u16string out;
  int n = 0;
  size_t pos = 0;
  for (size_t hit; (hit = m_text.find(from, pos)) != std::u16string::npos; pos = hit + from.size(), ++n) {
    out.append(m_text, pos, hit - pos);
    out.append(to);
  }
  if (n) {
    // Adds the tail after the last hit.
    out.append(m_text, pos);
    m_text = std::move(out);
  }
  return n;
}

int CString::Remove(WCHAR ch) {
  size_t before = m_text.size();
  // std::remove only moves the kept units to the front; erase then cuts off the leftovers.
  m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
  return int(before - m_text.size());
}

// A negative index inserts at the front, one past the end appends.
int CString::Insert(int index, WCHAR ch) {
  index = std::clamp(index, 0, GetLength());
  m_text.insert(size_t(index), 1, ch);
  return GetLength();
}

int CString::Insert(int index, LPCWSTR text) {
  index = std::clamp(index, 0, GetLength());
  std::u16string copy(ViewOf(text));  // text may point into this string
  m_text.insert(size_t(index), copy);
  return GetLength();
}

// A negative index becomes 0 but count stays the same: on "abcde", Delete(-2, 2) removes "ab".
int CString::Delete(int index, int count) {
  index = std::max(index, 0);
  if (count > 0 && index < GetLength()) m_text.erase(size_t(index), size_t(std::min(count, GetLength() - index)));
  return GetLength();
}

// Converts unit by unit, so the length never changes.
CString& CString::MakeUpper() {
  for (WCHAR& c : m_text) c = platform::ToUpper(c);
  return *this;
}

CString& CString::MakeLower() {
  for (WCHAR& c : m_text) c = platform::ToLower(c);
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(m_text.begin(), m_text.end());
  return *this;
}

// Stops at the first zero, and null compares like "". The operator== for two CStrings compares
// full lengths instead, so texts with inner zeros can differ there and be equal here.
int CString::Compare(LPCWSTR other) const { return wcscmp(m_text.c_str(), other ? other : u""); }
int CString::CompareNoCase(LPCWSTR other) const { return _wcsicmp(m_text.c_str(), other ? other : u""); }
// The last argument is true for the variant that ignores case.
int CString::Collate(LPCWSTR other) const { return platform::CompareWordSort(m_text, ViewOf(other), false); }
int CString::CollateNoCase(LPCWSTR other) const { return platform::CompareWordSort(m_text, ViewOf(other), true); }

// Trimming the right end first leaves less text to move when the left end is erased.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(WCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(LPCWSTR set) { return TrimRight(set).TrimLeft(set); }

// Counts first and erases once, so the remaining text moves a single time.
CString& CString::TrimLeft() {
  size_t n = 0;
  while (n < m_text.size() && iswspace(m_text[n])) ++n;
  m_text.erase(0, n);
  return *this;
}

CString& CString::TrimLeft(WCHAR ch) {
  size_t n = 0;
  while (n < m_text.size() && m_text[n] == ch) ++n;
  m_text.erase(0, n);
  return *this;
}

CString& CString::TrimLeft(LPCWSTR set) {
  size_t n = 0;
  while (n < m_text.size() && InSet(set, m_text[n])) ++n;
  m_text.erase(0, n);
  return *this;
}

CString& CString::TrimRight() {
  while (!m_text.empty() && iswspace(m_text.back())) m_text.pop_back();
  return *this;
}

CString& CString::TrimRight(WCHAR ch) {
  while (!m_text.empty() && m_text.back() == ch) m_text.pop_back();
  return *this;
}

CString& CString::TrimRight(LPCWSTR set) {
  while (!m_text.empty() && InSet(set, m_text.back())) m_text.pop_back();
  return *this;
}

// The new text is complete before m_text is replaced, so arguments may point into the old text.
void CString::FormatV(LPCWSTR format, va_list args) { m_text = platform::FormatWide(format, args); }

void CString::Format(LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  FormatV(format, ap);
  va_end(ap);
}

// Formatted first, so an argument that is this string itself stays valid.
void CString::AppendFormatV(LPCWSTR format, va_list args) { m_text += platform::FormatWide(format, args); }

void CString::AppendFormat(LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  AppendFormatV(format, ap);
  va_end(ap);
}

// The temporary copy lets text point into this string, whose storage may move as it grows.
void CString::Append(LPCWSTR text, int length) {
  if (text && length > 0) m_text.append(std::u16string(text, size_t(length)));
}

CString& CString::operator+=(const CString& text) {
  m_text += text.m_text;
  return *this;
}

CString& CString::operator+=(LPCWSTR text) {
  m_text += std::u16string(ViewOf(text));
  return *this;
}

// Null adds nothing.
CString& CString::operator+=(LPCSTR text) {
  if (text) m_text += platform::AcpToWide(text);
  return *this;
}

CString& CString::operator+=(WCHAR ch) {
  m_text += ch;
  return *this;
}

// The operators copy the left operand and append to the copy, leaving both operands unchanged.
CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(const CString& a, LPCWSTR b) {
  CString r(a);
  r += b;
  return r;
}

// A null a starts from an empty string.
CString operator+(LPCWSTR a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(const CString& a, WCHAR b) {
  CString r(a);
  r += b;
  return r;
}

// Uses the WCHAR constructor with its default repeat of 1.
CString operator+(WCHAR a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
