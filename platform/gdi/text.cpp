// Fonts through FreeType: faces added for the whole device root, the built-in
// face table, a fallback chain with Hangul, glyph caches, and text drawing.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#include <immintrin.h>
#endif

#include "gdi/gdi_private.h"
#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "kernel/files.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::gdi {
namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kHangul = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
// The faces the unit has built in, written into a new root's table: face, font
// file, and a bold file where the family has one (else bold is drawn thicker).
// Each stands in for a device face of close widths: an Arial-metric face for
// "arial", and for "Tahoma" and "DIR540" a narrow one no wider than Tahoma.
const char* const kBuiltInHeader = "# face<TAB>font file<TAB>bold font file: the faces built into the unit\n";
const char* const kBuiltInRows =
    "DIR540\t/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf\t"
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf\n"
    "Tahoma\t/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf\t"
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf\n"
    "arial\t/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf\t"
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf\n";

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Glyph {
  int left = 0, top = 0, width = 0, rows = 0, advance = 0;
  std::vector<uint8_t> coverage;
};

// A run's glyphs laid out once at their advances: the coverage of the first
// glyph that covers each pixel in one picture, and the pixels a later glyph
// covers again (rare: touching edges, italics), blended after it in glyph
// order. Drawn so, each pixel gets the blends glyph-by-glyph drawing gives it,
// with whole rows of the run a step instead of each glyph's.
struct RunImage {
  int left = 0, top = 0, width = 0, rows = 0;  // box from the pen's start, top from the baseline
  int advance = 0;
  std::vector<uint8_t> coverage;  // rows of width
  struct Again {
    int x, y;  // in the box
    uint8_t coverage;
  };
  std::vector<Again> again;
  size_t Bytes() const { return sizeof(RunImage) + coverage.size() + again.size() * sizeof(Again); }
};

// The laid-out runs of one font, the most recently drawn kept within a bound.
struct RunCache {
  std::mutex mutex;
  struct Entry {
    std::shared_ptr<const RunImage> image;
    uint64_t used = 0;
  };
  std::unordered_map<std::u32string, Entry> runs;
  size_t bytes = 0;
  uint64_t clock = 0;
};

struct FontInstance {
  std::vector<FT_Face> faces;  // the chosen face, then the fallbacks opened so far
  std::vector<std::string> unopened;  // the fallbacks still to open, first a character needs
  int ascent = 0, descent = 0, em = 0;
  bool bold = false, italic = false, mono = false;
  std::unordered_map<char32_t, Glyph> glyphs;
  // The ASCII glyphs of `glyphs`, found without the library lock (map nodes
  // never move, and none is erased while the instance lives).
  std::array<std::atomic<const Glyph*>, 128> ascii{};
  RunCache runs;
};

struct Library {
  std::mutex mutex;
  FT_Library ft = nullptr;
  std::map<std::string, FT_Face> faces;  // by host path
  std::map<std::string, std::shared_ptr<FontInstance>> instances;
};
Library& Lib() {
  static Library* lib = [] {
    auto* l = new Library;
    FT_Init_FreeType(&l->ft);
    return l;
  }();
  return *lib;
}

bool InDeviceRoot(const std::string& path) {
  std::string top = DeviceRoot() + "/device/";
  return path.compare(0, top.size(), top) == 0;
}

// A font of the device root opens beneath it at this moment (no link out of
// the root, no FIFO); the built-in faces are the host's own files.
FT_Error NewFace(FT_Library ft, const std::string& path, FT_Face* face) {
  if (!InDeviceRoot(path)) return FT_New_Face(ft, path.c_str(), 0, face);
  int fd = OpenHostFileInRoot(path);
  if (fd < 0) return FT_Err_Cannot_Open_Resource;
  FT_Error e = FT_New_Face(ft, ("/proc/self/fd/" + std::to_string(fd)).c_str(), 0, face);
  close(fd);  // FreeType keeps its own opening of the same file
  return e;
}

bool AddedFontExists(const std::string& path) {
  int fd = OpenHostFileInRoot(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

FT_Face OpenFace(Library& lib, const std::string& path) {
  auto it = lib.faces.find(path);
  if (it != lib.faces.end()) return it->second;
  FT_Face face = nullptr;
  if (NewFace(lib.ft, path, &face) != 0) face = nullptr;
  lib.faces[path] = face;
  return face;
}

std::string FontsDir() { return PlatformDir("fonts"); }

std::vector<std::pair<std::string, std::string>> ReadTable(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::string text, line;
  ReadPlatformFile(file, text, 1 << 20);
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return rows;
}

void WriteTable(const std::string& file, const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (auto& [face, path] : rows) out << face << '\t' << path << '\n';
  }
  if (platform::RenameReplacing(tmp, file) != 0) std::remove(tmp.c_str());
}

// A root's table that an older build wrote (it starts with the built-in header
// of its day) is written anew; a table the root's owner wrote is kept.
std::string BuiltInTablePath() {
  std::string file = FontsDir() + "/faces.txt";
  std::string want = std::string(kBuiltInHeader) + kBuiltInRows;
  std::string have;
  ReadPlatformFile(file, have, 1 << 20);
  bool ours = have.empty() || have.rfind("# face<TAB>font file", 0) == 0;
  if (ours && have != want) {
    std::string tmp = file + ".tmp." + std::to_string(getpid());
    {
      std::ofstream out(tmp, std::ios::trunc);
      out << want;
    }
    if (platform::RenameReplacing(tmp, file) != 0) std::remove(tmp.c_str());
  }
  return file;
}

// The device's system face: what a font without a face name draws with.
const char* const kSystemFace = "Tahoma";

// The font file for a face name: added fonts first, then the built-in table,
// whose rows may name a bold file after the regular one.
std::string FindFace(const std::string& face, bool bold) {
  std::string want = Lower(face.empty() ? std::string(kSystemFace) : face);
  if (!want.empty()) {
    for (auto& [name, path] : ReadTable(FontsDir() + "/added.txt"))
      if (Lower(name) == want && InDeviceRoot(path) && AddedFontExists(path)) return path;
    for (auto& [name, files] : ReadTable(BuiltInTablePath())) {
      if (Lower(name) != want) continue;
      size_t tab = files.find('\t');
      std::string regular = files.substr(0, tab);
      std::string heavy = tab == std::string::npos ? std::string() : files.substr(tab + 1);
      if (bold && !heavy.empty() && fs::exists(heavy)) return heavy;
      if (fs::exists(regular)) return regular;
    }
  }
  return kSans;  // unknown faces fall back
}

std::shared_ptr<FontInstance> Instance(const LOGFONTW& lf) {
  bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
  std::string face =
      FindFace(ToUtf8(std::u16string(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'))), bold);
  bool mono = lf.lfQuality == NONANTIALIASED_QUALITY;
  Library& lib = Lib();
  std::lock_guard<std::mutex> g(lib.mutex);
  std::ostringstream key;
  key << face << '|' << lf.lfHeight << '|' << bold << italic << mono;
  auto it = lib.instances.find(key.str());
  if (it != lib.instances.end()) return it->second;
  auto inst = std::make_shared<FontInstance>();
  inst->bold = bold;
  inst->italic = italic;
  inst->mono = mono;
  // The fallbacks open when a character first needs them (a face takes a
  // while to open, and most texts are in the chosen one).
  for (const std::string& path : {face, std::string(kSans), std::string(kHangul)}) {
    if (!inst->faces.empty()) {
      inst->unopened.push_back(path);
      continue;
    }
    if (FT_Face f = OpenFace(lib, path)) inst->faces.push_back(f);
  }
  if (inst->faces.empty()) return nullptr;
  FT_Face primary = inst->faces[0];
  int h = lf.lfHeight == 0 ? 16 : std::abs(int(lf.lfHeight));
  int em = h;
  if (lf.lfHeight > 0 && primary->ascender - primary->descender > 0)
    em = std::max(1, int(std::lround(double(h) * primary->units_per_EM / (primary->ascender - primary->descender))));
  inst->em = em;
  FT_Set_Pixel_Sizes(primary, 0, em);
  inst->ascent = int((primary->size->metrics.ascender + 63) >> 6);
  inst->descent = int((-primary->size->metrics.descender + 63) >> 6);
  if (lf.lfHeight > 0 && inst->ascent + inst->descent != h) inst->descent = std::max(0, h - inst->ascent);
  lib.instances[key.str()] = inst;
  return inst;
}

const Glyph& GetGlyph(FontInstance& f, char32_t ch) {
  if (ch < 128)
    if (const Glyph* known = f.ascii[ch].load(std::memory_order_acquire)) return *known;
  Library& lib = Lib();
  std::lock_guard<std::mutex> g(lib.mutex);
  auto it = f.glyphs.find(ch);
  if (it != f.glyphs.end()) {
    if (ch < 128) f.ascii[ch].store(&it->second, std::memory_order_release);
    return it->second;
  }
  Glyph out;
  FT_Face face = nullptr;
  for (FT_Face candidate : f.faces)
    if (FT_Get_Char_Index(candidate, ch)) {
      face = candidate;
      break;
    }
  while (!face && !f.unopened.empty()) {
    FT_Face next = OpenFace(lib, f.unopened.front());
    f.unopened.erase(f.unopened.begin());
    if (!next || std::find(f.faces.begin(), f.faces.end(), next) != f.faces.end()) continue;
    f.faces.push_back(next);
    if (FT_Get_Char_Index(next, ch)) face = next;
  }
  if (!face) face = f.faces[0];
  FT_Set_Pixel_Sizes(face, 0, f.em);
  FT_Matrix shear{0x10000, f.italic ? 0x3000 : 0, 0, 0x10000};
  FT_Set_Transform(face, &shear, nullptr);
  if (FT_Load_Char(face, ch, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) == 0) {
    FT_GlyphSlot slot = face->glyph;
    int extra = 0;
    if (f.bold && !(face->style_flags & FT_STYLE_FLAG_BOLD) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Pos strength = std::max<FT_Pos>(64, f.em * 64 / 24);
      FT_Outline_EmboldenXY(&slot->outline, strength, 0);
      extra = int(strength >> 6);
    }
    if (FT_Render_Glyph(slot, f.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      out.left = slot->bitmap_left;
      out.top = slot->bitmap_top;
      out.width = int(bm.width);
      out.rows = int(bm.rows);
      out.coverage.resize(size_t(out.width) * out.rows);
      for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.width; ++x) {
          const uint8_t* row = bm.buffer + y * bm.pitch;
          out.coverage[size_t(y) * out.width + x] =
              bm.pixel_mode == FT_PIXEL_MODE_MONO ? (((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0) : row[x];
        }
    }
    out.advance = int((slot->advance.x + 32) >> 6) + extra;
  }
  FT_Set_Transform(face, nullptr, nullptr);
  const Glyph& made = f.glyphs.emplace(ch, std::move(out)).first->second;
  if (ch < 128) f.ascii[ch].store(&made, std::memory_order_release);
  return made;
}

std::u32string Decode(const WCHAR* s, int n) {
  std::u32string out;
  out.reserve(size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

int Measure(FontInstance& f, const std::u32string& s) {
  int w = 0;
  for (char32_t c : s) w += GetGlyph(f, c).advance;
  return w;
}

// Draws a run with its baseline at pixel row `baseline`, from pixel column x.
// Blends a colour (alpha byte 0) over four pixels at a time by coverage, as
// the pixel loop below does: each channel (rgb * a + d * (255 - a) + 127) / 255
// (which is d where a is 0 and rgb where a is 255), the alpha byte kept where
// nothing is covered or the alpha is not masked. Returns the pixels done.
int BlendCoverage4(uint32_t* row, const uint8_t* cov, int n, uint32_t rgb, bool maskAlpha) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(int(rgb)), zero);
  const __m128i c255 = _mm_set1_epi16(255), c127 = _mm_set1_epi16(127), c1 = _mm_set1_epi16(1);
  const __m128i rgbBits = _mm_set1_epi32(0x00FFFFFF), alphaBits = _mm_set1_epi32(int(0xFF000000u));
  auto mix = [&](__m128i a, __m128i d) {
    __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(d, _mm_sub_epi16(c255, a))), c127);
    // t / 255 exactly for t below 65536 - 255.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, c1), _mm_srli_epi16(t, 8)), 8);
  };
  for (; i + 4 <= n; i += 4) {
    uint32_t a4;
    std::memcpy(&a4, cov + i, 4);
    if (a4 == 0) continue;
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    __m128i a16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a4)), zero);
    __m128i a32 = _mm_unpacklo_epi16(a16, a16);
    __m128i blended = _mm_packus_epi16(mix(_mm_unpacklo_epi32(a32, a32), _mm_unpacklo_epi8(d, zero)),
                                       mix(_mm_unpackhi_epi32(a32, a32), _mm_unpackhi_epi8(d, zero)));
    __m128i keepAlpha = alphaBits;
    if (maskAlpha) keepAlpha = _mm_and_si128(alphaBits, _mm_cmpeq_epi32(_mm_unpacklo_epi16(a16, zero), zero));
    __m128i out = _mm_or_si128(_mm_and_si128(blended, rgbBits), _mm_and_si128(d, keepAlpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), out);
  }
#else
  (void)row, (void)cov, (void)n, (void)rgb, (void)maskAlpha;
#endif
  return i;
}

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
bool HaveAvx512bw() {
  static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return have;
}

// One channel blend of 32 words, (rgb * a + d * (255 - a) + 127) / 255 exactly.
__attribute__((target("avx512f,avx512bw"))) inline __m512i Mix32(__m512i src, __m512i a, __m512i d) {
  const __m512i c255 = _mm512_set1_epi16(255), c127 = _mm512_set1_epi16(127), c1 = _mm512_set1_epi16(1);
  __m512i t = _mm512_add_epi16(
      _mm512_add_epi16(_mm512_mullo_epi16(src, a), _mm512_mullo_epi16(d, _mm512_sub_epi16(c255, a))), c127);
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(t, c1), _mm512_srli_epi16(t, 8)), 8);
}

// The same blend sixteen pixels a step, the row's end under a mask; returns n.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline int BlendCoverage16(uint32_t* row,
                                                                                       const uint8_t* cov, int n,
                                                                                       uint32_t rgb, bool maskAlpha) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i src = _mm512_unpacklo_epi8(_mm512_set1_epi32(int(rgb)), zero);
  const __m512i rgbBits = _mm512_set1_epi32(0x00FFFFFF), alphaBits = _mm512_set1_epi32(int(0xFF000000u));
  // Each pixel's coverage byte spread over its four channel bytes.
  const __m512i spread = _mm512_set4_epi32(0x0C0C0C0C, 0x08080808, 0x04040404, 0x00000000);
  for (int i = 0; i < n; i += 16) {
    const __mmask16 in = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
    const __m128i a8 = _mm512_castsi512_si128(_mm512_maskz_loadu_epi8(__mmask64(in), cov + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(a8, _mm_setzero_si128())) == 0xFFFF) continue;
    const __m512i a32 = _mm512_cvtepu8_epi32(a8);
    const __m512i a4 = _mm512_shuffle_epi8(a32, spread);
    const __m512i d = _mm512_maskz_loadu_epi32(in, row + i);
    const __m512i blended =
        _mm512_packus_epi16(Mix32(src, _mm512_unpacklo_epi8(a4, zero), _mm512_unpacklo_epi8(d, zero)),
                            Mix32(src, _mm512_unpackhi_epi8(a4, zero), _mm512_unpackhi_epi8(d, zero)));
    const __mmask16 keepAlpha = maskAlpha ? _mm512_cmpeq_epi32_mask(a32, zero) : __mmask16(0xFFFF);
    const __m512i out =
        _mm512_or_si512(_mm512_and_si512(blended, rgbBits), _mm512_maskz_and_epi32(keepAlpha, d, alphaBits));
    _mm512_mask_storeu_epi32(row + i, in, out);
  }
  return n;
}

__attribute__((target("avx512f,avx512bw"))) int BlendCoverage16Row(uint32_t* row, const uint8_t* cov, int n,
                                                                    uint32_t rgb, bool maskAlpha) {
  return BlendCoverage16(row, cov, n, rgb, maskAlpha);
}

// The same over a block of rows in one call (the set-up once, not once a row).
__attribute__((target("avx512f,avx512bw"))) void BlendCoverageRows16(uint8_t* top, ptrdiff_t stride,
                                                                     const uint8_t* cov, ptrdiff_t covStride, int n,
                                                                     int rows, uint32_t rgb, bool maskAlpha) {
  for (int y = 0; y < rows; ++y)
    BlendCoverage16(reinterpret_cast<uint32_t*>(top + y * stride), cov + y * covStride, n, rgb, maskAlpha);
}
#endif

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
// Processors without AVX-512BW: the same blend eight pixels a step, the row's
// end under a mask.
// t / 255 is (t * 0x8081) >> 23 for every 16-bit t.
__attribute__((target("avx2"))) inline __m256i Mix16(__m256i src, __m256i a, __m256i d) {
  const __m256i c255 = _mm256_set1_epi16(255), c127 = _mm256_set1_epi16(127);
  __m256i t = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(src, a), _mm256_mullo_epi16(d, _mm256_sub_epi16(c255, a))), c127);
  return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(short(0x8081))), 7);
}

__attribute__((target("avx2"), always_inline)) inline int BlendCoverage8(uint32_t* row, const uint8_t* cov, int n,
                                                                         uint32_t rgb, bool maskAlpha) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i src = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(rgb)), zero);
  const __m256i rgbBits = _mm256_set1_epi32(0x00FFFFFF), alphaBits = _mm256_set1_epi32(int(0xFF000000u));
  // Each pixel's coverage byte spread over its four channel bytes.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4,
                                          8, 8, 8, 8, 12, 12, 12, 12);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int i = 0; i < n; i += 8) {
    const int left = n - i;
    uint64_t a8 = 0;
    if (left >= 8) std::memcpy(&a8, cov + i, 8);
    else
      for (int k = 0; k < left; ++k) a8 |= uint64_t(cov[i + k]) << (8 * k);
    if (a8 == 0) continue;
    const __m256i a32 = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(a8)));
    const __m256i a4 = _mm256_shuffle_epi8(a32, spread);
    __m256i* at = reinterpret_cast<__m256i*>(row + i);
    const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lanes);
    const __m256i d = left >= 8 ? _mm256_loadu_si256(at) : _mm256_maskload_epi32(reinterpret_cast<const int*>(at), in);
    const __m256i blended =
        _mm256_packus_epi16(Mix16(src, _mm256_unpacklo_epi8(a4, zero), _mm256_unpacklo_epi8(d, zero)),
                            Mix16(src, _mm256_unpackhi_epi8(a4, zero), _mm256_unpackhi_epi8(d, zero)));
    const __m256i keepAlpha = maskAlpha ? _mm256_and_si256(alphaBits, _mm256_cmpeq_epi32(a32, zero)) : alphaBits;
    const __m256i out = _mm256_or_si256(_mm256_and_si256(blended, rgbBits), _mm256_and_si256(d, keepAlpha));
    if (left >= 8) _mm256_storeu_si256(at, out);
    else _mm256_maskstore_epi32(reinterpret_cast<int*>(at), in, out);
  }
  return n;
}

__attribute__((target("avx2"))) int BlendCoverage8Row(uint32_t* row, const uint8_t* cov, int n, uint32_t rgb,
                                                      bool maskAlpha) {
  return BlendCoverage8(row, cov, n, rgb, maskAlpha);
}

__attribute__((target("avx2"))) void BlendCoverageRows8(uint8_t* top, ptrdiff_t stride, const uint8_t* cov,
                                                        ptrdiff_t covStride, int n, int rows, uint32_t rgb,
                                                        bool maskAlpha) {
  for (int y = 0; y < rows; ++y)
    BlendCoverage8(reinterpret_cast<uint32_t*>(top + y * stride), cov + y * covStride, n, rgb, maskAlpha);
}
#endif

int BlendCoverage(uint32_t* row, const uint8_t* cov, int n, uint32_t rgb, bool maskAlpha) {
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
  if (HaveAvx512bw()) return BlendCoverage16Row(row, cov, n, rgb, maskAlpha);
  if (HaveAvx2()) return BlendCoverage8Row(row, cov, n, rgb, maskAlpha);
#endif
  return BlendCoverage4(row, cov, n, rgb, maskAlpha);
}

// The blend above on 5-6-5 pixels: each widened to 8 bits a channel, blended as
// BlendCoverage does and narrowed to its top bits; eight pixels a step. `room`
// is how many pixels the bitmap's row holds from `row` on.
void Blend565(uint16_t* row, const uint8_t* cov, int n, int room, uint32_t rgb) {
  const uint32_t sr = (rgb >> 16) & 0xFF, sg = (rgb >> 8) & 0xFF, sb = rgb & 0xFF;
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c127 = _mm_set1_epi16(127),
                c1 = _mm_set1_epi16(1);
  const __m128i vr = _mm_set1_epi16(short(sr)), vg = _mm_set1_epi16(short(sg)), vb = _mm_set1_epi16(short(sb));
  auto mix = [&](__m128i src, __m128i a, __m128i d) {
    __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(d, _mm_sub_epi16(c255, a))), c127);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, c1), _mm_srli_epi16(t, 8)), 8);
  };
  auto step = [&](uint16_t* px, const uint8_t* a8) {
    uint64_t a64;
    std::memcpy(&a64, a8, 8);
    if (a64 == 0) return;
    __m128i a = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(a64)), zero);
    __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    __m128i r5 = _mm_srli_epi16(raw, 11), g6 = _mm_and_si128(_mm_srli_epi16(raw, 5), _mm_set1_epi16(63)),
            b5 = _mm_and_si128(raw, _mm_set1_epi16(31));
    __m128i r8 = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
    __m128i g8 = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
    __m128i b8 = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
    __m128i qr = mix(vr, a, r8), qg = mix(vg, a, g8), qb = mix(vb, a, b8);
    __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(qr, 3), 11),
                                            _mm_slli_epi16(_mm_srli_epi16(qg, 2), 5)),
                               _mm_srli_epi16(qb, 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), out);
  };
  for (; i + 8 <= n; i += 8) step(row + i, cov + i);
  if (i < n && i + 8 <= room) {
    // The row's last few in one step too, the pixels past them with no coverage
    // (so written back as they were), when the bitmap's row reaches that far.
    uint64_t a64 = 0;
    for (int k = 0; k < n - i; ++k) a64 |= uint64_t(cov[i + k]) << (8 * k);
    uint8_t a8[8];
    std::memcpy(a8, &a64, 8);
    step(row + i, a8);
    i = n;
  }
#endif
  for (; i < n; ++i) {
    uint32_t a = cov[i], na = 255 - a;
    if (!a) continue;
    uint32_t raw = row[i], r5 = raw >> 11, g6 = (raw >> 5) & 63, b5 = raw & 31;
    auto mix1 = [&](uint32_t sc, uint32_t dc) { return (sc * a + dc * na + 127) / 255; };
    uint32_t qr = mix1(sr, r5 << 3 | r5 >> 2), qg = mix1(sg, g6 << 2 | g6 >> 4), qb = mix1(sb, b5 << 3 | b5 >> 2);
    row[i] = uint16_t((qr >> 3) << 11 | (qg >> 2) << 5 | qb >> 3);
  }
}

// Blends coverage over n pixels of pixel row y from column left (cov[i] is
// pixel left + i's); a pixel of coverage 0 is left as it was.
void BlendSpan(Canvas& c, int y, int left, int n, const uint8_t* covFromLeft, uint32_t rgb,
               std::vector<uint32_t>& wide) {
  const uint8_t* cov = covFromLeft - left;  // cov[px] is pixel px's
  const int right = left + n;
  if (c.view.bpp == 16 && Codec16(c.view.masks).Is565()) {
    // Straight in the 5-6-5 bits, every pixel of the row without a branch:
    // coverage 0 gives the pixel back as it was, 255 the colour.
    Blend565(reinterpret_cast<uint16_t*>(c.view.top + y * c.view.stride) + left, cov + left, n, c.view.width - left,
             rgb);
    return;
  }
  if (c.view.bpp != 32 && c.view.bpp != 16) {
    for (int px = left; px < right; ++px)
      if (cov[px]) BlendPixel(c, px, y, rgb, cov[px]);
    return;
  }
  uint32_t* row = nullptr;  // row[px - off] is pixel px
  int off = 0;
  uint8_t* row16 = c.view.top + y * c.view.stride;
  bool maskAlpha = c.maskAlpha;
  if (c.view.bpp == 16) {
    // Only covered pixels are read and written back, as a pixel at a time would.
    const Codec16 codec(c.view.masks);
    wide.resize(size_t(n));
    row = wide.data();
    off = left;
    for (int px = left; px < right; ++px)
      row[px - off] = cov[px] ? codec.Decode(row16[px * 2] | (row16[px * 2 + 1] << 8)) : 0;
    maskAlpha = true;
  } else {
    row = c.view.Row32(y);
  }
  int px = left;
  if (rgb <= 0xFFFFFF) px += BlendCoverage(row + px - off, cov + px, right - px, rgb, maskAlpha);
  for (; px < right; ++px) {
    uint32_t a = cov[px];
    if (!a) continue;
    if (a == 255) {
      row[px - off] = rgb | (maskAlpha ? 0 : (row[px - off] & 0xFF000000u));
      continue;
    }
    uint32_t d = row[px - off], out = maskAlpha ? 0 : (d & 0xFF000000u);
    for (int sh = 0; sh <= 16; sh += 8)
      out |= ((((rgb >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a) + 127) / 255) << sh;
    row[px - off] = out;
  }
  if (c.view.bpp == 16) {
    const Codec16 codec(c.view.masks);
    for (int x16 = left; x16 < right; ++x16)
      if (cov[x16]) {
        uint32_t raw = codec.Encode(row[x16 - off]);
        row16[x16 * 2] = uint8_t(raw & 0xFF);
        row16[x16 * 2 + 1] = uint8_t(raw >> 8);
      }
  }
}

// Glyph by glyph, each at its own advance or at dx's.
void DrawRun(Canvas& c, FontInstance& f, int x, int baseline, const std::u32string& s, uint32_t rgb,
             const INT* dx = nullptr) {
  std::vector<uint32_t> wide;
  for (size_t i = 0; i < s.size(); ++i) {
    const Glyph& g = GetGlyph(f, s[i]);
    int gx = x + g.left, gy = baseline - g.top;
    RECT box{gx, gy, gx + g.width, gy + g.rows};
    for (const RECT& clip : c.clip) {
      RECT r = Intersect(box, clip);
      for (int y = r.top; y < r.bottom; ++y)
        BlendSpan(c, y, r.left, r.right - r.left, g.coverage.data() + size_t(y - gy) * g.width + (r.left - gx), rgb,
                  wide);
    }
    x += dx ? dx[i] : g.advance;
  }
}

// What a font's run cache holds at most; a run bigger than an eighth of it
// (a line of 600 pixels at 27 rows, say) is drawn glyph by glyph instead.
constexpr size_t kRunCacheBytes = 128 * 1024;
constexpr size_t kRunCacheEntries = 256;
constexpr size_t kMaxRunPixels = kRunCacheBytes / 8 - 512;

std::shared_ptr<const RunImage> MakeRun(FontInstance& f, const std::u32string& s) {
  auto run = std::make_shared<RunImage>();
  int l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN, pen = 0;
  std::vector<const Glyph*> glyphs;
  glyphs.reserve(s.size());
  for (char32_t ch : s) {
    const Glyph& g = GetGlyph(f, ch);
    glyphs.push_back(&g);
    if (g.width > 0 && g.rows > 0) {
      l = std::min(l, pen + g.left);
      t = std::min(t, -g.top);
      r = std::max(r, pen + g.left + g.width);
      b = std::max(b, -g.top + g.rows);
    }
    pen += g.advance;
  }
  run->advance = pen;
  if (r <= l) return run;  // nothing to draw
  if (size_t(r - l) * size_t(b - t) > kMaxRunPixels) return nullptr;
  run->left = l;
  run->top = t;
  run->width = r - l;
  run->rows = b - t;
  run->coverage.assign(size_t(run->width) * run->rows, 0);
  pen = 0;
  for (const Glyph* g : glyphs) {
    const int gx = pen + g->left - l, gy = -g->top - t;
    for (int y = 0; y < g->rows; ++y) {
      const uint8_t* from = g->coverage.data() + size_t(y) * g->width;
      uint8_t* to = run->coverage.data() + size_t(gy + y) * run->width + gx;
      for (int x = 0; x < g->width; ++x) {
        if (!from[x]) continue;
        if (to[x]) run->again.push_back({gx + x, gy + y, from[x]});
        else to[x] = from[x];
      }
    }
    pen += g->advance;
  }
  return run;
}

void DrawRunImage(Canvas& c, const RunImage& run, int x, int baseline, uint32_t rgb) {
  if (run.width == 0) return;
  std::vector<uint32_t> wide;
  const int bx = x + run.left, by = baseline + run.top;
  RECT box{bx, by, bx + run.width, by + run.rows};
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
  const bool rows = c.view.bpp == 32 && rgb <= 0xFFFFFF;
  const bool rows16 = rows && HaveAvx512bw(), rows8 = rows && !rows16 && HaveAvx2();
#endif
  for (const RECT& clip : c.clip) {
    RECT r = Intersect(box, clip);
    if (Empty(r)) continue;
    const uint8_t* cov = run.coverage.data() + size_t(r.top - by) * run.width + (r.left - bx);
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
    if (rows16)
      BlendCoverageRows16(reinterpret_cast<uint8_t*>(c.view.Row32(r.top) + r.left), c.view.stride, cov, run.width,
                          r.right - r.left, r.bottom - r.top, rgb, c.maskAlpha);
    else if (rows8)
      BlendCoverageRows8(reinterpret_cast<uint8_t*>(c.view.Row32(r.top) + r.left), c.view.stride, cov, run.width,
                         r.right - r.left, r.bottom - r.top, rgb, c.maskAlpha);
    else
#endif
      for (int y = r.top; y < r.bottom; ++y)
        BlendSpan(c, y, r.left, r.right - r.left, cov + size_t(y - r.top) * run.width, rgb, wide);
    for (const RunImage::Again& a : run.again) {
      const int px = bx + a.x, py = by + a.y;
      if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) BlendSpan(c, py, px, 1, &a.coverage, rgb, wide);
    }
  }
}

// The run laid out, from the font's cache or made now (null: too big to lay out).
std::shared_ptr<const RunImage> RunOf(FontInstance& f, const std::u32string& s) {
  RunCache& cache = f.runs;
  {
    std::lock_guard<std::mutex> g(cache.mutex);
    auto it = cache.runs.find(s);
    if (it != cache.runs.end()) {
      it->second.used = ++cache.clock;
      return it->second.image;
    }
  }
  std::shared_ptr<const RunImage> run = MakeRun(f, s);
  if (!run) return nullptr;
  const size_t cost = run->Bytes() + s.size() * sizeof(char32_t);
  if (cost > kRunCacheBytes / 8) return run;  // many pixels covered twice: drawn, not kept
  std::lock_guard<std::mutex> g(cache.mutex);
  auto [it, made] = cache.runs.try_emplace(s);
  if (!made) return it->second.image;  // another thread laid it out meanwhile
  while (!cache.runs.empty() && (cache.bytes + cost > kRunCacheBytes || cache.runs.size() > kRunCacheEntries)) {
    auto oldest = cache.runs.end();
    for (auto e = cache.runs.begin(); e != cache.runs.end(); ++e)
      if (e != it && (oldest == cache.runs.end() || e->second.used < oldest->second.used)) oldest = e;
    if (oldest == cache.runs.end()) break;
    cache.bytes -= oldest->second.image->Bytes() + oldest->first.size() * sizeof(char32_t);
    cache.runs.erase(oldest);
  }
  it->second = {run, ++cache.clock};
  cache.bytes += cost;
  return run;
}

}  // namespace

struct FontObj : GdiObject {
  FontObj() : GdiObject(ObjType::Font) {}
  LOGFONTW lf{};
  std::shared_ptr<FontInstance> instance;
  FontInstance* Get() {
    if (!instance) instance = Instance(lf);
    return instance.get();
  }
};

// The system font a DC starts with: the system face in a 13-pixel cell, so a
// line with its descenders fits the 14-pixel rows the device's own texts are
// laid out in.
std::shared_ptr<FontObj> DefaultFont() {
  auto f = std::make_shared<FontObj>();
  f->lf.lfHeight = 13;
  f->lf.lfWeight = FW_NORMAL;
  return f;
}
GdiPtr CopyFontObject(const std::shared_ptr<FontObj>& f) {
  auto c = std::make_shared<FontObj>();
  c->lf = f->lf;
  return c;
}
bool FontToLogFont(const GdiPtr& o, LOGFONTW* out) {
  *out = std::static_pointer_cast<FontObj>(o)->lf;
  return true;
}

namespace {
FontInstance* DcFont(const DcPtr& dc) {
  return dc->s.font ? dc->s.font->Get() : nullptr;
}
}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  auto f = std::make_shared<FontObj>();
  f->lf = *lf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(InsertObject(f));
}

HFONT CreateFontW(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline,
                  DWORD strike, DWORD charset, DWORD outp, DWORD clipp, DWORD quality, DWORD pitch, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = esc;
  lf.lfOrientation = orient;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic);
  lf.lfUnderline = BYTE(underline);
  lf.lfStrikeOut = BYTE(strike);
  lf.lfCharSet = BYTE(charset);
  lf.lfOutPrecision = BYTE(outp);
  lf.lfClipPrecision = BYTE(clipp);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitch);
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

int AddFontResourceW(LPCWSTR path) {
  if (!path) return 0;
  platform::ResolvedPath r = platform::ResolveDevicePath(path);
  if (r.status != platform::PathStatus::Ok || !r.exists) return 0;
  std::string family;
  {
    Library& lib = Lib();
    std::lock_guard<std::mutex> g(lib.mutex);
    FT_Face face = nullptr;
    if (NewFace(lib.ft, r.hostPath, &face) != 0) return 0;
    family = face->family_name ? face->family_name : "";
    FT_Done_Face(face);
    lib.faces.erase(r.hostPath);  // a replaced file opens afresh
    lib.instances.clear();
  }
  std::string table = FontsDir() + "/added.txt";
  const auto had = ReadTable(table);
  auto rows = had;
  std::erase_if(rows, [&](auto& row) { return row.second == r.hostPath; });
  std::string stem = fs::path(r.hostPath).stem().string();
  rows.emplace_back(stem, r.hostPath);
  if (!family.empty() && Lower(family) != Lower(stem)) rows.emplace_back(family, r.hostPath);
  // A font added again at each start leaves the table as it is, unwritten.
  if (rows != had) WriteTable(table, rows);
  return 1;
}

BOOL RemoveFontResourceW(LPCWSTR path) {
  if (!path) return FALSE;
  platform::ResolvedPath r = platform::ResolveDevicePath(path);
  std::string table = FontsDir() + "/added.txt";
  auto rows = ReadTable(table);
  size_t before = rows.size();
  std::erase_if(rows, [&](auto& row) { return row.second == r.hostPath; });
  if (rows.size() == before) return FALSE;
  WriteTable(table, rows);
  Library& lib = Lib();
  std::lock_guard<std::mutex> g(lib.mutex);
  lib.instances.clear();
  return TRUE;
}

static int Length(LPCWSTR s, int n) {
  if (n >= 0) return n;
  int len = 0;
  while (s[len]) ++len;
  return len;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || !size || (!text && count)) return FALSE;
  FontInstance* f = DcFont(dc);
  if (!f) return FALSE;
  int n = text ? Length(text, count) : 0;
  // An empty string has no extent, not even a line's height.
  size->cx = n ? Measure(*f, Decode(text, n)) : 0;
  size->cy = n ? f->ascent + f->descent : 0;
  return TRUE;
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || !text || !size) return FALSE;
  FontInstance* f = DcFont(dc);
  if (!f) return FALSE;
  std::u32string s = Decode(text, Length(text, count));
  int w = 0, n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    w += GetGlyph(*f, s[i]).advance;
    if (dx) dx[i] = w;
    if (w <= maxExtent) n = int(i + 1);
  }
  if (fit) *fit = n;
  size->cx = w;
  size->cy = f->ascent + f->descent;
  return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || !tm) return FALSE;
  FontInstance* f = DcFont(dc);
  if (!f) return FALSE;
  *tm = {};
  tm->tmAscent = f->ascent;
  tm->tmDescent = f->descent;
  tm->tmHeight = f->ascent + f->descent;
  tm->tmInternalLeading = std::max(0, tm->tmHeight - f->em);
  tm->tmAveCharWidth = GetGlyph(*f, U'x').advance;
  tm->tmMaxCharWidth = std::max(GetGlyph(*f, U'W').advance, GetGlyph(*f, U'\uAC00').advance);
  tm->tmWeight = dc->s.font->lf.lfWeight ? dc->s.font->lf.lfWeight : FW_NORMAL;
  tm->tmItalic = dc->s.font->lf.lfItalic;
  tm->tmCharSet = dc->s.font->lf.lfCharSet;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = u'?';
  tm->tmBreakChar = u' ';
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  return TRUE;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR face) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || !dc->s.font) return 0;
  const WCHAR* name = dc->s.font->lf.lfFaceName;
  int n = 0;
  while (n < LF_FACESIZE && name[n]) ++n;
  if (!face) return n + 1;
  int copy = std::min(n, count - 1);
  for (int i = 0; i < copy; ++i) face[i] = name[i];
  if (count > 0) face[std::max(copy, 0)] = 0;
  return copy;
}

// Each clip rectangle cut to `pixelRect` in place, the empty ones dropped.
static void ClipTo(Canvas& c, RECT pixelRect) {
  size_t kept = 0;
  for (size_t i = 0; i < c.clip.size(); ++i) {
    RECT r = Intersect(c.clip[i], pixelRect);
    if (!Empty(r)) c.clip[kept++] = r;
  }
  c.clip.resize(kept);
}

// A black fill of a memory bitmap not given its pixels yet leaves it as it is:
// they come black when it is first drawn on or read (a screen made at start-up
// and cleared to black is then not touched until it is shown).
static bool FillKeepsBlank(const DcPtr& dc, UINT options, const RECT* rect, LPCWSTR text, UINT count) {
  if (!rect || !(options & ETO_OPAQUE) || (text && count) || !dc || !dc->memory || !dc->s.bitmap) return false;
  const BitmapObj& b = *dc->s.bitmap;
  return b.bpp == 32 && PixelFromColor(dc->s.bkColor) == 0 && b.pending.load(std::memory_order_acquire) == BitmapObj::kBlank;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
  DcPtr dc = LookupDc(hdc);
  if (FillKeepsBlank(dc, options, rect, text, count)) return TRUE;
  Canvas c = OpenCanvas(dc, true);
  if (!c.ok) return FALSE;
  RECT pr{};
  if (rect) pr = {rect->left + c.ox, rect->top + c.oy, rect->right + c.ox, rect->bottom + c.oy};
  if (rect && (options & ETO_OPAQUE)) FillPixels(c, pr, PixelFromColor(c.dc->s.bkColor));
  if (!text || count == 0) return TRUE;  // an opaque fill needs no font
  FontInstance* f = DcFont(c.dc);
  if (!f) return FALSE;
  if (rect && (options & ETO_CLIPPED)) ClipTo(c, pr);
  std::u32string s = text ? Decode(text, int(count)) : std::u32string();
  int width = 0;
  std::shared_ptr<const RunImage> run = dx ? nullptr : RunOf(*f, s);
  if (dx)
    for (size_t i = 0; i < s.size(); ++i) width += dx[i];
  else
    width = run ? run->advance : Measure(*f, s);
  UINT align = c.dc->s.textAlign;
  int px = x + c.ox, py = y + c.oy;
  if ((align & TA_CENTER) == TA_CENTER)
    px -= width / 2;
  else if (align & TA_RIGHT)
    px -= width;
  int baseline = (align & TA_BASELINE) == TA_BASELINE ? py : (align & TA_BOTTOM) ? py - f->descent : py + f->ascent;
  if (c.dc->s.bkMode == OPAQUE && !(options & ETO_OPAQUE))
    FillPixels(c, {px, baseline - f->ascent, px + width, baseline + f->descent}, PixelFromColor(c.dc->s.bkColor));
  if (run)
    DrawRunImage(c, *run, px, baseline, PixelFromColor(c.dc->s.textColor));
  else
    DrawRun(c, *f, px, baseline, s, PixelFromColor(c.dc->s.textColor), dx);
  return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, UINT(Length(text, count)), nullptr);
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  if (!text || !rect) return 0;
  Canvas c = OpenCanvas(hdc, !(format & DT_CALCRECT));
  if (!c.ok) return 0;
  FontInstance* f = DcFont(c.dc);
  if (!f) return 0;
  std::u32string all = Decode(text, Length(text, count));
  if (!(format & DT_NOPREFIX) && all.find(U'&') != std::u32string::npos) {
    std::u32string t;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == U'&') {
        if (i + 1 < all.size() && all[i + 1] == U'&') t.push_back(U'&'), ++i;
        continue;
      }
      t.push_back(all[i]);
    }
    all = t;
  }
  int boxW = rect->right - rect->left;
  std::vector<std::u32string> lines;
  if (format & DT_SINGLELINE) {
    std::erase_if(all, [](char32_t ch) { return ch == U'\r' || ch == U'\n'; });
    lines.push_back(std::move(all));
  } else {
    std::u32string cur;
    auto flush = [&](std::u32string line) {
      if (!(format & DT_WORDBREAK)) {
        lines.push_back(line);
        return;
      }
      // Greedy wrapping at spaces; a word wider than the box stands alone.
      std::u32string out;
      size_t i = 0;
      while (i < line.size()) {
        size_t j = line.find(U' ', i);
        if (j == std::u32string::npos) j = line.size();
        std::u32string word = line.substr(i, j - i);
        std::u32string trial = out.empty() ? word : out + U' ' + word;
        if (!out.empty() && Measure(*f, trial) > boxW) {
          lines.push_back(out);
          out = word;
        } else {
          out = trial;
        }
        i = j + 1;
      }
      lines.push_back(out);
    };
    // A line ends at each line feed; nothing after the last one (or an empty
    // text) makes no further line.
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == U'\n') {
        flush(cur);
        cur.clear();
      } else if (all[i] != U'\r') {
        cur.push_back(all[i]);
      }
    }
    if (!cur.empty()) flush(cur);
  }
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    for (auto& line : lines) {
      if (Measure(*f, line) <= boxW) continue;
      std::u32string dots = U"...";
      while (!line.empty() && Measure(*f, line + dots) > boxW) line.pop_back();
      line += dots;
    }
  }
  int lineH = f->ascent + f->descent;
  int total = lineH * int(lines.size());
  int maxW = 0;
  // Lines to be drawn are laid out once; their advance is their width.
  struct Laid {
    std::shared_ptr<const RunImage> run;
    int width;
  };
  std::vector<Laid> laid(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!(format & DT_CALCRECT)) laid[i].run = RunOf(*f, lines[i]);
    laid[i].width = laid[i].run ? laid[i].run->advance : Measure(*f, lines[i]);
    maxW = std::max(maxW, laid[i].width);
  }
  if (format & DT_CALCRECT) {
    rect->right = rect->left + maxW;
    rect->bottom = rect->top + total;
    return total;
  }
  int top = rect->top;
  if (lines.size() == 1) {
    // A single line centres also without DT_SINGLELINE.
    if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - lineH) / 2;
    else if (format & DT_BOTTOM)
      top = rect->bottom - lineH;
  }
  if (!(format & DT_NOCLIP)) ClipTo(c, {rect->left + c.ox, rect->top + c.oy, rect->right + c.ox, rect->bottom + c.oy});
  uint32_t rgb = PixelFromColor(c.dc->s.textColor);
  for (size_t i = 0; i < lines.size(); ++i) {
    int w = laid[i].width;
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (boxW - w) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - w;
    int y = top + int(i) * lineH;
    if (c.dc->s.bkMode == OPAQUE)
      FillPixels(c, {x + c.ox, y + c.oy, x + w + c.ox, y + lineH + c.oy}, PixelFromColor(c.dc->s.bkColor));
    if (laid[i].run)
      DrawRunImage(c, *laid[i].run, x + c.ox, y + f->ascent + c.oy, rgb);
    else
      DrawRun(c, *f, x + c.ox, y + f->ascent + c.oy, lines[i], rgb);
  }
  return top - rect->top + total;
}

std::shared_ptr<FontObj> platform::gdi::AsFont(const GdiPtr& o) { return std::static_pointer_cast<FontObj>(o); }
