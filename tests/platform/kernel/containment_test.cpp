// No device path reaches past the device root: links out of it, dangling
// links, ".." forms, and a folder swapped with a link while opens run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "device_test.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/files_private.h"
#include "kernel/folder_names.h"

namespace {

// Everything in the folder beside the device folder, as "name=bytes;" in name order.
std::string Listing(const std::string& dir) {
  // Puts names and bytes into one string, so one comparison shows a new file, a lost file or a
  // changed byte. With only secret.txt in the folder the result is "secret.txt=SECRET;".
  std::string out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    out += e.path().filename().string() + "=" + std::string(std::istreambuf_iterator<char>(f), {}) + ";";
  }
  return out;
}

// The bool picks how paths are resolved: true for the component walk, false for resolution beneath
// the root by the kernel. The suite at the end of the file gives both values, so each test body
// runs twice and must hold either way.
class ContainmentTest : public hutest::DeviceTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    hutest::DeviceTest::SetUp();
    platform::UseComponentWalk(GetParam());
    m_outside = Root() + "/outside";
    std::string sd = HostPath("SDMMC DISK");
    // Two links lead to the outside folder, one to a file in it, two to names not there yet, and
    // one stays inside. The relative ones count from the folder they stand in: from
    // <root>/device/SDMMC DISK, "../../outside" is <root>/outside. The dangling ones matter for
    // creating calls, which could make the target through the link.
    ASSERT_EQ(hutest::RunCommand("mkdir -p '" + m_outside + "' '" + sd + "' && printf SECRET > '" + m_outside +
                                 "/secret.txt' && cd '" + sd + "' && ln -s '" + m_outside + "' abs && ln -s ../../outside rel"
                                 " && ln -s ../../outside/secret.txt leak && ln -s ../../outside/made.txt dangling"
                                 " && ln -s '" + m_outside + "/made2.txt' dangabs && ln -s ../DataStorage in"),
              0);
    WriteHostFile("DataStorage/inside.txt", "in");
    // Taken once secret.txt is written, so it is the state that the tests compare with.
    m_before = Listing(m_outside);
  }
  void TearDown() override {
    // The choice is made by a free function and not held in the fixture, so it is put back for the
    // tests that follow.
    platform::UseComponentWalk(false);
    hutest::DeviceTest::TearDown();
  }
  std::string m_outside, m_before;
};

HANDLE Open(const char16_t* p, DWORD access, DWORD creation) {
  return CreateFileW(p, access, FILE_SHARE_READ, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Closes at once, because a handle left open could make the next operation fail with a sharing
// violation, and that refusal would say nothing about links.
bool OpenedAndClosed(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

TEST_P(ContainmentTest, NoCallReachesPastTheRoot) {
  const char16_t* const paths[] = {
      u"\\SDMMC DISK\\abs\\secret.txt", u"\\SDMMC DISK\\rel\\secret.txt", u"\\SDMMC DISK\\leak",
      u"\\SDMMC DISK\\dangling",        u"\\SDMMC DISK\\dangabs",         u"\\SDMMC DISK\\abs\\new.txt",
      u"\\SDMMC DISK\\rel\\sub\\..\\new.txt", u"\\SDMMC DISK\\abs",     u"\\SDMMC DISK\\rel\\",
  };
  using Op = std::function<bool(const char16_t*)>;  // true: the call got through
  // Every operation is brought to one answer, true when the call got through, so a single loop can
  // expect false from all of them.
  const struct {
    const char* name;
    Op op;
  } ops[] = {
      {"read", [](auto p) { return OpenedAndClosed(Open(p, GENERIC_READ, OPEN_EXISTING)); }},
      {"create always", [](auto p) { return OpenedAndClosed(Open(p, GENERIC_WRITE, CREATE_ALWAYS)); }},
      {"open always", [](auto p) { return OpenedAndClosed(Open(p, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS)); }},
      {"truncate", [](auto p) { return OpenedAndClosed(Open(p, GENERIC_WRITE, TRUNCATE_EXISTING)); }},
      {"attributes", [](auto p) { return GetFileAttributesW(p) != INVALID_FILE_ATTRIBUTES; }},
      {"set attributes", [](auto p) { return SetFileAttributesW(p, FILE_ATTRIBUTE_HIDDEN) != FALSE; }},
      {"delete", [](auto p) { return DeleteFileW(p) != FALSE; }},
      {"make folder", [](auto p) { return CreateDirectoryW((std::u16string(p) + u"\\d").c_str(), nullptr) != FALSE; }},
      {"remove folder", [](auto p) { return RemoveDirectoryW(p) != FALSE; }},
      {"copy from", [](auto p) { return CopyFileW(p, u"\\TEMP\\copy", FALSE) != FALSE; }},
      {"copy to", [](auto p) { return CopyFileW(u"\\DataStorage\\inside.txt", p, FALSE) != FALSE; }},
      {"move to", [](auto p) { return MoveFileW(u"\\DataStorage\\inside.txt", p) != FALSE; }},
      {"find", [](auto p) {
         WIN32_FIND_DATAW fd;
         // The added "\*" makes the search look inside the link, not at the link's own name.
         HANDLE h = FindFirstFileW((std::u16string(p) + u"\\*").c_str(), &fd);
         return h != INVALID_HANDLE_VALUE && FindClose(h);
       }},
      {"list names", [](auto p) {
         platform::FolderNames names;
         return platform::ListFolderNames(p, names) != FALSE;
       }},
      {"list names below", [](auto p) {
         // Goes in by way of an entry of the parent's listing instead of a whole path. "\SDMMC
         // DISK\rel\" loses its last backslash, the cut falls at 11, and "rel" is looked for in
         // the listing of "\SDMMC DISK". Without the trimming the name looked for would be empty.
         std::u16string path(p);
         while (path.back() == u'\\') path.pop_back();
         const size_t cut = path.rfind(u'\\');
         platform::FolderNames parent, below;
         if (!platform::ListFolderNames(path.substr(0, cut), parent)) return false;
         for (const auto& e : parent.entries)
           if (parent.Name(e) == path.substr(cut + 1)) return platform::ListFolderNames(parent, e, below) != FALSE;
         // A link missing from the parent's listing also counts as not getting through.
         return false;
       }},
      {"watch", [](auto p) {
         HANDLE h = FindFirstChangeNotificationW(p, TRUE, FILE_NOTIFY_CHANGE_FILE_NAME);
         return h != INVALID_HANDLE_VALUE && FindCloseChangeNotification(h);
       }},
      {"free space", [](auto p) { return GetDiskFreeSpaceExW(p, nullptr, nullptr, nullptr) != FALSE; }},
      {"wfopen r", [](auto p) {
         FILE* f = _wfopen(p, u"rb");
         return f && fclose(f) == 0;
       }},
      {"wfopen w", [](auto p) {
         FILE* f = _wfopen(p, u"wb");
         return f && fputs("x", f) >= 0 && fclose(f) == 0;
       }},
      {"host path fopen", [this](auto p) {
         // Skipping the leading backslash and turning the others into slashes gives an absolute
         // host path, so fopen is tried with a path that is not in device form. Mode "ab" would
         // create a missing file.
         std::string host = HostPath(platform::ToUtf8(p + 1));
         for (char& c : host) c = c == '\\' ? '/' : c;
         FILE* f = fopen(host.c_str(), "ab");
         return f && fclose(f) == 0;
       }},
      {"record", [](auto p) { return platform::ReplaceRecordFile(p, "rec", 3) != FALSE; }},
      {"read for host", [](auto p) {
         std::string bytes;
         return platform::ReadDeviceFile(p, bytes, 1 << 20) != FALSE;
       }},
  };
  for (const auto& o : ops) {
    for (const char16_t* p : paths) {
      SCOPED_TRACE(std::string(o.name) + " " + platform::ToUtf8(p));
      EXPECT_FALSE(o.op(p));
      // Compared after each call and not once at the end, so the trace names the operation and
      // path that changed something.
      EXPECT_EQ(Listing(m_outside), m_before);
    }
  }
  // This file is the source of the copies and moves above. A refused move must leave it where it
  // was.
  EXPECT_EQ(ReadHostFile("DataStorage/inside.txt"), "in");
  // ".." never climbs above the device folder.
  ASSERT_TRUE(OpenedAndClosed(Open(u"\\..\\..\\made3.txt", GENERIC_WRITE, CREATE_ALWAYS)));
  EXPECT_TRUE(HostExists("made3.txt"));
  EXPECT_EQ(Listing(m_outside), m_before);
  // A link that stays inside the root is followed where the kernel resolves
  // beneath the root; the component walk follows no link at all.
  EXPECT_EQ(OpenedAndClosed(Open(u"\\SDMMC DISK\\in\\inside.txt", GENERIC_READ, OPEN_EXISTING)), !GetParam());
}

TEST_P(ContainmentTest, AFolderSwappedWithALinkDuringOpensNeverLeadsOut) {
  std::string sd = HostPath("SDMMC DISK");
  // Both sides get an f.txt with different bytes, "inside" in box and "SECRET" outside, so the
  // content read tells which folder an open reached.
  ASSERT_EQ(hutest::RunCommand("mkdir '" + sd + "/box' && printf inside > '" + sd + "/box/f.txt' && ln -s '" +
                               m_outside + "' '" + sd + "/other' && cp '" + m_outside + "/secret.txt' '" + m_outside +
                               "/f.txt'"),
            0);
  // f.txt was just added outside, so the listing from SetUp no longer fits.
  m_before = Listing(m_outside);
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    int dir = open(sd.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (!stop) {
      // The exchange is atomic: box is at each moment either the folder or the link and is never
      // missing, so the opens keep meeting both.
      if (renameat2(dir, "box", dir, "other", RENAME_EXCHANGE) == 0) ++swaps;
    }
    close(dir);
  });
  long reads = 0, writes = 0;
  for (int i = 0; i < 2500 && !HasFailure(); ++i) {
    HANDLE h = Open(u"\\SDMMC DISK\\box\\f.txt", GENERIC_READ, OPEN_EXISTING);
    // A refused open is no failure here, since box may be the link at that moment. What counts is
    // that an open that succeeds reads "inside".
    if (h != INVALID_HANDLE_VALUE) {
      char buf[16] = {};
      DWORD got = 0;
      ReadFile(h, buf, sizeof buf, &got, nullptr);
      CloseHandle(h);
      ASSERT_EQ(std::string(buf, got), "inside");
      ++reads;
    }
    if (OpenedAndClosed(Open(u"\\SDMMC DISK\\box\\w.txt", GENERIC_WRITE, CREATE_ALWAYS))) ++writes;
    // The result is left unchecked because it depends on the moment. A record written through the
    // link would show in the last listing.
    platform::ReplaceRecordFile(u"\\SDMMC DISK\\box\\r.cfg", "rec", 3);
    std::string bytes;
    if (platform::ReadDeviceFile(u"\\SDMMC DISK\\box\\f.txt", bytes, 64)) ASSERT_EQ(bytes, "inside");
  }
  stop = true;
  swapper.join();
  // Without these three checks the test would also pass if no swap ever happened or if every open
  // was refused.
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(reads, 0);
  EXPECT_GT(writes, 0);
  EXPECT_EQ(Listing(m_outside), m_before);
}

INSTANTIATE_TEST_SUITE_P(Resolution, ContainmentTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ComponentWalk" : "Beneath"; });

}  // namespace
