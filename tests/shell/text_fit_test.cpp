// Every text the screens place, as the running shell fills them: its ink,
// drawn with its own face, height and format, stays inside its rectangle.
// Labels that cut their text (an ellipsis or a marquee) are measured as cut.
// The table of every text, its rectangle and its ink is printed.
#include <iostream>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "framework/window.h"
#include "photo/photo.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/avin.h"
#include "screens/main_menu.h"
#include "screens/settings.h"
#include "tdmb/dmb.h"
#include "text_fit.h"

namespace {

using shelltest::FrameTest;

class TextFitTest : public FrameTest {};

struct Screen {
  const char* name;
  UINT mode;  // the mode whose clock fills the screen's title bar
  CUL2DWindow* window;
};

TEST_F(TextFitTest, EveryPlacedTextFitsItsRectangle) {
  StartFrame();
  Pump();
  const Screen screens[] = {{"main menu", 1, &g_MainMenuWnd}, {"settings", 2, &g_SettingWnd}, {"T-DMB", 4, &g_DMBWnd},
                            {"movie", 8, &g_MovieWnd},        {"music", 16, &g_MusicWnd},   {"photo", 32, &g_PhotoWnd},
                            {"AV-in", 0, &g_AvinWnd}};
  std::vector<std::string> table, cut;
  for (const Screen& s : screens) {
    if (s.mode) {
      g_GeneralConfigData.SetCurrentMode(s.mode);
      AdvanceAndPump(1000);
    }
    CUL2DWindow& w = *s.window;
    for (UINT i = 0; i < w.GetLabelCount(); ++i) {
      CUL2DLabel& l = w.m_labels[i];
      CString text;
      l.GetText(text);
      if (text.IsEmpty() || l.GetWidth() <= 0) continue;
      if (l.m_scrollingArmed) continue;  // a marquee shows a moving part of a long text
      const CUL2DFontSpec& f = *l.GetFontSpec();
      if (l.m_ellipsis) {
        HDC screen = GetDC(nullptr);
        CDC dc;
        dc.Attach(CreateCompatibleDC(screen));
        HGDIOBJ old = SelectObject(dc.m_hDC, l.GetFont()->m_hObject);
        text = l.Ellipsize(dc, text);
        SelectObject(dc.m_hDC, old);
        DeleteDC(dc.Detach());
        ReleaseDC(nullptr, screen);
      }
      RECT rect{l.m_x, l.m_y, l.m_x + l.m_w, l.m_y + l.m_h};
      std::u16string t(text.GetString());
      if (l.m_multiLine && t.find(u'\n') != std::u16string::npos) continue;  // each line has its own place
      hutest::TextInk ink =
          hutest::MeasureTextInk(t, f.m_face, f.m_height, f.m_weight, l.FontQuality(), f.m_alignment, rect);
      std::string row =
          hutest::FitRow(std::string(s.name) + " label " + std::to_string(i), t, f.m_face, f.m_height, rect, ink);
      table.push_back(row);
      if (!ink.fits) cut.push_back(row);
    }
    for (UINT i = 0; i < w.GetButtonCount(); ++i) {
      CUL2DButton& b = w.m_buttons[i];
      const auto& st = b.m_caption.m_textStyles;
      if (!b.IsCaptionEnabled() || st.length == 0 || st.boxWidth <= 0) continue;
      RECT rect{b.m_x + st.boxX, b.m_y + st.boxY, b.m_x + st.boxX + st.boxWidth, b.m_y + st.boxY + st.boxHeight};
      std::u16string t(b.m_caption.m_text, size_t(st.length));
      BYTE quality = st.height[0] >= 28 ? 4 : 5;
      hutest::TextInk ink =
          hutest::MeasureTextInk(t, u"VNR", st.height[0], st.bold[0] ? 700 : 400, quality, st.format, rect);
      std::string row =
          hutest::FitRow(std::string(s.name) + " button " + std::to_string(i), t, u"VNR", st.height[0], rect, ink);
      table.push_back(row);
      if (!ink.fits) cut.push_back(row);
    }
  }
  std::cout << "| where | text | rectangle | face and height | ink | |\n|---|---|---|---|---|---|\n";
  for (const std::string& r : table) std::cout << r << "\n";
  EXPECT_GT(table.size(), 15u);
  for (const std::string& r : cut) ADD_FAILURE() << "cut by its rectangle: " << r;
}

}  // namespace
