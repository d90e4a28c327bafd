// The skin drawer: image loading by theme, drawing by id, and skin text.
#include "framework/skin.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// Loads a table of bitmaps on worker threads and draws them by id, along with text and off-screen
// surfaces. LoadImages must come first: it settles the file paths and starts a Decoding, which
// fills in the bitmaps while the caller goes on. Most id-based drawing goes through WithImage,
// where FindImage waits for the one record it needs and Blit copies it, with the key colour left
// out if SetTransparent turned that on. FreeImages ends the decoding before it deletes bitmaps,
// after which a new load may follow.
CUL2DSkin g_Skin;

namespace {

constexpr const char16_t* kImagesFolder = u"\\ResidentFlash\\System\\Images\\";

struct ThemeFile {
  int id;
  const char16_t* file;
};

// Records named per theme; id 30 differs by theme and is handled apart.
constexpr ThemeFile kThemeFiles[] = {
    {0, u"main_avin_nor.bmp"},      {1, u"main_avin_sel.bmp"},      {2, u"main_bg.bmp"},
    {3, u"main_dmb_nor.bmp"},       {4, u"main_dmb_sel.bmp"},       {5, u"main_movie_nor.bmp"},
    {6, u"main_movie_sel.bmp"},     {7, u"main_music_nor.bmp"},     {8, u"main_music_sel.bmp"},
    {9, u"main_navi_nor.bmp"},      {10, u"main_navi_sel.bmp"},     {11, u"main_picture_nor.bmp"},
    {12, u"main_picture_sel.bmp"},  {13, u"main_setting_nor.bmp"},  {14, u"main_setting_sel.bmp"},
    {15, u"main_lcdoff_nor.bmp"},   {16, u"main_lcdoff_sel.bmp"},   {17, u"main_voyra_nor.bmp"},
    {18, u"main_voyra_sel.bmp"},    {19, u"main_home_nor.bmp"},     {20, u"main_home_sel.bmp"},
    {21, u"main_comp_nor.bmp"},     {22, u"main_comp_sel.bmp"},     {23, u"main_recent_nor.bmp"},
    {24, u"main_recent_sel.bmp"},   {25, u"main_add_nor.bmp"},      {26, u"main_add_sel.bmp"},
    {27, u"main_clock_bg.bmp"},
};
// The folders and the brand files below share one index, the theme number less 1, so they must
// keep the same length and order.
constexpr const char16_t* kThemeFolders[] = {u"Main\\", u"Main2\\", u"Main3\\"};
constexpr const char16_t* kThemeBrand[] = {u"main_bi.bmp", u"main_bi_blue.bmp", u"main_bi_red.bmp"};

void SetPath(SKIN_IMAGE& record, std::u16string_view folder, std::u16string_view file) {
  std::u16string path(folder);
  path += file;
  // A path too long for the record is cut, leaving room for the closing NUL.
  size_t n = std::min(path.size(), std::size(record.path) - 1);
  std::memcpy(record.path, path.data(), n * sizeof(WCHAR));
  record.path[n] = 0;
}

}  // namespace

// One load's pictures (a blank path gives none), each decoded once, by worker threads in
// table order while start-up goes on: the first records, the main menu's, are
// ready first. A record asked for before any worker took it is decoded by the
// thread that asks, so a screen's early paint waits for its own picture only.
// Whoever decodes a record writes its bitmap before marking it done (release);
// nobody reads the bitmap before seeing that mark (acquire).
struct CUL2DSkin::Decoding {
  // A record goes from waiting to taken to done and never back. Waiting must stay 0, since the
  // state array starts zeroed.
  enum : uint8_t { kWaiting, kTaken, kDone };

  Decoding(SKIN_IMAGE* table, size_t size) : records(table), count(size), state(new std::atomic<uint8_t>[size]{}) {
    // hardware_concurrency may return 0, which counts as 1. There are at most 4 workers and no
    // more than there are records, so 8 cores and 2 records give 2.
    unsigned threads = std::min<unsigned>(std::max(std::thread::hardware_concurrency(), 1u), 4u);
    workers.resize(std::min<size_t>(threads, count));
    // An empty table has no workers[0] to start.
    if (workers.empty()) return;
    // A new thread waits on the address space while running workers fault in picture
    // memory: the first worker starts the others, so the caller goes on at once.
    try {
      workers[0] = std::thread([this] {
        for (size_t t = 1; t < workers.size(); ++t) {
          try {
            workers[t] = std::thread([this] { Work(); });
          } catch (const std::system_error&) {
            // The workers already running share the whole table, so a failed start costs speed but
            // no pictures.
            break;
          }
        }
        Work();
      });
    } catch (const std::system_error&) {
      // With no thread at all the caller decodes everything here before the constructor returns.
      Work();
    }
  }
  ~Decoding() { End(true); }

  // The exchange succeeds for one thread alone, so a record is never decoded twice.
  bool Take(size_t i) {
    uint8_t waiting = kWaiting;
    return state[i].compare_exchange_strong(waiting, kTaken, std::memory_order_acq_rel);
  }

  // To be called just by the thread whose Take succeeded, as it writes the bitmap without a lock.
  void Decode(size_t i) {
    std::u16string path(kImagesFolder);
    path += records[i].path;
    records[i].bitmap = SHLoadDIBitmap(path.c_str());
    {
      // The mark is set under the mutex so that it can't fall between a waiter's check and its
      // sleep, which would lose the wake-up.
      std::lock_guard<std::mutex> lock(mutex);
      state[i].store(kDone, std::memory_order_release);
    }
    // Wakes all waiters, since they share one condition but may be waiting for different records.
    decoded.notify_all();
  }

  void Work() {
    // The counter gives each worker a different index; relaxed order is enough because state
    // publishes the bitmap. Records already taken in Wait are passed over.
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      if (Take(i)) Decode(i);
  }

  // Returns at once for a done record or one outside the table, decodes a waiting one on this
  // thread, and sleeps for one that another thread has taken.
  void Wait(size_t i) {
    if (i >= count || state[i].load(std::memory_order_acquire) == kDone) return;
    if (Take(i)) {
      Decode(i);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    decoded.wait(lock, [&] { return state[i].load(std::memory_order_acquire) == kDone; });
  }

  void End(bool stop) {
    // Workers finish the record in hand, then find no index left and end.
    if (stop) next.store(count, std::memory_order_relaxed);
    // The first worker is joined first: the others' threads are set once it has ended.
    std::call_once(joined, [this] {
      for (std::thread& t : workers)
        if (t.joinable()) t.join();
    });
  }

  SKIN_IMAGE* const records;
  const size_t count;
  std::unique_ptr<std::atomic<uint8_t>[]> state;
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable decoded;
  std::vector<std::thread> workers;  // sized before the first starts, which sets the rest
  std::once_flag joined;
};

// Kept here because deleting needs the full definition of Decoding.
void CUL2DSkin::DecodingEnd::operator()(Decoding* decoding) const { delete decoding; }

CUL2DSkin::~CUL2DSkin() {
  FreeImages();
  m_font.DeleteObject();
}

void CUL2DSkin::WaitFor(size_t position) const {
  if (m_decoding) m_decoding->Wait(position);
}

// Searches in table order and waits for the record found, so its bitmap can be read on return; it
// is null if the picture failed to load. In the built-in table an end id stops the search.
SKIN_IMAGE* CUL2DSkin::FindImage(int id) {
  for (size_t i = 0; i < m_count; ++i) {
    SKIN_IMAGE& record = m_table[i];
    if (m_table == g_SkinImages && record.id >= SKIN_IMAGE_END_ID) return nullptr;
    if (record.id == id) {
      WaitFor(i);
      return &record;
    }
  }
  return nullptr;
}

// Waits for the whole table to be decoded, as the caller may read any record's bitmap.
SKIN_IMAGE* CUL2DSkin::Table() const {
  if (m_decoding) m_decoding->End(false);
  return m_table;
}

// Returns 1 once decoding has started, not when it has ended, and 0 if images are already loaded.
// A table other than the built-in one keeps its paths as they are.
int CUL2DSkin::LoadImages(int theme) {
  if (m_imagesLoaded) return 0;
  if (m_table != g_SkinImages) {
    m_decoding = decltype(m_decoding)(new Decoding(m_table, m_count));
    m_imagesLoaded = 1;
    return 1;
  }
  if (theme >= 1 && theme <= 3) {
    // The paths are written before Decoding is made, because its workers read them without a lock;
    // until then FindImage has nothing to wait for.
    for (const ThemeFile& f : kThemeFiles)
      if (SKIN_IMAGE* r = FindImage(f.id)) SetPath(*r, kThemeFolders[theme - 1], f.file);
    if (SKIN_IMAGE* r = FindImage(30)) SetPath(*r, kThemeFolders[theme - 1], kThemeBrand[theme - 1]);
  } else {
    // Another theme leaves them blank, also after an earlier load and free in the same process.
    for (const ThemeFile& f : kThemeFiles)
      if (SKIN_IMAGE* r = FindImage(f.id)) r->path[0] = 0;
    if (SKIN_IMAGE* r = FindImage(30)) r->path[0] = 0;
  }
  size_t count = 0;
  while (count < std::size(g_SkinImages) && g_SkinImages[count].id < SKIN_IMAGE_END_ID) ++count;
  m_decoding = decltype(m_decoding)(new Decoding(g_SkinImages, count));
  m_imagesLoaded = 1;
  return 1;
}

void CUL2DSkin::FreeImages() {
  m_decoding.reset();  // stops the records not begun and joins the workers
  if (!m_imagesLoaded) return;
  for (size_t i = 0; i < m_count; ++i) {
    SKIN_IMAGE& record = m_table[i];
    if (m_table == g_SkinImages && record.id >= SKIN_IMAGE_END_ID) break;
    if (record.bitmap) DeleteObject(record.bitmap);
    record.bitmap = nullptr;
  }
  m_imagesLoaded = 0;
}

// Takes a position in the table, not an id, and a full path without the images folder added. If
// loading fails, the old picture is already gone and the record stays empty.
bool CUL2DSkin::ReloadImage(int position, const CString& fullPath) {
  if (position < 0 || size_t(position) >= m_count) return false;
  // Without this wait a worker could still write its own bitmap over the new one.
  WaitFor(size_t(position));
  SKIN_IMAGE& record = m_table[position];
  if (record.bitmap) DeleteObject(record.bitmap);
  record.bitmap = SHLoadDIBitmap(fullPath);
  return record.bitmap != nullptr;
}

// Selects the image into a temporary memory DC, passes that and the image's size to draw, and
// cleans up after. An unknown id or a missing bitmap draws nothing.
template <typename F>
void CUL2DSkin::WithImage(HDC dest, int id, F&& draw) {
  SKIN_IMAGE* record = FindImage(id);
  if (!record || !record->bitmap || !dest) return;
  HDC mem = CreateCompatibleDC(dest);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, record->bitmap);
  BITMAP bm{};
  GetObject(record->bitmap, sizeof(bm), &bm);
  draw(mem, bm);
  // The bitmap has to leave the DC before it can be selected into another one or deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
}

// With transparency on, the key colour decides what is copied and rop is ignored.
void CUL2DSkin::Blit(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, DWORD rop) {
  if (m_transparent)
    TransparentImage(dest, x, y, w, h, src, srcX, srcY, w, h, m_keyColour);
  else
    BitBlt(dest, x, y, w, h, src, srcX, srcY, rop);
}

// Uses the fixed skin key colour and its own flag, so SetTransparent has no effect here.
void CUL2DSkin::BlitHDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, DWORD rop,
                        BYTE transparent) {
  if (transparent)
    TransparentImage(dest, x, y, w, h, src, srcX, srcY, w, h, SKIN_KEY_COLOUR);
  else
    BitBlt(dest, x, y, w, h, src, srcX, srcY, rop);
}

void CUL2DSkin::BlitDC(CDC* dest, int x, int y, int w, int h, CDC* src, int srcX, int srcY, DWORD rop,
                       BYTE transparent) {
  if (!dest || !src) return;
  BlitHDC(dest->m_hDC, x, y, w, h, src->m_hDC, srcX, srcY, rop, transparent);
}

// Stays in force for later Blit calls until changed; the stretching draws don't look at it.
void CUL2DSkin::SetTransparent(BYTE on, COLORREF key) {
  m_transparent = on;
  m_keyColour = key;
}

void CUL2DSkin::DrawBitmap(CDC* dc, HBITMAP bitmap, int x, int y, int w, int h) {
  if (!dc || !dc->m_hDC || !bitmap) return;
  HDC mem = CreateCompatibleDC(dc->m_hDC);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bitmap);
  Blit(dc->m_hDC, x, y, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void CUL2DSkin::DrawBitmapStretch(CDC* dc, HBITMAP bitmap, int x, int y, int w, int h) {
  if (!dc || !dc->m_hDC || !bitmap) return;
  HDC mem = CreateCompatibleDC(dc->m_hDC);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bitmap);
  BITMAP bm{};
  GetObject(bitmap, sizeof(bm), &bm);
  StretchBlt(dc->m_hDC, x, y, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void CUL2DSkin::DrawImage(CDC* dc, int id) { DrawImageRop(dc, id, 0, 0, SRCCOPY); }

void CUL2DSkin::DrawImageAt(CDC* dc, int id, int x, int y) {
  if (dc) DrawImageAtHDC(dc->m_hDC, id, x, y);
}

void CUL2DSkin::DrawImageAtHDC(HDC dc, int id, int x, int y) {
  WithImage(dc, id, [&](HDC mem, const BITMAP& bm) { Blit(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY); });
}

void CUL2DSkin::DrawImageRop(CDC* dc, int id, int x, int y, DWORD rop) {
  if (!dc) return;
  WithImage(dc->m_hDC, id,
            [&](HDC mem, const BITMAP& bm) { Blit(dc->m_hDC, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, rop); });
}

// Width and height choose how much is copied from the image's top left corner, without scaling.
void CUL2DSkin::DrawImageRect(CDC* dc, int id, int x, int y, int w, int h) {
  if (dc) DrawImageRectHDC(dc->m_hDC, id, x, y, w, h);
}

void CUL2DSkin::DrawImageRectHDC(HDC dc, int id, int x, int y, int w, int h) {
  WithImage(dc, id, [&](HDC mem, const BITMAP&) { Blit(dc, x, y, w, h, mem, 0, 0, SRCCOPY); });
}

void CUL2DSkin::DrawImagePart(CDC* dc, int id, int x, int y, int w, int h, int srcX, int srcY, DWORD rop) {
  if (dc) DrawImagePartHDC(dc->m_hDC, id, x, y, w, h, srcX, srcY, rop);
}

void CUL2DSkin::DrawImagePartHDC(HDC dc, int id, int x, int y, int w, int h, int srcX, int srcY, DWORD rop) {
  WithImage(dc, id, [&](HDC mem, const BITMAP&) { Blit(dc, x, y, w, h, mem, srcX, srcY, rop); });
}

void CUL2DSkin::DrawImageStretch(CDC* dc, int id, int x, int y, int w, int h) {
  if (!dc) return;
  WithImage(dc->m_hDC, id, [&](HDC mem, const BITMAP& bm) {
    StretchBlt(dc->m_hDC, x, y, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  });
}

void CUL2DSkin::DrawImageScaled(CDC* dc, int id, int x, int y, int w, int h) {
  BITMAP bm = GetImageInfo(id);
  if (bm.bmWidth != w && bm.bmHeight != h)
    DrawImageStretch(dc, id, x, y, w, h);
  else
    DrawImageRect(dc, id, x, y, w, h);
}

void CUL2DSkin::DrawImageFrame(CDC* dc, int id, int frameCount, int frameIndex, int x, int y, DWORD rop) {
  if (dc) DrawImageFrameHDC(dc->m_hDC, id, frameCount, frameIndex, x, y, rop);
}

// The frames lie side by side at equal widths: a 300-pixel image of 3 frames has frames of 100,
// and frame 2 starts at 200. An image that isn't there has width 0 and returns early.
void CUL2DSkin::DrawImageFrameHDC(HDC dc, int id, int frameCount, int frameIndex, int x, int y, DWORD rop) {
  BITMAP bm = GetImageInfo(id);
  int frameWidth = frameCount > 0 ? bm.bmWidth / frameCount : 0;
  if (frameWidth <= 0) return;
  // A -1 in either coordinate moves both to 0.
  if (x == -1 || y == -1) x = y = 0;
  DrawImagePartHDC(dc, id, x, y, frameWidth, bm.bmHeight, frameWidth * frameIndex, 0, rop);
}

// Gives a zeroed BITMAP when the image is unknown or failed to load, so callers can test the
// width.
BITMAP CUL2DSkin::GetImageInfo(int id) {
  BITMAP bm{};
  SKIN_IMAGE* record = FindImage(id);
  if (record && record->bitmap) GetObject(record->bitmap, sizeof(bm), &bm);
  return bm;
}

// Builds the font anew in members for this one call, so two threads must not draw text through the
// same object at once.
void CUL2DSkin::DrawText_DC(HDC hdc, RECT* rect, int height, COLORREF colour, UINT format, const CString& text) {
  CDC* dc = hdc ? CDC::FromHandle(hdc) : nullptr;
  if (!dc || !rect) return;
  m_logFont = LOGFONTW{};
  m_logFont.lfHeight = height;
  m_logFont.lfWeight = 500;
  m_logFont.lfCharSet = 1;
  m_logFont.lfQuality = 4;
  m_logFont.lfPitchAndFamily = 0x20;
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&m_logFont);
  HGDIOBJ old = SelectObject(hdc, m_font.m_hObject);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, colour);
  ::DrawTextW(hdc, text, text.GetLength(), rect, format);
  // The font is taken out of the DC before it is deleted on the next line.
  SelectObject(hdc, old);
  m_font.DeleteObject();
  m_oldFont = nullptr;
}

void CUL2DSkin::DrawText(CDC* dc, RECT* rect, int height, COLORREF colour, UINT format, const CString& text) {
  if (dc) DrawText_DC(dc->m_hDC, rect, height, colour, format, text);
}

CUL2DMemDC::~CUL2DMemDC() { Release(); }

// Returns 0 and keeps the present surface if there is one; Release must come before a new size.
int CUL2DMemDC::Create(CDC& reference, int w, int h) {
  if (m_created) return 0;
  CreateCompatibleDC(&reference);
  // Made to match the reference, not the new memory DC, whose initial bitmap is monochrome and
  // would give a monochrome surface.
  m_bitmap.CreateCompatibleBitmap(&reference, w, h);
  m_oldBitmap = ::SelectObject(m_hDC, m_bitmap.m_hObject);
  m_created = 1;
  return 1;
}

void CUL2DMemDC::Release() {
  // A second call does nothing, so the destructor may follow an explicit Release.
  if (!m_created) return;
  ::SelectObject(m_hDC, m_oldBitmap);
  // Deleted after the old bitmap is back in the DC, since a selected bitmap can't be deleted.
  m_bitmap.DeleteObject();
  DeleteDC();
  m_oldBitmap = nullptr;
  m_created = 0;
}
