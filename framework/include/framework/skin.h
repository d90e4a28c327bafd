// The skin: every picture a screen shows, decoded once and drawn by id, and the
// drawing interface that windows and elements hold.
#pragma once

#include <memory>

#include "afxwin.h"

// One record of the image table.
struct SKIN_IMAGE {
  int32_t id;
  WCHAR path[100];  // below "\ResidentFlash\System\Images\"
  HBITMAP bitmap;   // null until loaded, and when the file failed to load
};

constexpr int SKIN_IMAGE_COUNT = 353;  // image records, before the end record
constexpr int SKIN_IMAGE_RECORDS = SKIN_IMAGE_COUNT + 1;
constexpr int32_t SKIN_IMAGE_END_ID = 356;
extern SKIN_IMAGE g_SkinImages[SKIN_IMAGE_RECORDS];

// Key colour of every transparent skin picture.
constexpr COLORREF SKIN_KEY_COLOUR = RGB(255, 0, 255);

// The drawing interface; the skin is its one implementation.
class CUL2DDrawer {
 public:
  virtual void DrawBitmap(CDC* dc, HBITMAP bitmap, int x, int y, int w, int h) = 0;
  virtual void DrawImage(CDC* dc, int id) = 0;
  virtual void DrawImageAt(CDC* dc, int id, int x, int y) = 0;
  virtual void DrawImageRop(CDC* dc, int id, int x, int y, DWORD rop) = 0;
  virtual void DrawImageRect(CDC* dc, int id, int x, int y, int w, int h) = 0;
  virtual void DrawImagePart(CDC* dc, int id, int x, int y, int w, int h, int srcX, int srcY, DWORD rop) = 0;
  virtual void DrawBitmapStretch(CDC* dc, HBITMAP bitmap, int x, int y, int w, int h) = 0;
  virtual void DrawImageStretch(CDC* dc, int id, int x, int y, int w, int h) = 0;
  virtual void DrawImageScaled(CDC* dc, int id, int x, int y, int w, int h) = 0;
  virtual void NoOp(int ignored) = 0;
  virtual void BlitDC(CDC* dest, int x, int y, int w, int h, CDC* src, int srcX, int srcY, DWORD rop,
                      BYTE transparent) = 0;
  virtual void SetTransparent(BYTE on, COLORREF key) = 0;
  virtual void DrawImageFrame(CDC* dc, int id, int frameCount, int frameIndex, int x, int y, DWORD rop) = 0;
  virtual BITMAP GetImageInfo(int id) = 0;

 protected:
  ~CUL2DDrawer() = default;
};

class CUL2DSkin : public CUL2DDrawer {
 public:
  // The shell's skin over g_SkinImages.
  CUL2DSkin() = default;
  // A skin over a program's own table of `count` records (ids looked up among
  // them); the table outlives the skin.
  CUL2DSkin(SKIN_IMAGE* table, size_t count) : m_table(table), m_count(count) {}
  virtual ~CUL2DSkin();
  CUL2DSkin(const CUL2DSkin&) = delete;
  CUL2DSkin& operator=(const CUL2DSkin&) = delete;

  void DrawBitmap(CDC* dc, HBITMAP bitmap, int x, int y, int w, int h) override;
  void DrawImage(CDC* dc, int id) override;
  void DrawImageAt(CDC* dc, int id, int x, int y) override;
  void DrawImageRop(CDC* dc, int id, int x, int y, DWORD rop) override;
  void DrawImageRect(CDC* dc, int id, int x, int y, int w, int h) override;
  void DrawImagePart(CDC* dc, int id, int x, int y, int w, int h, int srcX, int srcY, DWORD rop) override;
  void DrawBitmapStretch(CDC* dc, HBITMAP bitmap, int x, int y, int w, int h) override;
  void DrawImageStretch(CDC* dc, int id, int x, int y, int w, int h) override;
  void DrawImageScaled(CDC* dc, int id, int x, int y, int w, int h) override;
  void NoOp(int) override {}
  void BlitDC(CDC* dest, int x, int y, int w, int h, CDC* src, int srcX, int srcY, DWORD rop,
              BYTE transparent) override;
  void SetTransparent(BYTE on, COLORREF key) override;
  void DrawImageFrame(CDC* dc, int id, int frameCount, int frameIndex, int x, int y, DWORD rop) override;
  // A missing or unloaded id gives an all-zero header (width and height 0).
  BITMAP GetImageInfo(int id) override;

  // Waits until the record's picture is decoded.
  SKIN_IMAGE* FindImage(int id);
  // 1 when it started loading the images, 0 when they were already loaded. The
  // pictures decode on worker threads, in table order, after it returns. The
  // theme names the shell's theme records; a program's own table has none.
  int LoadImages(int theme);
  // Stops the pictures not yet decoding and frees the rest once decoded.
  void FreeImages();
  // Waits until every picture is decoded.
  SKIN_IMAGE* Table() const;
  size_t TableSize() const { return m_count; }
  void Blit(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, DWORD rop);
  void BlitHDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, DWORD rop, BYTE transparent);
  void DrawImagePartHDC(HDC dc, int id, int x, int y, int w, int h, int srcX, int srcY, DWORD rop);
  void DrawImageFrameHDC(HDC dc, int id, int frameCount, int frameIndex, int x, int y, DWORD rop);
  void DrawImageRectHDC(HDC dc, int id, int x, int y, int w, int h);
  void DrawImageAtHDC(HDC dc, int id, int x, int y);
  void DrawText_DC(HDC dc, RECT* rect, int height, COLORREF colour, UINT format, const CString& text);
  void DrawText(CDC* dc, RECT* rect, int height, COLORREF colour, UINT format, const CString& text);
  // Replaces the bitmap of the record at a table position (not an id), once its own picture
  // is decoded; false for a bad position.
  bool ReloadImage(int position, const CString& fullPath);

  bool ImagesLoaded() const { return m_imagesLoaded != 0; }

 private:
  struct Decoding;
  struct DecodingEnd {  // out of line, where Decoding is complete
    void operator()(Decoding* decoding) const;
  };
  // Returns once the record at a table position is decoded (at once when nothing decodes).
  void WaitFor(size_t position) const;

  // Selects the image into a fresh memory DC compatible with `dest` for one call.
  template <typename F>
  void WithImage(HDC dest, int id, F&& draw);

  SKIN_IMAGE* m_table = g_SkinImages;
  size_t m_count = SKIN_IMAGE_COUNT;
  std::unique_ptr<Decoding, DecodingEnd> m_decoding;  // from LoadImages to FreeImages

 protected:
  BYTE m_imagesLoaded = 0;

 private:
  BYTE m_transparent = 0;
  COLORREF m_keyColour = 0;
  LOGFONTW m_logFont{};
  CFont m_font;
  CFont* m_oldFont = nullptr;
};

extern CUL2DSkin g_Skin;

// The off-screen surface of windows, elements and transitions.
class CUL2DMemDC : public CDC {
 public:
  CUL2DMemDC() = default;
  ~CUL2DMemDC() override;
  // 1 when it made the surface, 0 when it already existed.
  int Create(CDC& reference, int w, int h);
  void Release();
  bool IsCreated() const { return m_created != 0; }
  CBitmap m_bitmap;

 private:
  HGDIOBJ m_oldBitmap = nullptr;  // a handle: the class library's wrappers for it are temporary
  BYTE m_created = 0;
};
