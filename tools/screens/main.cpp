// Draws the screenshots kept in docs/screens in the default skin: two player screens (the music
// screen the real one, playing, in its layouts), the slide between them caught halfway, and a
// music list browsing a card's folder, each written as a PNG.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/list_ctrl.h"
#include "framework/window.h"
#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "music_shots.h"
#include "movie_shots.h"
#include "user/screen.h"

namespace {

namespace fs = std::filesystem;

constexpr COLORREF kText = RGB(240, 240, 240);
constexpr UINT kOneLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE;

// The skin, with a hook called after each blit so a transition can be caught between steps.
class ShotSkin : public CUL2DSkin {
 public:
  void BlitDC(CDC* dest, int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop,
              BYTE transparent) override {
    CUL2DSkin::BlitDC(dest, x, y, w, h, src, sx, sy, rop, transparent);
    if (m_afterBlit) m_afterBlit();
  }
  std::function<void()> m_afterBlit;
};

struct LabelSpec {
  int x, y, w, h, height;
  const char16_t* text;
};

void AddLabels(CUL2DWindow& wnd, std::initializer_list<LabelSpec> specs) {
  wnd.SetLabelCount(UINT(specs.size()));
  UINT i = 0;
  for (const LabelSpec& s : specs) {
    CUL2DLabel& l = wnd.m_labels[i++];
    l.SetRect(s.x, s.y, s.w, s.h);
    l.SetFont(u"VNR", kText, 700, s.height, kOneLine);
    l.SetText(s.text);
    l.SetEllipsis(1);
  }
}

// The screen the slide goes to: the player background alone (the movie screen itself is drawn by
// movie_shots.cpp, with a movie playing).
void BuildNextScreen(CUL2DWindow& wnd) { wnd.SetBackgroundImage(183); }

bool Shoot(const fs::path& file) {
  auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
  if (!platform::gdi::WritePng(*screen, file.string())) {
    std::fprintf(stderr, "screens: cannot write %s\n", file.c_str());
    return false;
  }
  std::fprintf(stdout, "%s\n", file.c_str());
  return true;
}

void Repaint(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
}

// The music screen, and the right-to-left slide from it to the next screen at its fifth of ten steps.
bool ShootTransition(ShotSkin& skin, HWND main, const fs::path& out) {
  screens::MusicScreen musicScreen;
  if (!musicScreen.Start(main, out) || !musicScreen.ShootLayouts(Shoot)) {
    musicScreen.Stop();
    return false;
  }
  CUL2DWindow* music = &musicScreen.Window();
  music->SetDrawer(&skin);  // the slide's steps are caught through this skin's blits
  auto movie = std::make_unique<CUL2DWindow>();
  movie->SetDrawer(&skin);
  if (movie->Create(main, 0, 0, 800, 480, 2) != 1) return false;
  BuildNextScreen(*movie);
  bool ok = true;
  {
    // The next picture, drawn off-screen as the screen saver holds its next slide.
    CClientDC client(CWnd::FromHandle(movie->GetSafeHwnd()));
    CUL2DMemDC next;
    next.Create(client, 800, 480);
    movie->DrawAll(next);
    ::ShowWindow(movie->GetSafeHwnd(), SW_HIDE);
    Repaint(music->GetSafeHwnd());
    ok = Shoot(out / "music.png");

    CClientDC dest(CWnd::FromHandle(music->GetSafeHwnd()));
    int blits = 0;
    skin.m_afterBlit = [&] {
      if (++blits == 5) ok = Shoot(out / "transition-midway.png") && ok;
    };
    music->RunTransition(&dest, &next, 1, 0, 0, 800, 480, 10, 1);
    skin.m_afterBlit = nullptr;
    ok = ok && blits == 11 && Shoot(out / "transition-end.png");
  }
  movie.reset();
  musicScreen.Stop();
  return ok;
}

// A card as people fill one: folders, songs, and what the music list leaves out (pictures, notes,
// the recycle bin).
bool WriteCard(const fs::path& device) {
  const fs::path music = device / "SDMMC DISK" / "Music";
  const char* folders[] = {"Albums", "K-Pop", "Live 2025", "Podcasts", "RECYCLER"};
  const char* files[] = {"01 서울의 밤.mp3",       "02 Han River.mp3",       "03 봄날.ogg",
                         "04 Midnight Drive.mp3",  "05 Neon Rain.wma",       "06 바다 (Acoustic).m4a",
                         "07 Seoul Nights.mp3",    "08 Gangnam Lights.mp3",  "09 Traffic Jam Blues.aac",
                         "10 Coastal Road.mp3",    "11 밤편지.mp3",          "12 Rainy Tuesday.wav",
                         "13 Tunnel Echo.mp3",     "14 Green Light.ogg",     "15 Last Exit.mp3",
                         "16 Homecoming.mp3",      "17 Radio Waves.mp3",     "18 별 보러 가자.mp3",
                         "19 Open Window.m4a",     "20 Ferry at Dawn.mp3",   "21 Northbound.mp3",
                         "22 Slow Lane.mp3",       "cover.jpg",              "lyrics.txt"};
  std::error_code ec;
  for (const char* f : folders) fs::create_directories(music / f, ec);
  std::FILE* probe = nullptr;
  for (const char* f : files) {
    probe = std::fopen((music / f).c_str(), "wb");
    if (!probe) return false;
    std::fputs("ID3", probe);
    std::fclose(probe);
  }
  return !ec;
}

// The music list browsing the card's Music folder: folders first, then songs, each with its icon,
// one selected row, and the scroll bar and buttons of a list of four pages.
bool ShootFolderList(ShotSkin& skin, HWND main, const fs::path& out) {
  if (!WriteCard(fs::path(platform::DeviceRoot()) / "device")) {
    std::fprintf(stderr, "screens: cannot write the card below %s\n", platform::DeviceRoot().c_str());
    return false;
  }
  auto wnd = std::make_unique<CUL2DWindow>();
  wnd->SetDrawer(&skin);
  if (wnd->Create(main, 0, 0, 800, 480, 3) != 1) return false;
  wnd->SetBackgroundImage(191);
  // The background carries the screen's caption; the list adds only where it is and what it holds.
  AddLabels(*wnd, {{440, 12, 340, 36, 20, u"\\SDMMC DISK\\Music"}, {20, 430, 500, 40, 20, u"폴더 4 · 노래 22"}});
  wnd->m_labels[0].SetFont(u"VNR", kText, 700, 20, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);

  // The layout's records belong to this screen (the list keeps only pointers to them).
  static CDListTextField texts[1];
  static CDListImageField icons[1];
  CMediaList entries;
  CDListCtrl& list = wnd->m_list;
  list.SetRect(0, 58, 800, 362);
  list.SetMediaList(&entries);
  list.m_crBack = RGB(16, 20, 28);
  list.m_nKind = LIST_KIND_AUDIO;
  CDListLayout& layout = list.m_layout;
  layout.m_nPerPage = 7;
  layout.m_rcCell = CRect(8, 64, 688, 114);
  texts[0].m_rect = CRect(64, 64, 680, 114);
  texts[0].SetColors(RGB(222, 228, 236), RGB(255, 255, 255), RGB(255, 255, 255));
  texts[0].m_font.Set(u"VNR", kText, 700, 22, kOneLine);
  layout.m_textFields = texts;
  layout.m_nTextFieldCount = 1;
  icons[0].m_rect = CRect(20, 73, 52, 105);
  icons[0].m_fromEntry = 1;
  icons[0].m_transparent = 1;
  icons[0].m_key = SKIN_KEY_COLOUR;
  layout.m_imageFields = icons;
  layout.m_nImageFieldCount = 1;
  list.SetFolderRowImages(0, 60, 60);
  list.SetFileRowImages(0, 60, 60);
  list.m_btnScrollUp.m_rect = list.m_btnScrollUp.m_touchRect = CRect(690, 62, 800, 126);
  list.m_btnScrollDown.m_rect = list.m_btnScrollDown.m_touchRect = CRect(690, 352, 800, 416);
  for (CDListScrollButton* b : {&list.m_btnScrollUp, &list.m_btnScrollDown}) {
    b->m_transparent = 1;
    b->m_key = SKIN_KEY_COLOUR;
  }
  list.m_btnScrollUp.m_images.Set(311, 312, 311);
  list.m_btnScrollDown.m_images.Set(317, 318, 317);
  CDListScrollBar& bar = list.m_scrollBar;
  bar.m_rect = CRect(733, 132, 757, 346);
  bar.m_touchRect = CRect(690, 132, 800, 346);
  bar.m_barImage = 108;
  bar.m_trackRect = bar.m_rect;
  bar.m_thumbRect = CRect(733, 132, 757, 180);
  bar.m_thumbImages.Set(110, 110, 110);

  list.SetRootDrives(1, 0);
  // A folder is listed when it leads to an allowed root, so the roots are the deepest folders.
  for (const char16_t* root : {u"\\SDMMC DISK\\Music\\Albums", u"\\SDMMC DISK\\Music\\K-Pop",
                               u"\\SDMMC DISK\\Music\\Live 2025", u"\\SDMMC DISK\\Music\\Podcasts"})
    list.AddRootPath(CString(root));
  list.BrowseFolder(CString(u"\\SDMMC DISK\\Music"), TRUE, FALSE);
  // The screen gives each entry its icon: a folder, or a song.
  for (int i = 0; i < list.GetItemCount(); ++i) {
    CMediaItem* item = list.GetItem(i);
    if (item->m_kind == MEDIA_ITEM_FOLDER) item->SetType(1);
    item->m_imageParts[0].imageId = item->m_kind == MEDIA_ITEM_FOLDER ? 46 : 36;
  }
  const bool listed = list.GetItemCount() == 26;
  list.SelectItem(5, FALSE);
  list.SetVisible(TRUE);
  Repaint(wnd->GetSafeHwnd());
  const bool ok = listed && Shoot(out / "folder-list.png");
  if (!listed) std::fprintf(stderr, "screens: the card's Music folder gave %d entries\n", list.GetItemCount());
  list.SetVisible(FALSE);
  list.SetMediaList(nullptr);
  wnd.reset();
  return ok;
}

// "--name VALUE" taken out of argv; false when it is given without a value (or an empty one).
bool TakeOption(int& argc, char** argv, const std::string& name, std::optional<std::string>* value) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] == name) {
      if (i + 1 >= argc || !*argv[i + 1]) return false;
      *value = argv[i + 1];
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      return true;
    }
  return true;
}

// Why the shots cannot go to `out` (an existing folder, or a new one in an existing folder, that
// this program may write), or "".
std::string OutProblem(const fs::path& out) {
  std::error_code ec;
  fs::path folder = out;
  if (!fs::exists(folder, ec)) {
    folder = fs::absolute(out, ec).parent_path();
    if (!fs::is_directory(folder, ec)) return out.string() + ": " + folder.string() + " is not a folder";
  } else if (!fs::is_directory(folder, ec)) {
    return out.string() + " is not a folder";
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) return out.string() + " cannot be written: " + std::strerror(errno);
  return {};
}

// A root of its own with the default skin, made by the skin generator beside this program.
bool MakeRoot(fs::path& root) {
  std::string tmpl = (fs::temp_directory_path() / "screens-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return false;
  root = tmpl;
  const fs::path skingen = fs::canonical("/proc/self/exe").parent_path().parent_path() / "skingen" / "skingen";
  const std::string command = "'" + skingen.string() + "' --root '" + root.string() + "' > /dev/null";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "screens: the default skin could not be made (%s)\n", skingen.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Every argument, the output folder and a given root are checked before the skin is made.
  std::optional<std::string> outArg, rootArg;
  if (!TakeOption(argc, argv, "--out", &outArg) || !TakeOption(argc, argv, "--root", &rootArg) || argc > 1) {
    std::fprintf(stderr, "usage: screens [--root DIR] [--out DIR]\n");
    return 2;
  }
  const fs::path out = outArg.value_or("docs/screens");
  if (std::string why = OutProblem(out); !why.empty()) {
    std::fprintf(stderr, "screens: cannot write the shots: %s\n", why.c_str());
    return 1;
  }
  std::string root;
  if (rootArg) {
    platform::SetDeviceRoot(*rootArg);
    if (std::string why = platform::DeviceRootProblem(); !why.empty()) {
      std::fprintf(stderr, "screens: the device root cannot be used: %s\n", why.c_str());
      return 1;
    }
    root = platform::DeviceRoot();
  }
  fs::path ownRoot;
  if (root.empty()) {
    if (!MakeRoot(ownRoot)) return 1;
    root = ownRoot.string();
  }
  platform::SetDeviceRoot(root);
  std::error_code ec;
  fs::create_directories(out, ec);

  int rc = 0;
  {
    ShotSkin skin;
    if (AddFontResourceW(u"\\ResidentFlash\\System\\VNR.ttf") != 1 || skin.LoadImages(1) != 1) {
      std::fprintf(stderr, "screens: the root %s holds no default skin (run skingen --root)\n", root.c_str());
      rc = 1;
    } else {
      HWND main = CreateWindowExW(0, u"static", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                                  nullptr, nullptr);
      if (!ShootTransition(skin, main, out) || !ShootFolderList(skin, main, out)) rc = 1;
      if (!ShootMovieScreens(out)) rc = 1;
      DestroyWindow(main);
      skin.FreeImages();
      RemoveFontResourceW(u"\\ResidentFlash\\System\\VNR.ttf");
    }
  }
  if (!ownRoot.empty()) fs::remove_all(ownRoot, ec);
  return rc;
}
