// Wide-string functions, case mapping, word-sort order and code pages.
#include "kernel/strings.h"
#include "kernel/kernel_private.h"
#include "kernel/word_sort_key.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "kernel/debug.h"

namespace {

// Characters from first to last, every stride-th of which maps by adding delta. With first 0x100,
// stride 2 and delta 1, 0x102 becomes 0x103 while 0x101 is left as it is.
struct CaseRun {
  char16_t first, last;
  int delta;
  int stride;
};
struct CodeRange {
  char16_t first, last;
};
struct LatinBase {
  char16_t code;
  char base;
};

#include "unicode_tables.inc"

// upper_bound finds the first run starting after c, so the run before it is the only candidate.
// This needs runs sorted by first and not overlapping; a character in no run comes back unchanged.
template <size_t N>
char16_t MapRuns(const CaseRun (&runs)[N], char16_t c) {
  const CaseRun* end = runs + N;
  const CaseRun* r = std::upper_bound(runs, end, c, [](char16_t v, const CaseRun& run) { return v < run.first; });
  if (r == runs) return c;
  --r;
  if (c > r->last || (c - r->first) % r->stride != 0) return c;
  return char16_t(c + r->delta);
}

// The same search as MapRuns, so kWordRanges must also be sorted and free of overlaps.
bool IsWordChar(char16_t c) {
  const CodeRange* end = kWordRanges + std::size(kWordRanges);
  const CodeRange* r =
      std::upper_bound(kWordRanges, end, c, [](char16_t v, const CodeRange& range) { return v < range.first; });
  return r != kWordRanges && c <= (r - 1)->last;
}

// The digit value of a decimal digit of any script, else -1.
int DigitValue(char16_t c) {
  const char16_t* end = kDigitZeros + std::size(kDigitZeros);
  const char16_t* z = std::upper_bound(kDigitZeros, end, c);
  if (z == kDigitZeros) return -1;
  // The nearest zero at or below c is the only possible one: a character 7 past it has the value
  // 7, while one 10 or more past it is no digit.
  int d = c - *(z - 1);
  return d < 10 ? d : -1;
}

// Expects a folded character, as SlowKeyOf passes: "A" gives "A", but "a" gives 0, which means no
// Latin base.
char LatinBaseOf(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char(c) : 0;
  const LatinBase* end = kLatinBases + std::size(kLatinBases);
  const LatinBase* b =
      std::lower_bound(kLatinBases, end, c, [](const LatinBase& e, char16_t v) { return e.code < v; });
  return (b != end && b->code == c) ? b->base : 0;
}

// CompareWordSort skips these on its weight levels and uses them only to break ties.
// AppendWordSortKey and PrimarySortRanks must agree with it on this set.
bool IsSortIgnorable(char16_t c) { return c == u'-' || c == u'\'' || c == 0x00AD; }

struct SortKey {
  uint32_t primary = 0;
  uint32_t secondary = 0;  // accent: the folded character when it differs from its base
  uint32_t caseWeight = 0;  // 0 lower or no case, 1 upper
};

// The primary weight puts characters in four bands: non-word characters from 0x10000, digits from
// 0x20000, Latin letters from 0x30000, other word characters from 0x40000. "b" and "B" both get
// 0x30042 and differ only in caseWeight, 0 against 1.
SortKey SlowKeyOf(char16_t c) {
  SortKey k;
  char16_t f = platform::FoldCase(c);
  k.caseWeight = (platform::ToLower(c) != c) ? 1 : 0;
  if (!IsWordChar(f)) {
    k.primary = 0x10000 + f;
  } else if (int d = DigitValue(f); d >= 0) {
    k.primary = 0x20000 + d;
    // Digits of equal value in different scripts share a primary weight, so the character itself
    // tells them apart on the second level.
    k.secondary = f;
  } else if (char b = LatinBaseOf(f)) {
    k.primary = 0x30000 + uint32_t(b);
    k.secondary = (f == char16_t(b)) ? 0 : f;
  } else {
    k.primary = 0x40000 + f;
  }
  return k;
}

// Sorting compares the same characters over and over: every key comes from a
// table made once by the full rules.
SortKey KeyOf(char16_t c) {
  // Built on the first call, one entry for each of the 65536 code units, so indexing by a char16_t
  // is always in range.
  static const std::vector<SortKey> keys = [] {
    std::vector<SortKey> t(0x10000);
    for (uint32_t i = 0; i < t.size(); ++i) t[i] = SlowKeyOf(char16_t(i));
    return t;
  }();
  return keys[c];
}

template <typename T>
int Cmp(T a, T b) {
  // Comparing rather than subtracting avoids wraparound with unsigned weights and sizes.
  return a < b ? -1 : (a > b ? 1 : 0);
}

// ---- Code page 949: the generated double-byte table and its inverse, both
// made at compile time, so no process pays for them at start-up.

constexpr int kLeadFirst = 0x81, kLeadLast = 0xFE, kTrailFirst = 0x41, kTrailLast = 0xFE;
// 190 trail positions per lead byte. The table is laid out lead by lead, so the pair B0 A1 is
// entry 47 * 190 + 96 = 9026.
constexpr int kTrailCount = kTrailLast - kTrailFirst + 1;

#include "cp949_table.inc"
static_assert(std::size(kCp949ToWide) == size_t(kLeadLast - kLeadFirst + 1) * kTrailCount);

// BMP code unit -> double-byte code (lead << 8 | trail); 0 where unmapped.
// The first code in table order wins where two codes give one character.
struct Cp949FromWide {
  // Zero can stand for unmapped because a real code has a lead byte of at least 0x81.
  uint16_t code[0x10000] = {};
  constexpr Cp949FromWide() {
    for (int lead = kLeadFirst; lead <= kLeadLast; ++lead)
      for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
        char16_t w = kCp949ToWide[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
        if (w && !code[w]) code[w] = uint16_t(lead << 8 | trail);
      }
  }
};
constexpr Cp949FromWide kCp949FromWide;

// Decoders append to out and return false when they met invalid input.
bool DecodeCp949(std::string_view in, std::u16string& out) {
  bool valid = true;
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned char b = in[i];
    if (b < 0x80) {
      out += char16_t(b);
      continue;
    }
    // A lead byte that ends the input has no trail to look up, so it falls through to the invalid
    // case.
    if (b >= kLeadFirst && b <= kLeadLast && i + 1 < in.size()) {
      unsigned char trail = in[i + 1];
      if (trail >= kTrailFirst && trail <= kTrailLast) {
        char16_t w = kCp949ToWide[(b - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
        if (w) {
          out += w;
          ++i;
          continue;
        }
      }
    }
    // A bad pair loses only its lead byte, so an ASCII byte after it survives.
    out += u'?';
    valid = false;
  }
  return valid;
}

}  // namespace

namespace platform::detail {

// Malformed input never stops the decoding: out receives the whole text with replacements, and the
// result only tells whether there were any. MultiByteToWideChar decides whether that is an error.
bool DecodeUtf8(std::string_view s, std::u16string& out) {
  bool valid = true;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out += char16_t(b);
      ++i;
      continue;
    }
    // n is the number of continuation bytes the lead byte calls for, and c starts with the lead's
    // payload bits.
    int n;
    uint32_t c;
    // Narrowing the second byte is what refuses overlong forms (after E0 and F0), encoded
    // surrogates (after ED) and values above 0x10FFFF (after F4).
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) { n = 1; c = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 2; c = b & 0x0F; if (b == 0xE0) lo = 0xA0; if (b == 0xED) hi = 0x9F; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 3; c = b & 0x07; if (b == 0xF0) lo = 0x90; if (b == 0xF4) hi = 0x8F; }
    else {
      // Reached by a stray continuation byte and by C0, C1 and F5 to FF, which cannot start a
      // sequence.
      out += u'\uFFFD';
      valid = false;
      ++i;
      continue;
    }
    // One U+FFFD for the longest valid start of a broken sequence.
    size_t k = 1;
    for (; k <= size_t(n); ++k) {
      if (i + k >= s.size()) break;
      unsigned char t = s[i + k];
      if (k == 1 ? (t < lo || t > hi) : (t & 0xC0) != 0x80) break;
      c = (c << 6) | (t & 0x3F);
    }
    // k counts the bytes accepted so far, and the byte that broke the sequence is read again as a
    // new start. E2 82 41 stops at k = 2 and gives one U+FFFD, then "A".
    if (k <= size_t(n)) {
      out += u'\uFFFD';
      valid = false;
      i += k;
      continue;
    }
    i += n + 1;
    // Splits the value into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose high bits 0x3D
    // give D83D and low bits 0x200 give DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return valid;
}

// Like DecodeUtf8, it appends a complete result even when it returns false.
bool EncodeUtf8(std::u16string_view text, std::string& out) {
  bool valid = true;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner is written as U+FFFD, the bytes EF BF BD.
      c = 0xFFFD;
      valid = false;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return valid;
}

}  // namespace platform::detail

namespace {

using platform::detail::DecodeUtf8;
using platform::detail::EncodeUtf8;

// Returns false when at least one character had to be replaced by defaultChar; WideCharToMultiByte
// turns that into its usedDefault result.
bool EncodeCp949(std::u16string_view text, std::string& out, char defaultChar) {
  bool usedDefault = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c < 0x80) {
      out += char(c);
      continue;
    }
    uint16_t code = kCp949FromWide.code[c];
    if (code) {
      out += char(code >> 8);
      out += char(code & 0xFF);
      continue;
    }
    // A surrogate pair is one character, so one default character.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
    out += defaultChar;
    usedDefault = true;
  }
  return !usedDefault;
}

// The three names all lead to the one code page 949 converter.
bool IsAcp(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == 949; }

// ---- Numbers.

struct Parsed {
  // ParseInteger records sign and magnitude apart, so ToSigned and ToUnsigned can apply the limits
  // of each result type later.
  bool negative = false;
  bool overflow = false;  // the magnitude exceeds 64 bits
  ULONGLONG magnitude = 0;
  const WCHAR* end = nullptr;  // the input itself when no digits were read
};

bool IsSpaceChar(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

Parsed ParseInteger(const WCHAR* s, int base) {
  Parsed p;
  p.end = s;
  // A null text or an unusable base reads as zero with end at the input, the same as text without
  // digits.
  if (!s || base < 0 || base == 1 || base > 36) return p;
  const WCHAR* q = s;
  while (IsSpaceChar(*q)) ++q;
  if (*q == u'+' || *q == u'-') p.negative = *q++ == u'-';
  auto digit = [](WCHAR c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
  };
  // The prefix counts only when a hex digit follows: "0x1F" gives 31, while "0xg" reads just the
  // "0" and ends at the "x". The tests run left to right, so none looks beyond the terminator.
  if ((base == 0 || base == 16) && q[0] == u'0' && (q[1] == u'x' || q[1] == u'X') && digit(q[2]) < 16) {
    q += 2;
    base = 16;
  } else if (base == 0) {
    // With base 0 a leading zero means octal, so "010" is 8.
    base = q[0] == u'0' ? 8 : 10;
  }
  const WCHAR* start = q;
  for (int d; (d = digit(*q)) < base; ++q) {
    // Tested before multiplying, since the product would wrap unnoticed: with base 10,
    // 1844674407370955161 may still take a 5 but not a 6. The loop goes on after an overflow so
    // that end passes all the digits.
    if (p.magnitude > (ULLONG_MAX - d) / base) p.overflow = true;
    p.magnitude = p.magnitude * base + d;
  }
  if (q == start) {
    // A lone sign is no number: end stays at the very start, before skipped spaces, and the value
    // is a plain zero.
    p.negative = false;
    return p;
  }
  p.end = q;
  return p;
}

LONGLONG ToSigned(const Parsed& p, LONGLONG min, LONGLONG max) {
  if (!p.negative) {
    if (p.overflow || p.magnitude > ULONGLONG(max)) {
      errno = ERANGE;
      return max;
    }
    return LONGLONG(p.magnitude);
  }
  // min + 1 is negated because min itself may have no positive counterpart. For INT_MIN this is
  // 2147483647 + 1, so a magnitude of 2147483648 is just accepted.
  if (p.overflow || p.magnitude > ULONGLONG(-(min + 1)) + 1) {
    errno = ERANGE;
    return min;
  }
  // The subtraction is unsigned, so a magnitude of 2^63 becomes LLONG_MIN without signed overflow.
  return LONGLONG(0 - p.magnitude);
}

// The C library's rule: a negated magnitude wraps in the unsigned type.
ULONGLONG ToUnsigned(const Parsed& p, ULONGLONG max) {
  // The limit applies to the magnitude before the sign: with a 32-bit max, "-1" gives 0xFFFFFFFF,
  // but "-4294967296" is out of range. max must have all its low bits set, as it also serves as
  // the mask.
  if (p.overflow || p.magnitude > max) {
    errno = ERANGE;
    return max;
  }
  return p.negative ? (0 - p.magnitude) & max : p.magnitude;
}

// The sign is passed in separately, and v is already a magnitude. The caller's buffer must hold
// the digits, a possible minus and the terminator; a bad radix leaves an empty string.
WCHAR* FormatUnsigned(ULONGLONG v, bool negative, WCHAR* buffer, int radix) {
  if (!buffer) return buffer;
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return buffer;
  }
  // Radix 2 is the longest case, with 64 digits. They are produced lowest first and copied out
  // backwards below.
  WCHAR tmp[72];
  int n = 0;
  // The body runs at least once, so zero is written as "0".
  do {
    int d = int(v % radix);
    tmp[n++] = WCHAR(d < 10 ? u'0' + d : u'a' + d - 10);
    v /= radix;
  } while (v);
  WCHAR* o = buffer;
  if (negative) *o++ = u'-';
  while (n) *o++ = tmp[--n];
  *o = 0;
  return buffer;
}

double ParseDouble(const WCHAR* s, WCHAR** end) {
  if (!s) return 0;
  // The ASCII start of the text is all that a number can be made of.
  std::string narrow;
  // One code unit becomes one byte, so the offset where strtod stopped is also the offset in the
  // wide text.
  for (const WCHAR* q = s; *q && *q < 0x80; ++q) narrow += char(*q);
  char* e = nullptr;
  double v = strtod(narrow.c_str(), &e);
  if (end) *end = const_cast<WCHAR*>(s + (e - narrow.c_str()));
  return v;
}

}  // namespace

namespace platform {

char16_t ToUpper(char16_t c) {
  // ASCII is settled without the table search.
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  return MapRuns(kUpperRuns, c);
}

char16_t ToLower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  return MapRuns(kLowerRuns, c);
}

// Passing through lower case first gives characters that share a lower-case form the same folded
// form, even where one of them has no upper mapping of its own.
char16_t FoldCase(char16_t c) { return ToUpper(ToLower(c)); }

// Maps unit by unit, so the length never changes.
std::u16string ToUpper(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r) c = ToUpper(c);
  return r;
}

std::u16string ToLower(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r) c = ToLower(c);
  return r;
}

int CompareWordSort(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  // Level by level over the characters that are not ignorable: primary,
  // accent, then case; no allocation, since lists sort with this.
  for (int level = 0; level < (ignoreCase ? 2 : 3); ++level) {
    size_t i = 0, j = 0;
    for (;;) {
      while (i < a.size() && IsSortIgnorable(a[i])) ++i;
      while (j < b.size() && IsSortIgnorable(b[j])) ++j;
      if (i == a.size() || j == b.size()) {
        // When one text runs out first it sorts first. Later levels need no such test, since
        // passing level 0 means both have the same number of kept characters.
        if (level == 0 && (i != a.size() || j != b.size())) return i == a.size() ? -1 : 1;
        break;
      }
      SortKey x = KeyOf(a[i++]), y = KeyOf(b[j++]);
      int r = level == 0 ? Cmp(x.primary, y.primary)
                         : level == 1 ? Cmp(x.secondary, y.secondary) : Cmp(x.caseWeight, y.caseWeight);
      if (r) return r;
    }
  }
  // Hyphens and apostrophes break the tie: fewer first, then by place and character.
  auto count = [](std::u16string_view s) { return std::count_if(s.begin(), s.end(), IsSortIgnorable); };
  // "coop" and "co-op" agree on every level, so the count of 0 against 1 puts "coop" first.
  if (int r = Cmp(count(a), count(b))) return r;
  for (size_t i = 0, j = 0;; ++i, ++j) {
    while (i < a.size() && !IsSortIgnorable(a[i])) ++i;
    while (j < b.size() && !IsSortIgnorable(b[j])) ++j;
    if (i == a.size() || j == b.size()) break;
    // With equal counts, the earlier hyphen sorts first: "c-oop" (place 1) comes before "co-op"
    // (place 2).
    if (int r = Cmp(i, j)) return r;
    if (int r = Cmp(a[i], b[j])) return r;
  }
  // The same length here, as the counts of both kinds of character agree.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Separates characters whose weights are all equal, so the result is 0 only for identical
    // texts, or texts identical after folding when ignoreCase is set.
    int r = ignoreCase ? Cmp(FoldCase(a[i]), FoldCase(b[i])) : Cmp(a[i], b[i]);
    if (r) return r;
  }
  return 0;
}

// Comparing two keys number by number gives the order of CompareWordSort for the same ignoreCase,
// so a change to either must be made in both. The key is appended; what key already holds stays in
// front.
void AppendWordSortKey(std::u16string_view s, bool ignoreCase, std::vector<uint32_t>& key) {
  // CompareWordSort's levels one after another, each the same length in two
  // texts whose levels before it agree: primaries and a terminator below them,
  // accents (and case), the ignorable count, their places and characters, then
  // the characters themselves.
  size_t ignorable = 0;
  for (char16_t c : s) ignorable += IsSortIgnorable(c) ? 1 : 0;
  const size_t kept = s.size() - ignorable, levels = ignoreCase ? 2 : 3;
  size_t at = key.size();
  // Sized once, before pointers into the vector are taken, because growing it could move the data.
  // For "a-b" with ignoreCase that is 2 * 2 + 2 + 2 + 3 = 11 numbers.
  key.resize(at + kept * levels + 2 + ignorable * 2 + s.size());
  uint32_t* k = key.data() + at;
  uint32_t* primary = k;
  // The extra place leaves room for the zero after the primaries. Every primary is at least
  // 0x10000, so that zero makes a shorter text sort before a longer one that starts with it.
  uint32_t* secondary = k + kept + 1;
  uint32_t* caseWeight = secondary + kept;
  for (char16_t c : s) {
    if (IsSortIgnorable(c)) continue;
    const SortKey sk = KeyOf(c);
    *primary++ = sk.primary;
    *secondary++ = sk.secondary;
    // With ignoreCase there is no case section, and this pointer would run into the part written
    // through rest.
    if (!ignoreCase) *caseWeight++ = sk.caseWeight;
  }
  *primary = 0;
  // For "a-b" with ignoreCase the whole key reads 0x30041, 0x30042, 0, then accents 0, 0, count 1,
  // place 1, character 0x2D, and the folded text 0x41, 0x2D, 0x42.
  uint32_t* rest = k + kept * levels + 1;
  *rest++ = uint32_t(ignorable);
  for (size_t i = 0; i < s.size(); ++i)
    if (IsSortIgnorable(s[i])) *rest++ = uint32_t(i), *rest++ = s[i];
  // The folded characters from a table made once: a list's sort makes a key per entry.
  static const std::vector<char16_t> folded = [] {
    std::vector<char16_t> t(0x10000);
    for (uint32_t i = 0; i < t.size(); ++i) t[i] = FoldCase(char16_t(i));
    return t;
  }();
  for (char16_t c : s) *rest++ = ignoreCase ? folded[c] : c;
}

// The result is indexed by code unit and stays valid once built. Ranks compare as the primary
// weights do but fit 16 bits; "a" and "A" share one, and 0 is left to the ignorable characters.
const uint16_t* PrimarySortRanks() {
  // Every character's primary weight numbered in order among all of them: fewer
  // than 2^16 weights, since the ignorable characters have none.
  static const std::vector<uint16_t> ranks = [] {
    // The array first marks the weights in use and then, in the same place, holds their ranks. The
    // highest possible weight is 0x40000 + 0xFFFF.
    std::vector<uint16_t> numbers(0x50000, 0);  // every weight lies below 0x50000
    for (uint32_t i = 0; i < 0x10000; ++i)
      if (!IsSortIgnorable(char16_t(i))) numbers[KeyOf(char16_t(i)).primary] = 1;
    // Counting upward through the weights keeps their order while closing the gaps between them.
    for (uint32_t w = 1, n = 0; w < numbers.size(); ++w) numbers[w] = uint16_t(numbers[w] ? ++n : 0);
    std::vector<uint16_t> t(0x10000, 0);
    for (uint32_t i = 0; i < 0x10000; ++i)
      if (!IsSortIgnorable(char16_t(i))) t[i] = numbers[KeyOf(char16_t(i)).primary];
    return t;
  }();
  return ranks.data();
}

// Bytes that do not decode become "?" and the caller is not told; MultiByteToWideChar can report
// them.
std::u16string AcpToWide(std::string_view text) {
  std::u16string out;
  DecodeCp949(text, out);
  return out;
}

std::string WideToAcp(std::u16string_view text) {
  std::string out;
  EncodeCp949(text, out, '?');
  return out;
}

}  // namespace platform

// ---- Length, copy, concatenation.

size_t wcslen(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

size_t wcsnlen(const WCHAR* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
  WCHAR* d = dst;
  while ((*d++ = *src++)) {
  }
  return dst;
}

// Fills the rest of the n units with zeros, but writes no terminator when src has n or more
// characters.
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}

// Unlike wcsncpy it always terminates, so dst needs room for its own text, up to n more units and
// the zero.
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n) {
  WCHAR* d = dst + wcslen(dst);
  size_t i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  d[i] = 0;
  return dst;
}

int wcscpy_s(WCHAR* dst, size_t size, const WCHAR* src) {
  if (!dst || size == 0) return EINVAL;
  if (!src) {
    dst[0] = 0;
    return EINVAL;
  }
  size_t n = wcslen(src);
  // The terminator needs a place too, so size 4 takes at most three characters. On failure dst
  // becomes empty instead of holding a cut-off text.
  if (n >= size) {
    dst[0] = 0;
    return ERANGE;
  }
  memcpy(dst, src, (n + 1) * sizeof(WCHAR));
  return 0;
}

int wcsncpy_s(WCHAR* dst, size_t size, const WCHAR* src, size_t count) {
  if (!dst || size == 0) return EINVAL;
  if (!src) {
    dst[0] = 0;
    return EINVAL;
  }
  // Looks at no more than count units, so src needs no terminator within them. A longer src is cut
  // to count without error, as long as that fits.
  size_t n = wcsnlen(src, count);
  if (n >= size) {
    dst[0] = 0;
    return ERANGE;
  }
  memcpy(dst, src, n * sizeof(WCHAR));
  dst[n] = 0;
  return 0;
}

int wcscat_s(WCHAR* dst, size_t size, const WCHAR* src) {
  if (!dst || size == 0) return EINVAL;
  size_t have = wcsnlen(dst, size);
  // have == size means dst has no terminator inside its stated size, so there is no end to append
  // to.
  if (!src || have == size) {
    dst[0] = 0;
    return EINVAL;
  }
  size_t n = wcslen(src);
  if (have + n >= size) {
    dst[0] = 0;
    return ERANGE;
  }
  memcpy(dst + have, src, (n + 1) * sizeof(WCHAR));
  return 0;
}

WCHAR* _wcsdup(const WCHAR* s) {
  if (!s) return nullptr;
  size_t bytes = (wcslen(s) + 1) * sizeof(WCHAR);
  // The copy comes from malloc, so the caller releases it with free; the result is null when
  // memory runs out.
  auto* d = static_cast<WCHAR*>(malloc(bytes));
  if (d) memcpy(d, s, bytes);
  return d;
}

// ---- Comparison.

int wcscmp(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return Cmp(*a, *b);
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Stopping at a shared terminator keeps the loop from reading past the end of either text when
    // n is larger.
    if (a[i] != b[i] || !a[i]) return Cmp(a[i], b[i]);
  }
  return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, SIZE_MAX); }

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Letters are compared in lower case here, the reverse of FoldCase, and this decides the order
    // around the characters between "Z" and "a": "_" (0x5F) sorts before "a" (0x61).
    WCHAR x = platform::ToLower(platform::ToUpper(a[i])), y = platform::ToLower(platform::ToUpper(b[i]));
    if (x != y || !x) return Cmp(x, y);
  }
  return 0;
}

// ---- Search.

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    // Tested before the terminator, so searching for 0 finds the end of the text.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
// The cast selects the const overload; without it this function would call itself forever.
WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find) {
  size_t n = wcslen(find);
  // An empty search text matches at the start, even in an empty s.
  if (n == 0) return s;
  for (; *s; ++s)
    if (*s == *find && wcsncmp(s, find, n) == 0) return s;
  return nullptr;
}
WCHAR* wcsstr(WCHAR* s, const WCHAR* find) { return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), find)); }

const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* set) {
  for (; *s; ++s)
    if (wcschr(set, *s)) return s;
  return nullptr;
}
WCHAR* wcspbrk(WCHAR* s, const WCHAR* set) { return const_cast<WCHAR*>(wcspbrk(static_cast<const WCHAR*>(s), set)); }

size_t wcsspn(const WCHAR* s, const WCHAR* set) {
  size_t n = 0;
  while (s[n] && wcschr(set, s[n])) ++n;
  return n;
}

size_t wcscspn(const WCHAR* s, const WCHAR* set) {
  size_t n = 0;
  while (s[n] && !wcschr(set, s[n])) ++n;
  return n;
}

// Cuts the text in place: each delimiter that ends a token is overwritten with zero, and context
// remembers where to go on. With "," the text "a,,b" gives "a" and then "b", because leading
// delimiters are skipped.
WCHAR* wcstok(WCHAR* s, const WCHAR* delims, WCHAR** context) {
  if (!s) s = *context;
  if (!s) return nullptr;
  s += wcsspn(s, delims);
  if (!*s) {
    *context = s;
    return nullptr;
  }
  WCHAR* end = s + wcscspn(s, delims);
  // At the end of the text end stays on the terminator, so the next call finds nothing and returns
  // null instead of reading beyond it.
  if (*end) *end++ = 0;
  *context = end;
  return s;
}

WCHAR* wcstok(WCHAR* s, const WCHAR* delims) {
  // Each thread has its own position, but within one thread starting a second text loses the place
  // in the first.
  thread_local WCHAR* position = nullptr;
  return wcstok(s, delims, &position);
}

// ---- Case mapping and classes.

WCHAR towupper(WCHAR c) { return platform::ToUpper(c); }
WCHAR towlower(WCHAR c) { return platform::ToLower(c); }

WCHAR* _wcsupr(WCHAR* s) {
  if (s)
    for (WCHAR* p = s; *p; ++p) *p = platform::ToUpper(*p);
  return s;
}

WCHAR* _wcslwr(WCHAR* s) {
  if (s)
    for (WCHAR* p = s; *p; ++p) *p = platform::ToLower(*p);
  return s;
}

WCHAR* _wcsrev(WCHAR* s) {
  if (s) std::reverse(s, s + wcslen(s));
  return s;
}

LPWSTR CharUpperW(LPWSTR s) { return _wcsupr(s); }
LPWSTR CharLowerW(LPWSTR s) { return _wcslwr(s); }

int iswdigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
// Digits of every script are left out, while iswdigit accepts only "0" to "9".
int iswalpha(WCHAR c) { return IsWordChar(c) && DigitValue(c) < 0; }
int iswalnum(WCHAR c) { return iswalpha(c) || iswdigit(c); }
int iswspace(WCHAR c) {
  return IsSpaceChar(c) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
// Upper case means having a different lower-case form, so letters without case are neither upper
// nor lower.
int iswupper(WCHAR c) { return platform::ToLower(c) != c; }
int iswlower(WCHAR c) { return platform::ToUpper(c) != c; }
int iswxdigit(WCHAR c) { return iswdigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
int iswpunct(WCHAR c) { return c > 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !IsWordChar(c) && !iswspace(c); }

// ---- Numbers.

int _wtoi(const WCHAR* s) { return int(ToSigned(ParseInteger(s, 10), INT_MIN, INT_MAX)); }
// An out-of-range value is clamped and sets errno to ERANGE: "3000000000" gives 2147483647.
LONG _wtol(const WCHAR* s) { return LONG(ToSigned(ParseInteger(s, 10), INT32_MIN, INT32_MAX)); }
LONGLONG _wtoi64(const WCHAR* s) { return ToSigned(ParseInteger(s, 10), LLONG_MIN, LLONG_MAX); }
double _wtof(const WCHAR* s) { return ParseDouble(s, nullptr); }

LONG wcstol(const WCHAR* s, WCHAR** end, int base) {
  Parsed p = ParseInteger(s, base);
  if (end) *end = const_cast<WCHAR*>(p.end);
  return LONG(ToSigned(p, INT32_MIN, INT32_MAX));
}

ULONG wcstoul(const WCHAR* s, WCHAR** end, int base) {
  Parsed p = ParseInteger(s, base);
  if (end) *end = const_cast<WCHAR*>(p.end);
  return ULONG(ToUnsigned(p, UINT32_MAX));
}

LONGLONG _wcstoi64(const WCHAR* s, WCHAR** end, int base) {
  Parsed p = ParseInteger(s, base);
  if (end) *end = const_cast<WCHAR*>(p.end);
  return ToSigned(p, LLONG_MIN, LLONG_MAX);
}

ULONGLONG _wcstoui64(const WCHAR* s, WCHAR** end, int base) {
  Parsed p = ParseInteger(s, base);
  if (end) *end = const_cast<WCHAR*>(p.end);
  return ToUnsigned(p, ULLONG_MAX);
}

double wcstod(const WCHAR* s, WCHAR** end) { return ParseDouble(s, end); }

WCHAR* _itow(int value, WCHAR* buffer, int radix) { return _ltow(value, buffer, radix); }

WCHAR* _ltow(LONG value, WCHAR* buffer, int radix) {
  // Only radix 10 writes a minus sign. Widening before negating lets the lowest value, whose
  // magnitude 2147483648 does not fit a LONG, come out right.
  if (radix == 10 && value < 0) return FormatUnsigned(0 - ULONGLONG(LONGLONG(value)), true, buffer, radix);
  // In other radixes a negative value shows its bits: -1 in radix 16 is "ffffffff". The cast to
  // ULONG keeps it to 32 bits, where direct widening would extend the sign.
  return FormatUnsigned(ULONG(value), false, buffer, radix);
}

WCHAR* _ultow(ULONG value, WCHAR* buffer, int radix) { return FormatUnsigned(value, false, buffer, radix); }

WCHAR* _i64tow(LONGLONG value, WCHAR* buffer, int radix) {
  // Negated as unsigned, so LLONG_MIN gives the magnitude 2^63 without overflow.
  if (radix == 10 && value < 0) return FormatUnsigned(0 - ULONGLONG(value), true, buffer, radix);
  return FormatUnsigned(ULONGLONG(value), false, buffer, radix);
}

WCHAR* _ui64tow(ULONGLONG value, WCHAR* buffer, int radix) { return FormatUnsigned(value, false, buffer, radix); }

// ---- lstr.

int lstrlenW(LPCWSTR s) { return s ? int(wcslen(s)) : 0; }

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  return wcscpy(dst, src);
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
  if (!dst || !src || max <= 0) return nullptr;
  int i = 0;
  // max includes the terminator: with 4, at most three characters are copied, and a longer src is
  // cut silently.
  for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  return wcscat(dst, src);
}

// A null string sorts before every other, as on the device.
int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  // Two null strings are equal, and an empty string still sorts after null.
  if (!a || !b) return Cmp(a != nullptr, b != nullptr);
  return platform::CompareWordSort(a, b, false);
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return Cmp(a != nullptr, b != nullptr);
  return platform::CompareWordSort(a, b, true);
}

// ---- Code pages.

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wide,
                        int cchWideChar) {
  if (!multiByte || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !wide) ||
      (!IsAcp(codePage) && codePage != CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted too. With an explicit length the output gets a
  // terminator only if the input contained one.
  size_t n = cbMultiByte == -1 ? strlen(multiByte) + 1 : size_t(cbMultiByte);
  std::u16string out;
  bool valid = codePage == CP_UTF8 ? DecodeUtf8({multiByte, n}, out) : DecodeCp949({multiByte, n}, out);
  // Without the flag, invalid input is accepted with the replacement characters the decoder put
  // in.
  if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // A size of 0 asks for the length needed, in code units. The whole text is converted first, so
  // the answer is exact and a buffer that is too short is left untouched.
  if (cchWideChar == 0) return int(out.size());
  if (out.size() > size_t(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(wide, out.data(), out.size() * sizeof(WCHAR));
  return int(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWideChar, LPSTR multiByte,
                        int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefault) {
  // The default-character arguments belong to code page 949 only; with UTF-8 either one is
  // refused, since EncodeUtf8 always substitutes U+FFFD.
  if (!wide || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !multiByte) ||
      (!IsAcp(codePage) && codePage != CP_UTF8) || (codePage == CP_UTF8 && (defaultChar || usedDefault))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = cchWideChar == -1 ? wcslen(wide) + 1 : size_t(cchWideChar);
  std::string out;
  if (codePage == CP_UTF8) {
    if (!EncodeUtf8({wide, n}, out) && (flags & WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    // Only the first byte of defaultChar is used. usedDefault is stored before the size checks, so
    // it is also set when only the length is asked for.
    bool exact = EncodeCp949({wide, n}, out, defaultChar ? *defaultChar : '?');
    if (usedDefault) *usedDefault = exact ? FALSE : TRUE;
  }
  if (cbMultiByte == 0) return int(out.size());
  if (out.size() > size_t(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(multiByte, out.data(), out.size());
  return int(out.size());
}
