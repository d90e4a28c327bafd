/*
 * Checks what the file and wait calls rest on: turning device paths into host paths, handles that
 * go stale, a clock moved by hand, and wide formatting. The path tests compare status, existence
 * and host path for one input at a time. The clock test starts real threads that sleep in device
 * time, then moves the clock with Advance, so five minutes pass without waiting. Threads must be
 * created before the clock moves, and their handles are closed after the last wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "device_test.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/text.h"
#include "kernel/threads.h"
#include "kernel/sync.h"

using platform::PathStatus;
using platform::ResolveDevicePath;

class DevicePathTest : public hutest::DeviceTest {};

TEST_F(DevicePathTest, ResolvesIntoTheRootWithoutRegardToCase) {
  WriteHostFile("SDMMC DISK/Music/Song.MP3", "x");
  // A host path is expected even when the parent is missing. In "\..\..\etc\passwd" each ".." at
  // the root stays at the root, so the result is etc/passwd below the device folder, where no etc
  // folder exists.
  struct Case {
    std::u16string device;
    PathStatus status;
    bool exists;
    std::string host;  // relative to <root>/device
  } cases[] = {
      {u"\\SDMMC DISK\\Music\\Song.MP3", PathStatus::Ok, true, "SDMMC DISK/Music/Song.MP3"},
      {u"\\sdmmc disk\\MUSIC\\song.mp3", PathStatus::Ok, true, "SDMMC DISK/Music/Song.MP3"},
      {u"SDMMC DISK/Music/song.mp3", PathStatus::Ok, true, "SDMMC DISK/Music/Song.MP3"},
      {u"\\SDMMC DISK\\Music\\new.mp3", PathStatus::Ok, false, "SDMMC DISK/Music/new.mp3"},
      {u"\\..\\..\\etc\\passwd", PathStatus::ParentMissing, false, "etc/passwd"},
      {u"\\DataStorage\\..\\..\\DataStorage", PathStatus::Ok, true, "DataStorage"},
      {u"/etc/passwd", PathStatus::ParentMissing, false, "etc/passwd"},
      {u"\\USB DISK\\a.mp3", PathStatus::ParentMissing, false, "USB DISK/a.mp3"},
      {u"\\residentflash", PathStatus::Ok, true, "ResidentFlash"},
      {u"\\", PathStatus::Ok, true, ""},
  };
  for (const Case& c : cases) {
    auto r = ResolveDevicePath(c.device);
    SCOPED_TRACE(platform::ToUtf8(c.device));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.exists, c.exists);
    // For "\" the host part is empty and no slash may follow "device".
    std::string want = Root() + "/device" + (c.host.empty() ? "" : "/" + c.host);
    EXPECT_EQ(r.hostPath, want);
  }
}

TEST_F(DevicePathTest, DeviceNamesAreNotFiles) {
  auto r = ResolveDevicePath(u"com1:");
  EXPECT_EQ(r.status, PathStatus::Device);
  // The name comes back in upper case, whatever case the caller used.
  EXPECT_EQ(r.device, u"COM1:");
  EXPECT_EQ(ResolveDevicePath(u"").status, PathStatus::Invalid);
}

TEST_F(DevicePathTest, StandardFoldersExist) {
  for (const char* f : {"ResidentFlash", "DataStorage", "NAND", "TEMP", "Windows"}) EXPECT_TRUE(HostExists(f)) << f;
}

TEST(Handles, ClosedAndWrongKindHandlesAreRefused) {
  // The smallest object that can own a handle. Its kind is Event, so a lookup for File has to be
  // refused.
  struct Obj : platform::KernelObject {
    Obj() : KernelObject(platform::ObjectKind::Event) {}
  };
  HANDLE h = platform::InsertHandle(std::make_shared<Obj>());
  ASSERT_NE(h, nullptr);
  EXPECT_NE(platform::LookupHandle(h, platform::ObjectKind::Event), nullptr);
  SetLastError(0);
  EXPECT_EQ(platform::LookupHandle(h, platform::ObjectKind::File), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(h));
  // The second close must fail rather than touch an object that is already gone.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A new object in the same slot does not revive the old handle.
  HANDLE h2 = platform::InsertHandle(std::make_shared<Obj>());
  EXPECT_NE(h2, h);
  EXPECT_EQ(platform::LookupHandle(h), nullptr);
  CloseHandle(h2);
}

class VirtualTimeTest : public hutest::DeviceTest {};

TEST_F(VirtualTimeTest, SleepersWakeInOrderWithNoRealWait) {
  struct Ctx {
    std::mutex m;
    std::vector<int> order;
  } ctx;
  struct Arg {
    Ctx* ctx;
    int ms;
  };
  std::vector<Arg> args;
  for (int ms : {300000, 1000, 50, 2000}) args.push_back({&ctx, ms});
  std::vector<HANDLE> threads;
  // Threads start only after args is full, because each gets a pointer to its element and a later
  // push_back could move the elements.
  for (Arg& a : args) {
    threads.push_back(CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          Arg* a = static_cast<Arg*>(p);
          Sleep(a->ms);
          std::lock_guard<std::mutex> g(a->ctx->m);
          a->ctx->order.push_back(a->ms);
          return 0;
        },
        &a, 0, nullptr));
  }
  uint64_t start = GetTickCount();
  // Reaches the sleepers due at 50, 1000 and exactly 2000. Their entries are checked right after,
  // so Advance may not return before they have run.
  platform::clock::Advance(2000);
  {
    std::lock_guard<std::mutex> g(ctx.m);
    EXPECT_EQ(ctx.order, (std::vector<int>{50, 1000, 2000}));
  }
  EXPECT_EQ(GetTickCount() - start, 2000u);
  platform::clock::Advance(300000);
  // A zero timeout is enough only if the last sleeper has ended by the time Advance returns.
  EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 0), WAIT_OBJECT_0);
  for (HANDLE h : threads) CloseHandle(h);
  EXPECT_EQ(ctx.order, (std::vector<int>{50, 1000, 2000, 300000}));
}

TEST(WideFormat, PlatformRules) {
  // Plain %s takes wide text and %S narrow text, while %hs and %ls name the width outright. 87.55
  // prints as 87.5 because the nearest double lies just below it.
  struct Case {
    std::u16string got, want;
  } cases[] = {
      {platform::FormatWide(u"%s|%S", u"wide", "narrow"), u"wide|narrow"},
      {platform::FormatWide(u"%02d:%02d", 5, 7), u"05:07"},
      {platform::FormatWide(u"0x%X", 0xBEEFu), u"0xBEEF"},
      {platform::FormatWide(u"%.1f", 87.55), u"87.5"},
      {platform::FormatWide(u"%-4s|%4s", u"ab", u"cd"), u"ab  |  cd"},
      {platform::FormatWide(u"%c%C", u'한', 'x'), u"한x"},
      {platform::FormatWide(u"%I64d", (long long)1 << 40), u"1099511627776"},
      {platform::FormatWide(u"%hs/%ls", "n", u"w"), u"n/w"},
      {platform::FormatWide(u"100%%"), u"100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ToUtf8(c.got), platform::ToUtf8(c.want));
  WCHAR small[4];
  // Text that does not fit returns -1, yet the buffer still ends in a null: three characters and
  // the terminator fill the four places.
  EXPECT_EQ(_snwprintf(small, 4, u"%s", u"abcdef"), -1);
  EXPECT_EQ(std::u16string(small), u"abc");
}
