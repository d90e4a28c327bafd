// The device root: the one host folder that holds the device's file system,
// its registry, board state and bus. Every platform area resolves device
// paths through here.
#pragma once

#include <string>
#include <string_view>

#include "kernel/types.h"

namespace platform {

// The root folder on the host (absolute, no trailing slash). Chosen by
// SetDeviceRoot, else OMNIDECK_ROOT, else ~/.local/share/omnideck/root.
const std::string& DeviceRoot();
void SetDeviceRoot(const std::string& hostPath);
// Takes "--root DIR" or "--root=DIR" out of argv, if present. A --root
// without a folder ("--root", "--root ''", "--root=") ends the program with a
// message and status 2. A root that did not exist is made, and said so on stderr.
void TakeRootArgument(int& argc, char** argv);
// Why the root cannot be used (it, or its device or platform folder, is
// missing, not a folder, or cannot be read), or "" when it can.
std::string DeviceRootProblem();

// Host path of a folder of the root reserved for the platform itself
// ("registry", "bus", "board", ...), made on first use.
std::string PlatformDir(std::string_view name);

// Reads one of the platform's own files (a host path under the root, as
// PlatformDir gives) whole into `out`: a regular file resolved beneath the
// root, opened without blocking, of at most `limit` bytes. False for a missing
// file, quietly (errno ENOENT); false for anything else (a FIFO, socket, device
// or folder, a link leading out of the root, a read error, more than `limit`
// bytes), with a line on the debug output naming the file and why. Either way
// the caller goes on with its defaults.
bool ReadPlatformFile(const std::string& hostPath, std::string& out, size_t limit);
// A descriptor for appending to one of the platform's own files (a log), made
// when missing; -1 without waiting when the name holds anything but a regular
// file of the root (a FIFO would hold the writer until someone reads).
int OpenPlatformFileForAppend(const std::string& hostPath);
// A descriptor for reading and writing one of the platform's own files in
// place (a state record): an existing regular file of the root, else -1.
int OpenPlatformFileForUpdate(const std::string& hostPath);

// rename(2) of `from` over `to` (host paths), 0 or -1 with errno. The file it
// replaces is let go by a thread of its own: where the file system discards
// freed blocks, freeing them holds the thread that drops the last reference
// for milliseconds, and the callers are the UI thread and holders of locks.
int RenameReplacing(const std::string& from, const std::string& to);

enum class PathStatus {
  Ok,            // hostPath names the item (which may or may not exist)
  ParentMissing, // a folder on the way does not exist
  Invalid,       // empty or malformed
  Device,        // a device name such as "COM1:" or "QBI1:"
};

struct ResolvedPath {
  PathStatus status = PathStatus::Invalid;
  std::string hostPath;   // host path, the existing spelling of every part found
  std::u16string device;  // upper-cased device name for PathStatus::Device ("COM1:")
  bool exists = false;
};

// Resolves a device path ("\SDMMC DISK\a.mp3", "DataStorage\x.cfg",
// "/ResidentFlash/System") into the root. Names match without regard to case,
// as on the device; ".." never climbs above the root, and a host-absolute
// spelling is taken as rooted at the device root.
ResolvedPath ResolveDevicePath(std::u16string_view devicePath);
// The same for a narrow (ANSI) device path.
ResolvedPath ResolveDevicePathA(std::string_view devicePath);

// UTF-16 <-> UTF-8 for host calls and debug output.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace platform
