// The cover picture of the playing track: the first JPEG of an MP3's ID3v2
// APIC frames or of a WMA's "WM/Picture" values, written to
// "\windows\AlbumArt.jpg" and decoded through the imaging factory.
#pragma once

#include <string>

#include "com/imaging.h"
#include "kernel/types.h"
#include "media/media_info.h"

// Where every extracted cover is written (and left).
inline constexpr WCHAR ALBUM_ART_PATH[] = u"\\windows\\AlbumArt.jpg";

// A stream over the whole file in a movable memory block freed with the stream.
HRESULT CreateStreamOnFile(LPCWSTR path, IStream** stream);

class CAlbumArtImage {
 public:
  CAlbumArtImage();
  virtual ~CAlbumArtImage();
  CAlbumArtImage(const CAlbumArtImage&) = delete;
  CAlbumArtImage& operator=(const CAlbumArtImage&) = delete;

  BOOL PrepareImage(LPCWSTR path);
  BOOL DecodeImage(UINT frame);
  void Release();
  // Stretches the decoded picture into the rectangle.
  BOOL Draw(HDC dc, const RECT* rect);

  UINT m_nWidth = 0;
  UINT m_nHeight = 0;
  IImage* m_pImage = nullptr;
  IImagingFactory* m_pFactory = nullptr;
  IImageSink* m_pSink = nullptr;
  IImageDecoder* m_pDecoder = nullptr;
  IBitmapImage* m_pBitmap = nullptr;
  IStream* m_pStream = nullptr;
  GUID m_frameDimension = FrameDimensionPage;
  BOOL m_bPrepared = FALSE;
  ImageInfo m_info{};
};

class CAlbumArt {
 public:
  CAlbumArt();
  ~CAlbumArt();
  CAlbumArt(const CAlbumArt&) = delete;
  CAlbumArt& operator=(const CAlbumArt&) = delete;

  void Reset();
  BOOL CheckAlbumArtMP3(LPCWSTR path);
  BOOL CheckAlbumArtWMA(LPCWSTR path);
  BOOL LoadImageFile(LPCWSTR path);
  BOOL LoadJpegFile();

  CAlbumArtImage* m_pImage;
  UINT m_nWidth = 0;
  UINT m_nHeight = 0;
  HANDLE m_hFile = nullptr;
  std::u16string m_strPath;

 private:
  void CloseFile();
  BOOL TakePicture(const BYTE* data, DWORD size);
};

// Finds the first APIC frame of an ID3v2 tag holding a JPEG. Reads one frame
// header at a time and checks each frame against the tag and the file first.
class CId3PictureReader {
 public:
  CId3PictureReader(CMediaSource& file, DWORD fileSize) : m_file(file), m_fileSize(fileSize) {}
  ~CId3PictureReader();
  CId3PictureReader(const CId3PictureReader&) = delete;
  CId3PictureReader& operator=(const CId3PictureReader&) = delete;

  // tagSize: the tag's size after its 10-byte header. S_OK with or without a
  // picture; a failed read or a frame past the tag or the file fails.
  HRESULT FindPicture(DWORD tagSize);

  BYTE* m_pData = nullptr;
  DWORD m_nLength = 0;
  CMediaSource& m_file;
  DWORD m_nTagEnd = 0;
  DWORD m_fileSize;
};

// Finds the first "WM/Picture" of the ASF extended content description
// holding a JPEG, in the first headerSize bytes of the file.
class CAsfPictureReader {
 public:
  CAsfPictureReader(CMediaSource& file, DWORD fileSize);
  ~CAsfPictureReader();
  CAsfPictureReader(const CAsfPictureReader&) = delete;
  CAsfPictureReader& operator=(const CAsfPictureReader&) = delete;

  HRESULT FindPicture(DWORD headerSize);

  BYTE* m_pData = nullptr;
  DWORD m_nLength = 0;
  CMediaSource& m_file;
  DWORD m_nStartOffset = 0;
  DWORD m_fileSize;
  GUID m_extendedContentDescription;
};
