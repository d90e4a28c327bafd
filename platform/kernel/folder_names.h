// A folder's listing by names and attributes alone (kernel/files.h has the
// find records with sizes and times).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/types.h"

namespace platform {

// A folder's entries by name and attributes alone, for walks over many
// folders: no sizes or times are read, so a plain entry costs no host call of
// its own. The folder stays open while the listing lives, so the folders
// below it are listed from it.
class FolderNames {
 public:
  struct Entry {
    uint32_t at;       // the name's first character in `text`, where a zero ends it
    uint32_t length;
    DWORD attributes;  // as FindFirstFileW gives them
    uint32_t hostAt;   // the name as spelled on the host
    uint32_t hostLength;
  };
  FolderNames() = default;
  FolderNames(FolderNames&& other) noexcept;
  FolderNames& operator=(FolderNames&& other) noexcept;
  FolderNames(const FolderNames&) = delete;
  FolderNames& operator=(const FolderNames&) = delete;
  ~FolderNames();

  std::u16string_view Name(const Entry& e) const { return std::u16string_view(text).substr(e.at, e.length); }
  const WCHAR* NameZ(const Entry& e) const { return text.c_str() + e.at; }

  std::u16string text;
  std::vector<Entry> entries;

 private:
  friend struct FolderNamesAccess;
  std::string m_host;       // the folder on the host
  std::string m_hostNames;  // each name followed by a zero
  int m_fd = -1;            // the open folder
  std::shared_ptr<const void> m_attributes;  // the stored attributes as the walk began
  void Close();
};

// The entries FindFirstFileW("folder\*") hands out, in its order and with
// its attributes: a link shows as what it leads to inside the root and is left
// out when it leads out. An empty folder gives TRUE and no entries; FALSE sets
// FindFirstFileW's error for a folder it cannot list.
BOOL ListFolderNames(std::u16string_view deviceFolder, FolderNames& out);
// The same for the folder entry `folder` of `parent`, opened from the parent's
// open folder without following a link (a link is resolved beneath the root,
// as by its path), with the stored attributes as the parent read them.
BOOL ListFolderNames(const FolderNames& parent, const FolderNames::Entry& folder, FolderNames& out);

}  // namespace platform
