// Internals shared by the board's source files.
#pragma once

#include <string>

#include "board/board.h"

namespace platform::board::detail {

std::string Hex(uint32_t v);
// Records a call and gives `ok` back, so each export ends in one line.
BOOL Logged(std::string_view name, const std::string& args, BOOL ok);
void RegisterDrivers();
void RegisterLibraries();
void RequestReset();

// The board's folder of this root, named without making it (the lock makes it
// when it is missing).
std::string BoardDir();

// Holds the board's lock file for one read or change, across processes. A
// thread that holds it already holds it on, so a change and its record can
// share one hold; the inner holds take no second lock.
class BoardLock {
 public:
  BoardLock();
  ~BoardLock();
  // 0 when held, else the errno of the failed open.
  int error() const { return m_error; }
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

 private:
  int m_fd = -1;
  int m_error = 0;
  bool m_outer = false;
};

}  // namespace platform::board::detail
