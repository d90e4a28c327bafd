// The photo viewer's card scan against find, and its first thumbnail page
// against vipsthumbnail, each on the same files.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/skin.h"
#include "kernel/devroot.h"
#include "media/image_loader.h"
#include "photo/photo.h"
#include "user/windows.h"
#include "../own_root.h"

namespace fs = std::filesystem;

namespace {

// Both cards and the photo page lie under one temporary root and are removed together at exit. The
// files are made once, before the timing that uses them.
struct Card {
  std::string root;
  std::string card;    // 2,000 folders of pictures among other files
  std::string camera;  // a camera's card: 20,000 pictures in 500 folders
  Card() {
    char tmpl[] = "/tmp/hu-bench-photo-XXXXXX";
    root = mkdtemp(tmpl);
    card = root + "/device/SDMMC DISK";
    // 2,000 folders in 40 groups, each with 20 files: 5 pictures and 15 others.
    for (int g = 0; g < 40; ++g)
      for (int f = 0; f < 50; ++f) {
        fs::path dir = fs::path(card) / ("Group" + std::to_string(g)) / ("Folder" + std::to_string(f));
        fs::create_directories(dir);
        for (int i = 0; i < 20; ++i) {
          // Each folder holds 5 pictures and 15 text files, so the card has 10,000 pictures among
          // 40,000 files in 2,000 picture folders.
          std::string name = i < 5 ? "IMG_" + std::to_string(i) + ".JPG" : "note" + std::to_string(i) + ".txt";
          std::ofstream(dir / name) << "x";
        }
      }
    camera = root + "/device/USB DISK";
    for (int f = 0; f < 500; ++f) {
      fs::path dir = fs::path(camera) / "DCIM" / (std::to_string(100 + f) + "CAMERA");
      fs::create_directories(dir);
      for (int i = 0; i < 40; ++i) {
        char name[16];
        // Numbers run on across folders: f = 499, i = 39 gives IMG_19999.JPG, 13 characters, which
        // fits the 16-byte buffer with its terminator.
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", f * 40 + i);
        std::ofstream(dir / name) << "x";
      }
    }
    fs::path photos = fs::path(root) / "device/Photos";
    fs::create_directories(photos);
    std::string first = (photos / "p0.jpg").string();
    std::system(("convert -size 4000x3000 plasma:fractal -seed 3 -quality 90 '" + first + "'").c_str());
    // The other seven are copies of the first, so each cell of the page costs the same decoding
    // work.
    for (int i = 1; i < 8; ++i) fs::copy_file(first, photos / ("p" + std::to_string(i) + ".jpg"));
    // Replaces the root that main's OwnRoot set, so device paths such as \USB DISK now resolve to
    // the trees made here.
    platform::SetDeviceRoot(root);
  }
  ~Card() { fs::remove_all(root); }
};

Card& TheCard() {
  // Built at the first call and shared by the benchmarks after that; as a function static it is
  // destroyed only after main has returned.
  static Card c;
  return c;
}

// Seconds per run of a shell command, over a few runs.
double CommandSeconds(const std::string& command, int runs) {
  // The clock covers the shell's start too, and the result is the mean over the runs. One failing
  // run gives -1 at once.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i)
    if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool IsPictureHostName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  // A name without a dot, or whose only dot leads it, is no picture: ".jpg" is refused, while
  // "a.b.JPG" passes on its last part, whatever its case.
  if (!dot || dot == name) return false;
  for (const char* ext : {"bmp", "jpg", "jpeg", "gif", "png"})
    if (strcasecmp(dot + 1, ext) == 0) return true;
  return false;
}

// The folders that hold a picture, found in this process as find walks: each
// folder opened from its parent and read once, folders told from files by the
// listing's own kinds.
int WalkPictureFolders(int folderFd) {
  // Takes over folderFd: fdopendir hands it to the stream, which closedir closes, and when that
  // fails it is closed here.
  DIR* d = fdopendir(folderFd);
  if (!d) {
    close(folderFd);
    return 0;
  }
  int found = 0;
  bool hasPicture = false;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    // Following "." or ".." would send the recursion round for ever.
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    unsigned type = e->d_type;
    if (type == DT_UNKNOWN) {
      // Some filesystems give no kind in the listing, so the entry is looked up itself. A link is
      // not followed and stays DT_UNKNOWN, which neither branch below takes.
      struct stat st;
      if (fstatat(dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      int child = openat(dirfd(d), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) found += WalkPictureFolders(child);
    } else if (type == DT_REG && !hasPicture) {
      // One picture settles the folder, so later names go untested, but the reading goes on
      // because subfolders may still follow.
      hasPicture = IsPictureHostName(n);
    }
  }
  closedir(d);
  // A folder counts once however many pictures it has: a group folder with 50 picture folders and
  // no picture of its own returns 50, and the whole card 2,000.
  return found + (hasPicture ? 1 : 0);
}

// The recursive scan of a card beside two peers on the same tree, a run of
// each in turn: the walk above in this process (x_walk) and a find process
// listing the card (x_find). Ours must find the folders the walk finds.
void BM_ScanCard(benchmark::State& state) {
  Card& c = TheCard();
  const bool camera = state.range(0) == 1;
  const std::string& host = camera ? c.camera : c.card;
  const char16_t* device = camera ? u"\\USB DISK" : u"\\SDMMC DISK";
  const std::string find = "find '" + host + "' > /dev/null";
  double ours = 0, walk = 0, findSeconds = 0;
  int entries = 0, walked = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    CMediaList list;
    PhotoController::ScanRoot(list, device, 4, TRUE);
    entries = list.GetCount();
    // Read while the list still exists, so its destruction is not part of the scan's time.
    const double one = SecondsSince(t0);
    ours += one;
    // Only the scan's time is reported to the library; the two peers run in the same iteration but
    // stay out of it, which needs UseManualTime at the registration.
    state.SetIterationTime(one);
    t0 = std::chrono::steady_clock::now();
    walked = WalkPictureFolders(open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    walk += SecondsSince(t0);
    // This includes starting a shell and the find process, which the walk in this process does not
    // pay.
    findSeconds += CommandSeconds(find, 1);
  }
  if (entries != walked) state.SkipWithError("the scan and the walk found different folders");
  state.counters["entries"] = entries;
  state.counters["walk_ms"] = 1000 * walk / double(state.iterations());
  state.counters["find_ms"] = 1000 * findSeconds / double(state.iterations());
  // Ratios of summed times, so the iteration count cancels out; below 1 the scan was the faster.
  state.counters["x_walk"] = ours / walk;
  state.counters["x_find"] = ours / findSeconds;
}
BENCHMARK(BM_ScanCard)->ArgName("camera")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

void BM_FirstThumbnailPage(benchmark::State& state) {
  Card& c = TheCard();
  std::string out = c.root + "/vips";
  fs::create_directories(out);
  std::string vips;
  for (int i = 0; i < 8; ++i)
    vips += "vipsthumbnail '" + c.root + "/device/Photos/p" + std::to_string(i) + ".jpg' -s 129x109 -o '" + out +
            "/t%s.jpg' && ";
  // Ends the chain after the last "&&", so the command succeeds only if all eight thumbnails were
  // made.
  vips += "true";
  // Timed before the loop, as the mean of three whole pages, so the peer's work stays out of the
  // measured time.
  double peer = CommandSeconds(vips, 3);
  HDC screen = GetDC(nullptr);
  CDC ref;
  ref.Attach(screen);
  int decoded = 0;
  for (auto _ : state) {
    // A new loader for each page, so its Init is counted every time.
    CImageLoader loader;
    loader.Init();
    decoded = 0;
    for (int i = 0; i < 8; ++i) {
      CUL2DMemDC cell;
      cell.Create(ref, 131, 111);
      std::u16string path = u"\\Photos\\p" + std::u16string(1, char16_t(u'0' + i)) + u".jpg";
      decoded += loader.Decode(reinterpret_cast<LPCWSTR>(path.c_str()), 129, 109, 0, &cell, RGB(0, 0, 0), FALSE) ? 1 : 0;
      cell.Release();
    }
  }
  // The DC came from GetDC, so it is detached before ref's destructor can delete it and then given
  // back with ReleaseDC.
  ref.Detach();
  ReleaseDC(nullptr, screen);
  state.counters["decoded"] = decoded;
  state.counters["vips_s"] = peer;
  // The library computes peer * iterations / time and inverts it, giving our time per page over
  // the peer's. With a peer of 0.4 s and 3 pages in 0.6 s, 0.4 * 3 / 0.6 = 2, shown as 0.5.
  state.counters["x_peer"] = benchmark::Counter(peer, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_FirstThumbnailPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bench::OwnRoot root("bench_photo");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
