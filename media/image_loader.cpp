// The picture loader: a whole file in memory, decoded by the imaging factory
// at the size it is drawn, fitted and centred in the target.
#include "media/image_loader.h"

#include <new>

#include "kernel/debug.h"
#include "kernel/strings.h"
#include "mfc/cfile.h"
#include "mfc/gdiobj.h"

namespace {

// Loads a picture file into memory, checks its extension and length, and has the imaging factory
// turn it into a drawable image. Decode runs the whole path: LoadImage fills m_pBuffer and
// m_pImage, FitRect picks the rectangle, ScaleImage or RotateImage makes m_pDrawImage, and the
// result is drawn over the fill colour. Init must have run first, because the methods that make
// images give up when m_pFactory is null. LoadFileImage is a separate route that leaves the buffer
// and the image members alone.
const char* const kCauseTexts[] = {
    "\n ERROR CFileException none",           "\n ERROR CFileException genericException",
    "\n ERROR CFileException fileNotFound",   "\n ERROR CFileException badPath",
    "\n ERROR CFileException tooManyOpenFiles", "\n ERROR CFileException accessDenied",
    "\n ERROR CFileException invalidFile",    "\n ERROR CFileException removeCurrentDir",
    "\n ERROR CFileException directoryFull",  "\n ERROR CFileException badSeek",
    "\n ERROR CFileException hardIO",         "\n ERROR CFileException sharingViolation",
    "\n ERROR CFileException lockViolation",  "\n ERROR CFileException diskFull",
    "\n ERROR CFileException endOfFile",
};

constexpr WCHAR kEmptyPicture[] = u"\\ResidentFlash\\System\\Images\\ScreenSaver\\photo_icon_player_empty.bmp";

// Taking the pointer by reference lets it be nulled, so dropping the same member again, as the
// destructor may after Decode, does nothing.
template <class T>
void Drop(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Whether the picture decodes at all (at the smallest size the factory can).
bool Decodes(IImage* image) {
  IImage* thumb = nullptr;
  if (!image || FAILED(image->GetThumbnail(1, 1, &thumb))) return false;
  thumb->Release();
  return true;
}

}  // namespace

CImageLoader::CImageLoader() : m_pFactory(nullptr), m_pBuffer(nullptr), m_nBufferSize(0), m_pImage(nullptr), m_pDrawImage(nullptr) {}

// The images go before the buffer because CreateImage builds them over memory that stays the
// loader's to free.
CImageLoader::~CImageLoader() {
  Drop(m_pDrawImage);
  Drop(m_pImage);
  Drop(m_pFactory);
  delete[] m_pBuffer;
}

void CImageLoader::Init() {
  Drop(m_pFactory);  // a second start-up on the same loader gives up the first factory
  CoInitializeEx(nullptr, 0);
  HRESULT hr = CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                reinterpret_cast<void**>(&m_pFactory));
  if (FAILED(hr)) {
    printf("CoCreateInstance failed, hr: 0x%08x\r\n", unsigned(hr));
    m_pFactory = nullptr;
  }
  m_pBuffer = nullptr;
}

// Only the text after the last dot counts. A dot in a folder name yields something like "b\file",
// which matches nothing. Extensions of eight or more characters are refused before they can
// overrun ext, whose last element stays the terminator.
int CImageLoader::GetImageType(LPCTSTR path) {
  if (!path) return 0;
  const WCHAR* dot = wcsrchr(path, u'.');
  if (!dot) return 0;
  WCHAR ext[8] = {};
  size_t n = 0;
  for (const WCHAR* p = dot + 1; *p; ++p) {
    if (n + 1 >= sizeof ext / sizeof ext[0]) return 0;
    ext[n++] = towlower(*p);
  }
  for (const WCHAR* known : {u"bmp", u"png", u"jpg", u"jpeg", u"gif"})
    if (wcscmp(ext, known) == 0) return 1;
  return 0;
}

DWORD CImageLoader::ReadFile(LPCTSTR path, BYTE** buffer) {
  try {
    CFile file(path, CFile::modeRead);
    // Checked before it is narrowed: a file of 4 GB and more is no small one.
    ULONGLONG whole = file.GetLength();
    int type = GetImageType(path);
    if (type == 0) return 0;
    if (whole > IMAGE_LOADER_MAX_FILE) return 0;
    DWORD length = DWORD(whole);
    // An empty file still gets a one-byte block, but the returned 0 makes LoadImage fail. The
    // block is handed over before the read, so if Read throws, the caller already owns it.
    BYTE* bytes = new BYTE[length ? length : 1];
    *buffer = bytes;
    UINT got = file.Read(bytes, length);
    return got;
  } catch (CFileException* e) {
    printf("\n ERROR CFileException %d", e->m_cause);
    // The texts are indexed by m_cause, so their order matters; a cause outside the table prints
    // only its number.
    if (e->m_cause >= 0 && e->m_cause < int(sizeof kCauseTexts / sizeof kCauseTexts[0])) printf("%s", kCauseTexts[e->m_cause]);
    e->Delete();
    return 0;
  }
}

BOOL CImageLoader::LoadImage(LPCTSTR path) {
  delete[] m_pBuffer;
  // ReadFile leaves the pointer untouched when it refuses a file or cannot open it, so it must be
  // null here for CreateImage to see that there is nothing to decode.
  m_pBuffer = nullptr;
  Drop(m_pImage);
  m_nBufferSize = ReadFile(path, &m_pBuffer);
  m_pImage = CreateImage(m_pBuffer, m_nBufferSize);
  return m_pImage && m_nBufferSize > 0;
}

IImage* CImageLoader::CreateImage(BYTE* buffer, DWORD size) {
  if (!buffer || !m_pFactory) return nullptr;
  IImage* image = nullptr;
  if (FAILED(m_pFactory->CreateImageFromBuffer(buffer, size, BufferDisposalFlagNone, &image))) return nullptr;
  return image;
}

SIZE CImageLoader::GetImageSize(IImage* image) {
  ImageInfo info{};
  if (!image || FAILED(image->GetImageInfo(&info))) return SIZE{0, 0};
  return SIZE{LONG(info.Width), LONG(info.Height)};
}

// A picture that fits keeps its size; otherwise the tighter side decides. For 800x400 in 320x240,
// a is 0.75 and b is 0.5, so w is 320, h is 160 and y is 40. At angle 90 the sides swap to
// 400x800, b is 2, and the result is 120x240 at x 100.
RECT CImageLoader::FitRect(int left, int top, int right, int bottom, int pw, int ph, int angle) {
  int W = right - left, H = bottom - top;
  if (angle % 180 == 90) std::swap(pw, ph);
  int w = pw, h = ph;
  if (pw > W || ph > H) {
    float a = float(H) / float(W), b = float(ph) / float(pw);
    if (a <= b) {
      h = H;
      w = int(float(H) / b);
    } else {
      w = W;
      h = int(float(W) * b);
    }
  }
  int x = left + (W - w) / 2, y = top + (H - h) / 2;
  return RECT{x, y, x + w, y + h};
}

IImage* CImageLoader::ScaleImage(IImage* image, int width, int height) {
  if (!image || !m_pFactory || width <= 0 || height <= 0) return nullptr;
  IBitmapImage* bitmap = nullptr;
  if (FAILED(m_pFactory->CreateBitmapFromImage(image, UINT(width), UINT(height), PixelFormatDontCare,
                                               InterpolationHintDefault, &bitmap)))
    return nullptr;
  IImage* scaled = nullptr;
  HRESULT hr = bitmap->QueryInterface(IID_IImage, reinterpret_cast<void**>(&scaled));
  bitmap->Release();
  if (FAILED(hr)) return nullptr;
  // Released only once the new image exists; after a failure the caller still owns the source.
  image->Release();
  return scaled;
}

IImage* CImageLoader::RotateImage(IImage* image, int width, int height, int angle) {
  if (!image || !m_pFactory || width <= 0 || height <= 0) return nullptr;
  // The bitmap is made before the turn, so its sides are swapped: to draw 320x160 at 90 degrees it
  // is decoded at 160x320.
  if (angle % 180 == 90) std::swap(width, height);
  IBitmapImage* bitmap = nullptr;
  IBasicBitmapOps* ops = nullptr;
  IBitmapImage* turned = nullptr;
  IImage* result = nullptr;
  // Each step is checked: a failed one leaves nothing to draw.
  if (SUCCEEDED(m_pFactory->CreateBitmapFromImage(image, UINT(width), UINT(height), PixelFormatDontCare,
                                                  InterpolationHintDefault, &bitmap)) &&
      SUCCEEDED(bitmap->QueryInterface(IID_IBasicBitmapOps, reinterpret_cast<void**>(&ops))) &&
      SUCCEEDED(ops->Rotate(FLOAT(angle), InterpolationHintNearestNeighbor, &turned)) &&
      SUCCEEDED(turned->QueryInterface(IID_IImage, reinterpret_cast<void**>(&result)))) {
    image->Release();
  } else {
    result = nullptr;
  }
  // The result holds its own reference, so the intermediates can go. Those never reached are still
  // null.
  Drop(turned);
  Drop(ops);
  Drop(bitmap);
  return result;
}

BOOL CImageLoader::Decode(LPCTSTR path, int width, int height, int angle, CDC* dc, COLORREF fill, BOOL automatic) {
  RECT target{0, 0, width, height};
  if (!dc || !LoadImage(path)) return FALSE;
  // An unreadable size comes back as 0x0, which ScaleImage and RotateImage refuse; Decodes then
  // settles whether the file is damaged.
  SIZE size = GetImageSize(m_pImage);
  RECT dest;
  if (!automatic) {
    dest = FitRect(target.left, target.top, target.right, target.bottom, size.cx, size.cy, angle);
  } else {
    RECT a = FitRect(target.left, target.top, target.right, target.bottom, size.cx, size.cy, 0);
    RECT b = FitRect(target.left, target.top, target.right, target.bottom, size.cx, size.cy, 90);
    auto area = [](const RECT& r) { return int64_t(r.right - r.left) * (r.bottom - r.top); };
    // Automatic mode turns the picture only if that covers more area. A 400x800 picture in 320x240
    // covers 120x240 upright but 320x160 turned, so it is turned; a tie stays upright.
    if (area(a) < area(b)) {
      angle = 90;
      dest = b;
    } else {
      angle = 0;
      dest = a;
    }
  }
  int w = dest.right - dest.left, h = dest.bottom - dest.top;
  m_pDrawImage = angle == 0 ? ScaleImage(m_pImage, w, h) : RotateImage(m_pImage, w, h, angle);
  if (m_pDrawImage) {
    m_pImage = nullptr;  // the scaling released it
  } else if (!Decodes(m_pImage)) {
    // The factory keeps a picture encoded until it is drawn, so a damaged
    // file shows only now: it is refused like one that does not load.
    Drop(m_pImage);
    return FALSE;
  }
  // Filling waits until the picture has proved decodable, which keeps the DC untouched on every
  // FALSE return.
  dc->FillSolidRect(&target, fill);
  if (m_pDrawImage) {
    m_pDrawImage->Draw(dc->GetSafeHdc(), &dest, nullptr);
    Drop(m_pDrawImage);
  } else {
    dc->FillSolidRect(&target, fill);
  }
  Drop(m_pImage);
  return TRUE;
}

// The caller releases the returned image. The extension and size limits of ReadFile do not apply
// here, and the result is null if the empty picture cannot be opened either.
IImage* CImageLoader::LoadFileImage(LPCTSTR path) {
  if (!m_pFactory) return nullptr;
  IImage* image = nullptr;
  if (SUCCEEDED(m_pFactory->CreateImageFromFile(path, &image))) return image;
  image = nullptr;
  m_pFactory->CreateImageFromFile(kEmptyPicture, &image);
  return image;
}
