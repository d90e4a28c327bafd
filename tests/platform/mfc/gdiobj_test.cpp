// The class library's DC and drawing objects over the platform's drawing.
#include "device_test.h"
#include "mfc/gdiobj.h"

namespace {

class GdiObjTest : public hutest::DeviceTest {};

TEST_F(GdiObjTest, MemoryDcPaintsAndSelectsObjectsBack) {
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&mem, 10, 10));
  // Drawing lands in whichever bitmap is selected. The former one is kept so that it can be put
  // back before this one is destroyed.
  CBitmap* oldBitmap = mem.SelectObject(&bitmap);
  ASSERT_NE(oldBitmap, nullptr);
  // Covers 2 to 4 in both directions, so (5, 5) stays untouched. The call also leaves its colour
  // behind as the background colour.
  mem.FillSolidRect(2, 2, 3, 3, RGB(255, 0, 255));
  EXPECT_EQ(mem.GetPixel(2, 2), RGB(255, 0, 255));
  EXPECT_EQ(mem.GetPixel(5, 5), RGB(0, 0, 0));
  EXPECT_EQ(mem.GetBkColor(), RGB(255, 0, 255));
  CPen pen(PS_SOLID, 1, RGB(0, 255, 0));
  CPen* oldPen = mem.SelectObject(&pen);
  EXPECT_EQ(oldPen->m_hObject, GetStockObject(BLACK_PEN));
  mem.MoveTo(0, 9);
  // LineTo leaves out its end point, so column 9 is reached only by aiming at 10.
  mem.LineTo(10, 9);
  EXPECT_EQ(mem.GetPixel(9, 9), RGB(0, 255, 0));
  EXPECT_EQ(mem.SelectObject(oldPen)->m_hObject, pen.m_hObject);
  CDC other;
  ASSERT_TRUE(other.CreateCompatibleDC(&mem));
  CBitmap copy;
  copy.CreateCompatibleBitmap(&mem, 10, 10);
  CBitmap* oldCopy = other.SelectObject(&copy);
  other.FillSolidRect(0, 0, 10, 10, RGB(1, 2, 3));
  // Black source pixels are skipped: (3, 3) takes the filled square's colour, while (7, 7) keeps
  // the target's own.
  EXPECT_TRUE(other.TransparentBlt(0, 0, 10, 10, &mem, 0, 0, 10, 10, RGB(0, 0, 0)));
  EXPECT_EQ(other.GetPixel(3, 3), RGB(255, 0, 255));
  EXPECT_EQ(other.GetPixel(7, 7), RGB(1, 2, 3));
  other.SelectObject(oldCopy);
  // The bitmap is declared after its DC and so is destroyed first; it must no longer be selected
  // by then.
  mem.SelectObject(oldBitmap);
  BITMAP bm{};
  EXPECT_EQ(bitmap.GetBitmap(&bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 10);
  CFont font;
  // A negative height asks for the height of the characters, not of the line cell.
  EXPECT_TRUE(font.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"VNR"));
  LOGFONTW lf{};
  EXPECT_EQ(font.GetLogFont(&lf), int(sizeof lf));
  CRgn rgn;
  EXPECT_TRUE(rgn.CreateRectRgn(0, 0, 4, 4));
  EXPECT_TRUE(rgn.PtInRegion(1, 1));
}

}  // namespace

namespace {

class GdiObjWrapperTest : public hutest::DeviceTest {};

TEST_F(GdiObjWrapperTest, FromHandleGivesOneWrapperPerLiveHandle) {
  HDC first = CreateCompatibleDC(nullptr);
  CDC* a = CDC::FromHandle(first);
  EXPECT_EQ(CDC::FromHandle(first), a);
  EXPECT_EQ(a->m_hDC, first);
  // Enough handles come and go to make the wrapper table clear out dead entries, which must not
  // take the live one with them.
  for (int i = 0; i < 600; ++i) {  // many short-lived DCs, as a paint loop makes
    HDC dc = CreateCompatibleDC(nullptr);
    CDC::FromHandle(dc)->FillSolidRect(0, 0, 1, 1, RGB(1, 1, 1));
    DeleteDC(dc);
  }
  EXPECT_EQ(CDC::FromHandle(first), a) << "a live handle keeps its wrapper";
  DeleteDC(first);
}

}  // namespace
