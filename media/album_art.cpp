// The cover picture of the playing track: extraction to "\windows\AlbumArt.jpg"
// and decoding through the imaging factory.
#include "media/album_art.h"

#include <cstring>
#include <memory>

#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/object.h"
#include "kernel/strings.h"
#include "asf_guids.h"
#include "probe_support.h"

// Gets the cover picture out of an MP3 or WMA track, saves it to one fixed file and decodes that
// file into a bitmap that Draw can paint. CheckAlbumArtMP3 and CheckAlbumArtWMA locate the picture
// bytes, TakePicture writes them out, and LoadImageFile runs PrepareImage and then DecodeImage on
// the result. CreateStreamOnFile feeds the decoder from a memory copy, so the picture file is
// closed again before decoding starts. The order matters: COM must be up before the image object
// is made, and Draw has nothing to paint until DecodeImage has succeeded.
HRESULT CreateStreamOnFile(LPCWSTR path, IStream** stream) {
  if (stream) *stream = nullptr;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    printf("CreateFile failed with GLE = %d\r\n", int(e));
    return HRESULT(0x80000000u + e);
  }
  HGLOBAL block = nullptr;
  // Reads the error code before printf or the clean-up calls can change it, then puts it in a
  // failing HRESULT: error 2 becomes 0x80000002. block is still null on the first failures, so
  // only a real allocation is freed.
  auto fail = [&](const char* text) {
    DWORD e = GetLastError();
    printf(text, int(e));
    if (block) GlobalFree(block);
    CloseHandle(file);
    return HRESULT(0x80000000u + e);
  };
  DWORD size = GetFileSize(file, nullptr);
  if (size == INVALID_FILE_SIZE) return fail("GetFileSize failed with GLE = %d\r\n");
  block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return fail("GlobalAlloc failed with GLE = %d\r\n");
  void* bytes = GlobalLock(block);
  if (!bytes) return fail("GlobalLock failed with GLE = %d\r\n");
  DWORD read = 0;
  BOOL ok = ReadFile(file, bytes, size, &read, nullptr);
  GlobalUnlock(block);
  if (!ok || read != size) {
    // A short read is not an error to ReadFile, so a code is set here; otherwise fail would report
    // whatever an earlier call left behind.
    if (ok) SetLastError(ERROR_HANDLE_EOF);
    return fail("ReadFile failed with GLE = %d\r\n");
  }
  // TRUE hands the block to the stream, which frees it on its last release. Only when this call
  // fails must the block be freed here.
  HRESULT hr = CreateStreamOnHGlobal(block, TRUE, stream);
  if (FAILED(hr)) {
    GlobalFree(block);
    CloseHandle(file);
    return hr;
  }
  CloseHandle(file);
  return S_OK;
}

// --- CAlbumArtImage ------------------------------------------------------------------

namespace {
template <class T>
void Drop(T*& p) {
  if (p) p->Release();
  p = nullptr;
}
}  // namespace

CAlbumArtImage::CAlbumArtImage() {
  HRESULT hr = CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                reinterpret_cast<void**>(&m_pFactory));
  if (FAILED(hr)) {
    printf("CoCreateInstance failed, hr: 0x%08x\r\n", unsigned(hr));
    m_pFactory = nullptr;
  }
}

CAlbumArtImage::~CAlbumArtImage() {
  Release();
  Drop(m_pFactory);
}

void CAlbumArtImage::Release() {
  Drop(m_pImage);
  Drop(m_pSink);
  Drop(m_pBitmap);
  Drop(m_pDecoder);
  Drop(m_pStream);
  m_bPrepared = FALSE;
  m_nWidth = m_nHeight = 0;
}

BOOL CAlbumArtImage::PrepareImage(LPCWSTR path) {
  if (!m_pFactory) return FALSE;
  // Only the decoder and stream are replaced here; a picture decoded earlier stays drawable until
  // DecodeImage drops it.
  Drop(m_pDecoder);
  Drop(m_pStream);
  m_bPrepared = FALSE;
  HRESULT hr = CreateStreamOnFile(path, &m_pStream);
  if (FAILED(hr)) {
    printf("CreateStreamOnFile failed, hr: 0x%08x\r\n", unsigned(hr));
  } else if (FAILED(hr = m_pFactory->CreateImageDecoder(m_pStream, DecoderInitFlagBuiltIn1st, &m_pDecoder))) {
    printf("CreateImageDecoder failed, hr: 0x%08x\r\n", unsigned(hr));
  } else if (FAILED(hr = m_pDecoder->GetImageInfo(&m_info))) {
    printf("GetImageInfo failed, hr: 0x%08x\r\n", unsigned(hr));
  } else {
    m_nWidth = m_info.Width;
    m_nHeight = m_info.Height;
    m_bPrepared = TRUE;
    return TRUE;
  }
  Drop(m_pDecoder);
  Drop(m_pStream);
  return FALSE;
}

// Needs a successful PrepareImage first, for the decoder and for the size and pixel format in
// m_info. The bitmap is used through two interfaces: the decoder writes into m_pSink and Draw
// reads from m_pImage. Any failure releases all three pointers, so Draw then returns FALSE.
BOOL CAlbumArtImage::DecodeImage(UINT frame) {
  Drop(m_pBitmap);
  Drop(m_pSink);
  Drop(m_pImage);
  if (!m_pFactory || !m_pDecoder) return FALSE;
  m_pDecoder->SelectActiveFrame(&m_frameDimension, frame);
  HRESULT hr = m_pFactory->CreateNewBitmap(m_info.Width, m_info.Height, m_info.PixelFormat, &m_pBitmap);
  if (FAILED(hr)) {
    printf("CreateNewBitmap failed, hr = 0x%08x\r\n", unsigned(hr));
  } else if (FAILED(hr = m_pBitmap->QueryInterface(IID_IImageSink, reinterpret_cast<void**>(&m_pSink)))) {
    printf("QueryInterface for ImageSink from BitmapImage failed, hr: 0x%08x\r\n", unsigned(hr));
  } else if (FAILED(hr = m_pBitmap->QueryInterface(IID_IImage, reinterpret_cast<void**>(&m_pImage)))) {
    printf("QueryInterface for Image from BitmapImage failed, hr: 0x%08x\r\n", unsigned(hr));
  } else if (FAILED(hr = m_pDecoder->BeginDecode(m_pSink, nullptr))) {
    printf("BeginDecode into Bitmap Image failed, hr = 0x%08d\r\n", int(hr));
  } else {
    while ((hr = m_pDecoder->Decode()) == E_PENDING) Sleep(0);
    // EndDecode is given the decoding result and runs even when Decode failed, since BeginDecode
    // succeeded; the picture counts only if both calls succeed.
    HRESULT end = m_pDecoder->EndDecode(hr);
    if (SUCCEEDED(hr) && SUCCEEDED(end)) return TRUE;
    printf("Decoding failed, hr = 0x%08x\r\n", unsigned(FAILED(hr) ? hr : end));
  }
  Drop(m_pBitmap);
  Drop(m_pSink);
  Drop(m_pImage);
  return FALSE;
}

BOOL CAlbumArtImage::Draw(HDC dc, const RECT* rect) {
  if (!m_pImage || !rect) return FALSE;
  return SUCCEEDED(m_pImage->Draw(dc, rect, nullptr));
}

// --- CAlbumArt -----------------------------------------------------------------------

CAlbumArt::CAlbumArt() {
  // Must come before the image object, whose constructor calls CoCreateInstance. The destructor
  // goes in reverse, so the factory is released before CoUninitialize.
  CoInitializeEx(nullptr, 0);
  m_pImage = new CAlbumArtImage;
}

CAlbumArt::~CAlbumArt() {
  Reset();
  delete m_pImage;
  CoUninitialize();
}

void CAlbumArt::CloseFile() {
  if (m_hFile && m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = nullptr;
}

void CAlbumArt::Reset() {
  CloseFile();
  if (m_pImage) m_pImage->Release();
  m_strPath.clear();
  m_nWidth = m_nHeight = 0;
}

// Writes the cover to its file and decodes it; a failed write keeps the
// previous track's picture from being shown as this one's.
BOOL CAlbumArt::TakePicture(const BYTE* data, DWORD size) {
  HANDLE out = CreateFileW(ALBUM_ART_PATH, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  BOOL ok = WriteFile(out, data, size, &written, nullptr) && written == size;
  // CloseHandle stands first so that it runs even after a failed write. The handle has to be
  // closed before LoadImageFile, because it was opened without sharing.
  ok = CloseHandle(out) && ok;
  return ok && LoadImageFile(ALBUM_ART_PATH);
}

BOOL CAlbumArt::CheckAlbumArtMP3(LPCWSTR path) {
  if (!path) return FALSE;
  // Asking again for the track whose cover is already loaded skips all the work, as m_strPath is
  // set only after success.
  if (!m_strPath.empty() && m_strPath == path) return TRUE;
  Reset();
  m_hFile = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (m_hFile == INVALID_HANDLE_VALUE) {
    m_hFile = nullptr;
    return FALSE;
  }
  BOOL result = FALSE;
  CHandleSource file(m_hFile);
  DWORD size = 0;
  BYTE block[1024];
  if (media::QuerySize(file, sizeof block, &size) && media::ReadAt(file, 0, block, sizeof block)) {
    // The tag size holds seven bits in each of four bytes: 00 00 02 01 gives 2 * 128 + 1 = 257.
    // Without the ID3 mark it stays 0, and FindPicture is still called with it.
    DWORD tag = 0;
    if (std::memcmp(block, "ID3", 3) == 0)
      tag = (DWORD(block[6] & 0x7F) << 21) | (DWORD(block[7] & 0x7F) << 14) | (DWORD(block[8] & 0x7F) << 7) | (block[9] & 0x7F);
    // The whole tag and 1,024 bytes more must be there; the end of that span is read to show it.
    if (ULONGLONG(tag) + sizeof block <= size && media::ReadAt(file, tag, block, sizeof block)) {
      CId3PictureReader reader(file, size);
      if (SUCCEEDED(reader.FindPicture(tag)) && reader.m_pData && TakePicture(reader.m_pData, reader.m_nLength)) {
        m_strPath = path;
        result = TRUE;
      }
    }
  }
  CloseFile();
  return result;
}

BOOL CAlbumArt::CheckAlbumArtWMA(LPCWSTR path) {
  if (!path) return FALSE;
  if (!m_strPath.empty() && m_strPath == path) return TRUE;
  NKDbgPrintfW(u"CheckAlbumArtWMA: %s\r\n", path);
  CloseFile();
  // Read sharing, as for MP3: the player has the file open when the check runs.
  m_hFile = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (m_hFile == INVALID_HANDLE_VALUE) {
    m_hFile = nullptr;
    return FALSE;
  }
  BOOL result = FALSE;
  CHandleSource file(m_hFile);
  DWORD size = 0;
  BYTE head[256];
  if (media::QuerySize(file, sizeof head, &size) && media::ReadAt(file, 0, head, sizeof head) &&
      media::asf::IsGuid(head, media::asf::kHeaderObject)) {
    // After the 16-byte GUID comes the object's 64-bit size; its low 32 bits are handed to the
    // picture reader.
    CByteReader r(head + 16, 4);
    auto reader = std::unique_ptr<CAsfPictureReader>(new (std::nothrow) CAsfPictureReader(file, size));
    if (reader && SUCCEEDED(reader->FindPicture(r.ReadU32())) && reader->m_pData &&
        TakePicture(reader->m_pData, reader->m_nLength)) {
      m_strPath = ALBUM_ART_PATH;
      result = TRUE;
    }
  }
  CloseFile();
  return result;
}

// Prepares and decodes the first frame. The size is copied only after both steps succeed; on
// failure the image object is emptied, so no half-loaded picture can be drawn.
BOOL CAlbumArt::LoadImageFile(LPCWSTR path) {
  if (!m_pImage) return FALSE;
  if (!m_pImage->PrepareImage(path)) {
    printf("[PrepareImage Fail\n");
    m_pImage->Release();
    return FALSE;
  }
  if (!m_pImage->DecodeImage(0)) {
    printf("[DecodeImage Fail\n");
    m_pImage->Release();
    return FALSE;
  }
  m_nWidth = m_pImage->m_nWidth;
  m_nHeight = m_pImage->m_nHeight;
  return TRUE;
}

BOOL CAlbumArt::LoadJpegFile() {
  if (m_strPath.find(u".jpg") == std::u16string::npos) return FALSE;
  LoadImageFile(m_strPath.c_str());
  return TRUE;
}
