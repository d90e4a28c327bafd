// Trackmark's frame in-process on a test root: its skin pictures written as
// solid fixtures, the camera's start-up work run, the process end caught.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "answered_boxes.h"
#include "bmp24.h"
#include "device_test.h"
#include "framework/progress.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "mfc/app.h"
#include "trackmark.h"
#include "user/input.h"
#include "user/screen.h"

namespace tmtest {

inline std::string Bmp24(int w, int h, COLORREF c, COLORREF border = CLR_INVALID) {
  // The border is the same on every side, so the file's bottom-up rows need no turning.
  return hutest::Bmp24(w, h, [&](int x, int y) {
    return hutest::Rgb(border != CLR_INVALID && (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) ? border : c);
  });
}

inline int g_endedWith = -1;

// Line pictures: left lines green, right lines blue, each with a black
// border that the drawing leaves out; buttons grey on the key colour.
constexpr COLORREF kLeftLine = RGB(0, 200, 0), kRightLine = RGB(0, 0, 200), kButtonFace = RGB(90, 90, 90);

class TrackmarkTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::board::RegisterBoard();
    platform::mfc::RunStartupWork();
    platform::board::ClearCallLog();
    g_endedWith = -1;
    g_TrackmarkEndProcess = [](UINT code) { g_endedWith = int(code); };
    g_TrackmarkGraphics = TrackmarkGraphics{};
    g_RearguideSetting = REARGUIDE_SETTING{};
    for (int i = 1; i <= 12; ++i) WriteImage(i, Bmp24(74, 55, kButtonFace, SKIN_KEY_COLOUR));
    for (int s = 0; s < 5; ++s) {
      WriteImage(13 + s, Bmp24(kGuideLineShapes[s].width, kGuideLineHeight, kLeftLine, RGB(0, 0, 0)));
      WriteImage(18 + s, Bmp24(kGuideLineShapes[s].width, kGuideLineHeight, kRightLine, RGB(0, 0, 0)));
    }
    std::filesystem::create_directories(HostPath("DataStorage"));
  }
  void TearDown() override {
    Close();
    g_ImageController.FreeImages();
    g_TrackmarkEndProcess = nullptr;
    DeviceTest::TearDown();
  }
  void WriteImage(int id, const std::string& bytes) {
    std::string rel = "ResidentFlash/System/Images/" + platform::ToUtf8(g_TrackmarkImages[id].path);
    for (char& c : rel)
      if (c == '\\') c = '/';
    WriteHostFile(rel, bytes);
  }
  void WriteSetting(std::vector<int32_t> words) {
    WriteHostFile("DataStorage/TrackmarkSetting.cfg",
                  std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4));
  }
  std::vector<int32_t> ReadSetting() {
    std::string b = ReadHostFile("DataStorage/TrackmarkSetting.cfg");
    std::vector<int32_t> w(b.size() / 4);
    std::memcpy(w.data(), b.data(), w.size() * 4);
    return w;
  }
  // Opens the frame as the application does.
  void Open() {
    platform::user::ResourceTable table;
    table.frames.push_back(kTrackmarkFrameResource);
    platform::user::AddResources(table);
    m_frame = new CMainFrame;
    ASSERT_TRUE(m_frame->LoadFrame(kTrackmarkFrameResource, kTrackmarkFrameStyle, nullptr, nullptr));
    m_frame->ShowWindow(SW_SHOW);
    m_frame->UpdateWindow();
    Pump();
  }
  void Close() {
    if (!m_frame) return;
    ::DestroyWindow(m_frame->m_hWnd);
    m_frame = nullptr;
    UL2DSetMainWindow(nullptr);
  }
  static void Pump() {
    MSG m;
    for (int round = 0; round < 3; ++round)
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  static void Tap(int x, int y) {
    platform::user::InjectTouch(platform::user::TouchKind::Down, x, y);
    Pump();
    platform::user::InjectTouch(platform::user::TouchKind::Up, x, y);
    Pump();
  }
  // The screen as drawn (over the camera's test pattern where it is keyed).
  static COLORREF ScreenAt(const platform::gdi::SurfacePtr& s, int x, int y) {
    return platform::gdi::ColorFromPixel(s->pixels[size_t(y) * 800 + x] & 0xFFFFFF);
  }
  static std::vector<std::string> BoardCalls() {
    std::vector<std::string> out;
    for (const auto& c : platform::board::ReadCallLog()) out.push_back(c.name + "(" + c.args + ")");
    return out;
  }

  CMainFrame* m_frame = nullptr;
  // A failed save tells the user in a box that waits for a button.
  hutest::AnsweredBoxes m_boxes;
};

}  // namespace tmtest
