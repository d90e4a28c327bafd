// The member dialogs the program never shows, opened by the tests: playback
// list and playback, device choice, capture settings, the please-wait box.
#include <fstream>

#include "kernel/process.h"
#include "lenswatch_fixture.h"

namespace {

using lwtest::LenswatchTest;

// The dialog runs modally on a thread of its own, while the test's thread finds its window by
// caption, drives it with messages and moves the virtual clock. The fields hold one dialog at a
// time, so end it and call Closed before the next Open. The dialog object is a local of the test
// and must outlive that thread.
class SecondaryDialogs : public LenswatchTest {
 protected:
  // Runs `dlg` modally on a platform thread; gives its window once it shows.
  template <class D>
  HWND Open(D& dlg, const char16_t* caption) {
    m_open = &dlg;
    // m_open loses the dialog's type; this captureless function is made for each D and casts the
    // pointer back before it calls DoModal.
    m_run = [](void* p) -> INT_PTR { return static_cast<D*>(p)->DoModal(); };
    m_modal = CreateThread(
        nullptr, 0,
        [](LPVOID self) -> DWORD {
          auto* t = static_cast<SecondaryDialogs*>(self);
          CoInitializeEx(nullptr, COINIT_MULTITHREADED);
          t->m_modalResult = t->m_run(t->m_open);
          CoUninitialize();
          return 0;
        },
        this, 0, nullptr);
    HWND h = nullptr;
    // A window that exists but isn't visible yet counts as not found. After 5000 tries with a 1 ms
    // sleep each, h stays null, which the tests check.
    for (int i = 0; i < 5000 && !h; ++i) {
      h = FindWindowW(nullptr, caption);
      if (h && !IsWindowVisible(h)) h = nullptr;
      if (!h) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Advance(20);
    return h;
  }
  // Each round moves virtual time by 10 ms and sleeps 1 ms of real time, so that timers and the
  // other thread both get on; 5000 rounds make 50 virtual seconds. On a timeout the handle is
  // kept, so TearDown can try again.
  bool Closed() {
    for (int i = 0; i < 5000 && WaitForSingleObject(m_modal, 0) != WAIT_OBJECT_0; ++i) {
      Advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool ended = WaitForSingleObject(m_modal, 0) == WAIT_OBJECT_0;
    if (ended) {
      CloseHandle(m_modal);
      m_modal = nullptr;
    }
    return ended;
  }
  // m_modal is still set when a test stopped early. Which dialog was open isn't recorded, so each
  // possible caption gets a WM_CLOSE; a new dialog has to be added to that list.
  void TearDown() override {
    if (m_modal) {
      for (const char16_t* c : {u"Playback", u"Device Select", u"Capture Setting", u"Capture"})
        if (HWND h = FindWindowW(nullptr, c)) PostMessageW(h, WM_CLOSE, 0, 0);
      Closed();
    }
    g_LenswatchFilterControl.ReleaseFilterGraph();
    LenswatchTest::TearDown();
  }
  // Sent, so the handler has run when it returns.
  static void Click(HWND d, int id) {
    // The message goes straight to the dialog and not through the button, so it also reaches the
    // handlers of hidden buttons, such as those of the playback list. It doesn't move a radio
    // button's own check mark.
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
    Advance(20);
  }
  static std::vector<std::u16string> List(HWND d) {
    std::vector<std::u16string> v;
    HWND l = GetDlgItem(d, 1055);
    WCHAR buf[MAX_PATH];
    for (int i = 0; i < SendMessageW(l, LB_GETCOUNT, 0, 0); ++i) {
      SendMessageW(l, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
      v.push_back(buf);
    }
    return v;
  }
  static void Select(HWND d, const char16_t* name) {
    HWND l = GetDlgItem(d, 1055);
    // A start index of -1 searches the whole list. An unknown name gives LB_ERR, also -1, and
    // LB_SETCURSEL then clears the selection.
    SendMessageW(l, LB_SETCURSEL,
                 SendMessageW(l, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)), 0);
  }

  void* m_open = nullptr;
  INT_PTR (*m_run)(void*) = nullptr;
  HANDLE m_modal = nullptr;
  // -2 differs from IDOK, IDCANCEL and DoModal's failure value of -1, so it means that no dialog
  // has ended yet. Atomic, as the dialog's thread writes it.
  std::atomic<INT_PTR> m_modalResult{-2};
};

TEST_F(SecondaryDialogs, PlaybackListsKindsInOrderPerRootAndWrapsTheStorage) {
  // Seven files give six entries, as note.txt is of none of the listed kinds.
  for (const char* f : {"c.ts", "b.jpg", "a.mp4", "d.avi", "e.JPG", "z.mp4", "note.txt"})
    WriteHostFile(std::string("NAND/Camera/") + f, "x");
  WriteHostFile("HDD/Camera/h.avi", "x");
  CPlaybackDlg dlg;
  HWND d = Open(dlg, u"Playback");
  ASSERT_NE(d, nullptr);
  std::vector<std::u16string> got = List(d);
  // Grouped by kind, mp4 first; each search finds its kind without regard to case.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_TRUE((got[0] == u"a.mp4" && got[1] == u"z.mp4") || (got[0] == u"z.mp4" && got[1] == u"a.mp4"));
  EXPECT_EQ(got[2], u"c.ts");
  EXPECT_EQ(got[3], u"d.avi");
  EXPECT_TRUE((got[4] == u"b.jpg" && got[5] == u"e.JPG") || (got[4] == u"e.JPG" && got[5] == u"b.jpg"));
  EXPECT_EQ(Item(d, 1057), u"- - : - - : - -");
  RECT out;
  GetWindowRect(GetDlgItem(d, 1050), &out);
  EXPECT_EQ(out.right - out.left, 800);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 1055)));  // layout 0 hides the list and its buttons
  // The output area moved over the whole screen, the rest hidden where the
  // template puts it but OK, which the output area covers.
  ExpectDialog(d, CPlaybackDlg::IDD, Shot("lenswatch-playback.png"), {1050}, {IDOK});
  EXPECT_EQ(hutest::PlacedAt(d, 1050, hutest::Box(0, 0, 800, 480)), "");

  // Four clicks go once round the roots: two empty ones, HDD with h.avi, then NAND again with its
  // six files.
  struct Step {
    const char16_t* caption;
    size_t count;
  } steps[] = {{u"\\Storage Card\\Camera", 0}, {u"\\Hard Disk\\Camera", 0}, {u"\\HDD\\Camera", 1}, {u"\\NAND\\Camera", 6}};
  for (const Step& s : steps) {
    Click(d, 1051);
    EXPECT_EQ(Item(d, 1051), s.caption);
    EXPECT_EQ(List(d).size(), s.count) << platform::ToUtf8(s.caption);
  }

  // DEL: nothing without a selection; the selected file with one.
  SendDlgItemMessageW(d, 1055, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  Click(d, 1054);
  EXPECT_EQ(List(d).size(), 6u);
  // The first file is the one checked, as a selection of -1 taken for index 0 would delete it.
  EXPECT_TRUE(HostExists("NAND/Camera/" + platform::ToUtf8(got[0])));
  Select(d, u"d.avi");
  Click(d, 1054);
  EXPECT_FALSE(HostExists("NAND/Camera/d.avi"));
  EXPECT_EQ(List(d).size(), 5u);

  // An upper-case JPG is played as a video: nothing plays, and the first tick cleans up.
  Select(d, u"e.JPG");
  Click(d, 1052);
  EXPECT_EQ(dlg.m_bPlaying, 1);
  Advance(600);
  EXPECT_EQ(dlg.m_bPlaying, 0);
  EXPECT_EQ(Item(d, 1057), u"- - : - - : - -");
  Click(d, IDOK);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(m_modalResult.load(), IDOK);
}

TEST_F(SecondaryDialogs, AJpgStartsThePhotoViewerAndAVideoPlaysWithItsTime) {
  ASSERT_TRUE(hutest::HaveTool("ffmpeg"));
  // Writing .keep creates the folder, which ffmpeg wouldn't do for its output file.
  WriteHostFile("NAND/Camera/.keep", "");
  ASSERT_EQ(hutest::RunCommand("ffmpeg -v error -f lavfi -i testsrc=duration=3:size=160x120:rate=10 -c:v mpeg4 -y '" +
                               HostPath("NAND/Camera/clip.mp4") + "'"),
            0);
  WriteHostFile("NAND/Camera/photo.jpg", "x");
  std::string marker = HostPath("viewer-started");
  std::string script = HostPath("viewer.sh");
  {
    // The inner block closes the stream, so the script is complete on disk before it is made
    // executable and run.
    std::ofstream s(script);
    s << "#!/bin/sh\necho started > '" << marker << "'\n";
  }
  hutest::RunCommand("chmod +x '" + script + "'");
  ASSERT_TRUE(platform::RegisterProgram(u"\\nand\\DEDevedEviruvo.exe", script));
  CPlaybackDlg dlg;
  HWND d = Open(dlg, u"Playback");
  ASSERT_NE(d, nullptr);
  Select(d, u"photo.jpg");
  Click(d, 1052);
  // The viewer is a separate process in real time, so this loop sleeps and doesn't call Advance.
  for (int i = 0; i < 500 && !HostExists("viewer-started"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(HostExists("viewer-started"));
  EXPECT_EQ(dlg.m_bPlaying, 0);

  Select(d, u"clip.mp4");
  Click(d, 1052);
  EXPECT_EQ(dlg.m_bPlaying, 1);
  EXPECT_EQ(Item(d, 1057), u"00:00:00");
  // The time follows the position on timer 1001, then the end cleans up.
  std::vector<std::u16string> seen{u"00:00:00"};
  for (int i = 0; i < 100 && dlg.m_bPlaying; ++i) {
    Advance(500);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::u16string t = Item(d, 1057);
    if (seen.back() != t) seen.push_back(t);
  }
  EXPECT_EQ(dlg.m_bPlaying, 0);
  // Whole seconds of the 3-second clip, in order, then the end's dashes.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.back(), u"- - : - - : - -");
  // The loop leaves out the first entry and the closing dashes. Text order equals time order here,
  // as the digits have a fixed width.
  for (size_t i = 1; i + 1 < seen.size(); ++i) {
    EXPECT_TRUE(seen[i] == u"00:00:01" || seen[i] == u"00:00:02") << platform::ToUtf8(seen[i]);
    EXPECT_LT(seen[i - 1], seen[i]);
  }
  EXPECT_GE(dlg.m_nTicks, 2);
  EXPECT_TRUE(Saw("[LENSWATCH][CFilterControl::DeleteFiltersForPlaying]DeleteFilters() - QVX Video Renderer"));
  Click(d, IDOK);
  EXPECT_TRUE(Closed());
}

TEST_F(SecondaryDialogs, DeviceChoiceStaysOpenOnlyForTw9900Ntsc) {
  // The five types differ, so a value left by the case before can't pass the checks on the global
  // filter control and the registry.
  struct Case {
    int button;
    int type;
    bool closes;
  } cases[] = {{1063, 4, false}, {1061, 2, true}, {1060, 1, true}, {1062, 3, true}, {1064, 5, true}};
  for (const Case& c : cases) {
    CDeviceSelectDlg dlg;
    HWND d = Open(dlg, u"Device Select");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1060)));  // both drivers present
    Click(d, c.button);
    EXPECT_EQ(dlg.m_nModuleType, c.type);
    EXPECT_EQ(g_LenswatchFilterControl.m_nModuleType, c.type);
    DWORD v = 0;
    EXPECT_TRUE(GetDword(u"Drivers\\Qorvex\\CONFIG", u"CIFMODULE_TYPE", &v));
    EXPECT_EQ(v, static_cast<DWORD>(c.type));
    EXPECT_EQ(IsWindow(d) != FALSE, !c.closes) << c.button;
    // The choice is stored at the click, so it stands in the registry even though 1065 then ends
    // the dialog with IDCANCEL.
    if (!c.closes) Click(d, 1065);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(m_modalResult.load(), c.closes ? IDOK : IDCANCEL);
  }
  // Without the decoder driver its four buttons are disabled.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\TVP5150");
  CDeviceSelectDlg dlg;
  HWND d = Open(dlg, u"Device Select");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1060)));
  for (int id = 1061; id <= 1064; ++id) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, id))) << id;
  ExpectDialog(d, CDeviceSelectDlg::IDD, Shot("lenswatch-device-select.png"));
  RECT whole{};
  GetWindowRect(d, &whole);  // the choice fills the screen
  EXPECT_EQ(hutest::Describe(whole), "0,0-800,480");
  Click(d, 1065);
  EXPECT_TRUE(Closed());
}

TEST_F(SecondaryDialogs, CaptureSettingsFollowTheFileFormatRule) {
  // Formats 0 and 1 both start from a stored audio value of 0, yet 1085 is checked for the first
  // and 1084 for the second: the format decides, not the stored value.
  struct Case {
    int format;  // 1020 + index
    int storedAudio;
    std::vector<int> enabled, disabled, checked;
  } cases[] = {
      {0, 0, {1033, 1085}, {1032, 1034, 1084}, {1033, 1085}},
      {1, 0, {1032, 1033, 1084}, {1034, 1085}, {1032, 1084}},
      {2, 1, {1032, 1034}, {1033}, {1032}},
  };
  for (const Case& c : cases) {
    CCaptureSettingDlg dlg;
    dlg.m_nFileFormat = c.format;
    dlg.m_nAudioCodec = c.storedAudio;
    HWND d = Open(dlg, u"Capture Setting");
    ASSERT_NE(d, nullptr);
    RECT r;
    GetWindowRect(d, &r);
    EXPECT_EQ(r.left, 400 - 232);
    EXPECT_EQ(r.top, 240 - 145);
    EXPECT_EQ(Item(d, 1031), u"1280x720");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1027)));  // the recording mode is never 1
    for (int id : c.enabled) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, id))) << c.format << " " << id;
    for (int id : c.disabled) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, id))) << c.format << " " << id;
    for (int id : c.checked) EXPECT_EQ(IsDlgButtonChecked(d, id), 1u) << c.format << " " << id;
    if (c.format == 0) ExpectDialog(d, CCaptureSettingDlg::IDD, Shot("lenswatch-capture-setting.png"));
    // Tapping another format applies its rule.
    Click(d, 1020);
    if (c.format != 0) {
      // Click sent only the command; BM_CLICK makes the button move its own check mark and then
      // notify the dialog, as a tap does.
      SendDlgItemMessageW(d, 1020, BM_CLICK, 0, 0);
      Advance(20);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1084)));
      EXPECT_EQ(IsDlgButtonChecked(d, 1085), 1u);
    }
    Click(d, IDOK);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(dlg.m_nFileFormat, 0);
  }
}

TEST_F(SecondaryDialogs, PleaseWaitEndsAfterTenSecondsOrOnTheEncodersMessage) {
  platform::mfc::RunStartupWork();  // the program's registered messages, in this root
  for (bool message : {false, true}) {
    CCaptureMsgDlg dlg;
    HWND d = Open(dlg, u"Capture");
    ASSERT_NE(d, nullptr);
    if (message) {
      ExpectDialog(d, CCaptureMsgDlg::IDD, Shot("lenswatch-capture-msg.png", false));  // its ten seconds stand still
      RECT box{};
      GetWindowRect(d, &box);  // in the middle of the screen
      EXPECT_LE(std::abs(int(box.left + box.right) / 2 - 400), 2) << hutest::Describe(box);
      EXPECT_LE(std::abs(int(box.top + box.bottom) / 2 - 240), 2) << hutest::Describe(box);
      PostMessageW(d, g_uQvxJpegEncFilterMsg, 7, 0);
      EXPECT_TRUE(Closed());
      // Closed moves the clock too, by up to 50 seconds, so the timeout could also end the box;
      // the log line with the posted 7 shows that the message arrived.
      EXPECT_TRUE(Saw("[LENSWATCH][CCaptureMsgDlg::OnMessageFunc]OnMessageFunc 7"));
    } else {
      // Open has already moved the clock by 20 ms. 5,020 ms give position 50, one step per 100 ms;
      // at 9,920 ms the box is still open, and 10,120 ms are past its ten seconds.
      Advance(5000);
      EXPECT_EQ(SendMessageW(GetDlgItem(d, 1), PBM_GETPOS, 0, 0), 50);
      Advance(4900);
      EXPECT_TRUE(IsWindow(d));
      Advance(200);
      EXPECT_TRUE(Closed());
    }
    EXPECT_TRUE(Saw("[LENSWATCH][CCaptureMsgDlg::DestroyWindow]DestroyWindow"));
  }
}

}  // namespace
