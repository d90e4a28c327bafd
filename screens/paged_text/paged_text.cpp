/*
 * Counts the pages of a text rendered as one tall picture, 200 pixels to a page, and turns them.
 * The static page turns work on the record and view they are given, and the current page changes
 * before the label and window are refreshed from it.
 */
#include "screens/paged_text.h"

#include "kernel/text.h"
#include "user/windows.h"

CString PagedTextPageText(int32_t page, int32_t count) {
  return CString(platform::FormatWide(u"[%d/%d]", int(page), int(count)).c_str());
}

int32_t PagedTextPageCount(int textHeight) {
  // No height gives no pages. 450 pixels give 450 / 200 = 2 and one more for the 50 left over, so
  // 3; 400 give exactly 2.
  if (textHeight <= 0) return 0;
  return textHeight / kPagedTextPageHeight + (textHeight % kPagedTextPageHeight ? 1 : 0);
}

TextPopupController::TextPopupController() : PagedTextRecord{} {}

namespace {
void ShowPage(const PagedTextRecord& record, const PagedTextView& view) {
  if (view.setPageLabel)
    view.setPageLabel(record.nCurPage, record.nPageCount);
  else if (view.pWnd)
    view.pWnd->SetLabelText(view.nLabel, PagedTextPageText(record.nCurPage, record.nPageCount));
  HWND hWnd = view.pWnd ? view.pWnd->GetSafeHwnd() : nullptr;
  if (!hWnd) return;
  InvalidateRect(hWnd, nullptr, TRUE);
  UpdateWindow(hWnd);
}
}  // namespace

BOOL TextPopupController::NextPage(PagedTextRecord& record, const PagedTextView& view) {
  if (record.nCurPage >= record.nPageCount) return FALSE;
  ++record.nCurPage;
  ShowPage(record, view);
  return TRUE;
}

BOOL TextPopupController::PrevPage(PagedTextRecord& record, const PagedTextView& view) {
  // Pages count from 1, so page 1 has none before it; a page beyond the count is refused too.
  if (record.nCurPage < 2 || record.nCurPage > record.nPageCount) return FALSE;
  --record.nCurPage;
  ShowPage(record, view);
  return TRUE;
}

void TextPopupController::UpdatePageText(int32_t page, int32_t count) {
  if (m_view.setPageLabel)
    m_view.setPageLabel(page, count);
  else if (m_view.pWnd)
    m_view.pWnd->SetLabelText(m_view.nLabel, PagedTextPageText(page, count));
}
