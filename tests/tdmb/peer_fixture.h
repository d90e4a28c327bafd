// Tests across processes: the test joins the bus of its own root and starts
// the stand-in peers (Feedsift, the navigation window) mapped in the root's
// program table. Peers run on their own clocks, so waits poll in real time.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "bus/bus.h"
#include "device_test.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "user/windows.h"

namespace tdmbtest {

inline const char16_t kNavoPath[] = u"\\ResidentFlash\\Navo\\Navo.exe";
inline const char16_t kFeedsiftPath[] = u"\\ResidentFlash\\System\\Feedsift.exe";

// One WM_COPYDATA as a peer noted it.
struct CopyNote {
  unsigned long long wParam = 0, dwData = 0, cbData = 0;
  std::string bytes;
};

class PeerTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    hutest::DeviceTest::SetUp();
    ASSERT_TRUE(platform::bus::Join());
    ASSERT_TRUE(platform::RegisterProgram(kNavoPath, HU_TDMB_PEER));
    ASSERT_TRUE(platform::RegisterProgram(kFeedsiftPath, HU_TDMB_PEER));
    platform::board::ClearCallLog();
    Lines().clear();
    platform::SetDebugHook(&CatchLine);
  }
  void TearDown() override {
    for (auto& p : m_peers) Kill(p);
    platform::SetDebugHook(nullptr);
    platform::bus::Leave();  // the next test joins the bus of its own root
    hutest::DeviceTest::TearDown();
  }

  // Starts a peer and waits for its window.
  PROCESS_INFORMATION StartPeer(const char16_t* devicePath, const char16_t* title) {
    PROCESS_INFORMATION pi{};
    WCHAR args[] = u"";
    EXPECT_TRUE(CreateProcessW(devicePath, args, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_TRUE(Eventually([&] { return FindWindowW(nullptr, title) != nullptr; }));
    m_peers.push_back(pi);
    return pi;
  }
  void Kill(PROCESS_INFORMATION& pi) {
    if (!pi.hProcess) return;
    TerminateProcess(pi.hProcess, 9);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    pi = {};
  }
  void KillAll() {
    for (auto& p : m_peers) Kill(p);
  }

  // Polls until the condition holds or twenty seconds pass.
  template <class F>
  static bool Eventually(F condition) {
    for (int i = 0; i < 2000; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
  }

  std::string Note(const std::string& name) { return ReadHostFile(name); }
  std::vector<CopyNote> CopyNotes(const std::string& peer) {
    std::string all = HostExists(peer + ".copydata") ? ReadHostFile(peer + ".copydata") : "";
    std::vector<CopyNote> notes;
    size_t pos = 0;
    while (pos < all.size()) {
      size_t eol = all.find('\n', pos);
      if (eol == std::string::npos) break;
      CopyNote n;
      if (std::sscanf(all.substr(pos, eol - pos).c_str(), "%llu %llu %llu", &n.wParam, &n.dwData, &n.cbData) != 3)
        break;
      if (all.size() - (eol + 1) < n.cbData) break;  // still being written
      n.bytes = all.substr(eol + 1, n.cbData);
      pos = eol + 1 + n.cbData;
      notes.push_back(std::move(n));
    }
    return notes;
  }
  bool WaitForCopyNotes(const std::string& peer, size_t count) {
    return Eventually([&] { return CopyNotes(peer).size() >= count; });
  }

  // The decoder calls recorded since the log was cleared, as "Name args".
  static std::vector<std::string> DecoderCalls() {
    std::vector<std::string> calls;
    for (const auto& r : platform::board::ReadCallLog())
      if (r.name.rfind("Tpegdec_tdc:", 0) == 0 || r.name.rfind("Tdcdec:", 0) == 0)
        calls.push_back(r.name + (r.args.empty() ? "" : " " + r.args));
    return calls;
  }

  static std::string DebugText() {
    std::lock_guard<std::mutex> lock(LinesLock());
    return Lines();
  }

 private:
  static std::mutex& LinesLock() {
    static std::mutex m;
    return m;
  }
  static std::string& Lines() {
    static std::string lines;
    return lines;
  }
  static void CatchLine(std::string_view line) {
    std::lock_guard<std::mutex> lock(LinesLock());
    Lines() += line;
    Lines() += '\n';
  }

  std::vector<PROCESS_INFORMATION> m_peers;
};

}  // namespace tdmbtest
