/*
 * Runs the serial port layer against a pseudo-terminal: the fixture keeps the master side as the
 * far end of the line and maps COM1 to the slave's path. Bytes written to the master reach the
 * port's queue through a background thread, so tests wait in real time until the queue holds them
 * and then call the port. Time-outs of reads and writes run on a virtual clock, which a test moves
 * forward once another thread sleeps towards a deadline. A test opens the port before it sets the
 * state, time-outs or mask, since those calls act on the open handle.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "device_test.h"
#include "kernel/clock.h"
#include "kernel/errors.h"
#include "kernel/object.h"
#include "serial/serial.h"
#include "kernel/files.h"
#include "kernel/sync.h"

namespace {

class SerialTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::serial::RegisterPorts();
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(m_master, 0);
    ASSERT_EQ(grantpt(m_master), 0);
    ASSERT_EQ(unlockpt(m_master), 0);
    // The far end raw, so bytes cross unchanged.
    termios t;
    tcgetattr(m_master, &t);
    cfmakeraw(&t);
    tcsetattr(m_master, TCSANOW, &t);
    // Comes after unlockpt, because a slave that is still locked cannot be opened. Mapping just
    // records the path here; the device itself is opened by Open.
    platform::serial::MapPort(1, ptsname(m_master));
  }
  void TearDown() override {
    // A test that closes the port itself must put INVALID_HANDLE_VALUE back in m_port, or the
    // handle would be closed a second time here.
    if (m_port != INVALID_HANDLE_VALUE) CloseHandle(m_port);
    if (m_master >= 0) close(m_master);
    DeviceTest::TearDown();
  }
  // Overwrites m_port, so a handle from an earlier call has to be closed first. 0xC0000000 is
  // GENERIC_READ | GENERIC_WRITE.
  HANDLE Open(DWORD flags = 0) {
    m_port = platform::OpenDevice(u"COM1:", 0xC0000000, 0, flags);
    EXPECT_NE(m_port, INVALID_HANDLE_VALUE);
    return m_port;
  }
  // Reads the current state first and changes only the named fields, so the rest of the DCB goes
  // back as the port gave it.
  void Set9600_8N1() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(m_port, &dcb));
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    ASSERT_TRUE(SetCommState(m_port, &dcb));
  }
  // Drops the success flag and gives the count alone. Tests that need the flag, such as the one
  // for a pending read, call the device directly.
  DWORD Read(void* buf, DWORD size, LPOVERLAPPED ov = nullptr) {
    DWORD got = 0;
    platform::DeviceFromHandle(m_port)->Read(buf, size, &got, ov);
    return got;
  }
  DWORD Write(const char* text) {
    DWORD put = 0;
    EXPECT_TRUE(platform::DeviceFromHandle(m_port)->Write(text, DWORD(strlen(text)), &put, nullptr));
    return put;
  }
  void FarEndSends(const char* text) { ASSERT_EQ(write(m_master, text, strlen(text)), ssize_t(strlen(text))); }
  // The port's own thread takes bytes from the host device; wait (real time, bounded) for them.
  // Gives the comm errors seen on the way.
  DWORD WaitQueued(DWORD n) {
    // ClearCommError resets the errors it reports, so they are gathered over all rounds; an
    // overrun seen in an early round would otherwise be lost to the caller.
    DWORD errors = 0;
    for (int i = 0; i < 500; ++i) {
      COMSTAT st{};
      DWORD err = 0;
      ClearCommError(m_port, &err, &st);
      errors |= err;
      // cbInQue counts what is still unread, so n is the total in the queue and not the number of
      // new bytes.
      if (st.cbInQue >= n) return errors;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "bytes never arrived";
    return errors;
  }
  // Advances virtual time once a waiter is sleeping towards a deadline.
  void AdvanceWhenWaiting(uint64_t ms) {
    // UINT64_MAX means that nobody sleeps towards a deadline yet. Advancing too early would let
    // the waiter count its time-out from the later time, and it would then sleep on with nobody to
    // move the clock.
    for (int i = 0; i < 1000 && platform::clock::NextDeadline() == UINT64_MAX; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    platform::clock::Advance(ms);
  }

  // Stays -1 if posix_openpt was never reached, which keeps TearDown from closing a descriptor it
  // does not have.
  int m_master = -1;
  HANDLE m_port = INVALID_HANDLE_VALUE;
};

// A port without a mapping and a port mapped to a path that does not exist both fail to open.
TEST_F(SerialTest, UnmappedPortIsMissing) {
  SetLastError(0);
  EXPECT_EQ(platform::OpenDevice(u"COM3:", 0xC0000000, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  platform::serial::MapPort(3, "/dev/no-such-tty");
  EXPECT_EQ(platform::OpenDevice(u"COM3:", 0xC0000000, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::serial::MappedPort(1), ptsname(m_master));
}

TEST_F(SerialTest, BytesCrossBothWaysAt9600_8N1) {
  Open();
  Set9600_8N1();
  DCB dcb{};
  GetCommState(m_port, &dcb);
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.ByteSize, 8);
  termios t;
  tcgetattr(m_master, &t);
  EXPECT_EQ(Write("$GPRMC,1*00\r\n"), 13u);
  char buf[64] = {};
  pollfd pf{m_master, POLLIN, 0};
  // The bytes pass through the host in real time, so poll gives them up to two seconds before the
  // read.
  ASSERT_EQ(poll(&pf, 1, 2000), 1);
  EXPECT_EQ(read(m_master, buf, sizeof buf), 13);
  EXPECT_STREQ(buf, "$GPRMC,1*00\r\n");

  // An interval of 0xFFFFFFFF with both read totals at zero makes a read return what is queued
  // without waiting. That is why WaitQueued has to come before the reads: of ten bytes the first
  // read takes 4 and the second, asking for 32, gets the other 6.
  COMMTIMEOUTS to{0xFFFFFFFF, 0, 0, 2, 0};
  ASSERT_TRUE(SetCommTimeouts(m_port, &to));
  FarEndSends("0123456789");
  WaitQueued(10);
  char in[32] = {};
  EXPECT_EQ(Read(in, 4), 4u);
  EXPECT_EQ(Read(in + 4, 32), 6u);
  EXPECT_STREQ(in, "0123456789");
  EXPECT_EQ(Read(in, 32), 0u);  // returns at once with nothing waiting
}

// Nothing makes sure that the waiter is already waiting when "A" is sent. A character that arrives
// first must still end the wait, or the join would hang.
TEST_F(SerialTest, WaitCommEventWakesOnReceivedCharacter) {
  Open();
  ASSERT_TRUE(SetCommMask(m_port, EV_RXCHAR));
  std::atomic<DWORD> got{0xFFFF};
  std::thread waiter([&] {
    DWORD ev = 0;
    WaitCommEvent(m_port, &ev, nullptr);
    got = ev;
  });
  // A write from this thread goes through while the other waits.
  EXPECT_EQ(Write("x"), 1u);
  FarEndSends("A");
  waiter.join();
  EXPECT_EQ(got.load(), DWORD(EV_RXCHAR));
}

TEST_F(SerialTest, SetCommMaskFromAnotherThreadEndsThePendingWait) {
  Open();
  ASSERT_TRUE(SetCommMask(m_port, EV_RXCHAR));
  std::atomic<bool> done{false};
  std::atomic<DWORD> got{0xFFFF};
  std::thread waiter([&] {
    // Starts at a value no mask gives, so the zero checked at the end must have been written by
    // WaitCommEvent.
    DWORD ev = 0xFFFF;
    WaitCommEvent(m_port, &ev, nullptr);
    got = ev;
    done = true;
  });
  // Real time for the waiter to enter its wait; it also shows that the wait does not end by
  // itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  SetCommMask(m_port, 0);
  waiter.join();
  EXPECT_EQ(got.load(), 0u);
}

TEST_F(SerialTest, ReadTimeOutReturnsTheBytesThatCame) {
  Open();
  // The total for a read is multiplier times bytes asked plus constant: 0 * 10 + 100 = 100 ms.
  // Three of the ten bytes are there, so the read sleeps until the clock has moved by that much.
  COMMTIMEOUTS to{0, 0, 100, 0, 1000};
  ASSERT_TRUE(SetCommTimeouts(m_port, &to));
  FarEndSends("abc");
  WaitQueued(3);
  std::atomic<DWORD> got{0xFFFF};
  char buf[16] = {};
  std::thread reader([&] { got = Read(buf, 10); });
  AdvanceWhenWaiting(100);
  reader.join();
  EXPECT_EQ(got.load(), 3u);
  EXPECT_STREQ(buf, "abc");
}

TEST_F(SerialTest, IntervalTimeOutEndsAReadBetweenBytes) {
  Open();
  // Only the interval is set: once a byte is there, 3 ms without another end the read. "q" is
  // queued beforehand, so the gap is already being timed when the clock moves.
  COMMTIMEOUTS to{3, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(m_port, &to));
  FarEndSends("q");
  WaitQueued(1);
  std::atomic<DWORD> got{0xFFFF};
  char buf[16] = {};
  std::thread reader([&] { got = Read(buf, 16); });
  AdvanceWhenWaiting(3);
  reader.join();
  EXPECT_EQ(got.load(), 1u);
}

TEST_F(SerialTest, OverlappedReadPendsUntilBytesCome) {
  Open(FILE_FLAG_OVERLAPPED);
  COMMTIMEOUTS to{0, 0, 0, 0, 0};  // wait for every byte asked
  ASSERT_TRUE(SetCommTimeouts(m_port, &to));
  // The OVERLAPPED and the buffer belong to the pending read until it completes, so both must
  // outlive the call that started it.
  OVERLAPPED ov{};
  char buf[8] = {};
  DWORD got = 0;
  SetLastError(0);
  EXPECT_FALSE(platform::DeviceFromHandle(m_port)->Read(buf, 4, &got, &ov));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
  // Without waiting the result is still incomplete; the later call with TRUE blocks until all four
  // bytes have come.
  EXPECT_FALSE(GetOverlappedResult(m_port, &ov, &got, FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_INCOMPLETE));
  FarEndSends("wxyz");
  EXPECT_TRUE(GetOverlappedResult(m_port, &ov, &got, TRUE));
  EXPECT_EQ(got, 4u);
  EXPECT_STREQ(buf, "wxyz");
}

TEST_F(SerialTest, WriteToAFarEndThatStopsReadingEndsAtItsTimeOutWithWhatWent) {
  const DWORD size = 1u << 17;  // more than the line holds
  std::vector<char> bytes(size, 'w');
  // The deadline is multiplier * size + constant. With size 131072 the second case gives 1 *
  // 131072 + 50 = 131122 ms; with both at zero there is no time-out at all.
  struct Case {
    DWORD multiplier, constant;
    uint64_t deadline;  // 0: none, the write waits for every byte
  } cases[] = {{0, 200, 200}, {1, 50, size + 50}, {0, 0, 0}};
  for (const Case& c : cases) {
    Open();
    COMMTIMEOUTS to{0, 0, 0, c.multiplier, c.constant};
    ASSERT_TRUE(SetCommTimeouts(m_port, &to));
    std::atomic<bool> done{false};
    // A plain variable shared with the writer thread; it may be read only after the join.
    DWORD put = 0;
    std::thread writer([&] {
      platform::DeviceFromHandle(m_port)->Write(bytes.data(), size, &put, nullptr);
      done = true;
    });
    size_t read = 0;
    char buf[4096];
    // Stops when the line has been quiet for pollMs or all bytes have come. The local count named
    // read hides the system call, hence ::read.
    auto drain = [&](int pollMs) {
      pollfd pf{m_master, POLLIN, 0};
      while (poll(&pf, 1, pollMs) == 1) {
        ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0) break;
        read += size_t(n);
        if (read >= size) break;
      }
    };
    if (c.deadline) {
      // Stops one millisecond short of the deadline, at 199 for the first case, then takes the
      // last one, which pins the time-out to the exact millisecond.
      AdvanceWhenWaiting(c.deadline - 1);
      EXPECT_FALSE(done.load()) << c.constant << " a millisecond before its time-out";
      platform::clock::Advance(1);
      writer.join();
      // The line's buffers take some bytes, but with nobody reading they cannot hold all of them.
      EXPECT_GT(put, 0u);
      EXPECT_LT(put, size);
      drain(200);  // real time, bounded: what went is in the line's buffers
      EXPECT_EQ(read, put) << c.constant;
    } else {
      drain(2000);  // the far end reads again: the rest goes
      writer.join();
      EXPECT_EQ(put, size);
      EXPECT_EQ(read, size_t(size));
    }
    // The next case opens the port anew with its own time-outs, so this handle has to be gone
    // first.
    CloseHandle(m_port);
    m_port = INVALID_HANDLE_VALUE;
  }
}

TEST_F(SerialTest, PurgeClearsTheQueueAndBadCallsFail) {
  Open();
  FarEndSends("junk");
  WaitQueued(4);
  EXPECT_TRUE(PurgeComm(m_port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT));
  COMSTAT st{};
  DWORD err = 0;
  EXPECT_TRUE(ClearCommError(m_port, &err, &st));
  EXPECT_EQ(st.cbInQue, 0u);
  // 0x10 lies outside the four purge flags, which together make 0x0F.
  EXPECT_FALSE(PurgeComm(m_port, 0x10));
  EXPECT_TRUE(EscapeCommFunction(m_port, SETDTR));
  EXPECT_TRUE(EscapeCommFunction(m_port, CLRDTR));
  EXPECT_FALSE(EscapeCommFunction(m_port, 77));
  DCB dcb{};
  GetCommState(m_port, &dcb);
  // The rest of the DCB is what the port itself reported, so the byte size alone can be the cause
  // of the refusal.
  dcb.ByteSize = 9;
  EXPECT_FALSE(SetCommState(m_port, &dcb));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(SerialTest, QueueOverflowIsReportedAndDropsTheRest) {
  Open();
  ASSERT_TRUE(SetupComm(m_port, 8, 8));
  FarEndSends("0123456789ABCDEF");
  DWORD err = WaitQueued(8);
  // The queue is full after eight of the sixteen bytes; the pause lets the others arrive and
  // overflow it. Either ClearCommError call may be the one that picks up the error, so both
  // results are joined.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  COMSTAT st{};
  DWORD more = 0;
  ClearCommError(m_port, &more, &st);
  err |= more;
  EXPECT_EQ(st.cbInQue, 8u);
  EXPECT_EQ(err & CE_RXOVER, DWORD(CE_RXOVER));
}

TEST_F(SerialTest, OpenWithoutAccessOnlyKeepsTheDriverLoaded) {
  HANDLE h = platform::OpenDevice(u"COM1:", 0, 0, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DCB dcb{};
  EXPECT_FALSE(GetCommState(h, &dcb));
  // The data port opens beside it.
  Open();
  EXPECT_TRUE(GetCommState(m_port, &dcb));
  // A second data open of the same port is refused.
  EXPECT_EQ(platform::OpenDevice(u"COM1:", 0xC0000000, 0, 0), INVALID_HANDLE_VALUE);
  // TearDown knows just the handle in m_port, so this one is closed by hand.
  CloseHandle(h);
}

TEST_F(SerialTest, SocatPairCarriesBytes) {
  ASSERT_TRUE(hutest::HaveTool("socat")) << "socat is missing (Debian package socat)";
  std::string a = Root() + "/ttyA", b = Root() + "/ttyB";
  // socat runs in the background with its output discarded, so pid holds what echo prints: the
  // process id for the kill at the end.
  std::string cmd = "socat pty,raw,echo=0,link=" + a + " pty,raw,echo=0,link=" + b + " >/dev/null 2>&1 & echo $!";
  std::string pid;
  ASSERT_EQ(hutest::RunCommand(cmd, &pid), 0);
  // socat makes the links some time after the shell returns; both must exist before the ports are
  // opened.
  for (int i = 0; i < 5000 && (access(a.c_str(), F_OK) || access(b.c_str(), F_OK)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  platform::serial::MapPort(2, a);
  platform::serial::MapPort(3, b);
  HANDLE p2 = platform::OpenDevice(u"COM2:", 0xC0000000, 0, 0);
  HANDLE p3 = platform::OpenDevice(u"COM3:", 0xC0000000, 0, 0);
  ASSERT_NE(p2, INVALID_HANDLE_VALUE);
  ASSERT_NE(p3, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  platform::DeviceFromHandle(p2)->Write("ping", 4, &n, nullptr);
  char buf[8] = {};
  COMMTIMEOUTS to{0xFFFFFFFF, 0, 0, 0, 0};
  SetCommTimeouts(p3, &to);
  DWORD total = 0;
  // Reads return at once here, so the loop gathers "ping" in whatever pieces it comes. Asking for
  // 4 - total keeps the last byte of buf zero for the string comparison.
  for (int i = 0; i < 5000 && total < 4; ++i) {
    platform::DeviceFromHandle(p3)->Read(buf + total, 4 - total, &n, nullptr);
    total += n;
    if (total < 4) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_STREQ(buf, "ping");
  CloseHandle(p2);
  CloseHandle(p3);
  hutest::RunCommand("kill " + pid);
}

TEST_F(SerialTest, ReceiverPortThroughCreateFileWithAnOverlappedReadAndItsEvent) {
  HANDLE port = CreateFileW(u"COM1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  // Handing the handle to the fixture lets the helpers work on it and TearDown close it.
  m_port = port;
  Set9600_8N1();
  COMMTIMEOUTS to{0, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port, &to));
  // Manual reset and not signalled at first, so waiting on the event does not use up its signal.
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED ov{};
  ov.hEvent = ev;
  char buf[16] = {};
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(port, buf, 6, &got, &ov));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
  EXPECT_EQ(WaitForSingleObject(ev, 0), DWORD(WAIT_TIMEOUT));
  // A plain write on the overlapped handle goes through meanwhile.
  DWORD put = 0;
  EXPECT_TRUE(WriteFile(port, "$PUNV\r\n", 7, &put, nullptr));
  EXPECT_EQ(put, 7u);
  FarEndSends("$GPGGA");
  // From here waits run in real time, so the 5000 ms bound can expire by itself; nobody would move
  // the virtual clock while this thread waits.
  platform::clock::UseRealTime();
  EXPECT_EQ(WaitForSingleObject(ev, 5000), DWORD(WAIT_OBJECT_0));
  EXPECT_TRUE(GetOverlappedResult(port, &ov, &got, FALSE));
  EXPECT_EQ(got, 6u);
  EXPECT_STREQ(buf, "$GPGGA");
  CloseHandle(ev);
}

}  // namespace
