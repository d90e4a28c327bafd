/*
 * Runs the Win32 file calls and stdio on device paths and checks results from both sides: the
 * handles, bytes and last errors a program sees, and the files that then stand on the host. Host
 * helpers set up or inspect the files without going through the calls under test. The last error
 * is read straight after the call it belongs to, since a later call may replace it. Registered
 * drivers, simulated disk figures and the write-protect query live outside the fixtures, so the
 * test or fixture that sets one also takes it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "device_test.h"
#include "kernel/devices.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/folder_names.h"
#include "kernel/object.h"
#include "kernel/sync.h"

namespace {

class FilesTest : public hutest::DeviceTest {};

// Shares reading, so several of these handles can be open on one file. On failure the last error
// is left for the caller to check.
HANDLE OpenRead(const char16_t* path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadAll(HANDLE h) {
  std::string out;
  // Smaller than some files could be, so longer content comes in several reads. The loop ends on a
  // failed read or on a successful read of zero bytes, which marks the end of the file.
  char buf[100];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  return out;
}

std::vector<std::u16string> FindNames(const char16_t* pattern) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern, &fd);
  // No match gives an empty list, and the last error still tells why.
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  // Tells a search that ran out of names from one that broke off. It has to come before FindClose,
  // which could change the last error.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST_F(FilesTest, OpensDevicePathsAsTheDeviceDoes) {
  WriteHostFile("SDMMC DISK/Music/Song.MP3", "song");
  WriteHostFile("ResidentFlash/System/INFO.txt", "info");
  // Case, slash direction and a missing leading slash make no difference. A missing last name
  // gives ERROR_FILE_NOT_FOUND, a missing folder above it ERROR_PATH_NOT_FOUND, and a folder
  // opened as a file ERROR_ACCESS_DENIED.
  struct Case {
    const char16_t* path;
    DWORD error;  // ERROR_SUCCESS: opens and reads `content`
    const char* content;
  } cases[] = {
      {u"\\SDMMC DISK\\Music\\Song.MP3", ERROR_SUCCESS, "song"},
      {u"\\sdmmc disk\\music\\SONG.mp3", ERROR_SUCCESS, "song"},
      {u"ResidentFlash\\System\\INFO.txt", ERROR_SUCCESS, "info"},
      {u"/ResidentFlash/System/info.TXT", ERROR_SUCCESS, "info"},
      {u"\\DataStorage\\..\\ResidentFlash\\System\\INFO.txt", ERROR_SUCCESS, "info"},
      {u"\\..\\..\\..\\ResidentFlash\\System\\INFO.txt", ERROR_SUCCESS, "info"},
      {u"\\SDMMC DISK\\Music\\missing.mp3", ERROR_FILE_NOT_FOUND, nullptr},
      {u"\\USB DISK\\a.mp3", ERROR_PATH_NOT_FOUND, nullptr},
      {u"\\..\\..\\etc\\passwd", ERROR_PATH_NOT_FOUND, nullptr},
      {u"", ERROR_PATH_NOT_FOUND, nullptr},
      {u"\\SDMMC DISK\\Music", ERROR_ACCESS_DENIED, nullptr},
      {u"XYZ9:", ERROR_FILE_NOT_FOUND, nullptr},  // no such driver on this unit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.path));
    // A value no case expects, so an error left by the case before cannot pass for one set by this
    // open.
    SetLastError(12345);
    HANDLE h = OpenRead(c.path);
    if (c.error == ERROR_SUCCESS) {
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      EXPECT_EQ(ReadAll(h), c.content);
      EXPECT_TRUE(CloseHandle(h));
    } else {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  // A path that tries to leave the root creates nothing outside it.
  HANDLE h = CreateFileW(u"\\..\\escape.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // The ".." at the root is dropped, so the file lands directly in the device folder.
  EXPECT_TRUE(HostExists("escape.txt"));
}

TEST_F(FilesTest, HostLinksOutOfTheRootAreNotFollowed) {
  WriteHostFile("DataStorage/inside.txt", "in");
  WriteHostFile("../outside.txt", "secret");  // beside the device folder, not in it
  // Makes one link to a system folder, one to the file beside the device folder and one to a
  // folder inside it. The relative targets count from the card folder, so "../../outside.txt"
  // climbs past the device folder.
  ASSERT_EQ(hutest::RunCommand("mkdir -p '" + HostPath("SDMMC DISK") + "' && cd '" + HostPath("SDMMC DISK") +
                               "' && ln -s /etc evil && ln -s ../../outside.txt leak && ln -s ../DataStorage ok"),
            0);
  for (const char16_t* p : {u"\\SDMMC DISK\\evil\\passwd", u"\\SDMMC DISK\\leak", u"\\SDMMC DISK\\evil"}) {
    SCOPED_TRACE(platform::ToUtf8(p));
    EXPECT_EQ(OpenRead(p), INVALID_HANDLE_VALUE);
    // A link out looks the same as a missing folder to the caller, whether it is the last name or
    // one in the middle.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(p), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileW(p));
  }
  // The stdio calls must refuse as CreateFileW does. The third path below begins inside the device
  // folder as a host path and then climbs out by "..".
  EXPECT_EQ(fopen("\\SDMMC DISK\\leak", "rb"), nullptr);
  EXPECT_EQ(_wfopen(u"\\SDMMC DISK\\evil\\passwd", u"r"), nullptr);
  EXPECT_EQ(fopen((HostPath("SDMMC DISK") + "/../../outside.txt").c_str(), "rb"), nullptr);
  WIN32_FIND_DATAW fd;
  EXPECT_EQ(FindFirstFileW(u"\\SDMMC DISK\\evil\\*", &fd), INVALID_HANDLE_VALUE);
  // Read after the delete attempts, which must not have reached the target through the link.
  EXPECT_EQ(ReadHostFile("../outside.txt"), "secret");
  // A link that stays inside the root works.
  HANDLE h = OpenRead(u"\\SDMMC DISK\\ok\\inside.txt");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(h), "in");
  CloseHandle(h);
}

TEST_F(FilesTest, RecordsAreWrittenAndReadBackByteExact) {
  struct Record {
    int32_t version;
    uint8_t flag;
    uint8_t pad[3];
    double value;
    char16_t name[6];
    uint32_t crlf;
  };
  // The later steps count on this layout: flag at 4, value at 8, name at 16 and crlf at 28, 32
  // bytes in all. The pad bytes are named members so that comparing whole records compares only
  // defined bytes.
  static_assert(sizeof(Record) == 32);
  Record out{};
  out.version = -7;
  out.flag = 0xFF;
  out.value = 1.0;
  // Holds CR, LF, 0x1A and a null, which text handling could change or stop at. The six characters
  // fill the array with no terminator.
  std::memcpy(out.name, u"\r\n\x1A\0ab", sizeof out.name);
  // On a little-endian machine this is stored as CR LF CR LF, so any line-end translation would
  // change the file's size or bytes.
  out.crlf = 0x0A0D0A0D;

  HANDLE h = CreateFileW(u"\\DataStorage\\Record.cfg", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Opening a file that did not exist clears the last error. The reopening below succeeds too but
  // reports ERROR_ALREADY_EXISTS, which is how a caller tells the two apart.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, &out, sizeof out, &n, nullptr));
  EXPECT_EQ(n, sizeof out);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(ReadHostFile("DataStorage/Record.cfg"), std::string(reinterpret_cast<const char*>(&out), sizeof out));

  h = CreateFileW(u"\\datastorage\\record.CFG", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Starts at 1, so the zero checked below shows that the call wrote it.
  DWORD high = 1;
  EXPECT_EQ(GetFileSize(h, &high), sizeof out);
  EXPECT_EQ(high, 0u);
  Record in{};
  EXPECT_TRUE(ReadFile(h, &in, sizeof in, &n, nullptr));
  EXPECT_EQ(n, sizeof in);
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
  EXPECT_TRUE(ReadFile(h, &in, sizeof in, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);

  // Seek, overwrite, cut.
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  // Goes to offset 4, the flag byte, which was 0xFF. The last check of this test finds it as 0.
  uint8_t zero = 0;
  EXPECT_TRUE(WriteFile(h, &zero, 1, &n, nullptr));
  // Eight back from the end of 32 is 24, and SetEndOfFile cuts at the file pointer. The value at 8
  // to 15 stays whole for the overlapped read below.
  EXPECT_EQ(SetFilePointer(h, -8, nullptr, FILE_END), 24u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 24u);
  // From 24, a move of -100 would end at -76.
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 24u);  // a refused seek leaves the pointer
  // At an offset, without moving the file pointer of an overlapped handle; the event is set.
  EXPECT_TRUE(CloseHandle(h));
  h = CreateFileW(u"\\DataStorage\\Record.cfg", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED ov{};
  // The read takes its position from here, not from the file pointer. Offset 8 is where the
  // record's value starts.
  ov.Offset = 8;
  // Manual reset and unsignalled at first, so the wait below succeeds only if the read set it.
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  double value = 0;
  // Returns TRUE with the data already there, so a caller need not wait for completion even on an
  // overlapped handle.
  EXPECT_TRUE(ReadFile(h, &value, sizeof value, &n, &ov));
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(ov.InternalHigh, sizeof value);
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 0u);
  CloseHandle(ov.hEvent);
  EXPECT_TRUE(CloseHandle(h));
  std::string bytes = ReadHostFile("DataStorage/Record.cfg");
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_EQ(bytes[4], '\0');
}

TEST_F(FilesTest, CreationModes) {
  const char16_t* p = u"\\TEMP\\mode.bin";
  HANDLE h = CreateFileW(p, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  h = CreateFileW(p, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  WriteFile(h, "abc", 3, &n, nullptr);
  CloseHandle(h);
  // CREATE_NEW refuses an existing file, and the size of 3 found below shows that the refusal left
  // the bytes alone.
  EXPECT_EQ(CreateFileW(p, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  h = CreateFileW(p, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  // Success and a last error together: the handle is good and the error only says that the file
  // was there before.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetFileSize(h, nullptr), 3u);  // kept
  CloseHandle(h);
  h = CreateFileW(p, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  CloseHandle(h);
  // A wildcard character cannot be part of a created name, and this has its own error, apart from
  // a missing path.
  EXPECT_EQ(CreateFileW(u"\\TEMP\\a*b", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
}

TEST_F(FilesTest, SharingModesAreHonouredInTheProcess) {
  WriteHostFile("TEMP/shared.txt", "0123456789");
  HANDLE a = CreateFileW(u"\\TEMP\\shared.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  // Both handles ask for reading and share reading, so they can stand side by side.
  HANDLE b = CreateFileW(u"\\TEMP\\shared.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  // A writer is refused, and its CREATE_ALWAYS does not empty the file.
  EXPECT_EQ(CreateFileW(u"\\TEMP\\shared.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  // The sharing check has to come before the file is emptied. In the opposite order the refused
  // open would already have lost the ten bytes.
  EXPECT_EQ(ReadHostFile("TEMP/shared.txt"), "0123456789");
  EXPECT_FALSE(DeleteFileW(u"\\TEMP\\shared.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(a);
  CloseHandle(b);
  // Works only after both handles are closed, since an open handle that does not share deletion
  // holds the file.
  EXPECT_TRUE(DeleteFileW(u"\\TEMP\\shared.txt"));
  EXPECT_FALSE(HostExists("TEMP/shared.txt"));
}

TEST_F(FilesTest, WrongKindAndClosedHandlesAreRefused) {
  WriteHostFile("TEMP/x.bin", "xyz");
  HANDLE file = OpenRead(u"\\TEMP\\x.bin");
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(u"\\TEMP\\*", &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  char buf[4];
  // Set to 99 so that the check for 0 shows a refused read still clears the count. Callers that
  // look only at the count then see no bytes.
  DWORD n = 99;
  EXPECT_FALSE(ReadFile(find, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(n, 0u);
  // File handles and search handles are not interchangeable. The kind is checked in both
  // directions, and a refusal by FindClose leaves the file handle usable below.
  EXPECT_FALSE(FindNextFileW(file, &fd));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(file));
  EXPECT_EQ(GetFileSize(find, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(WriteFile(file, "a", 1, &n, nullptr));  // opened for reading only
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadHostFile("TEMP/x.bin"), "xyz");

  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(FindClose(find));
  // Covers two closed handles and the two values that never were handles. All must give the same
  // error.
  for (HANDLE closed : {file, find, INVALID_HANDLE_VALUE, HANDLE(nullptr)}) {
    EXPECT_FALSE(ReadFile(closed, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEndOfFile(closed));
    EXPECT_EQ(SetFilePointer(closed, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
  EXPECT_FALSE(FindNextFileW(find, &fd));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// A driver that answers reads with its name and remembers writes.
struct EchoDevice : platform::DeviceFile {
  // The string is borrowed and must outlive the device, as written does in the test below.
  explicit EchoDevice(std::string* sink) : m_sink(sink) {}
  BOOL Read(void* buffer, DWORD size, DWORD* read, LPOVERLAPPED ov) override {
    const char text[] = "ECH";
    // A buffer shorter than three bytes gets only the part that fits, and the count says how much.
    // Every read begins again with the first letter, so this driver has no end of data.
    DWORD n = size < 3 ? size : 3;
    std::memcpy(buffer, text, n);
    *read = n;
    // The overlapped structure is optional, and the count goes there as well when it is given.
    if (ov) ov->InternalHigh = n;
    return TRUE;
  }
  BOOL Write(const void* buffer, DWORD size, DWORD* written, LPOVERLAPPED) override {
    m_sink->append(static_cast<const char*>(buffer), size);
    *written = size;
    return TRUE;
  }
  std::string* m_sink;
};

TEST_F(FilesTest, DeviceNamesOpenTheirDriver) {
  std::string written;
  DWORD seenFlags = 0;
  // The driver is a function called at open time that returns the object serving the handle. It
  // keeps references to written and seenFlags, so it must be unregistered before the test returns.
  platform::RegisterDeviceDriver(u"ECH1:", [&](DWORD, DWORD, DWORD flags) -> std::unique_ptr<platform::DeviceFile> {
    seenFlags = flags;
    return std::make_unique<EchoDevice>(&written);
  });
  HANDLE h = CreateFileW(u"ech1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The flags arrive whole, both the attribute and the overlapped bit, so a driver can act on how
  // it was opened.
  EXPECT_EQ(seenFlags, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED);
  char buf[8] = {};
  DWORD n = 0;
  OVERLAPPED ov{};
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, &ov));
  // Eight bytes were asked for and three came, so the count and not the buffer size sets the
  // length.
  EXPECT_EQ(std::string(buf, n), "ECH");
  EXPECT_EQ(ov.InternalHigh, 3u);
  EXPECT_TRUE(WriteFile(h, "$GPGGA", 6, &n, nullptr));
  EXPECT_EQ(written, "$GPGGA");
  EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);  // a device is not a file
  EXPECT_TRUE(CloseHandle(h));
  platform::UnregisterDeviceDriver(u"ECH1:");
}

// Matching ignores case but the names come back as stored, in code unit order: "B.mp3" stands
// before "a.MP3" because B is 0x42 and a is 0x61. "*.*" also matches "notes", which has no dot,
// and "?" stands for one character.
TEST_F(FilesTest, FindListsNamesAsSpelledOnDisk) {
  WriteHostFile("SDMMC DISK/Music/B.mp3", "1");
  WriteHostFile("SDMMC DISK/Music/a.MP3", "22");
  WriteHostFile("SDMMC DISK/Music/notes", "");
  WriteHostFile("SDMMC DISK/Music/Sub/c.mp3", "");
  EXPECT_EQ(FindNames(u"\\sdmmc disk\\music\\*.mp3"), (std::vector<std::u16string>{u"B.mp3", u"a.MP3"}));
  EXPECT_EQ(FindNames(u"\\SDMMC DISK\\Music\\*.*"),
            (std::vector<std::u16string>{u"B.mp3", u"Sub", u"a.MP3", u"notes"}));
  EXPECT_EQ(FindNames(u"\\SDMMC DISK\\Music\\?.mp3"), (std::vector<std::u16string>{u"B.mp3", u"a.MP3"}));

  WIN32_FIND_DATAW fd;
  // A bare volume folder is found: that is how programs see a card is in.
  HANDLE h = FindFirstFileW(u"\\sdmmc disk", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(fd.cFileName), u"SDMMC DISK");
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
  h = FindFirstFileW(u"\\SDMMC DISK\\Music\\A.mp3", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A pattern without wildcards works as a lookup of one name, and shows the caller how the disk
  // spells it.
  EXPECT_EQ(std::u16string(fd.cFileName), u"a.MP3");
  EXPECT_EQ(fd.nFileSizeLow, 2u);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  FindClose(h);

  // The error depends on which part is missing. "\USB DISK" lacks only its last name, so no file
  // is found, while "\USB DISK\*" lacks the folder to search, so the path is not found.
  struct Miss {
    const char16_t* pattern;
    DWORD error;
  } misses[] = {
      {u"\\USB DISK", ERROR_FILE_NOT_FOUND},
      {u"\\USB DISK\\*", ERROR_PATH_NOT_FOUND},
      {u"\\SDMMC DISK\\Music\\*.wma", ERROR_FILE_NOT_FOUND},
      {u"\\SDMMC DISK\\Nothing\\x\\*", ERROR_PATH_NOT_FOUND},
  };
  for (const Miss& m : misses) {
    SCOPED_TRACE(platform::ToUtf8(m.pattern));
    EXPECT_EQ(FindFirstFileW(m.pattern, &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), m.error);
  }
}

// The device folder removed and made again (a root set up afresh) is the one
// the next calls read and write, not the removed one.
TEST_F(FilesTest, ADeviceFolderMadeAgainIsTheOneUsed) {
  WriteHostFile("DataStorage/record.cfg", "old");
  HANDLE h = OpenRead(u"\\DataStorage\\record.cfg");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(h), "old");
  CloseHandle(h);
  // Removes the device folder itself from the host side. A descriptor kept from the earlier open
  // would still point at the removed folder, so the next call has to notice the change.
  std::filesystem::remove_all(HostPath(""));
  WriteHostFile("DataStorage/record.cfg", "new");
  h = OpenRead(u"\\DataStorage\\record.cfg");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(h), "new");
  CloseHandle(h);
  // Creating is checked apart from reading, and through the host, because a file made in the
  // removed folder would have no path.
  h = CreateFileW(u"\\DataStorage\\written.cfg", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(std::filesystem::exists(HostPath("DataStorage/written.cfg")));
}

TEST_F(FilesTest, ASearchHandsOutWhatStandsWhenEachNameIsReached) {
  for (const char* n : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) WriteHostFile(std::string("SDMMC DISK/Music/") + n, "1");
  // The count includes the descriptor of this very iteration. It is the same in both counts, so
  // comparing them still works.
  auto openFds = [] {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  // The root's folders stay open once used: used before counting.
  WriteHostFile("SDMMC DISK/Music/used.txt", "1");
  // This first call leaves the folders that stay open already open, so they do not appear later as
  // a leak of the search.
  ASSERT_TRUE(DeleteFileW(u"\\SDMMC DISK\\Music\\used.txt"));
  const int before = openFds();
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(u"\\SDMMC DISK\\Music\\*.mp3", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(fd.cFileName), u"a.mp3");
  // Removed before it is reached: passed over. Grown before it is reached: its new size.
  ASSERT_TRUE(DeleteFileW(u"\\SDMMC DISK\\Music\\b.mp3"));
  WriteHostFile("SDMMC DISK/Music/c.mp3", "three");
  // One step goes from a to c, since b was deleted after the search began. The search therefore
  // looks at each file when its turn comes.
  ASSERT_TRUE(FindNextFileW(h, &fd));
  EXPECT_EQ(std::u16string(fd.cFileName), u"c.mp3");
  // The size of "three", not the 1 that stood there when the search began.
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  ASSERT_TRUE(DeleteFileW(u"\\SDMMC DISK\\Music\\d.mp3"));
  // d was the last name left, so passing over it ends the search in the ordinary way, with no
  // error of its own.
  EXPECT_FALSE(FindNextFileW(h, &fd));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  EXPECT_EQ(openFds(), before);  // the folder the search held is closed with it
}

// (name, attributes) of each entry, as a search hands them out and as a names-only listing gives them.
using Named = std::vector<std::pair<std::u16string, DWORD>>;

// Keeps names and attributes together in the order found, so a whole search compares with a
// listing in one step. An empty result also stands for a search that failed.
Named FoundEntries(const char16_t* pattern) {
  Named out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern, &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do out.emplace_back(fd.cFileName, fd.dwFileAttributes);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

Named ListedEntries(const platform::FolderNames& listing) {
  Named out;
  for (const auto& e : listing.entries) {
    // The two ways to get at a name must agree: one gives a terminated string, the other a view
    // with a length.
    EXPECT_EQ(std::u16string(listing.NameZ(e)), listing.Name(e));
    out.emplace_back(listing.Name(e), e.attributes);
  }
  return out;
}

TEST_F(FilesTest, ANamesOnlyListingGivesWhatASearchGivesAndStaysInTheRoot) {
  WriteHostFile("SDMMC DISK/L/b.JPG", "1");
  WriteHostFile("SDMMC DISK/L/A.txt", "22");
  WriteHostFile("SDMMC DISK/L/Sub/c.jpg", "");
  WriteHostFile("SDMMC DISK/L/Hid/d.jpg", "");
  WriteHostFile("SDMMC DISK/L/Box/e.jpg", "");
  WriteHostFile("SDMMC DISK/Other/o.jpg", "");
  WriteHostFile("../outside/secret.jpg", "s");  // beside the device folder, not in it
  ASSERT_TRUE(SetFileAttributesW(u"\\SDMMC DISK\\L\\Hid", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(u"\\SDMMC DISK\\L\\A.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
  const std::string l = HostPath("SDMMC DISK/L");
  // Adds what a plain folder lacks: links to a folder and a file inside the root, one leading out,
  // one leading nowhere, and a pipe.
  ASSERT_EQ(hutest::RunCommand("cd '" + l + "' && ln -s ../Other In && ln -s b.JPG Pic && ln -s '" +
                               HostPath("../outside") + "' Out && ln -s gone Dangling && mkfifo Pipe"),
            0);

  platform::FolderNames listing;
  ASSERT_TRUE(platform::ListFolderNames(u"\\sdmmc disk\\l", listing));
  const Named listed = ListedEntries(listing);
  // Compares order and attributes too, so a listing can replace a search without the caller
  // noticing.
  EXPECT_EQ(listed, FoundEntries(u"\\SDMMC DISK\\L\\*"));
  std::vector<std::u16string> names;
  for (const auto& [name, attributes] : listed) names.push_back(name);
  // The link out of the root and the dangling one are not there.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A.txt", u"Box", u"Hid", u"In", u"Pic", u"Pipe", u"Sub", u"b.JPG"}));

  // Each folder below lists as by its path, a link inside the root as what it leads to.
  for (const auto& e : listing.entries) {
    // Only folders can be entered. The link In passes this check because it carries the attributes
    // of the folder it leads to.
    if (!(e.attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    std::u16string name(listing.Name(e));
    SCOPED_TRACE(platform::ToUtf8(name));
    platform::FolderNames below;
    ASSERT_TRUE(platform::ListFolderNames(listing, e, below));
    EXPECT_EQ(ListedEntries(below), FoundEntries((u"\\SDMMC DISK\\L\\" + name + u"\\*").c_str()));
    // Keeps the comparison above from passing on two empty lists. Each folder holds one file, for
    // In the o.jpg of Other.
    EXPECT_EQ(below.entries.size(), 1u);
  }

  // A folder swapped for a link out of the root after the listing: its names are not read.
  const platform::FolderNames::Entry* box = nullptr;
  // box points into the entries of listing, so listing must not be filled again while it is in
  // use.
  for (const auto& e : listing.entries)
    if (listing.Name(e) == u"Box") box = &e;
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(hutest::RunCommand("cd '" + l + "' && mv Box Box2 && ln -s '" + HostPath("../outside") + "' Box"), 0);
  platform::FolderNames swapped;
  // The entry still says that Box is a folder, but going in looks at what stands there now. The
  // refusal is the same as for a path through a link out.
  EXPECT_FALSE(platform::ListFolderNames(listing, *box, swapped));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(swapped.entries.empty());

  // An empty folder lists nothing; a missing one, a file or a link out is an error.
  ASSERT_TRUE(CreateDirectoryW(u"\\SDMMC DISK\\Empty", nullptr));
  platform::FolderNames other;
  EXPECT_TRUE(platform::ListFolderNames(u"\\SDMMC DISK\\Empty", other));
  EXPECT_TRUE(other.entries.empty());
  // A missing folder, a file and a link out give one and the same error, so a caller cannot tell
  // them apart by it.
  for (const char16_t* p : {u"\\SDMMC DISK\\None", u"\\SDMMC DISK\\L\\b.JPG", u"\\SDMMC DISK\\L\\Out"}) {
    SCOPED_TRACE(platform::ToUtf8(p));
    EXPECT_FALSE(platform::ListFolderNames(p, other));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(other.entries.empty());
  }
}

TEST_F(FilesTest, FoldersAndAttributes) {
  EXPECT_TRUE(CreateDirectoryW(u"\\TPEGDATA", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"\\tpegdata", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Makes one level only. The card folder is missing here, so the call fails until the next lines
  // create the two folders in turn.
  EXPECT_FALSE(CreateDirectoryW(u"\\SDMMC DISK\\ScreenSaver", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(CreateDirectoryW(u"\\SDMMC DISK", nullptr));
  EXPECT_TRUE(CreateDirectoryW(u"\\SDMMC DISK\\ScreenSaver", nullptr));
  // The directory bit stands alone, without FILE_ATTRIBUTE_NORMAL, so an exact comparison works.
  // The root answers in the same way.
  EXPECT_EQ(GetFileAttributesW(u"\\sdmmc disk\\screensaver"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"\\"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"\\SDMMC DISK\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"\\USB DISK\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

}  // namespace

namespace {

class FilesMoreTest : public hutest::DeviceTest {};

TEST_F(FilesMoreTest, StdioOnDevicePathsInTextAndBinaryModes) {
  // Narrow device paths, as the programs write them.
  FILE* f = fopen("\\DataStorage\\DMB.cfg", "wb");
  ASSERT_NE(f, nullptr);
  // Mixes a lone LF, a CR LF, a null and a CR at the end. Any translation in binary mode would
  // change the size of six.
  const char record[] = {'\n', '\r', '\n', 0, 'x', '\r'};
  EXPECT_EQ(fwrite(record, 1, sizeof record, f), sizeof record);
  fclose(f);
  EXPECT_EQ(ReadHostFile("DataStorage/DMB.cfg"), std::string(record, sizeof record));
  f = std::fopen("\\datastorage\\dmb.cfg", "rb");
  ASSERT_NE(f, nullptr);
  char back[16];
  EXPECT_EQ(fread(back, 1, sizeof back, f), sizeof record);
  EXPECT_EQ(std::memcmp(back, record, sizeof record), 0);
  fclose(f);

  // Text mode writes CR LF and reads it back as LF.
  f = _wfopen(u"\\SDMMC DISK\\NMEA.txt", u"wt");
  // Opening for writing does not create the missing card folder, and stdio sets the same last
  // error as CreateFileW.
  EXPECT_EQ(f, nullptr);  // no card
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  f = _wfopen(u"\\DataStorage\\table.txt", u"wt");
  ASSERT_NE(f, nullptr);
  // Each LF grows to CR LF on disk, as the host check shows. The formatted output functions go
  // through the translation as well.
  fprintf(f, "%d\n%d\n", 11, -3);
  fclose(f);
  EXPECT_EQ(ReadHostFile("DataStorage/table.txt"), "11\r\n-3\r\n");
  f = fopen("\\DataStorage\\table.txt", "rt");
  ASSERT_NE(f, nullptr);
  char line[32];
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "11\n");
  int v = 0;
  // The number scan after fgets starts at the second line, so both calls share one position in the
  // translated stream.
  EXPECT_EQ(fscanf(f, "%d", &v), 1);
  EXPECT_EQ(v, -3);
  fclose(f);
  // Appending translates too, while the lines already there are not translated a second time.
  f = fopen("\\DataStorage\\table.txt", "a");
  fputs("7\n", f);
  fclose(f);
  EXPECT_EQ(ReadHostFile("DataStorage/table.txt"), "11\r\n-3\r\n7\r\n");
  // A lone CR and a CR at a buffer's edge survive reading.
  WriteHostFile("TEMP/cr.txt", std::string(4095, 'a') + "\r\nb\rc");
  // With 4095 letters in front, the CR is byte 4096 and its LF byte 4097. A reader that takes 4096
  // bytes at a time must hold the CR back until it sees the next byte. The CR between b and c has
  // no LF after it and stays.
  f = fopen("\\TEMP\\cr.txt", "r");
  std::string all;
  // An int, so that EOF stays apart from every byte value.
  int c;
  while ((c = fgetc(f)) != EOF) all += static_cast<char>(c);
  fclose(f);
  EXPECT_EQ(all, std::string(4095, 'a') + "\nb\rc");

  // A host path into the root, as ResolveDevicePath hands out, opens as it is.
  f = fopen(platform::ResolveDevicePath(u"\\TEMP\\cr.txt").hostPath.c_str(), "rb");
  // fopen takes both forms, so code that already holds a resolved path need not turn it back into
  // a device path.
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fgetc(f), 'a');
  fclose(f);
  EXPECT_EQ(fopen("\\TEMP\\none.txt", "r"), nullptr);
  // An unknown mode letter gives null. The next line opens a folder, which is refused with the
  // error CreateFileW gives.
  EXPECT_EQ(fopen("\\TEMP\\x.txt", "q"), nullptr);
  EXPECT_EQ(fopen("\\TEMP", "r"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(FilesMoreTest, CopyMoveAndRemove) {
  WriteHostFile("ResidentFlash/System/Images/Rearguide/parking.dat", "guide");
  EXPECT_TRUE(CopyFileW(u"\\ResidentFlash\\System\\Images\\Rearguide\\parking.dat", u"\\DataStorage\\parking.dat", FALSE));
  EXPECT_EQ(ReadHostFile("DataStorage/parking.dat"), "guide");
  WriteHostFile("ResidentFlash/System/Images/Rearguide/parking.dat", "guide2");
  // TRUE means fail if the target exists. The source now reads "guide2", so the later copy with
  // FALSE can be told from the first.
  EXPECT_FALSE(CopyFileW(u"\\ResidentFlash\\System\\Images\\Rearguide\\parking.dat", u"\\DataStorage\\parking.dat", TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  // The target differs only in case, so it is the same file and no second one appears beside it.
  EXPECT_TRUE(CopyFileW(u"\\ResidentFlash\\System\\Images\\Rearguide\\parking.dat", u"\\DataStorage\\PARKING.DAT", FALSE));
  EXPECT_EQ(ReadHostFile("DataStorage/parking.dat"), "guide2");  // overwritten in its own spelling
  EXPECT_FALSE(CopyFileW(u"\\DataStorage\\none", u"\\DataStorage\\x", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFileW(u"\\DataStorage\\parking.dat", u"\\SDMMC DISK\\x", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

  EXPECT_TRUE(MoveFileW(u"\\DataStorage\\parking.dat", u"\\TEMP\\p.dat"));
  EXPECT_FALSE(HostExists("DataStorage/parking.dat"));
  EXPECT_EQ(ReadHostFile("TEMP/p.dat"), "guide2");
  WriteHostFile("TEMP/q.dat", "q");
  // A move never replaces another file, unlike a copy with FALSE.
  EXPECT_FALSE(MoveFileW(u"\\TEMP\\p.dat", u"\\TEMP\\q.dat"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // The target name does resolve to an existing file, but that file is the source itself, so the
  // rule just above must not stop it.
  EXPECT_TRUE(MoveFileW(u"\\TEMP\\p.dat", u"\\TEMP\\P.DAT"));  // only the spelling changes
  EXPECT_EQ(ReadHostFile("TEMP/P.DAT"), "guide2");

  EXPECT_TRUE(CreateDirectoryW(u"\\TEMP\\Dir", nullptr));
  WriteHostFile("TEMP/Dir/f", "");
  // Only an empty folder can go. Each wrong use has its own error: not empty, not a folder, and
  // access denied when a folder is deleted as a file.
  EXPECT_FALSE(RemoveDirectoryW(u"\\TEMP\\Dir"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(u"\\TEMP\\Dir\\f"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
  EXPECT_FALSE(DeleteFileW(u"\\TEMP\\Dir"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(DeleteFileW(u"\\TEMP\\dir\\F"));
  EXPECT_TRUE(RemoveDirectoryW(u"\\temp\\dir"));
  EXPECT_FALSE(HostExists("TEMP/Dir"));
  // The root cannot be removed, and climbing by ".." ends at the root, so the second call asks for
  // the same thing.
  EXPECT_FALSE(RemoveDirectoryW(u"\\"));
  EXPECT_FALSE(RemoveDirectoryW(u"\\..\\.."));
}

TEST_F(FilesMoreTest, HiddenSystemAndReadOnlyAttributesAreKept) {
  WriteHostFile("SDMMC DISK/KPL/map.bin", "m");
  WriteHostFile("SDMMC DISK/song.mp3", "s");
  EXPECT_TRUE(SetFileAttributesW(u"\\sdmmc disk\\kpl", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // The caller set only two bits. The directory bit comes from what the entry is and is added when
  // the attributes are read.
  EXPECT_EQ(GetFileAttributesW(u"\\SDMMC DISK\\KPL"),
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(SetFileAttributesW(u"\\SDMMC DISK\\song.mp3", FILE_ATTRIBUTE_READONLY));
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(u"\\SDMMC DISK\\*", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(fd.cFileName), u"KPL");
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(FindNextFileW(h, &fd));
  // The second name is song.mp3. Read-only stands alone, so FILE_ATTRIBUTE_NORMAL is reported only
  // when no other bit is set.
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_READONLY);
  FindClose(h);

  // Read-only refuses writing and deleting, and nothing changes.
  EXPECT_EQ(CreateFileW(u"\\SDMMC DISK\\song.mp3", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // Mode "wb" would empty the file at once, so the refusal must come before that. The content is
  // checked below.
  EXPECT_EQ(fopen("\\SDMMC DISK\\song.mp3", "wb"), nullptr);
  EXPECT_FALSE(DeleteFileW(u"\\SDMMC DISK\\song.mp3"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadHostFile("SDMMC DISK/song.mp3"), "s");

  // Attributes follow a move and go with a delete.
  EXPECT_TRUE(MoveFileW(u"\\SDMMC DISK\\KPL", u"\\SDMMC DISK\\KPL2"));
  EXPECT_EQ(GetFileAttributesW(u"\\SDMMC DISK\\KPL2") & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
  // Setting the normal attribute clears read-only, and without this step the delete would be
  // refused as above.
  EXPECT_TRUE(SetFileAttributesW(u"\\SDMMC DISK\\song.mp3", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"\\SDMMC DISK\\song.mp3"));
  // The same name is made again from the host side. It must start out normal, so nothing kept for
  // the deleted file may stick to its name.
  WriteHostFile("SDMMC DISK/song.mp3", "new");
  EXPECT_EQ(GetFileAttributesW(u"\\SDMMC DISK\\song.mp3"), FILE_ATTRIBUTE_NORMAL);
  // A new file can be made hidden from the start.
  h = CreateFileW(u"\\TEMP\\h.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"\\TEMP\\h.txt"), FILE_ATTRIBUTE_HIDDEN);

  // A card taken out and put back with other files does not inherit the old attributes.
  ASSERT_EQ(hutest::RunCommand("rm -rf '" + HostPath("SDMMC DISK") + "'"), 0);
  WriteHostFile("SDMMC DISK/KPL2/other.bin", "o");
  // KPL2 was hidden when the card went, and it was removed from the host, where no call here could
  // see it. The new folder of that name shows only the directory bit.
  EXPECT_EQ(GetFileAttributesW(u"\\SDMMC DISK\\KPL2"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FilesMoreTest, DiskFreeSpaceIsRealOrSimulated) {
  ULARGE_INTEGER avail{}, total{}, totalFree{};
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"\\SDMMC DISK", &avail, &total, &totalFree));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(CreateDirectoryW(u"\\SDMMC DISK", nullptr));
  // Real figures differ from machine to machine, so only their order is checked: available is at
  // most free, and free at most total.
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\SDMMC DISK", &avail, &total, &totalFree));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(avail.QuadPart, totalFree.QuadPart);
  EXPECT_LE(totalFree.QuadPart, total.QuadPart);

  // The volume is named without slashes here, while the query below uses another case and a
  // trailing backslash. Both must lead to the same entry.
  platform::SetSimulatedDiskSpace(u"SDMMC DISK", 8000000000ull, 1234567890ull);
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\sdmmc disk\\", &avail, &total, &totalFree));
  EXPECT_EQ(total.QuadPart, 8000000000ull);
  EXPECT_EQ(avail.QuadPart, 1234567890ull);
  // One free figure serves both as the space available and as the total free space.
  EXPECT_EQ(totalFree.QuadPart, 1234567890ull);
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\ResidentFlash", &avail, &total, &totalFree));
  EXPECT_NE(total.QuadPart, 8000000000ull);  // other volumes keep their real figures
  // A total of zero ends the simulation, and the real figures come back.
  platform::SetSimulatedDiskSpace(u"SDMMC DISK", 0, 0);
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\SDMMC DISK", &avail, &total, &totalFree));
  EXPECT_NE(total.QuadPart, 8000000000ull);
}

// A timeout and a failed wait both give false. A timeout of 0 only looks at the state and does not
// block.
bool Signaled(HANDLE h, DWORD timeoutMs) { return WaitForSingleObject(h, timeoutMs) == WAIT_OBJECT_0; }

TEST_F(FilesMoreTest, ChangeNotificationFiresWhenAVolumeComesAndGoes) {
  HANDLE h = FindFirstChangeNotificationW(u"\\", FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Must be unsignalled at first, or the signals below would prove nothing.
  EXPECT_FALSE(Signaled(h, 0));
  WriteHostFile("TEMP/file.txt", "x");  // a change inside a folder is not a change of the root's names
  EXPECT_FALSE(Signaled(h, 0));

  ASSERT_EQ(hutest::RunCommand("mkdir '" + HostPath("SDMMC DISK") + "'"), 0);  // the card goes in
  // A zero timeout right after the shell command means the change has to be noticed at the moment
  // of asking, not some time later.
  EXPECT_TRUE(Signaled(h, 0));
  EXPECT_TRUE(Signaled(h, 0));  // stays signalled until re-armed
  // Re-arming clears the signal. The folder made before it must not fire again.
  EXPECT_TRUE(FindNextChangeNotification(h));
  EXPECT_FALSE(Signaled(h, 0));

  // A waiter that is already asleep is woken when the card goes.
  std::atomic<bool> woke{false};
  // Waits without a limit, so the test hangs here if the removal does not wake it. woke is read
  // only after the join.
  std::thread waiter([&] { woke = Signaled(h, INFINITE); });
  ASSERT_EQ(hutest::RunCommand("rm -rf '" + HostPath("SDMMC DISK") + "'"), 0);
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_TRUE(FindCloseChangeNotification(h));
  // Closing ends the watch, so its handle is refused like any other closed one.
  EXPECT_FALSE(FindNextChangeNotification(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(FilesMoreTest, ChangeNotificationFilterAndSubtree) {
  EXPECT_EQ(FindFirstChangeNotificationW(u"\\SDMMC DISK", TRUE, FILE_NOTIFY_CHANGE_FILE_NAME), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  WriteHostFile("DataStorage/a.txt", "a");
  // One watch covers file names in the whole tree, the other attributes in this folder alone.
  // Every change below is set against both or one of them, to show that a watch stays quiet about
  // what it did not ask for.
  HANDLE names = FindFirstChangeNotificationW(u"\\DataStorage", TRUE, FILE_NOTIFY_CHANGE_FILE_NAME);
  HANDLE attrs = FindFirstChangeNotificationW(u"\\DataStorage", FALSE, FILE_NOTIFY_CHANGE_ATTRIBUTES);
  ASSERT_NE(names, INVALID_HANDLE_VALUE);
  ASSERT_NE(attrs, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetFileAttributesW(u"\\DataStorage\\a.txt", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(Signaled(attrs, 0));
  EXPECT_FALSE(Signaled(names, 0));
  EXPECT_TRUE(CreateDirectoryW(u"\\DataStorage\\Sub", nullptr));
  EXPECT_FALSE(Signaled(names, 0));  // a folder is not a file name
  HANDLE f = CreateFileW(u"\\DataStorage\\Sub\\deep.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  CloseHandle(f);
  // Sub did not exist when the watch began, so watching the subtree has to take in folders made
  // later.
  EXPECT_TRUE(Signaled(names, 0));  // seen in the new subfolder too
  FindCloseChangeNotification(names);
  FindCloseChangeNotification(attrs);
}

}  // namespace

namespace {

class WriteProtectTest : public hutest::DeviceTest {
 protected:
  void TearDown() override {
    // Done here and not only at the end of the test, so that a failed assertion cannot leave the
    // card locked for later tests.
    platform::SetWriteProtectQuery(nullptr);
    hutest::DeviceTest::TearDown();
  }
};

// Compares exactly, yet paths in lower case are refused below too. The query therefore has to be
// given the volume as it is spelled on disk.
bool CardLocked(std::u16string_view volume) { return volume == u"SDMMC DISK"; }

TEST_F(WriteProtectTest, ALockedCardRefusesEveryChangeAndStillReads) {
  WriteHostFile("SDMMC DISK/Music/a.mp3", "mp3");
  WriteHostFile("DataStorage/x.cfg", "cfg");
  // Set after the files are in place, so the card has content to protect.
  platform::SetWriteProtectQuery(CardLocked);
  // Each change returns true if it went through. Moving a file off the card belongs here because
  // it removes the file from the card, though the target is on another volume.
  struct Change {
    const char* what;
    std::function<bool()> op;
  } changes[] = {
      {"create", [] { return CreateFileW(u"\\SDMMC DISK\\CheckUSBLock", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                         nullptr) != INVALID_HANDLE_VALUE; }},
      {"open for writing", [] { return CreateFileW(u"\\sdmmc disk\\music\\a.mp3", GENERIC_WRITE, 0, nullptr,
                                                   OPEN_EXISTING, 0, nullptr) != INVALID_HANDLE_VALUE; }},
      {"fopen wb", [] { return fopen("\\SDMMC DISK\\CheckUSBLock", "wb") != nullptr; }},
      {"delete", [] { return DeleteFileW(u"\\SDMMC DISK\\Music\\a.mp3") != FALSE; }},
      {"make a folder", [] { return CreateDirectoryW(u"\\SDMMC DISK\\ScreenSaver", nullptr) != FALSE; }},
      {"remove a folder", [] { return RemoveDirectoryW(u"\\SDMMC DISK\\Music") != FALSE; }},
      {"copy onto it", [] { return CopyFileW(u"\\DataStorage\\x.cfg", u"\\SDMMC DISK\\x.cfg", FALSE) != FALSE; }},
      {"move off it", [] { return MoveFileW(u"\\SDMMC DISK\\Music\\a.mp3", u"\\DataStorage\\a.mp3") != FALSE; }},
      {"attributes", [] { return SetFileAttributesW(u"\\SDMMC DISK\\Music\\a.mp3", FILE_ATTRIBUTE_HIDDEN) != FALSE; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.op());
    // A check for the lock has to come before other refusals. Removing Music would otherwise
    // report that the folder is not empty.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_PROTECT));
  }
  EXPECT_EQ(ReadHostFile("SDMMC DISK/Music/a.mp3"), "mp3");
  // An error alone is not enough: nothing may have been created on the card, nor a copy left
  // behind by the refused move.
  EXPECT_FALSE(HostExists("SDMMC DISK/CheckUSBLock"));
  EXPECT_FALSE(HostExists("SDMMC DISK/ScreenSaver"));
  EXPECT_FALSE(HostExists("DataStorage/a.mp3"));
  HANDLE h = CreateFileW(u"\\SDMMC DISK\\Music\\a.mp3", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);  // reading goes on
  CloseHandle(h);
  EXPECT_TRUE(CopyFileW(u"\\SDMMC DISK\\Music\\a.mp3", u"\\DataStorage\\copy.mp3", FALSE));  // other volumes write
  platform::SetWriteProtectQuery(nullptr);
  // The same delete that was refused above now works, so the query was the only thing in its way.
  EXPECT_TRUE(DeleteFileW(u"\\SDMMC DISK\\Music\\a.mp3"));
}

}  // namespace

// Folding only a to z would miss this match, because the pattern has a small letter with an umlaut
// and the file a capital one. The name still comes back as stored.
TEST_F(FilesTest, WildcardsMatchWithoutRegardToCaseBeyondAscii) {
  WriteHostFile("DataStorage/Ärger.txt", "x");
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(u"\\DataStorage\\ä*", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(fd.cFileName), u"Ärger.txt");
  FindClose(h);
}
