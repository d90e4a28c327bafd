#include "kernel/strings.h"
#include "tdmb/ews.h"
#include "user/messages.h"
#include "user/windows.h"

HWND g_hFeedsiftWnd = nullptr;
COPYDATASTRUCT g_DataServiceCopyData = {};

namespace {

// Feedsift may have been restarted since its window was found: the kept
// handle counts only while it is still a window of that title.
bool IsFeedsiftWindow(HWND window) {
  if (!window || !IsWindow(window)) return false;
  WCHAR title[16] = {};
  GetWindowTextW(window, title, 16);
  return _wcsicmp(title, u"FEEDSIFT") == 0;
}

}  // namespace

void DataServiceCallback(const BYTE* data, DWORD size, void* /*context*/) {
  if (!data || size == 0) return;
  if (!IsFeedsiftWindow(g_hFeedsiftWnd)) g_hFeedsiftWnd = FindWindowW(nullptr, u"FEEDSIFT");
  if (!g_hFeedsiftWnd) return;  // the block is dropped
  g_DataServiceCopyData = {};
  g_DataServiceCopyData.dwData = 1;
  g_DataServiceCopyData.cbData = size;
  g_DataServiceCopyData.lpData = const_cast<BYTE*>(data);
  // The bus copies the payload before this returns, so the filter may reuse the block.
  SendNotifyMessageW(g_hFeedsiftWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&g_DataServiceCopyData));
}
