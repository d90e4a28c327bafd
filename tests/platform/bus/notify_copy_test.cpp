// SendNotifyMessageW of WM_COPYDATA between threads of one process: the
// sender may reuse its buffer at once, so the message carries a copy.
#include <atomic>
#include <string>
#include <thread>

#include "device_test.h"
#include "kernel/threads.h"
#include "user/messages.h"
#include "user/windows.h"

namespace {

std::u16string g_got;

LRESULT CALLBACK Receiver(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    g_got.assign(static_cast<const char16_t*>(cds->lpData), cds->cbData / 2);
    return 1;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

class NotifyCopyTest : public hutest::DeviceTest {};

TEST_F(NotifyCopyTest, PayloadIsCopiedBeforeTheCallReturns) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Receiver;
  wc.lpszClassName = u"NotifyCopyReceiver";
  RegisterClassW(&wc);
  HWND target = CreateWindowExW(0, u"NotifyCopyReceiver", u"r", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(target, nullptr);
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    std::u16string text = u"payload";
    COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() * 2), text.data()};
    EXPECT_TRUE(SendNotifyMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    text.assign(text.size(), u'#');  // reused at once, before the receiver ran
    sent = true;
  });
  sender.join();
  ASSERT_TRUE(sent);
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // serves the sends waiting for this thread
  EXPECT_EQ(g_got, u"payload");
  DestroyWindow(target);
}

}  // namespace
