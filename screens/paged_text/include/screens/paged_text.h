// The paged-text popup's controller, and the page turns that AlertPane shares
// without the rest of the screens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/skin.h"
#include "framework/window.h"
#include "kernel/types.h"
#include "mfc/cstring.h"

// What a paged text turns its pages on. AlertPane's view object begins with
// these same fields.
struct PagedTextRecord {
  RECT rcText;         // where a page shows on the screen
  RECT rcPicture;      // 0,0,400,text height: the rendered text's area
  int32_t nPageCount;
  int32_t nCurPage;      // from 1
  uint32_t nReturnMode;  // the mode beneath the shell's popup; AlertPane leaves it alone
};
static_assert(sizeof(PagedTextRecord) == 44, "the paged-text record is five words after two rectangles");

// The page label a page turn writes and the window it repaints. Without
// setPageLabel the text goes into label nLabel of pWnd.
struct PagedTextView {
  CUL2DWindow* pWnd = nullptr;
  UINT nLabel = 0;
  std::function<void(int32_t page, int32_t count)> setPageLabel;
};

inline constexpr int kPagedTextPageWidth = 400;
inline constexpr int kPagedTextPageHeight = 200;

// "[page/count]".
CString PagedTextPageText(int32_t page, int32_t count);
// Pages of a text that many pixels high: 200 a page, a part page counting whole.
int32_t PagedTextPageCount(int textHeight);

class TextPopupController : public PagedTextRecord {
 public:
  TextPopupController();

  // Page turns on any paged-text record: one page on, or back; the label gets
  // "[page/count]" and the window is repainted with erase. 1 when the page changed.
  static BOOL NextPage(PagedTextRecord& record, const PagedTextView& view);
  static BOOL PrevPage(PagedTextRecord& record, const PagedTextView& view);
  // The same on this popup's own record, label and window.
  BOOL NextPage() { return NextPage(*this, m_view); }
  BOOL PrevPage() { return PrevPage(*this, m_view); }
  // The page label of this popup, without a repaint.
  void UpdatePageText(int32_t page, int32_t count);
  void SetPageView(PagedTextView view) { m_view = std::move(view); }

  // The popup itself (screens/text_popup.cpp, in the screens library).
  void Init(HWND parent);
  void SetText(const CString& text);
  int Paint(CDC& dc);
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(UINT index);
  void LockInput(UINT ms);
  void OnTimer(UINT_PTR id);
  void CloseAndGoBack();
  CUL2DMemDC* GetPagePicture() const { return m_picture.get(); }

 private:
  PagedTextView m_view;
  std::unique_ptr<CUL2DMemDC> m_picture;  // 400 x text height, white with black text
};
