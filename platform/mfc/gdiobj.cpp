// The class library's drawing classes.
#include "mfc/gdiobj.h"

#include <map>
#include <memory>
#include <mutex>

// Takes ownership and deletes the object held before, so the handle passed must not be the one
// already held. A null handle changes nothing.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (!object) return FALSE;
  DeleteObject();
  m_hObject = object;
  return TRUE;
}

// Hands ownership to the caller, who then has to delete the object.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  BOOL ok = ::DeleteObject(m_hObject);
  // Cleared even if the deletion failed, so it is not tried again from here.
  m_hObject = nullptr;
  return ok;
}

BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
  // If creation fails, Attach gets null and the bitmap held before stays.
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, w, h));
}

namespace {

// Wrappers handed out for handles: one per handle (never deleting the handle).
// Wrappers of handles that were deleted are dropped as new ones come, so a
// paint loop that wraps a fresh DC each time does not grow the table.
template <class T, class H>
T* Wrapper(H h) {
  static std::mutex mutex;
  // Each pair of T and H has its own table, so one handle can have wrappers of several types. The
  // map is never freed, which keeps wrappers usable while static objects are destroyed at exit.
  static std::map<H, std::unique_ptr<T>>* wrappers = new std::map<H, std::unique_ptr<T>>;
  if (!h) return nullptr;
  std::lock_guard<std::mutex> g(mutex);
  // Runs only for a new handle once 256 entries exist. GetObjectType gives 0 for a handle no
  // longer valid; pointers to such a wrapper dangle from here on, so callers must not keep them.
  if (wrappers->size() >= 256 && !wrappers->count(h))
    std::erase_if(*wrappers, [&](const auto& entry) { return ::GetObjectType(entry.first) == 0; });
  auto& slot = (*wrappers)[h];
  if (!slot) slot = std::make_unique<T>();
  return slot.get();
}

// The wrapper does not own its handle, so it clears it before the base destructor runs. The pen,
// brush, font and bitmap wrappers follow the same rule.
struct TempGdi : CGdiObject {
  ~TempGdi() override { m_hObject = nullptr; }
};
struct TempPen : CPen {
  ~TempPen() override { m_hObject = nullptr; }
};
struct TempBrush : CBrush {
  ~TempBrush() override { m_hObject = nullptr; }
};
struct TempFont : CFont {
  ~TempFont() override { m_hObject = nullptr; }
};
struct TempBitmap : CBitmap {
  ~TempBitmap() override { m_hObject = nullptr; }
};
// Needs no such destructor: CDC deletes only a DC marked as owned, and FromHandle does not mark
// it.
struct TempDC : CDC {};

template <class T>
T* Temp(HGDIOBJ h) {
  T* w = Wrapper<T, HGDIOBJ>(h);
  // Set again at each call, in case the wrapper's handle was cleared by Detach or DeleteObject.
  if (w) w->m_hObject = h;
  return w;
}

}  // namespace

CBitmap* CBitmap::FromHandle(HBITMAP h) { return Temp<TempBitmap>(h); }

CDC::~CDC() {
  if (m_owned) DeleteDC();
}

BOOL CDC::Attach(HDC dc) {
  if (!dc) return FALSE;
  m_hDC = dc;
  // Unlike CGdiObject::Attach, this leaves the deletion of the DC to the caller.
  m_owned = false;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = nullptr;
  m_owned = false;
  return h;
}

CDC* CDC::FromHandle(HDC dc) {
  CDC* w = Wrapper<TempDC, HDC>(dc);
  if (w) w->m_hDC = dc;
  return w;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  HDC h = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
  if (!h) return FALSE;
  // The old DC goes only after the new one exists, so a failure leaves this object as it was.
  if (m_owned) DeleteDC();
  m_hDC = h;
  m_owned = true;
  return TRUE;
}

BOOL CDC::CreateDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* init) {
  HDC h = ::CreateDCW(driver, device, output, init);
  if (!h) return FALSE;
  if (m_owned) DeleteDC();
  m_hDC = h;
  m_owned = true;
  return TRUE;
}

// An explicit call deletes an attached DC too; m_owned only matters to the destructor and the
// Create methods.
BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  BOOL ok = ::DeleteDC(m_hDC);
  m_hDC = nullptr;
  m_owned = false;
  return ok;
}

CGdiObject* CDC::SelectStockObject(int index) { return Temp<TempGdi>(::SelectObject(m_hDC, ::GetStockObject(index))); }
// Gives a wrapper for the pen selected before, meant for selecting it back soon, or null if
// nothing came back.
CPen* CDC::SelectObject(CPen* p) { return Temp<TempPen>(::SelectObject(m_hDC, p ? p->m_hObject : nullptr)); }
CBrush* CDC::SelectObject(CBrush* b) { return Temp<TempBrush>(::SelectObject(m_hDC, b ? b->m_hObject : nullptr)); }
CFont* CDC::SelectObject(CFont* f) { return Temp<TempFont>(::SelectObject(m_hDC, f ? f->m_hObject : nullptr)); }
CBitmap* CDC::SelectObject(CBitmap* b) { return Temp<TempBitmap>(::SelectObject(m_hDC, b ? b->m_hObject : nullptr)); }

void CDC::FillSolidRect(LPCRECT r, COLORREF color) {
  // Paints with the background colour, as the class library does, and leaves it set.
  ::SetBkColor(m_hDC, color);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF color) {
  RECT r{x, y, x + w, y + h};
  FillSolidRect(&r, color);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF tl, COLORREF br) {
  int w = r->right - r->left, h = r->bottom - r->top;
  // The top and left edges stop one pixel short, so the top right and bottom left corners take the
  // br colour. In a 10 by 10 rectangle at 0,0 the top covers x 0 to 8 and the right edge is column
  // 9.
  FillSolidRect(r->left, r->top, w - 1, 1, tl);
  FillSolidRect(r->left, r->top, 1, h - 1, tl);
  FillSolidRect(r->right - 1, r->top, 1, h, br);
  FillSolidRect(r->left, r->bottom - 1, w, 1, br);
}

SIZE CDC::GetTextExtent(LPCWSTR text, int count) const {
  // Starts at zero, so a failed measurement gives an empty size.
  SIZE s{0, 0};
  ::GetTextExtentPoint32W(m_hDC, text, count, &s);
  return s;
}
