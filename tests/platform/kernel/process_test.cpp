#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "device_test.h"
#include "kernel/devroot.h"
#include "windows.h"

namespace {

const char16_t kProgram[] = u"\\ResidentFlash\\System\\Standin.exe";

// Run and WaitExit form a pair: Run hands its caller two open handles, and WaitExit closes both
// after taking the exit code.
class ProcessTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::VersionRecord v;
    // Four words, highest first. The version test reads them back packed in pairs: 2, 1 becomes
    // 0x00020001 and 0, 17 becomes 17.
    WORD file[4] = {2, 1, 0, 17}, product[4] = {2, 1, 0, 0};
    std::copy(file, file + 4, v.fileVersion);
    std::copy(product, product + 4, v.productVersion);
    v.strings = {{u"FileDescription", u"Stand-in program"}, {u"CompanyName", u"Head Unit Works"}};
    ASSERT_TRUE(platform::RegisterProgram(kProgram, HU_STANDIN_PROGRAM, &v));
  }

  // Starts the stand-in with `args`, returns its information.
  PROCESS_INFORMATION Run(const char16_t* path, std::u16string args) {
    // Zeroed so that a failed start leaves hProcess null for the caller to test. The arguments
    // come by value because CreateProcessW takes a writable command line.
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(path, args.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        << GetLastError();
    return pi;
  }

  // The code is read only after the wait, as a running process would give STILL_ACTIVE. Both
  // handles are closed on return, but pi.dwProcessId can still be compared with the process list.
  DWORD WaitExit(PROCESS_INFORMATION& pi) {
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), (DWORD)WAIT_OBJECT_0);
    DWORD code = 0xDEAD;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
  }
};

TEST_F(ProcessTest, MappedProgramStartsInTheSameRootWithItsArguments) {
  // The path matches without regard to case.
  PROCESS_INFORMATION pi = Run(u"\\residentflash\\SYSTEM\\standin.exe", u"exit 5 \"two words\"");
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_NE(pi.dwProcessId, 0u);
  // The thread handle is signalled by the end of the program too. This wait must come before
  // WaitExit, which closes that handle.
  EXPECT_EQ(WaitForSingleObject(pi.hThread, INFINITE), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(WaitExit(pi), 5u);
  // The first line is the path as the caller spelled it, not as it was registered. The quotes are
  // gone and keep "two words" as one argument.
  EXPECT_EQ(ReadHostFile("started.txt"), "\\residentflash\\SYSTEM\\standin.exe\n[exit][5][two words]\n");
  EXPECT_TRUE(HostExists("destructor-ran"));
}

// The stand-in links only the kernel: it makes no window and never joins the
// bus, and still shares the root's named objects with its parent.
TEST_F(ProcessTest, AProgramOfTheKernelAloneSharesItsParentsNamedObjects) {
  // Set before the objects are created, so that their names go into the table the child also looks
  // in; it is taken out again at the end.
  platform::SetNamedObjectTable(platform::SharedNamedObjectTable());
  // Both events are manual-reset, so a wait that looks at their state does not clear it. One
  // starts signalled and the other not, which gives the last column 1 and 0 below.
  HANDLE set = CreateEventW(nullptr, TRUE, TRUE, u"HU_ParentSet");
  HANDLE unset = CreateEventW(nullptr, TRUE, FALSE, u"HU_ParentUnset");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"HU_ParentMutex");
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, u"HU_ParentSemaphore");
  ASSERT_TRUE(set && unset && mutex && semaphore);
  PROCESS_INFORMATION pi =
      Run(kProgram, u"objects HU_ParentSet hu_parentunset HU_ParentMutex HU_ParentSemaphore HU_NoSuchName");
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(WaitExit(pi), 0u);
  // Name, opened, error, signalled: a mutex's or semaphore's name is the wrong kind (6), a free one not found (2).
  EXPECT_EQ(ReadHostFile("objects.txt"),
            "HU_ParentSet 1 0 1\n"
            "hu_parentunset 1 0 0\n"
            "HU_ParentMutex 0 6 0\n"
            "HU_ParentSemaphore 0 6 0\n"
            "HU_NoSuchName 0 2 0\n");
  // A timeout of zero is enough: the child has already exited, so its signal must be there by now.
  EXPECT_EQ(WaitForSingleObject(unset, 0), DWORD(WAIT_OBJECT_0)) << "the child's SetEvent reached the parent";
  for (HANDLE h : {set, unset, mutex, semaphore}) CloseHandle(h);
  platform::SetNamedObjectTable(nullptr);
}

TEST_F(ProcessTest, UnmappedOrMissingProgramFailsAsOnAUnitWithoutIt) {
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessW(u"\\ResidentFlash\\Navi\\Navi.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // Registering does not require the host file to exist. The failure comes at the start, with the
  // same error as for a path that was never mapped.
  ASSERT_TRUE(platform::RegisterProgram(u"\\Storage Card\\Gone.exe", Root() + "/no-such-program"));
  EXPECT_FALSE(CreateProcessW(u"\\Storage Card\\Gone.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_FALSE(platform::RegisterProgram(u"\\Bad]\nname.exe", "/bin/true"));
  // The host path holds a line break and then a bracketed device path; it must be refused, not
  // taken as a mapping.
  EXPECT_FALSE(platform::RegisterProgram(u"\\Windows\\x.exe", "/bin/true\n[\\Other.exe]"));
  // The table still maps the first program after other registrations.
  EXPECT_EQ(platform::LookupProgram(kProgram), HU_STANDIN_PROGRAM);

  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.lpVerb = u"open";
  sei.lpFile = u"\\ResidentFlash\\Navi\\Navi.exe";
  EXPECT_FALSE(ShellExecuteExW(&sei));
  // The two refusals differ in one thing each: first a good verb with an unmapped file, now a
  // mapped file with a verb other than open.
  sei.lpFile = kProgram;
  sei.lpVerb = u"print";
  EXPECT_FALSE(ShellExecuteExW(&sei));
}

TEST_F(ProcessTest, ShellExecuteOpensAProgramWithAWaitableHandle) {
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  // Without this flag no process handle is handed back. With it the caller owns hProcess and has
  // to close it.
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  sei.lpVerb = u"open";
  sei.lpFile = kProgram;
  sei.lpParameters = u"exit 3";
  ASSERT_TRUE(ShellExecuteExW(&sei));
  ASSERT_NE(sei.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(sei.hProcess, INFINITE), (DWORD)WAIT_OBJECT_0);
  DWORD code;
  GetExitCodeProcess(sei.hProcess, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(sei.hProcess);
}

TEST_F(ProcessTest, TerminateEndsAChildAndTheChildItselfWithoutDestructors) {
  // Here the child ends itself with code 9. The missing file tells this apart from the exit
  // command, which leaves destructor-ran behind.
  PROCESS_INFORMATION pi = Run(kProgram, u"terminate 9");
  EXPECT_EQ(WaitExit(pi), 9u);
  EXPECT_FALSE(HostExists("destructor-ran"));

  pi = Run(kProgram, u"wait");
  DWORD code;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  // It registered itself in the root.
  bool listed = false;
  // The child enters itself some time after CreateProcessW returns, so the list is polled, up to
  // 500 times 10 ms or about five seconds.
  for (int i = 0; i < 500 && !listed; ++i) {
    for (auto& p : platform::ListRootProcesses()) listed |= p.pid == pi.dwProcessId && p.programName == "standin";
    if (!listed) usleep(10000);
  }
  EXPECT_TRUE(listed);
  // A second handle to the same process. The end brought about through it must also show through
  // the first one, where WaitExit reads 77.
  HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pi.dwProcessId);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(TerminateProcess(opened, 77));
  EXPECT_EQ(WaitForSingleObject(opened, INFINITE), (DWORD)WAIT_OBJECT_0);
  CloseHandle(opened);
  EXPECT_EQ(WaitExit(pi), 77u);
  // Its entry is stale now and no longer listed.
  for (auto& p : platform::ListRootProcesses()) EXPECT_NE(p.pid, pi.dwProcessId);
}

TEST_F(ProcessTest, OnlyProcessesOfThisRootCanBeOpened) {
  // A host process outside the root is not the device's to end.
  pid_t outside = fork();
  if (outside == 0) {
    // Should the test die before it kills this child, SIGALRM ends it after a minute.
    alarm(60);
    for (;;) pause();
  }
  SetLastError(0);
  EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(outside)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Signal 0 only asks whether the process exists: the refused open left it running. It is then
  // killed and reaped here.
  EXPECT_EQ(kill(outside, 0), 0);
  kill(outside, SIGKILL);
  waitpid(outside, nullptr, 0);

  // A program of the root that another process started can be opened and ended.
  std::string env = "OMNIDECK_ROOT=" + Root();
  std::string program = HU_STANDIN_PROGRAM;
  char* argv[] = {program.data(), const_cast<char*>("wait"), nullptr};
  char* envp[] = {env.data(), nullptr};
  pid_t inRoot = 0;
  // Started past CreateProcessW, so nothing but the root in its environment ties the program to
  // this test. Opening is retried until the program has entered itself.
  ASSERT_EQ(posix_spawn(&inRoot, program.c_str(), nullptr, nullptr, argv, envp), 0);
  HANDLE opened = nullptr;
  for (int i = 0; i < 500 && !opened; ++i)
    if (!(opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(inRoot)))) usleep(10000);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(TerminateProcess(opened, 1));
  EXPECT_EQ(WaitForSingleObject(opened, INFINITE), (DWORD)WAIT_OBJECT_0);
  CloseHandle(opened);
  waitpid(inRoot, nullptr, 0);
}

TEST_F(ProcessTest, RootProcessListIgnoresDeadEntries) {
  std::string dir = platform::PlatformDir("processes");
  // The number is above the highest process id Linux gives out, so it cannot belong to a live
  // process. The second entry's name is no number at all.
  ASSERT_EQ(hutest::RunCommand("echo ghost > '" + dir + "/999999999'"), 0);
  ASSERT_EQ(hutest::RunCommand("echo junk > '" + dir + "/notapid'"), 0);
  int argc = 1;
  char name[] = "process_test";
  char* argv[] = {name, nullptr};
  platform::InitProcess(argc, argv, "kernel_tests");
  auto list = platform::ListRootProcesses();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].pid, GetCurrentProcessId());
  EXPECT_EQ(list[0].programName, "kernel_tests");
  // The dead process's entry has been removed from the directory, not just left out of the list.
  EXPECT_FALSE(hutest::RunCommand("test -e '" + dir + "/999999999'") == 0);
}

TEST_F(ProcessTest, VersionRecordsOfPrograms) {
  // Starts at 1 to show that the call writes zero to it.
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeW(u"\\RESIDENTFLASH\\System\\Standin.exe", &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  // A buffer one byte short is refused.
  EXPECT_FALSE(GetFileVersionInfoW(kProgram, 0, size - 1, block.data()));
  ASSERT_TRUE(GetFileVersionInfoW(kProgram, 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &len));
  EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 17u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020001u);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation), &len));
  wchar_t sub[64];
  // The two words, each as four hex digits, name the string table to look in. The text is built in
  // wchar_t for swprintf, then copied unit by unit into the 16-bit characters the calls take.
  std::swprintf(sub, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  std::u16string prefix(sub, sub + std::wcslen(sub));
  // The fixture gave only the first two strings; the version texts are made from the version
  // words. Names match without regard to case.
  struct {
    const char16_t* name;
    const char16_t* value;
  } cases[] = {{u"FileDescription", u"Stand-in program"},
               {u"companyname", u"Head Unit Works"},
               {u"FileVersion", u"2.1.0.17"},
               {u"ProductVersion", u"2.1.0.0"}};
  for (auto& c : cases) {
    LPWSTR value = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), (prefix + c.name).c_str(), reinterpret_cast<LPVOID*>(&value), &len))
        << platform::ToUtf8(c.name);
    EXPECT_EQ(std::u16string(value), c.value);
    EXPECT_EQ(len, std::u16string(c.value).size() + 1);
  }
  LPVOID none;
  EXPECT_FALSE(VerQueryValueW(block.data(), (prefix + u"Missing").c_str(), &none, &len));
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\x", &none, &len));
  std::vector<BYTE> junk(200, 0xAB);
  EXPECT_FALSE(VerQueryValueW(junk.data(), u"\\", &none, &len));

  EXPECT_EQ(GetFileVersionInfoSizeW(u"\\Windows\\Unknown.exe", &handle), 0u);
  // A program's own record, registered in the process, comes first.
  platform::VersionRecord own;
  own.fileVersion[0] = 9;
  platform::RegisterVersionRecord(u"\\Windows\\Own.exe", own);
  size = GetFileVersionInfoSizeW(u"\\windows\\own.exe", nullptr);
  ASSERT_GT(size, 0u);
  // The values found earlier point into the old contents of the block, so fixed must be queried
  // again after this.
  block.assign(size, 0);
  ASSERT_TRUE(GetFileVersionInfoW(u"\\Windows\\Own.exe", 0, size, block.data()));
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &len));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00090000u);
}

int Seven() { return 7; }
int Eight() { return 8; }

TEST_F(ProcessTest, StandInLibrariesLoadByNameAndMarksMakeThemAbsent) {
  // Each export has a name, an ordinal and an address, and can be looked up by either of the first
  // two.
  platform::RegisterStandInLibrary(u"TestLib.dll", {{"Seven", 1, reinterpret_cast<void*>(&Seven)},
                                                     {"Eight", 2, reinterpret_cast<void*>(&Eight)}});
  HMODULE a = LoadLibraryW(u"\\Windows\\testlib.DLL");
  // Folder, case and extension make no difference to the match. Both loads give one handle but
  // count separately, so two frees are needed below.
  HMODULE b = LoadLibraryW(u"TESTLIB");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  auto seven = reinterpret_cast<int (*)()>(GetProcAddressW(a, u"Seven"));
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven(), 7);
  auto eight = reinterpret_cast<int (*)()>(GetProcAddressW(a, MAKEINTRESOURCEW(2)));
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ(eight(), 8);
  EXPECT_EQ(GetProcAddressA(a, "Nine"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
  WCHAR path[MAX_PATH];
  EXPECT_GT(GetModuleFileNameW(a, path, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(path), u"\\Windows\\TestLib.dll");
  WCHAR tiny[4];
  // A short buffer gets three characters and a null, and the return value is the buffer size, not
  // the full length.
  EXPECT_EQ(GetModuleFileNameW(a, tiny, 4), 4u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(tiny[3], 0);

  EXPECT_EQ(LoadLibraryW(u"NoSuch.dll"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);

  // The root marks an export, then the whole library, absent.
  ASSERT_EQ(hutest::RunCommand("echo 'TestLib.dll:Eight' > '" + platform::PlatformDir("libraries") + "/absent.txt'"),
            0);
  // The mark holds for a library already loaded, and hides the export by name and by ordinal alike
  // while its neighbour stays.
  EXPECT_EQ(GetProcAddressW(a, u"Eight"), nullptr);
  EXPECT_EQ(GetProcAddressW(a, MAKEINTRESOURCEW(2)), nullptr);
  EXPECT_NE(GetProcAddressW(a, u"Seven"), nullptr);
  // Appended, so the first mark stays. New loads now fail, while the handle from before can still
  // be freed.
  ASSERT_EQ(hutest::RunCommand("echo 'testlib.dll' >> '" + platform::PlatformDir("libraries") + "/absent.txt'"), 0);
  EXPECT_EQ(LoadLibraryW(u"TestLib.dll"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);

  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(b));
  // The refused load above added nothing to the count, so the two frees used it up and the handle
  // is no longer valid.
  EXPECT_FALSE(FreeLibrary(a));  // no loads left
  EXPECT_EQ(GetProcAddressW(a, u"Seven"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

}  // namespace
