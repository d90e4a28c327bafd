/*
 * Turns the bytes of a caption file into cues in time order, finds the cues for a given time, and
 * blends picture cues onto the video plane. ParseCaptions decodes the bytes to UTF-16, then gives
 * them to one of four format parsers, which hand their cues to Push; Push drops the ones that
 * could not be shown. The final sort by start time matters to CaptionAt and CaptionPictureAt,
 * which stop at the first cue that starts too late. CropCaptionPicture cuts a canvas down to the
 * packed picture that DrawCaptionPicture expects. Drawing locks the plane; the parsers and lookups
 * work on their arguments alone.
 */
#include "dshow/captions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "kernel/strings.h"

namespace platform::dshow {

namespace {

// Bounds the memory one file can claim. Push ignores further cues without an error.
constexpr size_t kMaxCues = 100000;
constexpr LONGLONG kMs = 10000;  // 100-ns units a millisecond

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The count of continuation bytes the lead byte calls for, 0 to 3; 9 marks a byte that can't
    // start a character.
    size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    // Catches a character cut off by the end: a lead byte at i = 4 of 5 bytes with n = 2 gives 6
    // >= 5. The extra 1 lets a final ASCII byte pass.
    if (n == 9 || i + n >= s.size() + (n == 0 ? 1 : 0)) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n + 1;
  }
  return true;
}

std::u16string FromUtf8Lossy(std::string_view s) {
  if (s.empty()) return {};
  // The first call only measures and the second fills the string. Empty input has returned by now,
  // because a length of 0 makes this call fail.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::u16string out(size_t(std::max(n, 0)), u'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
  return out;
}

std::vector<std::u16string> Lines(const std::u16string& t) {
  std::vector<std::u16string> out;
  size_t a = 0;
  // With <= rather than <, text that ends in a line break yields a last empty line, and empty text
  // yields one empty line.
  while (a <= t.size()) {
    size_t b = t.find(u'\n', a);
    if (b == std::u16string::npos) b = t.size();
    std::u16string line = t.substr(a, b - a);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    out.push_back(std::move(line));
    a = b + 1;
  }
  return out;
}

std::u16string Trim(std::u16string s) {
  auto sp = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!s.empty() && sp(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && sp(s[i])) ++i;
  return s.substr(i);
}

// Folds ASCII letters only, which is enough for the tag names and keywords compared here.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool StartsNoCase(std::u16string_view s, size_t at, std::u16string_view word) {
  if (at + word.size() > s.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Lower(s[at + i]) != Lower(word[i])) return false;
  return true;
}

// Digits at `i`; false when none. Saturates rather than overflowing.
bool Number(std::u16string_view s, size_t& i, LONGLONG& v) {
  size_t b = i;
  v = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
    // Past the limit, digits are still consumed but no longer added, so v stays below 10^12 and i
    // still ends after the whole number. ParseSami can then multiply by kMs without overflow.
    if (v < 100000000000LL) v = v * 10 + (s[i] - u'0');
    ++i;
  }
  return i > b;
}

// h:mm:ss[,.]fff (SubRip, SubViewer) or h:mm:ss.cc (SSA): 100-ns units.
bool ClockTime(std::u16string_view s, size_t& i, LONGLONG& t) {
  LONGLONG h, m, sec, frac = 0;
  if (!Number(s, i, h) || i >= s.size() || s[i] != u':') return false;
  ++i;
  if (!Number(s, i, m) || i >= s.size() || s[i] != u':') return false;
  ++i;
  if (!Number(s, i, sec)) return false;
  int digits = 0;
  if (i < s.size() && (s[i] == u',' || s[i] == u'.')) {
    size_t b = ++i;
    Number(s, i, frac);
    // The digit count sets the scale to milliseconds: ".5" becomes 500, ".05" becomes 50 and
    // ".1234" becomes 123.
    digits = int(i - b);
  }
  while (digits > 3) frac /= 10, --digits;
  while (digits > 0 && digits < 3) frac *= 10, ++digits;
  // Outside input: each field is capped so the sum stays in range.
  h = std::min<LONGLONG>(h, 1000000), m = std::min<LONGLONG>(m, 1000000), sec = std::min<LONGLONG>(sec, 1000000);
  // For 0:01:02,500 this is 620,000,000 + 5,000,000 = 625,000,000. With the caps, the largest sum
  // is about 3.7 x 10^16.
  t = ((h * 60 + m) * 60 + sec) * 1000 * kMs + frac * kMs;
  return true;
}

void SkipSpace(std::u16string_view s, size_t& i) {
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
}

// Tags out, <br> as a line break, a few entities decoded.
std::u16string StripMarkup(std::u16string_view s, bool sami) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == u'<') {
      size_t e = s.find(u'>', i);
      // A '<' that is never closed drops the rest of the text.
      if (e == std::u16string_view::npos) break;
      if (StartsNoCase(s, i, u"<br")) out += u'\n';
      i = e;
    } else if (sami && c == u'&') {
      static const struct { const char16_t* name; char16_t ch; } ents[] = {
          {u"&nbsp;", u' '}, {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}};
      bool done = false;
      for (auto& en : ents)
        if (StartsNoCase(s, i, en.name)) {
          out += en.ch;
          // One less than the name's length, as the loop adds the last step. The decoded character
          // isn't scanned again, so "&lt;b&gt;" shows as "<b>".
          i += std::char_traits<char16_t>::length(en.name) - 1;
          done = true;
          break;
        }
      if (!done) out += c;
    } else if (sami && (c == u'\r' || c == u'\n')) {
      // Line breaks in SAMI text are spaces; <br> makes the lines.
      if (!out.empty() && out.back() != u' ' && out.back() != u'\n') out += u' ';
    } else {
      out += c;
    }
  }
  // Trim each line.
  std::u16string joined;
  // Blank lines go too, so text of nothing but spaces or &nbsp; comes out empty and Push rejects
  // it.
  for (auto& l : Lines(out)) {
    std::u16string t = Trim(l);
    if (t.empty()) continue;
    if (!joined.empty()) joined += u'\n';
    joined += t;
  }
  return joined;
}

void Push(std::vector<CaptionCue>& cues, LONGLONG a, LONGLONG b, std::u16string text) {
  // b <= a covers both zero-length and reversed times, so each stored cue has a moment at which it
  // shows.
  if (cues.size() >= kMaxCues || b <= a || text.empty()) return;
  cues.push_back({a, b, std::move(text)});
}

std::vector<CaptionCue> ParseSami(const std::u16string& t) {
  std::vector<CaptionCue> cues;
  // SAMI gives only start times. Ends are worked out after all the SYNC tags have been read.
  struct Sync {
    LONGLONG time;
    std::u16string text;
  };
  std::vector<Sync> syncs;
  size_t i = 0;
  while ((i = t.find(u'<', i)) != std::u16string::npos) {
    if (!StartsNoCase(t, i, u"<sync")) {
      ++i;
      continue;
    }
    size_t e = t.find(u'>', i);
    if (e == std::u16string::npos) break;
    // Stays -1 when the tag has no readable start; the text after such a tag is dropped.
    LONGLONG ms = -1;
    for (size_t k = i; k < e; ++k)
      if (StartsNoCase(t, k, u"start")) {
        // Steps over "start", then allows spaces and an opening quote: <SYNC Start = "1200"> gives
        // 1200 ms, a time of 12,000,000.
        size_t j = k + 5;
        SkipSpace(t, j);
        if (j < e && t[j] == u'=') {
          ++j;
          SkipSpace(t, j);
          if (j < e && (t[j] == u'"' || t[j] == u'\'')) ++j;
          LONGLONG v;
          if (Number(t, j, v)) ms = v;
        }
        break;
      }
    // The text runs to the next SYNC or the end of the body. Other tags in between are passed over
    // here and left to StripMarkup.
    size_t next = e + 1;
    while ((next = t.find(u'<', next)) != std::u16string::npos && !StartsNoCase(t, next, u"<sync") &&
           !StartsNoCase(t, next, u"</body"))
      ++next;
    size_t stop = next == std::u16string::npos ? t.size() : next;
    if (ms >= 0) syncs.push_back({ms * kMs, StripMarkup(std::u16string_view(t).substr(e + 1, stop - e - 1), true)});
    i = stop;
  }
  // Must come before the ends are set, since each end is the next entry's start. With "Hi" at 1000
  // ms and "&nbsp;" at 3000 ms, "Hi" lasts until 3000, and the blank entry serves only to end it.
  std::stable_sort(syncs.begin(), syncs.end(), [](const Sync& a, const Sync& b) { return a.time < b.time; });
  for (size_t k = 0; k < syncs.size(); ++k) {
    // A line lasts until the next SYNC; the last one a few seconds.
    LONGLONG end = k + 1 < syncs.size() ? syncs[k + 1].time : syncs[k].time + 5000 * kMs;
    Push(cues, syncs[k].time, end, syncs[k].text);
  }
  return cues;
}

std::vector<CaptionCue> ParseSubRip(const std::u16string& t) {
  std::vector<CaptionCue> cues;
  auto lines = Lines(t);
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::u16string& l = lines[k];
    // Cues are found by their arrow alone, so the sequence number above it is never read and may
    // be wrong or absent.
    size_t arrow = l.find(u"-->");
    if (arrow == std::u16string::npos) continue;
    size_t i = 0;
    SkipSpace(l, i);
    LONGLONG a, b;
    if (!ClockTime(l, i, a)) continue;
    size_t j = arrow + 3;
    SkipSpace(l, j);
    if (!ClockTime(l, j, b)) continue;
    std::u16string text;
    // Takes lines up to a blank one. Advancing k keeps the outer loop from trying the text as
    // timings.
    while (k + 1 < lines.size() && !Trim(lines[k + 1]).empty()) {
      if (!text.empty()) text += u'\n';
      text += lines[++k];
    }
    Push(cues, a, b, StripMarkup(text, false));
  }
  return cues;
}

// MicroDVD ({start}{end}text, frames; "{1}{1}fps" gives the rate) or SubViewer
// (start,end on one line, the text on the next).
std::vector<CaptionCue> ParseSub(const std::u16string& t) {
  std::vector<CaptionCue> cues;
  auto lines = Lines(t);
  // Holds until a {1}{1} line gives another rate, and only the lines after that one use the new
  // rate.
  double fps = 23.976;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::u16string& l = lines[k];
    size_t i = 0;
    SkipSpace(l, i);
    if (i < l.size() && l[i] == u'{') {
      LONGLONG a, b;
      ++i;
      if (!Number(l, i, a) || i + 1 >= l.size() || l[i] != u'}' || l[i + 1] != u'{') continue;
      i += 2;
      if (!Number(l, i, b) || i >= l.size() || l[i] != u'}') continue;
      std::u16string text = l.substr(i + 1);
      if (a == 1 && b == 1) {
        // atof gives 0 for text that isn't a number, which the range test refuses, so the earlier
        // rate stands. Either way the line is not a caption.
        double f = std::atof(platform::ToUtf8(text).c_str());
        if (f > 1 && f < 200) fps = f;
        continue;
      }
      for (auto& c : text)
        if (c == u'|') c = u'\n';
      // At 25 frames a second, {50}{100} runs from 2000 to 4000 ms, stored as 20,000,000 and
      // 40,000,000.
      Push(cues, LONGLONG(double(a) / fps * 1000) * kMs, LONGLONG(double(b) / fps * 1000) * kMs,
           StripMarkup(text, false));
      continue;
    }
    LONGLONG a, b;
    if (!ClockTime(l, i, a) || i >= l.size() || l[i] != u',') continue;
    ++i;
    if (!ClockTime(l, i, b) || k + 1 >= lines.size()) continue;
    std::u16string text = lines[++k];
    size_t p;
    while ((p = text.find(u"[br]")) != std::u16string::npos) text.replace(p, 4, u"\n");
    Push(cues, a, b, StripMarkup(text, false));
  }
  return cues;
}

std::vector<CaptionCue> ParseSsa(const std::u16string& t) {
  std::vector<CaptionCue> cues;
  // Zero-based field positions, used until a Format line names others. A Format line that names
  // none of the three leaves them alone.
  int startField = 1, endField = 2, textField = 9;
  for (const auto& raw : Lines(t)) {
    std::u16string l = Trim(raw);
    bool format = StartsNoCase(l, 0, u"format:");
    bool dialogue = StartsNoCase(l, 0, u"dialogue:");
    if (!format && !dialogue) continue;
    std::u16string body = l.substr(l.find(u':') + 1);
    std::vector<std::u16string> fields;
    size_t a = 0;
    // A dialogue line is split only as far as its text field, and the remainder stays whole, so
    // commas in the spoken text survive: with textField 9, nine commas separate and later ones are
    // text.
    int wanted = format ? 1000 : textField;
    while (int(fields.size()) < wanted) {
      size_t c = body.find(u',', a);
      if (c == std::u16string::npos) break;
      fields.push_back(Trim(body.substr(a, c - a)));
      a = c + 1;
    }
    fields.push_back(format ? Trim(body.substr(a)) : body.substr(a));
    if (format) {
      for (size_t k = 0; k < fields.size(); ++k) {
        std::u16string f = platform::ToLower(fields[k]);
        if (f == u"start") startField = int(k);
        if (f == u"end") endField = int(k);
        if (f == u"text") textField = int(k);
      }
      continue;
    }
    // Also guards the three index lookups below against a short line.
    if (int(fields.size()) <= std::max({startField, endField, textField})) continue;
    size_t i = 0, j = 0;
    LONGLONG s, e;
    if (!ClockTime(fields[size_t(startField)], i, s) || !ClockTime(fields[size_t(endField)], j, e)) continue;
    std::u16string text;
    const std::u16string& f = fields[size_t(textField)];
    for (size_t k = 0; k < f.size(); ++k) {
      // Braced blocks are dropped, and one left open ends the text. Angle brackets are kept, as
      // this format doesn't go through StripMarkup.
      if (f[k] == u'{') {
        size_t c = f.find(u'}', k);
        if (c == std::u16string::npos) break;
        k = c;
      } else if (f[k] == u'\\' && k + 1 < f.size() && (f[k + 1] == u'N' || f[k + 1] == u'n')) {
        text += u'\n';
        ++k;
      } else {
        text += f[k];
      }
    }
    Push(cues, s, e, Trim(text));
  }
  return cues;
}

}  // namespace

std::u16string DecodeCaptionText(std::string_view b) {
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFE) {
    std::u16string out;
    // Low byte first: 41 00 gives 'A'. An odd last byte is ignored.
    for (size_t i = 2; i + 1 < b.size(); i += 2)
      out += char16_t(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8));
    return out;
  }
  if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") return FromUtf8Lossy(b.substr(3));
  // Tried before the code page, which serves only for bytes that are not well-formed UTF-8.
  if (ValidUtf8(b)) return FromUtf8Lossy(b);
  return platform::AcpToWide(b);
}

std::vector<CaptionCue> ParseCaptions(std::string_view bytes, int type) {
  std::u16string t = DecodeCaptionText(bytes);
  std::vector<CaptionCue> cues;
  switch (type) {
    case kCaptionSami: cues = ParseSami(t); break;
    case kCaptionSubRip: cues = ParseSubRip(t); break;
    case kCaptionSub: cues = ParseSub(t); break;
    case kCaptionSsa: cues = ParseSsa(t); break;
    default: break;
  }
  // Stable, so cues with the same start keep their file order, which is also the order CaptionAt
  // stacks them in. An unknown type arrives here with no cues.
  std::stable_sort(cues.begin(), cues.end(), [](const CaptionCue& a, const CaptionCue& b) { return a.start < b.start; });
  return cues;
}

std::u16string EmbeddedCueText(std::string_view b, bool markup) {
  // The cut counts bytes and may split the last character; the lossy conversion accepts that.
  if (b.size() > 4096) b = b.substr(0, 4096);
  std::u16string t = FromUtf8Lossy(b);
  std::u16string out;
  for (size_t i = 0; i < t.size(); ++i) {
    char16_t c = t[i];
    if (markup && c == u'<') {
      size_t e = t.find(u'>', i);
      if (e == std::u16string::npos) break;
      i = e;
      continue;
    }
    if (markup && c == u'&') {
      size_t e = t.find(u';', i);
      // The short reach keeps a plain '&' from pairing with a distant ';'. Names not known below
      // leave ch at 0, and the '&' is then copied as text.
      if (e != std::u16string::npos && e - i <= 8) {
        std::u16string_view ent = std::u16string_view(t).substr(i + 1, e - i - 1);
        char16_t ch = 0;
        if (ent == u"amp") ch = u'&';
        else if (ent == u"lt") ch = u'<';
        else if (ent == u"gt") ch = u'>';
        else if (ent == u"quot") ch = u'"';
        else if (ent == u"apos") ch = u'\'';
        else if (ent.size() > 1 && ent[0] == u'#') {
          size_t k = 1;
          LONGLONG v = 0;
          // The digits must fill the entity: "&#65;" gives 'A', while a hexadecimal one stays as
          // typed. Below 0xD800 the value fits one UTF-16 unit and can't be a surrogate.
          if (Number(ent, k, v) && k == ent.size() && v > 0 && v < 0xD800) ch = char16_t(v);
        }
        if (ch) {
          out += ch;
          i = e;
          continue;
        }
      }
    }
    if (c != u'\r') out += c;
  }
  std::u16string joined;
  for (auto& l : Lines(out)) {
    std::u16string line = Trim(l);
    if (line.empty()) continue;
    if (!joined.empty()) joined += u'\n';
    joined += line;
  }
  return joined;
}

std::u16string CaptionAt(const std::vector<CaptionCue>& cues, LONGLONG time) {
  std::u16string out;
  for (const CaptionCue& c : cues) {
    // Relies on cues sorted by start; in an unsorted list, later matches would be missed.
    if (c.start > time) break;
    if (time < c.end && !c.picture) {
      if (!out.empty()) out += u'\n';
      out += c.text;
    }
  }
  return out;
}

std::shared_ptr<const CaptionPicture> CaptionPictureAt(const std::vector<CaptionCue>& cues, LONGLONG time) {
  // Shared ownership keeps the picture alive for the caller even if the cue list goes away while
  // it is being drawn.
  std::shared_ptr<const CaptionPicture> out;
  for (const CaptionCue& c : cues) {
    if (c.start > time) break;
    // A later picture replaces the one before it.
    if (c.picture && time < c.end) out = c.picture;
  }
  return out;
}

std::shared_ptr<const CaptionPicture> CropCaptionPicture(const uint8_t* argb, int width, int height, int stride,
                                                         int frameW, int frameH) {
  if (!argb || width <= 0 || height <= 0 || frameW <= 0 || frameH <= 0 || stride < width * 4) return nullptr;
  const int w = std::min(width, frameW), h = std::min(height, frameH);
  // The box starts inside out, so the first painted pixel sets all four edges. x1 still at -1
  // means there was none.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = argb + size_t(y) * size_t(stride);
    for (int x = 0; x < w; ++x)
      if (row[size_t(x) * 4] != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  }
  if (x1 < 0) return nullptr;
  auto p = std::make_shared<CaptionPicture>();
  p->frameW = frameW;
  p->frameH = frameH;
  p->x = x0;
  p->y = y0;
  // Both edges are inclusive: columns 10 to 19 make a width of 10.
  p->w = x1 - x0 + 1;
  p->h = y1 - y0 + 1;
  // Packed with no row padding, so a row is p->w values long whatever the canvas stride was.
  p->argb.resize(size_t(p->w) * size_t(p->h));
  for (int y = 0; y < p->h; ++y) {
    const uint8_t* s = argb + size_t(y0 + y) * size_t(stride) + size_t(x0) * 4;
    for (int x = 0; x < p->w; ++x, s += 4)
      p->argb[size_t(y) * size_t(p->w) + size_t(x)] =
          (uint32_t(s[0]) << 24) | (uint32_t(s[1]) << 16) | (uint32_t(s[2]) << 8) | uint32_t(s[3]);
  }
  return p;
}

void DrawCaptionPicture(const CaptionPicture& p, const RECT& area) {
  gdi::SurfacePtr plane = gdi::VideoPlane();
  const int aw = area.right - area.left, ah = area.bottom - area.top;
  // p.frameW and p.frameH are divisors below and must not be zero; CropCaptionPicture makes no
  // picture with such a frame.
  if (!plane || aw <= 0 || ah <= 0 || p.w <= 0 || p.h <= 0) return;
  std::lock_guard<std::mutex> l(plane->mutex);
  // The picture's box on the plane, its frame scaled to the area.
  const int top = area.top + int(int64_t(p.y) * ah / p.frameH);
  // Scales the far edge itself, not the height. A box at y 400, 40 high, in a 480-line frame on a
  // 1080-line area covers rows 900 to 989.
  const int bottom = area.top + int(int64_t(p.y + p.h) * ah / p.frameH);
  const int left = area.left + int(int64_t(p.x) * aw / p.frameW);
  const int right = area.left + int(int64_t(p.x + p.w) * aw / p.frameW);
  for (int y = std::max(top, 0); y < std::min(bottom, plane->height); ++y) {
    int sy = std::clamp(int(int64_t(y - area.top) * p.frameH / ah) - p.y, 0, p.h - 1);
    uint32_t* row = plane->pixels.data() + size_t(y) * size_t(plane->width);
    for (int x = std::max(left, 0); x < std::min(right, plane->width); ++x) {
      int sx = std::clamp(int(int64_t(x - area.left) * p.frameW / aw) - p.x, 0, p.w - 1);
      uint32_t s = p.argb[size_t(sy) * size_t(p.w) + size_t(sx)];
      uint32_t a = s >> 24;
      if (a == 0) continue;
      uint32_t d = row[x], out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        // Adding 127 rounds the division: white at alpha 128 over black gives 128. The loop covers
        // three colour bytes, so the stored pixel's top byte is 0.
        out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
      }
      row[x] = out;
    }
  }
}

}  // namespace platform::dshow
