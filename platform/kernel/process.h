// Processes: CreateProcessW over the device root's program table, process
// handles one can wait on, TerminateProcess, the version records of programs,
// and the start-up of every program of the suite (InitProcess).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/types.h"

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;
typedef STARTUPINFOW STARTUPINFO;
typedef LPSTARTUPINFOW LPSTARTUPINFO;

#define CREATE_NEW_CONSOLE 0x00000010
#define INHERIT_CALLER_PRIORITY 0x00020000
#define PROCESS_ALL_ACCESS 0x001F0FFFL
#define PROCESS_TERMINATE 0x0001

// The device's command line is the arguments only; the program is lpApplicationName
// (or the first word of the command line when that is null).
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);
#define CreateProcess CreateProcessW
// This process, a process it started, or a program of the same device root;
// any other pid fails with ERROR_INVALID_PARAMETER.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// Of the calling process, ends it at once without running static destructors.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
[[noreturn]] void ExitProcess(UINT uExitCode);

typedef struct _SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;
typedef SHELLEXECUTEINFOW SHELLEXECUTEINFO;
typedef LPSHELLEXECUTEINFOW LPSHELLEXECUTEINFO;
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31
// Only the verb "open" (or none) of a program is served.
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW lpExecInfo);
#define ShellExecuteEx ShellExecuteExW

// Version records.
typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VFT_APP 0x00000001L

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// "\\" gives the VS_FIXEDFILEINFO; "\\VarFileInfo\\Translation" the language and
// code page; "\\StringFileInfo\\<lang><cp>\\<Name>" a string value.
BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);
#define GetFileVersionInfoSize GetFileVersionInfoSizeW
#define GetFileVersionInfo GetFileVersionInfoW
#define VerQueryValue VerQueryValueW

namespace platform {

// A program's version record: four-part numbers and string values
// ("CompanyName", "FileDescription", "FileVersion", "ProductName", ...).
struct VersionRecord {
  WORD fileVersion[4] = {0, 0, 0, 0};
  WORD productVersion[4] = {0, 0, 0, 0};
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// The program table of the device root (<root>/platform/programs/programs.ini):
// one section per device program path, naming the host program and its version:
//   [\ResidentFlash\System\Satlink.exe]
//   program=/usr/lib/omnideck/satlink
//   FileVersion=1.2.0.7
//   ProductVersion=1.2.0.0
//   FileDescription=Satlink
// Device paths match without regard to case. RegisterProgram adds or replaces
// a section (the file is replaced whole and atomically).
bool RegisterProgram(std::u16string_view devicePath, const std::string& hostProgram,
                     const VersionRecord* version = nullptr);
// The host program of a device path, or "" when the table does not map it.
std::string LookupProgram(std::u16string_view devicePath);
// The version record of a program of this process (its own, or a library's),
// found before the table's.
void RegisterVersionRecord(std::u16string_view devicePath, VersionRecord record);

// Start-up of every program: takes --root from argv, names the debug output
// after `programName`, and registers the process under the root's
// "processes" folder (removed at exit), so a board reset can end every
// program of the root.
void InitProcess(int& argc, char** argv, const char* programName);
// Called at the end of InitProcess (the device bus joins the root there).
void SetProcessStartHook(void (*hook)());

struct RootProcess {
  DWORD pid;
  std::string programName;
};
// The live processes registered in the current root; entries of dead
// processes are removed on the way.
std::vector<RootProcess> ListRootProcesses();

// The host's start time of a running process (clock ticks since boot); 0 when
// it has ended (a zombie has) or never was. With the pid it names one process,
// so a reused pid is seen as another.
uint64_t HostProcessStartTime(DWORD pid);

// The device path of the running program (GetModuleFileNameW(NULL)).
std::u16string OwnProgramPath();

}  // namespace platform
