// Factory's dialog in-process on a test root, against the board's call log.
#include <atomic>
#include <chrono>
#include <thread>

#include "afxwin.h"
#include "board/board.h"
#include "device_test.h"
#include "factory.h"
#include "kernel/devroot.h"

namespace {

const bool kResources = (AddFactoryResources(), true);

class Factory : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::board::RegisterBoard();
  }
  // Runs the dialog on a platform thread until it ends; gives its window.
  HWND Start() {
    m_ui = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
      CFactoryDlg dlg;
      dlg.DoModal();
      return 0;
    }, nullptr, 0, nullptr);
    HWND h = nullptr;
    for (int i = 0; i < 5000 && !h; ++i) {
      h = FindWindowW(nullptr, u"QB_FACTORY");
      if (h && !IsWindowVisible(h)) h = nullptr;
      if (!h) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    platform::clock::Advance(1);
    return h;
  }
  bool Ended() {
    for (int i = 0; i < 100; ++i) {
      if (WaitForSingleObject(m_ui, 0) == WAIT_OBJECT_0) return true;
      platform::clock::Advance(50);
    }
    return false;
  }
  void TearDown() override {
    if (m_ui) {
      if (HWND h = FindWindowW(nullptr, u"QB_FACTORY")) PostMessageW(h, WM_CLOSE, 0, 0);
      Ended();
      CloseHandle(m_ui);
    }
    DeviceTest::TearDown();
  }
  static std::u16string Item(HWND d, int id) {
    WCHAR buf[200] = {0};
    GetDlgItemTextW(d, id, buf, 200);
    return buf;
  }
  static std::vector<std::string> UsbModes() {
    std::vector<std::string> v;
    for (auto& r : platform::board::ReadCallLog())
      if (r.name == "QBI1:IOCTL_QBI_SET_USB_MODE") v.push_back(r.args);
    return v;
  }
  HANDLE m_ui = nullptr;
};

TEST_F(Factory, ReadOutsUsbModeAndInputs) {
  WriteHostFile("ResidentFlash/System/info.txt", "SYS 2.1\n");
  WriteHostFile("ResidentFlash/System/app.exe", "x");
  WriteHostFile("ResidentFlash/System/APP2.EXE", "x");
  WriteHostFile("ResidentFlash/System/.exe", "x");
  platform::VersionRecord v;
  v.productVersion[0] = 1, v.productVersion[1] = 2, v.productVersion[2] = 3, v.productVersion[3] = 4;
  platform::RegisterProgram(u"\\ResidentFlash\\System\\app.exe", "/bin/true", &v);
  platform::RegisterProgram(u"\\ResidentFlash\\System\\APP2.EXE", "/bin/true", &v);
  platform::board::SetField("version", "E1.5");
  platform::board::SetField("board-type", "3");
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"\\Platform\\OS");
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Item(d, 1021), u"SYS 2.1");
  EXPECT_EQ(Item(d, 1026), u"");
  std::string version;
  platform::board::GetField("version", &version);
  EXPECT_EQ(platform::ToUtf8(Item(d, 1019)), version);
  EXPECT_EQ(Item(d, 1049), u"3");
  EXPECT_EQ(Item(d, 1018), u"");  // no "\Platform\OS"
  HWND list = GetDlgItem(d, 1016);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
  WCHAR line[200];
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(std::u16string(line), u" \\ResidentFlash\\System\\app.exe : 1.2.3.4");
  EXPECT_EQ(UsbModes(), std::vector<std::string>{"0x1"});
  EXPECT_EQ(IsDlgButtonChecked(d, 1036), 1u);
  SendMessageW(GetDlgItem(d, 1035), BM_CLICK, 0, 0);
  EXPECT_EQ(UsbModes(), (std::vector<std::string>{"0x1", "0x0"}));
  EXPECT_EQ(IsDlgButtonChecked(d, 1035), 1u);
  EXPECT_EQ(IsDlgButtonChecked(d, 1036), 0u);
  struct Case {
    const char *acc, *parking;
    const char16_t *accText, *parkingText;
  } cases[] = {{"1", "0", u"ON", u"LOW"}, {"0", "1", u"OFF", u"HIGH"}};
  for (const Case& c : cases) {
    platform::board::SetField("acc", c.acc);
    platform::board::SetField("parking", c.parking);
    for (int i = 0; i < 10; ++i) platform::clock::Advance(100);
    EXPECT_EQ(Item(d, 1046), c.accText);
    EXPECT_EQ(Item(d, 1047), c.parkingText);
  }
}

TEST_F(Factory, InitializationFormatsThenCloses) {
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  PostMessageW(d, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(platform::board::ReadState().formatDisks, 1u);
}

TEST_F(Factory, BoardRevisionFailureAndMissingTallowStillClose) {
  platform::board::SetField("fail-code", "IOCTL_QBI_GET_BOARD_TYPE");
  WriteHostFile("../platform/libraries/absent.txt", "Tallow.dll\n");
  HWND d = Start();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Item(d, 1049), u"");
  PostMessageW(d, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(platform::board::ReadState().formatDisks, 0u);
}

}  // namespace
