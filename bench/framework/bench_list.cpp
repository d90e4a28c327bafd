// The list control beside its floors: the full draw of a list of 30,000 entries (the list's limit)
// against a copy of the page's area it draws, its sort against std::stable_sort of the same names
// with the same comparison (and beside the plain sort of those names), and browsing a folder of
// 10,000 files on the device root against an in-process readdir, one stat per entry and that
// sort. Each case prints its ratio (x_floor). First, the memory a browsed folder leaves behind.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/list_ctrl.h"
#include "framework/window.h"
#include "kernel/devroot.h"

#include "../../tests/support/bmp24.h"
#include "../own_root.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 30000, kFiles = 10000;

void WriteBmp(const fs::path& path, int w, int h, COLORREF c) {
  hutest::WriteBmpFile(path, hutest::Bmp24(w, h, [&](int, int) { return hutest::Rgb(c); }));
}

// An entry as the folder browser builds it, with a row highlight and an icon.
CMediaItem Entry(const std::u16string& name, bool folder) {
  CMediaItem item;
  item.m_kind = folder ? MEDIA_ITEM_FOLDER : MEDIA_ITEM_FILE;
  item.m_userWord = folder ? 1 : 0;
  item.SetIconMode(1);
  item.SetType(folder ? 1 : 2);
  item.m_imageParts[0].imageId = folder ? 46 : 36;
  item.m_imageParts[1].shown = 0;
  item.m_texts[0].text = name;
  item.SetColors(0, 60, 60);
  return item;
}

// One screen window with a music list of 800 x 362 (seven rows a page), on a root of its own
// that holds the list's pictures and a folder of 10,000 songs.
struct Bench {
  std::string root;
  fs::path bigFolder;
  HWND main = nullptr;
  std::unique_ptr<CUL2DWindow> wnd;
  CMediaList media;
  std::vector<CMediaItem> shuffled;  // the unsorted entries, in the order every sort starts from
  CDListTextField texts[1];
  CDListImageField icons[1];

  Bench() {
    char dir[] = "/tmp/bench_list.XXXXXX";
    root = mkdtemp(dir);
    platform::SetDeviceRoot(root);
    const fs::path images = fs::path(root) / "device/ResidentFlash/System/Images/Common";
    WriteBmp(images / "list_sel.bmp", 700, 52, RGB(40, 130, 210));
    WriteBmp(images / "icon_dir.bmp", 32, 32, RGB(236, 178, 60));
    WriteBmp(images / "BALL.bmp", 32, 32, RGB(40, 130, 210));
    WriteBmp(images / "scroll_bar_bg.bmp", 24, 300, RGB(30, 34, 44));
    WriteBmp(images / "scroll-button.bmp", 24, 48, RGB(40, 130, 210));
    g_Skin.LoadImages(1);
    bigFolder = fs::path(root) / "device/SDMMC DISK/Big";
    fs::create_directories(bigFolder);
    char name[64];
    for (int i = 0; i < kFiles; ++i) {
      std::snprintf(name, sizeof name, "song %05d.mp3", (i * 7919) % kFiles);
      std::ofstream(bigFolder / name).put('x');
    }

    main = CreateWindowExW(0, u"static", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                           nullptr);
    wnd = std::make_unique<CUL2DWindow>();
    wnd->SetDrawer(&g_Skin);
    wnd->Create(main, 0, 0, 800, 480, 1);
    CDListCtrl& l = wnd->m_list;
    l.SetRect(0, 58, 800, 362);
    l.SetMediaList(&media);
    l.m_crBack = RGB(16, 20, 28);
    l.m_nKind = LIST_KIND_AUDIO;
    l.m_layout.m_nPerPage = 7;
    l.m_layout.m_rcCell = CRect(8, 64, 688, 114);
    texts[0].m_rect = CRect(64, 64, 680, 114);
    texts[0].SetColors(RGB(222, 228, 236), RGB(255, 255, 255), RGB(255, 255, 255));
    texts[0].m_font.Set(u"", RGB(222, 228, 236), 700, 22, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    l.m_layout.m_textFields = texts;
    l.m_layout.m_nTextFieldCount = 1;
    icons[0].m_rect = CRect(20, 73, 52, 105);
    icons[0].m_fromEntry = 1;
    icons[0].m_transparent = 1;
    icons[0].m_key = RGB(255, 0, 255);
    l.m_layout.m_imageFields = icons;
    l.m_layout.m_nImageFieldCount = 1;
    l.m_scrollBar.m_rect = l.m_scrollBar.m_trackRect = CRect(733, 132, 757, 346);
    l.m_scrollBar.m_barImage = 108;
    l.m_scrollBar.m_thumbRect = CRect(733, 132, 757, 180);
    l.m_scrollBar.m_thumbImages.Set(110, 110, 110);
    l.SetVisible(TRUE);

    // Every tenth entry a folder; Latin and Hangul names in random order.
    std::mt19937 random(7);
    static const char16_t* kWords[] = {u"Seoul", u"Night", u"서울의", u"밤", u"River", u"봄날", u"Drive", u"바다"};
    for (int i = 0; i < kEntries; ++i) {
      std::u16string n = kWords[random() % 8];
      n += u' ';
      n += kWords[random() % 8];
      n += u' ';
      for (char c : std::to_string(random() % 100000)) n += char16_t(c);
      const bool folder = i % 10 == 0;
      if (!folder) n += u".mp3";
      shuffled.push_back(Entry(n, folder));
    }
    Restore();
  }
  ~Bench() {
    wnd->m_list.SetMediaList(nullptr);
    wnd.reset();
    DestroyWindow(main);
    g_Skin.FreeImages();
    fs::remove_all(root);
  }
  void Restore() {
    media.Clear();
    for (const CMediaItem& item : shuffled) media.Add(item);
  }
  CDListCtrl& List() { return wnd->m_list; }
  // The device folder and host folder of `n` songs (the 10,000 of the main case, or one made now).
  std::pair<CString, fs::path> Folder(int n) {
    if (n == kFiles) return {CString(u"\\SDMMC DISK\\Big"), bigFolder};
    const std::string name = "N" + std::to_string(n);
    const fs::path host = fs::path(root) / "device/SDMMC DISK" / name;
    if (!fs::exists(host)) {
      fs::create_directories(host);
      char file[64];
      for (int i = 0; i < n; ++i) {
        std::snprintf(file, sizeof file, "song %06d.mp3", int((i * 7919LL) % n));
        std::ofstream(host / file).put('x');
      }
    }
    std::u16string device = u"\\SDMMC DISK\\";
    for (char c : name) device += char16_t(c);
    return {CString(device.c_str()), host};
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// The process's resident memory now, in MB (read with the host's calls: the
// platform's fopen opens device paths).
double ResidentMB() {
  char text[128] = {};
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  long pages = 0, resident = 0;
  if (got <= 0 || std::sscanf(text, "%ld %ld", &pages, &resident) != 2) return 0;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
double g_idleMB = 0;  // before the bench made anything

// Memory given back: the resident set before a folder of 1,000, 10,000 or 100,000 songs is
// browsed, at that folder, and after the list has gone back up to the card's top folder,
// beside the process's idle resident set. Run first, so no other case's leftovers count.
void BM_FolderMemory(benchmark::State& state) {
  Bench& b = TheBench();
  const CString folder = b.Folder(int(state.range(0))).first;
  CDListCtrl& l = b.List();
  l.BrowseFolder(CString(u"\\SDMMC DISK"), TRUE, FALSE);
  double before = 0, at = 0, after = 0;
  for (auto _ : state) {
    before = ResidentMB();
    l.BrowseFolder(folder, FALSE, FALSE);
    at = ResidentMB();
    l.BrowseFolder(CString(u"\\SDMMC DISK"), FALSE, FALSE);
    after = ResidentMB();
  }
  state.counters["idle_MB"] = g_idleMB;
  state.counters["before_MB"] = before;
  state.counters["at_MB"] = at;
  state.counters["after_MB"] = after;
  state.counters["kept_MB"] = after - before;
}
BENCHMARK(BM_FolderMemory)->Arg(1000)->Arg(kFiles)->Arg(100000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor of the full draw: a copy of the page the list draws (its 800 x 362 area at
// row 58, the seven rows and the scroll bar) between two 800 x 480 frames.
void BM_PageAreaCopy(benchmark::State& state) {
  constexpr int kW = 800, kTop = 58, kHeight = 362;
  std::vector<uint32_t> a(size_t(kW) * 480, 0x123456), b(size_t(kW) * 480);
  for (auto _ : state) {
    std::memcpy(b.data() + size_t(kTop) * kW, a.data() + size_t(kTop) * kW, size_t(kW) * kHeight * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PageAreaCopy)->UseRealTime();

// Draw (through its own surface) of the page in the middle of the 30,000 entries, one selected.
void BM_ListFullDraw(benchmark::State& state) {
  Bench& b = TheBench();
  b.Restore();
  CDListCtrl& l = b.List();
  l.SetTopIndex(kEntries / 2);
  l.SelectItem(kEntries / 2 + 3, FALSE);
  CClientDC client(b.wnd.get());
  CUL2DMemDC surface;
  surface.Create(client, 800, 480);
  for (auto _ : state) l.Draw(&surface);
  surface.Release();
  l.ClearSelection(FALSE);
}
BENCHMARK(BM_ListFullDraw)->UseRealTime();

// The list's sort (folders first, then the platform's case-insensitive order) of 30,000 unsorted entries.
void BM_ListSort(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) {
    state.PauseTiming();
    b.Restore();
    state.ResumeTiming();
    b.List().Sort();
  }
}

// The list's order on a kind and a name: folders first, then lstrcmpiW.
struct Named {
  bool folder;
  std::u16string name;
};
bool NamedLess(const Named& a, const Named& b) {
  if (a.folder != b.folder) return a.folder;
  return lstrcmpiW(reinterpret_cast<LPCWSTR>(a.name.c_str()), reinterpret_cast<LPCWSTR>(b.name.c_str())) < 0;
}

// The floor of the sort: std::stable_sort of the same 30,000 names with the same comparison.
void BM_StableSortOfNames(benchmark::State& state) {
  Bench& b = TheBench();
  std::vector<Named> names;
  for (const CMediaItem& item : b.shuffled) names.push_back({item.m_kind == MEDIA_ITEM_FOLDER, item.m_texts[0].text});
  std::vector<Named> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = names;
    state.ResumeTiming();
    std::stable_sort(work.begin(), work.end(), NamedLess);
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_StableSortOfNames)->UseRealTime()->Unit(benchmark::kMillisecond);

// The plain sort of the same names: folders first, then the names' code units.
void BM_PlainStableSortOfNames(benchmark::State& state) {
  Bench& b = TheBench();
  std::vector<Named> names;
  for (const CMediaItem& item : b.shuffled) names.push_back({item.m_kind == MEDIA_ITEM_FOLDER, item.m_texts[0].text});
  std::vector<Named> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = names;
    state.ResumeTiming();
    std::stable_sort(work.begin(), work.end(), [](const Named& x, const Named& y) {
      if (x.folder != y.folder) return x.folder;
      return x.name < y.name;
    });
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_PlainStableSortOfNames)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSort)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor of the browse, in process (1,000, 10,000 and 100,000 files): readdir of the same folder, one stat per entry, and the
// sort of the names as the list orders them.
void BM_ReaddirStatSort(benchmark::State& state) {
  Bench& b = TheBench();
  const std::string folder = b.Folder(int(state.range(0))).second.string();
  for (auto _ : state) {
    std::vector<Named> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
      state.SkipWithError("opendir failed");
      break;
    }
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
      struct stat st;
      if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      Named n{S_ISDIR(st.st_mode), {}};
      for (const char* c = e->d_name; *c; ++c) n.name += char16_t(static_cast<unsigned char>(*c));
      names.push_back(std::move(n));
    }
    closedir(dir);
    std::stable_sort(names.begin(), names.end(), NamedLess);
    benchmark::DoNotOptimize(names.data());
  }
}
BENCHMARK(BM_ReaddirStatSort)->Arg(1000)->Arg(kFiles)->Arg(100000)->MinWarmUpTime(0.5)->MinTime(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Listing a folder of songs into the list, with the kind filter and the sort: 10,000 files, and
// 1,000 and 100,000 for the growth with the folder's size.
void BM_BrowseFolder(benchmark::State& state) {
  Bench& b = TheBench();
  const int n = int(state.range(0));
  const CString folder = b.Folder(n).first;
  for (auto _ : state) b.List().BrowseFolder(folder, TRUE, FALSE);
  if (b.List().GetItemCount() != n) state.SkipWithError("the folder was not listed whole");
}
BENCHMARK(BM_BrowseFolder)->Arg(1000)->Arg(kFiles)->Arg(100000)->MinWarmUpTime(0.5)->MinTime(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Prints each case with its ratio to its floor.
int main(int argc, char** argv) {
  g_idleMB = ResidentMB();
  bench::OwnRoot root("bench_list");
  benchmark::Initialize(&argc, argv);
  struct Reporter : benchmark::ConsoleReporter {
    const std::map<std::string, std::string> floorOf = {{"BM_ListFullDraw", "BM_PageAreaCopy"},
                                                        {"BM_ListSort", "BM_StableSortOfNames"},
                                                        {"BM_BrowseFolder", "BM_ReaddirStatSort"}};
    std::map<std::string, double> seconds;  // real time per iteration of each case run so far
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& r : runs) {
        const std::string args = r.run_name.args.empty() ? "" : "/" + r.run_name.args;
        const std::string name = r.run_name.function_name + args;
        const double t = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        if (r.run_type == Run::RT_Iteration) seconds[name] = t;
        Run copy = r;
        auto floor = floorOf.find(r.run_name.function_name);
        const std::string floorName = floor == floorOf.end() ? "" : floor->second + args;
        if (!floorName.empty() && seconds.count(floorName) && seconds[floorName] > 0)
          copy.counters["x_floor"] = benchmark::Counter(t / seconds[floorName]);
        // The list's sort beside the plain sort of the names too.
        if (r.run_name.function_name == "BM_ListSort" && seconds["BM_PlainStableSortOfNames"] > 0)
          copy.counters["x_plain"] = benchmark::Counter(t / seconds["BM_PlainStableSortOfNames"]);
        ConsoleReporter::ReportRuns({copy});
      }
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
