// Things a card or a root may hold in the place of a file: FIFOs, a socket,
// links to a device or out of the root, a folder, a huge sparse file and a
// file no one may read. Each is made at a host path and undone when its holder goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace hutest {

enum class OddKind {
  FifoNoWriter,
  FifoIdleWriter,  // a writer holds it open and writes nothing
  Socket,
  DevZeroLink,
  LinkOutOfRoot,  // to a readable file beside the root's device and platform folders
  Folder,
  SparseFiveGigabytes,
  Unreadable,  // mode 000 (root reads it all the same)
};

struct OddFile {
  OddKind kind;
  std::string path;
  int heldFd = -1;  // the idle writer or the bound socket
  ~OddFile();
};

const char* OddName(OddKind kind);
std::vector<OddKind> AllOddKinds();
// Makes `kind` at `hostPath` (its folder made first, whatever was there removed);
// `outside` is the file a link out of the root points at. Null on failure.
std::unique_ptr<OddFile> MakeOdd(OddKind kind, const std::string& hostPath, const std::string& outside);

}  // namespace hutest
