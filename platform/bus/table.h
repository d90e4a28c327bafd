// Internals of the bus: the root's table of processes and windows, kept in
// one file replaced whole under the bus lock.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bus/manager.h"

namespace platform::bus::detail {

struct ProcessRecord {
  uint32_t pid;
  uint32_t slot;
  uint64_t startTime;  // the host's start time of the process, so a reused pid is seen as another
};
static_assert(sizeof(ProcessRecord) == 16);

constexpr uint32_t kWindowVisible = 1;
constexpr uint32_t kWindowTopmost = 2;

struct WindowRecord {
  uint32_t hwnd;
  uint32_t pid;
  uint32_t tid;
  uint32_t flags;
  int32_t left, top, right, bottom;
  uint16_t title[kMaxTitle + 1];
  uint16_t cls[kMaxClass + 1];
};
static_assert(sizeof(WindowRecord) == 32 + 256 + 128);

struct TableHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t processCount;
  uint32_t windowCount;
  uint32_t foreground;
  uint32_t reserved;
};
static_assert(sizeof(TableHeader) == 24);

struct Table {
  std::vector<ProcessRecord> processes;
  std::vector<WindowRecord> windows;  // top of the z-order first
  uint32_t foreground = 0;
};

// <root>/platform/bus of the current root (made by Join, not here).
std::string BusDir();
bool Alive(const ProcessRecord& p);
// A snapshot of the table with the entries of dead processes left out.
Table ReadLive();
// Changes the table under the bus lock; dead entries are reaped on the way.
bool Mutate(const std::function<void(Table&)>& change);
// Decodes a table file; false when it is malformed (then treated as empty).
bool DecodeTable(const std::string& bytes, Table* out);

}  // namespace platform::bus::detail
