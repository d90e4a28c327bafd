// The picture loader of the photo viewer and the screen saver: reads a BMP,
// PNG, JPEG or GIF file whole, decodes it through the imaging factory and draws
// it fitted into a rectangle, centred, optionally turned.
#pragma once

#include "com/imaging.h"
#include "kernel/types.h"

class CDC;

// The largest picture file read into memory.
constexpr DWORD IMAGE_LOADER_MAX_FILE = 14000000;

class CImageLoader {
 public:
  CImageLoader();
  ~CImageLoader();
  CImageLoader(const CImageLoader&) = delete;
  CImageLoader& operator=(const CImageLoader&) = delete;

  // Initialises COM on this thread and creates the factory; without one every load fails.
  void Init();
  // 1 for the extensions bmp, png, jpg, jpeg and gif in any letter case, else 0.
  int GetImageType(LPCTSTR path);
  // Reads the whole file into a new buffer (freed by the caller or the next
  // load); the bytes read, or 0 when refused or unreadable.
  DWORD ReadFile(LPCTSTR path, BYTE** buffer);
  BOOL LoadImage(LPCTSTR path);
  IImage* CreateImage(BYTE* buffer, DWORD size);
  SIZE GetImageSize(IImage* image);
  // Where a picture of pw x ph goes inside the rectangle: never enlarged, centred.
  RECT FitRect(int left, int top, int right, int bottom, int pw, int ph, int angle);
  // The picture decoded at width x height; the source is released on success.
  IImage* ScaleImage(IImage* image, int width, int height);
  // The picture decoded at width x height and turned by angle (90 or 270),
  // width and height given as drawn; the source is released. None on a failure.
  IImage* RotateImage(IImage* image, int width, int height, int angle);
  // Draws the picture fitted into 0,0-width,height of the DC over the fill
  // colour. 0 (DC untouched) when the file cannot be read or decoded.
  BOOL Decode(LPCTSTR path, int width, int height, int angle, CDC* dc, COLORREF fill, BOOL automatic);
  // The picture of a file through the factory, or the player's empty picture.
  IImage* LoadFileImage(LPCTSTR path);

  IImagingFactory* m_pFactory;
  BYTE* m_pBuffer;
  DWORD m_nBufferSize;
  IImage* m_pImage;
  IImage* m_pDrawImage;
};
