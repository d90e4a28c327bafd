// Every place the unit reads a file from the card or the root, against what a
// card or a root may hold in the place of a plain file: each reader refuses it
// or reads it to its bound at once, and nothing else in the root changes.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "debug_lines.h"
#include "com/com.h"
#include "dshow/dshow.h"
#include "dshow/graph_private.h"
#include "dshow/qvx.h"
#include "dshow/tuner.h"
#include "board/board.h"
#include "board/decoders.h"
#include "board/halport.h"
#include "bus/manager.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/screen.h"
#include "gdi/text.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "kernel/clock.h"
#include "kernel/library.h"
#include "kernel/process.h"
#include "kernel/registry.h"
#include "kernel/time.h"
#include "media/album_art.h"
#include "media/image_loader.h"
#include "media/media_info.h"
#include "odd_files.h"
#include "screens/service_access.h"
#include "shell/click_sound.h"
#include "shell/drive_recorder.h"
#include "shell_fixture.h"
#include "tdmb/filter_data.h"
#include "user/messages.h"

namespace {

namespace fs = std::filesystem;
using hutest::OddKind;
using Clock = std::chrono::steady_clock;

using shelltest::DebugLines;

// What a reader made of the file: false when it refused it or kept its defaults.
using ReadFn = std::function<bool()>;

struct Reader {
  const char* name;
  const char* file;   // host path under the root ("device/..." or "platform/...")
  bool gstreamer;     // real GStreamer work may run before the refusal
  ReadFn read;
  const char* keeps = nullptr;  // a record the read itself writes whatever it found, under the root
};

HRESULT RenderInNewGraph(const char16_t* path) {
  IGraphBuilder* g = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&g))))
    return E_FAIL;
  HRESULT hr = g->RenderFile(path, nullptr);
  g->Release();
  return hr;
}

HRESULT AddSourceInNewGraph(const char16_t* path) {
  IGraphBuilder* g = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&g))))
    return E_FAIL;
  IBaseFilter* src = nullptr;
  HRESULT hr = g->AddSourceFilter(path, nullptr, &src);
  if (src) src->Release();
  g->Release();
  return hr;
}

// The camera as the preview builds it, run until its picture reaches the video
// plane: false when that picture is the test pattern of a camera with no device,
// at the renderer's rectangle, as it is without a camera.conf.
bool CameraLeftItsPattern() {
  IGraphBuilder* g = nullptr;
  IBaseFilter *cam = nullptr, *vr = nullptr;
  IPin *out = nullptr, *in = nullptr;
  IRendererGeometry* geo = nullptr;
  IMediaControl* mc = nullptr;
  RENDERER_RECT_RECORD rect{1, 100, 50, 400, 240, {}};
  bool pattern = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                 reinterpret_cast<void**>(&g))) &&
      SUCCEEDED(CoCreateInstance(CLSID_CAM, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                 reinterpret_cast<void**>(&cam))) &&
      SUCCEEDED(CoCreateInstance(CLSID_VRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                 reinterpret_cast<void**>(&vr))) &&
      g->AddFilter(cam, u"QVXCAMFilter") == S_OK && g->AddFilter(vr, u"QVX Video Renderer") == S_OK &&
      cam->FindPin(u"POut", &out) == S_OK && vr->FindPin(u"Input", &in) == S_OK && g->Connect(out, in) == S_OK &&
      vr->QueryInterface(IID_IRendererGeometry, reinterpret_cast<void**>(&geo)) == S_OK &&
      geo->SetRendererRecord(rect) == S_OK &&
      g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc)) == S_OK && SUCCEEDED(mc->Run())) {
    // Real time bounds the wait: the pattern comes from GStreamer's own threads.
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (!platform::gdi::VideoPlaneHasPicture() && Clock::now() < end) {
      platform::clock::Advance(40);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto plane = platform::gdi::VideoPlane();
    {
      std::lock_guard<std::mutex> l(plane->mutex);
      // The pattern's first bar inside the rectangle, the dark outside it.
      pattern = platform::gdi::VideoPlaneHasPicture() && plane->pixels[size_t(100) * 800 + 150] != 0u &&
                plane->pixels[size_t(10) * 800 + 10] == 0u;
    }
    mc->Stop();
  }
  for (IUnknown* u : std::initializer_list<IUnknown*>{mc, geo, in, out, vr, cam, g})
    if (u) u->Release();
  return !pattern;
}

// Whether an entry of `dir` starts with `prefix` (a file, or the name it was taken under).
bool AnyNamed(const std::string& dir, const std::string& prefix) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
  return false;
}

std::atomic<int> g_tpegEvents{0};

std::vector<Reader> Readers() {
  return {
      {"movie", "device/SDMMC DISK/Movie/odd.mp4", true,
       [] { return SUCCEEDED(RenderInNewGraph(u"\\SDMMC DISK\\Movie\\odd.mp4")); }},
      {"music", "device/SDMMC DISK/Music/odd.mp3", true,
       [] { return SUCCEEDED(RenderInNewGraph(u"\\SDMMC DISK\\Music\\odd.mp3")); }},
      {"music tags", "device/SDMMC DISK/Music/odd.mp3", false,
       [] {
         CMediaProbe probe;
         return probe.Open(u"\\SDMMC DISK\\Music\\odd.mp3") == S_OK && probe.m_info.durationSec > 0;
       }},
      {"album art", "device/SDMMC DISK/Music/odd.mp3", false,
       [] {
         CAlbumArt art;
         return art.CheckAlbumArtMP3(u"\\SDMMC DISK\\Music\\odd.mp3") != FALSE;
       }},
      {"subtitles", "device/SDMMC DISK/Movie/odd.smi", false,
       [] { return SUCCEEDED(AddSourceInNewGraph(u"\\SDMMC DISK\\Movie\\odd.smi")); }},
      {"photo", "device/SDMMC DISK/Photo/odd.jpg", false,
       [] {
         CImageLoader loader;
         loader.Init();
         return loader.LoadImage(u"\\SDMMC DISK\\Photo\\odd.jpg") != FALSE;
       }},
      {"screen saver", "device/SDMMC DISK/ScreenSaver/odd.png", false,
       [] {
         CImageLoader loader;
         loader.Init();
         return loader.LoadImage(u"\\SDMMC DISK\\ScreenSaver\\odd.png") != FALSE;
       }},
      {"skin picture", "device/ResidentFlash/System/Images/odd.bmp", false,
       [] {
         HBITMAP b = SHLoadDIBitmap(u"\\ResidentFlash\\System\\Images\\odd.bmp");
         if (b) DeleteObject(b);
         return b != nullptr;
       }},
      {"click sound", "device/ResidentFlash/System/Sound/click.wav", false,
       [] {
         CClickSound click;
         click.Load(u"\\ResidentFlash\\System\\Sound\\click.wav");
         return !DebugLines::Said("OPEN_FAIL");
       }},
      {"font", "device/ResidentFlash/System/Fonts/odd.ttf", false,
       [] { return AddFontResourceW(u"\\ResidentFlash\\System\\Fonts\\odd.ttf") != 0; }},
      {"guide-line picture", "device/DataStorage/parking.dat", false,
       [] {
         std::vector<uint8_t> bgr;
         return platform::board::ReadGuidePictureFile(&bgr);
       }},
      {"T-DMB recording", "device/DataStorage/odd.ts", true,
       [] {
         IBaseFilter* tuner = nullptr;
         if (FAILED(CoCreateInstance(CLSID_QVXTDMBTune, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&tuner))))
           return true;
         HRESULT hr = platform::dshow::TuneRecording(tuner, u"\\DataStorage\\odd.ts");
         tuner->Release();
         return SUCCEEDED(hr);
       }},
      {"T-DMB channel list", "device/DataStorage/TDScan_HR640_V1030K.dat", false,
       [] {
         CFilterData data;
         return data.OpenChannelFiles(FALSE) != 0;
       }},
      {"general settings record", "device/DataStorage/GeneralConfigData.cfg", false,
       [] { return g_ShellManager.LoadGeneralConfig() != FALSE; }},
      {"music time record", "device/DataStorage/MusicTime.cfg", false,
       [] { return g_ShellManager.LoadMusicTime() != FALSE; }},
      {"INFO.txt version", "device/ResidentFlash/System/INFO.txt", false,
       [] { return g_ShellManager.GetInstalledVersion() > 1; }},
      {"INFO.txt package folder", "device/ResidentFlash/System/INFO.txt", false,
       [] { return !g_ShellManager.GetUpgradeFolder().IsEmpty(); }},
      {"card INFO.txt package size", "device/SDMMC DISK/LT900/INFO.txt", false,
       [] { return g_ShellManager.GetUpgradePackageSize() >= 0; }},
      {"event log", "device/SDMMC DISK/log_1.txt", false,
       [] { return CShellManager::CountFileLines("SDMMC DISK\\log_1.txt") > 0; }},
      {"voyra.cfg", "device/SDMMC DISK/Voyra/voyra.cfg", false,
       [] {
         g_VOYRAController.StartVoyra(0, 0);
         return fs::exists(platform::DeviceRoot() + "/device/TEMP/unreadable");
       }},
      {"ServiceAccess.txt", "device/ResidentFlash/System/ServiceAccess.txt", false,
       [] {
         ServiceAccessSetting s;
         s.Load();
         return s.factoryMarker != ServiceAccessSetting().factoryMarker;
       }},
      {"tuner.conf", "platform/dshow/tuner.conf", false,
       [] { return !platform::dshow::ReadTunerFixture().empty(); }},
      {"camera.conf", "platform/dshow/camera.conf", true, [] { return CameraLeftItsPattern(); }},
      {"ports.conf", "platform/serial/ports.conf", false,
       [] {
         HANDLE h = CreateFileW(u"COM1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         if (h == INVALID_HANDLE_VALUE) return false;
         CloseHandle(h);
         return true;
       }},
      {"programs.ini", "platform/programs/programs.ini", false,
       [] {
         PROCESS_INFORMATION pi{};
         return CreateProcessW(u"\\Windows\\odd.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                               &pi) != FALSE;
       }},
      {"registry.txt", "platform/registry/registry.txt", false,
       [] {
         HKEY key = nullptr;
         if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Odd", 0, 0, &key) == ERROR_SUCCESS) RegCloseKey(key);
         return false;  // a registry that cannot be read starts afresh
       }},
      {"font table", "platform/fonts/faces.txt", false,
       [] {
         // A face by name looks through the table; the built-in faces stand either way.
         HFONT f = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Odd Face");
         HDC dc = CreateCompatibleDC(nullptr);
         HGDIOBJ old = SelectObject(dc, f);
         SIZE size{};
         GetTextExtentPoint32W(dc, u"x", 1, &size);
         SelectObject(dc, old);
         DeleteDC(dc);
         DeleteObject(f);
         return false;
       }},
      {"message table", "platform/bus/messages.txt", false,
       [] {
         platform::bus::RegisterMessageName(u"OddMessage");  // a number or none, never a wait
         return false;
       }},
      {"media.conf", "platform/dshow/media.conf", false,
       [] { return platform::dshow::ReadMediaSettings().haveTable; }},
      {"board.conf", "platform/board/board.conf", false,
       [] {
         // The configuration makes a board whose state is not there yet: the state is set aside
         // meanwhile (a rename keeps its size and time).
         const std::string state = platform::PlatformDir("board") + "/state.bin";
         const bool aside = std::rename(state.c_str(), (state + ".aside").c_str()) == 0;
         platform::board::ReadState();
         if (aside) std::rename((state + ".aside").c_str(), state.c_str());
         return false;  // the defaults stand either way
       }},
      {"board state", "platform/board/state.bin", false,
       [] { return platform::board::ReadState().resetRequests != 0; }},
      {"board call log", "platform/board/calls.log", false,
       [] { return !platform::board::ReadCallLog().empty(); }},
      {"failing controls", "platform/board/failing.txt", false,
       [] { return platform::board::ControlMadeToFail(0x1234, "IOCTL_ODD"); }},
      {"decoder results", "platform/board/decoders.conf", false, [] { return GetTSP() != 0; }},
      {"TPEG script events", "platform/board/tpeg-events.txt", false,
       [] {
         // The decoder's thread takes the file whole (renamed, read, removed) within its poll.
         g_tpegEvents = 0;
         InitTpegLibrary(0);
         RegisterEventHandler([](void*, int, DWORD) { ++g_tpegEvents; });
         const auto end = Clock::now() + std::chrono::seconds(3);
         while (AnyNamed(platform::PlatformDir("board"), "tpeg-events.txt") && Clock::now() < end)
           std::this_thread::sleep_for(std::chrono::milliseconds(5));
         platform::board::FlushTpegEvents();
         UninitTpegLibrary();
         return g_tpegEvents > 0;
       }},
      {"start-up program", "platform/board/startup.txt", false,
       [] {
         ResetSystem();  // no program to start: nothing started, nothing ended
         for (const auto& c : platform::board::ReadCallLog())
           if (c.name == "ResetSystem:start") return true;
         return false;
       },
       "platform/board/state.bin"},  // the reset is counted in the board's state
      {"NAND area", "platform/board/nand4.bin", false,
       [] {
         ReadNandArea(4);
         std::string bytes;
         platform::ReadPlatformFile(platform::DeviceRoot() + "/device/NandArea_ReadData.bin", bytes, 1 << 20);
         return !bytes.empty();
       },
       "device/NandArea_ReadData.bin"},  // what was read is handed over in this record
      {"guide-line snapshot", "platform/board/guide.bgr", false,
       [] {
         std::vector<uint8_t> bgr;
         return platform::board::GuidePicture(&bgr);
       }},
      {"clock offset", "platform/clock/offset", false,
       [] {
         SYSTEMTIME t{};
         GetSystemTime(&t);
         return t.wYear < 2000;  // an offset of decades
       }},
      {"time zone", "platform/clock/timezone", false,
       [] {
         TIME_ZONE_INFORMATION tz{};
         GetTimeZoneInformation(&tz);
         return tz.Bias == -123;
       }},
      {"absent libraries", "platform/libraries/absent.txt", false,
       [] {
         HMODULE m = LoadLibraryW(u"Halport.dll");
         if (m) FreeLibrary(m);
         return m == nullptr;
       }},
      {"absent classes", "platform/com/absent.txt", false, [] { return platform::com::IsClassMarkedAbsent(CLSID_FilterGraph); }},
      {"process entry", "platform/processes/4194303", false,
       [] { return !platform::ListRootProcesses().empty(); }},
  };
}

// Every entry of the root but the odd one, by kind, size and time of change.
std::map<std::string, std::string> Snapshot(const std::string& root, const std::string& odd, const char* keeps) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string p = it->path().string();
    // The odd entry itself, and where a reader set it aside.
    if (p == odd || p == odd + ".damaged" || p.rfind(odd + "/", 0) == 0) {
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    const std::string rel = p.substr(root.size());
    if (keeps && rel == "/" + std::string(keeps)) continue;
    if (rel.rfind("/platform/log/", 0) == 0) continue;  // the debug output goes on
    if (rel.size() > 10 && rel.compare(rel.size() - 10, 10, "/calls.log") == 0 && rel.rfind("/platform/", 0) == 0 &&
        odd != root + rel)
      continue;  // the board and the media graphs record each call made to them
    fs::file_status st = it->symlink_status(ec);
    std::string what = std::to_string(int(st.type()));
    if (st.type() == fs::file_type::regular)
      what += " " + std::to_string(it->file_size(ec)) + " " +
              std::to_string(fs::last_write_time(it->path(), ec).time_since_epoch().count());
    out[rel] = what;
  }
  return out;
}

class OddFileTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    platform::SetDebugHook(DebugLines::Catch);
    CoInitializeEx(nullptr, 0);
  }
  void TearDown() override {
    CoUninitialize();
    platform::SetDebugHook(nullptr);
    ShellTest::TearDown();
  }
};

// Real time: each read is host I/O (and GStreamer's threads) that no virtual clock drives,
// and what is measured is whether the caller would have been kept waiting.
TEST_F(OddFileTest, EveryReaderRefusesOrBoundsWhatIsNoPlainFileAtOnce) {
  WriteHostFile("../outside.txt", "outside the root\n");
  WriteHostFile("SDMMC DISK/Voyra/voyra.exe", "stand-in");
  const std::string outside = Root() + "/outside.txt";
  const bool asRoot = geteuid() == 0;
  // Each reader once on a missing file in its folder: what it makes on first use (locks, tables) is there.
  for (const Reader& r : Readers()) {
    fs::create_directories(fs::path(Root() + "/" + r.file).parent_path());
    r.read();
  }
  std::string table = "reader                       input                      outcome   ms\n";
  for (const Reader& r : Readers()) {
    for (OddKind kind : hutest::AllOddKinds()) {
      SCOPED_TRACE(std::string(r.name) + ", " + hutest::OddName(kind));
      const std::string path = Root() + "/" + r.file;
      auto odd = hutest::MakeOdd(kind, path, outside);
      ASSERT_TRUE(odd);
      DebugLines::Clear();
      const auto before = Snapshot(Root(), path, r.keeps);
      // On a thread of its own, so a reader that waits fails the case instead of the run.
      auto done = std::make_shared<std::promise<bool>>();
      std::future<bool> result = done->get_future();
      const auto start = Clock::now();
      std::thread([read = r.read, done] {
        CoInitializeEx(nullptr, 0);
        done->set_value(read());
        CoUninitialize();
      }).detach();
      // A reader that waits never returns: the bound only has to outlast a loaded host's
      // scheduling (each returns in milliseconds, as the table shows), and GStreamer's start.
      const auto bound = std::chrono::seconds(r.gstreamer ? 20 : 5);
      const bool returned = result.wait_for(bound) == std::future_status::ready;
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      ASSERT_TRUE(returned) << "still reading after " << ms << " ms";
      const bool took = result.get();
      char row[128];
      std::snprintf(row, sizeof row, "%-28s %-26s %-9s %.0f\n", r.name, hutest::OddName(kind),
                    took ? "bounded" : "refused", ms);
      table += row;
      // A large plain file may be read up to the reader's bound; as root, mode 000 is no bar.
      if (kind != OddKind::SparseFiveGigabytes && !(kind == OddKind::Unreadable && asRoot)) EXPECT_FALSE(took);
      const auto after = Snapshot(Root(), path, r.keeps);
      for (const auto& [entry, what] : after)
        if (!before.count(entry) || before.at(entry) != what) ADD_FAILURE() << entry << " changed or was made";
      for (const auto& [entry, what] : before)
        if (!after.count(entry)) ADD_FAILURE() << entry << " went";
      EXPECT_EQ(ReadHostFile("../outside.txt"), "outside the root\n");
    }
  }
  std::fputs(table.c_str(), stdout);  // the matrix, for the reader of the log
}

}  // namespace
