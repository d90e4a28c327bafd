/*
 * Checks the coloured debug print and the thread base class. The fixture points the platform's
 * debug hook at CatchLine, which gathers lines in g_lines under g_linesLock, and Joined hands them
 * back as one string for the print tests to search. The hook goes in after the base set-up and
 * comes out before the base tear-down. The thread tests work on real handles and don't look at the
 * gathered lines.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "device_test.h"
#include "kernel/debug.h"
#include "kernel/object.h"
#include "kernel/sync.h"
#include "kernel/threads.h"
#include "tdmb/tdmb_base.h"

namespace {

std::mutex g_linesLock;
std::vector<std::string> g_lines;

void CatchLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(g_linesLock);
  g_lines.emplace_back(line);
}

class TdmbBaseTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    hutest::DeviceTest::SetUp();
    g_lines.clear();
    platform::SetDebugHook(&CatchLine);
  }
  void TearDown() override {
    platform::SetDebugHook(nullptr);
    hutest::DeviceTest::TearDown();
  }
  static std::string Joined() {
    std::lock_guard<std::mutex> lock(g_linesLock);
    std::string all;
    // Glued without separators, so a search still matches when one print reaches the hook in
    // several pieces.
    for (const auto& l : g_lines) all += l;
    return all;
  }
};

TEST_F(TdmbBaseTest, ColourPrintWrapsTheLineInEscapes) {
  DbgPrintColor(42, u"scan %d of %s", 3, u"KBS");
  EXPECT_NE(Joined().find("\033[42m scan 3 of KBS \033[0m"), std::string::npos);
}

TEST_F(TdmbBaseTest, ColourZeroResetsBeforeTheTextToo) {
  DbgPrintColor(0, u"x");
  EXPECT_NE(Joined().find("\033[0m x \033[0m"), std::string::npos);
}

TEST_F(TdmbBaseTest, LongTextIsCutAt255Characters) {
  std::u16string text(300, u'a');
  DbgPrintColor(31, u"%s", text.c_str());
  std::string all = Joined();
  EXPECT_NE(all.find("\033[31m " + std::string(255, 'a') + " \033[0m"), std::string::npos);
  // Rules out an uncut copy anywhere in the output: 45 of the 300 letters must be gone.
  EXPECT_EQ(all.find(std::string(256, 'a')), std::string::npos);
}

class CountingThread : public CTDMBThread {
 public:
  std::atomic<int> runs{0};
  HANDLE Handle() const { return m_hThread; }

 protected:
  DWORD RunThread() override {
    ++runs;
    return 7;
  }
};

TEST_F(TdmbBaseTest, SecondCreateStartsNoThreadEvenAfterTheFirstEnded) {
  CountingThread t;
  ASSERT_EQ(t.Create(), 1);
  // Waiting first proves the thread has ended, so the refusal below can't come from one still
  // running.
  ASSERT_EQ(WaitForSingleObject(t.Handle(), INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t.Handle(), &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(t.Create(), 0);
  EXPECT_EQ(t.runs.load(), 1);
  CloseHandle(t.Handle());
}

TEST_F(TdmbBaseTest, IsSignaledDoesNotWait) {
  // Manual-reset and not yet set: a check that waited without limit would hang on the first call.
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(CTDMBThread::IsSignaled(ev), 0);
  SetEvent(ev);
  EXPECT_EQ(CTDMBThread::IsSignaled(ev), 1);
  CloseHandle(ev);
}

}  // namespace
