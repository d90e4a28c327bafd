// The DirectShow thread priorities a program sets while its graph runs, and puts back after.
// The camera preview, Lenswatch and the T-DMB back end all write under the same key, so each
// gives back only the values that still hold what it wrote.
#pragma once

#include <span>
#include <vector>

#include "kernel/types.h"

struct DSHOW_PRIORITY {
  const WCHAR* name;
  DWORD value;
};

class CDShowThreadPriorities {
 public:
  explicit CDShowThreadPriorities(std::span<const DSHOW_PRIORITY> values) : m_values(values) {}

  // Writes every value under HKLM\SOFTWARE\Microsoft\DirectShow\ThreadPriority. What stood there
  // first is kept from the first write until the next Restore. FALSE when the key cannot be made.
  BOOL Write();
  // Puts back each value still holding ours, and removes the keys Write made once they are empty.
  void Restore();

 private:
  struct Saved {
    bool existed = false;
    DWORD type = 0;
    std::vector<BYTE> data;
  };
  std::span<const DSHOW_PRIORITY> m_values;
  std::vector<Saved> m_saved;
  bool m_bSaved = false;
  bool m_bDShowKeyExisted = false;
  bool m_bPriorityKeyExisted = false;
};
