// The chroma-key window on the shared screen, shot with devicectl.
#include <string>

#include "frame_fixture.h"
#include "shell/chromakey.h"

namespace {

using shelltest::FrameTest;

class ChromakeyTest : public FrameTest {
 protected:
  // ImageMagick's histogram of a shot: "count: (r,g,b)" lines.
  std::string Colours(const std::string& png) {
    std::string out;
    hutest::RunCommand("convert '" + png + "' -format %c histogram:info:- 2>/dev/null", &out);
    return out;
  }
  std::string Size(const std::string& png) {
    std::string out;
    hutest::RunCommand("identify -format %wx%h '" + png + "'", &out);
    return out;
  }
};

TEST_F(ChromakeyTest, KeyColourOverTheWholeScreenThenTheFrameAgain) {
  StartFrame();
  Pump();
  ASSERT_NE(g_ChromakeyView.m_hwnd, nullptr);
  // What the navigation supervision does when the navigation program comes to the front.
  g_ChromakeyView.ShowWindow(SW_SHOW);
  g_ChromakeyView.SetWindowPos(0, 0, 800, 480);
  g_ChromakeyView.FillColor(CHROMAKEY_COLOR);
  Pump();
  std::string shown = Root() + "/chromakey-shown.png";
  ASSERT_EQ(DevicectlPumping("shot '" + shown + "'"), 0);
  EXPECT_EQ(Size(shown), "800x480");
  // The key colour is a hole over the whole screen: black while no video layer shows.
  std::string colours = Colours(shown);
  EXPECT_NE(colours.find("384000: (0,0,0)"), std::string::npos) << colours;

  // Hidden and shown again: the next paint keys it all over again.
  g_ChromakeyView.ShowWindow(SW_HIDE);
  Pump();
  std::string hidden = Root() + "/chromakey-hidden.png";
  ASSERT_EQ(DevicectlPumping("shot '" + hidden + "'"), 0);
  EXPECT_EQ(Colours(hidden).find("384000: (0,0,0)"), std::string::npos) << Colours(hidden);
  g_ChromakeyView.ShowWindow(SW_SHOW);
  Pump();
  ASSERT_EQ(DevicectlPumping("shot '" + shown + "'"), 0);
  EXPECT_NE(Colours(shown).find("384000: (0,0,0)"), std::string::npos) << Colours(shown);
  if (const char* keep = std::getenv("HU_SHOTS_DIR")) {
    hutest::RunCommand(std::string("cp '") + shown + "' '" + keep + "/chromakey-shown.png'");
    hutest::RunCommand(std::string("cp '") + hidden + "' '" + keep + "/chromakey-hidden.png'");
  }

  // Every other message is swallowed with 0.
  for (UINT m : {UINT(WM_ERASEBKGND), UINT(WM_LBUTTONDOWN), UINT(WM_ACTIVATE), UINT(WM_USER)})
    EXPECT_EQ(SendMessageW(g_ChromakeyView.m_hwnd, m, 1, 1), 0) << m;
}

}  // namespace
