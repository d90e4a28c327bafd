// A record replaced in a loop and killed at random moments reads back as the
// old record or the new one, whole, every time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <random>
#include <string>

#include "device_test.h"
#include "kernel/devroot.h"
#include "kernel/files.h"

namespace {

class RecordPowerLossTest : public hutest::DeviceTest {
 protected:
  // Large enough that a kill often lands inside a write.
  static std::string Record(char fill) { return std::string(1 << 20, fill); }

  // What a reader finds: the record, else (as the shell's reader does) a lone complete `.new`.
  std::string ReadBack() {
    if (HostExists("DataStorage/rec.cfg")) return ReadHostFile("DataStorage/rec.cfg");
    return ReadHostFile("DataStorage/rec.cfg.new");
  }

  // A child writes records of `fills` in turn until killed after `delayUs`.
  void KillWhileWriting(const std::string& fills, unsigned delayUs) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (size_t i = 0;; ++i) {
        std::string r = Record(fills[i % fills.size()]);
        platform::ReplaceRecordFile(u"\\DataStorage\\rec.cfg", r.data(), DWORD(r.size()));
      }
    }
    usleep(delayUs);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
  }

  static bool Whole(const std::string& r, const std::string& fills) {
    if (r.size() != (1u << 20)) return false;
    if (fills.find(r[0]) == std::string::npos) return false;
    return r.find_first_not_of(r[0]) == std::string::npos;
  }
};

TEST_F(RecordPowerLossTest, AKillAtAnyMomentLeavesTheOldOrTheNewRecord) {
  std::string first = Record('A');
  ASSERT_TRUE(platform::ReplaceRecordFile(u"\\DataStorage\\rec.cfg", first.data(), DWORD(first.size())));
  std::mt19937 rng(15);
  for (int trial = 0; trial < 100 && !HasFailure(); ++trial) {
    SCOPED_TRACE(trial);
    KillWhileWriting("BCD", rng() % 20000);
    EXPECT_TRUE(Whole(ReadBack(), "ABCD"));
  }
}

TEST_F(RecordPowerLossTest, AWriteAfterAnInterruptedOneKeepsTheLastGoodCopy) {
  std::mt19937 rng(16);
  for (int trial = 0; trial < 20 && !HasFailure(); ++trial) {
    SCOPED_TRACE(trial);
    // An older writer stopped after removing the record: only its complete `.new` is left.
    std::remove(HostPath("DataStorage/rec.cfg").c_str());
    WriteHostFile("DataStorage/rec.cfg.new", Record('N'));
    KillWhileWriting("XY", rng() % 5000);
    EXPECT_TRUE(Whole(ReadBack(), "NXY"));
  }
  // And a write that completes replaces it for good.
  std::string last = Record('Z');
  ASSERT_TRUE(platform::ReplaceRecordFile(u"\\DataStorage\\rec.cfg", last.data(), DWORD(last.size())));
  EXPECT_EQ(ReadHostFile("DataStorage/rec.cfg"), last);
  EXPECT_FALSE(HostExists("DataStorage/rec.cfg.new"));
}

// A record saved with the bytes it holds is left as it is (the flash is not
// written); any other bytes replace it, and a stale `.new` beside it still goes.
TEST_F(RecordPowerLossTest, SavingTheSameBytesWritesNothingAndOtherBytesReplaceTheRecord) {
  auto inode = [&] {
    struct stat st {};
    return stat(HostPath("DataStorage/rec.cfg").c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  auto save = [](const std::string& bytes) {
    return platform::ReplaceRecordFile(u"\\DataStorage\\rec.cfg", bytes.data(), DWORD(bytes.size())) != FALSE;
  };
  ASSERT_TRUE(save("abc"));
  const ino_t first = inode();
  ASSERT_NE(first, ino_t(0));
  const struct {
    const char* bytes;
    bool rewritten;
  } cases[] = {{"abc", false}, {"abcd", true}, {"abcd", false}, {"abce", true}, {"ab", true}, {"", true}, {"", false}};
  ino_t before = first;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.bytes + "\"");
    ASSERT_TRUE(save(c.bytes));
    EXPECT_EQ(ReadHostFile("DataStorage/rec.cfg"), c.bytes);
    EXPECT_EQ(inode() != before, c.rewritten);
    EXPECT_FALSE(HostExists("DataStorage/rec.cfg.new"));
    before = inode();
  }
  WriteHostFile("DataStorage/rec.cfg", "same");
  WriteHostFile("DataStorage/rec.cfg.new", "stale");
  ASSERT_TRUE(save("same"));
  EXPECT_EQ(ReadHostFile("DataStorage/rec.cfg"), "same");
  EXPECT_FALSE(HostExists("DataStorage/rec.cfg.new"));
}

// An unchanged save flushes the folder once for a name not known to be on the
// disk (written by other means, or a file moved there), and marks the file so
// later unchanged saves need not; the mark names the record, so it does not
// travel with the file to another name.
TEST_F(RecordPowerLossTest, AnUnchangedSaveFlushesANameNotKnownToBeOnTheDiskOnce) {
  auto mark = [&](const std::string& relative) {
    char value[4096];
    ssize_t n = getxattr(HostPath(relative).c_str(), "user.name-flushed", value, sizeof value);
    return n < 0 ? std::string() : std::string(value, size_t(n));
  };
  auto save = [](const char16_t* path, const std::string& bytes) {
    return platform::ReplaceRecordFile(path, bytes.data(), DWORD(bytes.size())) != FALSE;
  };
  ASSERT_TRUE(save(u"\\DataStorage\\rec.cfg", "abc"));
  EXPECT_EQ(mark("DataStorage/rec.cfg"), HostPath("DataStorage/rec.cfg"));

  WriteHostFile("DataStorage/plain.cfg", "xyz");  // as a writer killed before its flush leaves it
  EXPECT_EQ(mark("DataStorage/plain.cfg"), "");
  ASSERT_TRUE(save(u"\\DataStorage\\plain.cfg", "xyz"));
  EXPECT_EQ(mark("DataStorage/plain.cfg"), HostPath("DataStorage/plain.cfg"));

  ASSERT_EQ(std::rename(HostPath("DataStorage/rec.cfg").c_str(), HostPath("DataStorage/moved.cfg").c_str()), 0);
  EXPECT_EQ(mark("DataStorage/moved.cfg"), HostPath("DataStorage/rec.cfg"));
  ASSERT_TRUE(save(u"\\DataStorage\\moved.cfg", "abc"));
  EXPECT_EQ(ReadHostFile("DataStorage/moved.cfg"), "abc");
  EXPECT_EQ(mark("DataStorage/moved.cfg"), HostPath("DataStorage/moved.cfg"));
}

TEST_F(RecordPowerLossTest, RefusedTargetsLeaveEverythingAsItWas) {
  ASSERT_EQ(hutest::RunCommand("mkdir -p '" + HostPath("DataStorage/dir.cfg") + "' && mkfifo '" +
                               HostPath("DataStorage/fifo.cfg") + "'"),
            0);
  const struct {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"\\DataStorage\\dir.cfg", ERROR_ACCESS_DENIED},
      {u"\\DataStorage\\fifo.cfg", ERROR_ACCESS_DENIED},
      {u"\\NoSuchFolder\\x.cfg", ERROR_PATH_NOT_FOUND},
      {u"\\DataStorage\\a?b.cfg", ERROR_INVALID_NAME},
      {u"COM1:", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.path));
    EXPECT_FALSE(platform::ReplaceRecordFile(c.path, "x", 1));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(HostExists("DataStorage/dir.cfg"));
}

}  // namespace
