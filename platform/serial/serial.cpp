/*
 * Presents host terminal devices to programs as the COM1: to COM9: ports of a Win32-style serial
 * API. A text file maps port numbers to host paths; an open looks the path up, locks the device
 * and wraps it in a SerialPort. A reader thread then moves incoming bytes from the descriptor into
 * a queue, while reads, event waits and stalled writes sleep until that thread, a close, a port
 * call or a deadline ends the wait. Queue, masks and time-outs are shared under KernelLock. The C
 * functions at the end resolve a handle to its SerialPort and forward to it.
 */
#include "serial/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/sync.h"


namespace platform::serial {

// Read stores this in an OVERLAPPED's Internal while a worker still fills the buffer;
// GetOverlappedResult waits until the value changes.
constexpr ULONG_PTR kStatusPending = 0x103;

namespace {

constexpr DWORD kMaxDword = 0xFFFFFFFF;

std::string ConfigPath() { return PlatformDir("serial") + "/ports.conf"; }

// Read afresh by each open, so a new mapping counts from the next open on. The result of the file
// read is not checked: if the text stays empty, so does the map, and OpenPort finds no port.
std::map<int, std::string> ReadConfig() {
  std::map<int, std::string> ports;
  std::string text, line;
  ReadPlatformFile(ConfigPath(), text, 64 << 10);
  std::istringstream in(text);
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string name, path;
    // Skips blank lines, lines with a name but no path, and comment lines. The path ends at the
    // first white space.
    if (!(ls >> name >> path) || name[0] == '#') continue;
    for (auto& c : name) c = char(toupper(static_cast<unsigned char>(c)));
    // Takes exactly "COM", one digit and a colon, in either case: "com3: /dev/ttyS0" gives key 3,
    // while "COM10:" is passed over for its length. When a port is listed twice the later line
    // wins.
    if (name.size() == 5 && name.compare(0, 3, "COM") == 0 && name[3] >= '0' && name[3] <= '9' && name[4] == ':')
      ports[name[3] - '0'] = path;
  }
  return ports;
}

// Keeps the last entry not above the rate, so the table must stay in ascending order: 14400 passes
// 9600 but not 19200 and gives B9600. A rate above the table gets the highest entry; one below 110
// gives 0, which SetState refuses.
speed_t HostSpeed(DWORD baud) {
  // Rates the host lacks (14400, 56000) run at the next standard rate down.
  static const std::pair<DWORD, speed_t> kRates[] = {
      {110, B110},     {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
      {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
      {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
  };
  speed_t best = 0;
  for (auto [rate, code] : kRates)
    if (rate <= baud) best = code;
  return best;
}

// One open of a port. Reader and worker threads hold a bare this pointer, so Close has to join
// them before the object can go. With descriptor -1 it is only a placeholder: no thread runs, and
// CheckDevice turns I/O away.
class SerialPort : public DeviceFile {
 public:
  explicit SerialPort(int fd) : m_fd(fd) {
    std::memset(&m_dcb, 0, sizeof m_dcb);
    m_dcb.DCBlength = sizeof(DCB);
    m_dcb.BaudRate = 9600;
    m_dcb.fBinary = 1;
    m_dcb.fDtrControl = DTR_CONTROL_ENABLE;
    m_dcb.fRtsControl = RTS_CONTROL_ENABLE;
    m_dcb.ByteSize = 8;
    m_dcb.XonChar = 0x11;
    m_dcb.XoffChar = 0x13;
    m_dcb.XonLim = 512;
    m_dcb.XoffLim = 512;
    if (m_fd >= 0) {
      ApplyDcb(m_dcb);
      // Made before the thread starts, because ReadLoop uses m_wake without taking the lock. If
      // this fails m_wake stays -1 and the reader falls back to polling every 20 ms.
      m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      m_reader = std::thread([this] { ReadLoop(); });
    }
  }
  ~SerialPort() override { Close(); }

  bool HasDevice() const { return m_fd >= 0; }

  // A plain read waits on the caller's thread. An overlapped one finishes here if the queue
  // already satisfies it, and otherwise goes on in a worker.
  BOOL Read(void* buffer, DWORD size, DWORD* read, LPOVERLAPPED ov) override {
    if (!CheckDevice()) return FALSE;
    if (read) *read = 0;
    std::unique_lock<std::mutex> lock(KernelLock());
    if (ov) {
      // Queued bytes are handed over first. With 100 bytes asked and 40 queued, now is 40 and the
      // worker fills the remaining 60 from buffer + 40; its final count includes the 40.
      DWORD now = TakeNow(buffer, size, lock);
      if (now == size || ReturnsAtOnce()) return Complete(ov, now, read);
      // Waits on the port's own thread; the caller sees ERROR_IO_PENDING.
      ov->Internal = kStatusPending;
      ov->InternalHigh = now;
      // The worker keeps the caller's buffer and OVERLAPPED by pointer, so both must stay alive
      // until the read completes. It cannot touch them before this call lets go of KernelLock.
      m_workers.emplace_back([this, buffer, size, ov, now] {
        std::unique_lock<std::mutex> l(KernelLock());
        DWORD got = now + BlockingRead(static_cast<BYTE*>(buffer) + now, size - now, l);
        Complete(ov, got, nullptr);
      });
      SetLastError(ERROR_IO_PENDING);
      return FALSE;
    }
    DWORD got = BlockingRead(static_cast<BYTE*>(buffer), size, lock);
    if (read) *read = got;
    return TRUE;
  }

  // The platform's write time-out rules: the total time-out is multiplier times
  // the bytes asked plus the constant, and with both 0 a write waits until all
  // went. A write that runs out of time gives what went.
  BOOL Write(const void* buffer, DWORD size, DWORD* written, LPOVERLAPPED ov) override {
    if (!CheckDevice()) return FALSE;
    uint64_t deadline = kNoDeadline;
    {
      // The lock covers only the reading of the time-outs; the writing below runs without it, so
      // the reader thread and other calls can go on. With multiplier 2, constant 50 and 100 bytes
      // the limit is 250 ms. The product is taken in 64 bits and capped below MAXDWORD, so it
      // cannot wrap.
      std::lock_guard<std::mutex> g(KernelLock());
      const COMMTIMEOUTS& t = m_timeouts;
      if (t.WriteTotalTimeoutMultiplier || t.WriteTotalTimeoutConstant)
        deadline = DeadlineAfter(DWORD(std::min<uint64_t>(
            uint64_t(t.WriteTotalTimeoutMultiplier) * size + t.WriteTotalTimeoutConstant, kMaxDword - 1)));
    }
    DWORD put = 0;
    const BYTE* p = static_cast<const BYTE*>(buffer);
    while (put < size) {
      ssize_t n = ::write(m_fd, p + put, size - put);
      if (n > 0) {
        put += DWORD(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // The far end is not taking bytes: the reader's poll tells when it does.
        std::unique_lock<std::mutex> lock(KernelLock());
        // The generation is noted under the same lock that sets m_wantWrite, so room reported
        // after this point is not missed. The reader may already be asleep without POLLOUT in its
        // request, hence the wake.
        uint64_t gen = m_writableGeneration;
        m_wantWrite = true;
        WakeReader();
        bool ready = KernelWait(lock, deadline, [&] { return m_closed || gen != m_writableGeneration; });
        if (!ready || m_closed) break;
        continue;
      }
      break;
    }
    std::unique_lock<std::mutex> lock(KernelLock());
    if (put && (m_mask & EV_TXEMPTY)) {
      m_events |= EV_TXEMPTY;
      KernelNotifyAll();
    }
    // The write has ended by now even for an overlapped call, so its OVERLAPPED is completed at
    // once and not left pending.
    if (ov) return Complete(ov, put, written);
    if (written) *written = put;
    return TRUE;
  }

  // Must be called without KernelLock, since the threads joined here need it to see m_closed and
  // leave. Pending reads end with the bytes they have. A second call, such as the destructor's
  // after an explicit close, returns early.
  void Close() override {
    {
      std::lock_guard<std::mutex> g(KernelLock());
      if (m_closed) return;
      m_closed = true;
      KernelNotifyAll();
      WakeReader();
    }
    // The threads are joined before the descriptors are closed, so none of them can poll or read a
    // number the host has already given to another file.
    if (m_reader.joinable()) m_reader.join();
    for (auto& w : m_workers)
      if (w.joinable()) w.join();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (m_wake >= 0) ::close(m_wake);
    m_wake = -1;
  }

  // Gives the settings as asked for, not as rounded for the host: after a SetState with 14400 baud
  // this still says 14400.
  BOOL GetState(DCB* dcb) {
    std::lock_guard<std::mutex> g(KernelLock());
    *dcb = m_dcb;
    return TRUE;
  }

  BOOL SetState(const DCB& dcb) {
    // The size check also guards ApplyDcb, which indexes a four-entry table with ByteSize - 5.
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS ||
        HostSpeed(dcb.BaudRate) == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Applied before it is stored, so settings that ApplyDcb rejects never show up in GetState.
    if (!ApplyDcb(dcb)) {
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    std::lock_guard<std::mutex> g(KernelLock());
    m_dcb = dcb;
    m_dcb.DCBlength = sizeof(DCB);
    return TRUE;
  }

  // Sets only the limit of the receive queue; 0 keeps the present one, and the output size is not
  // used. Bytes already queued above a smaller limit stay.
  BOOL Setup(DWORD in, DWORD) {
    std::lock_guard<std::mutex> g(KernelLock());
    if (in) m_rxLimit = in;
    return TRUE;
  }

  BOOL GetTimeouts(COMMTIMEOUTS* t) {
    std::lock_guard<std::mutex> g(KernelLock());
    *t = m_timeouts;
    return TRUE;
  }
  // A read or write under way keeps its deadline, as both work from values taken when they began.
  BOOL SetTimeouts(const COMMTIMEOUTS& t) {
    std::lock_guard<std::mutex> g(KernelLock());
    m_timeouts = t;
    return TRUE;
  }

  // Events gathered under the old mask are discarded, so a later wait reports only what happens
  // from here on.
  BOOL SetMask(DWORD mask) {
    std::lock_guard<std::mutex> g(KernelLock());
    m_mask = mask;
    m_events = 0;
    m_maskGeneration++;  // ends a pending WaitCommEvent
    KernelNotifyAll();
    return TRUE;
  }
  BOOL GetMask(DWORD* mask) {
    std::lock_guard<std::mutex> g(KernelLock());
    *mask = m_mask;
    return TRUE;
  }

  // Returns at once if a wanted event was recorded since the last SetMask or wait. A wait ended by
  // a new mask or a close succeeds with 0 events.
  BOOL WaitEvent(DWORD* events) {
    std::unique_lock<std::mutex> lock(KernelLock());
    uint64_t gen = m_maskGeneration;
    // With no event selected, nothing the port receives could end the wait.
    if (m_mask == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    KernelWait(lock, kNoDeadline, [&] { return m_closed || gen != m_maskGeneration || (m_events & m_mask) != 0; });
    DWORD got = (gen == m_maskGeneration && !m_closed) ? (m_events & m_mask) : 0;
    // Clears only the bits being reported. When the mask has changed, got is 0 and events recorded
    // under the new mask are left for the next wait.
    m_events &= ~got;
    if (events) *events = got;
    return TRUE;
  }

  BOOL Purge(DWORD flags) {
    if (flags & ~DWORD(0xF)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Received bytes can sit in two places, the host driver and m_rx, so a receive clear empties
    // both.
    if (flags & PURGE_RXCLEAR) ::tcflush(m_fd, TCIFLUSH);
    if (flags & PURGE_TXCLEAR) ::tcflush(m_fd, TCOFLUSH);
    std::lock_guard<std::mutex> g(KernelLock());
    if (flags & PURGE_RXCLEAR) m_rx.clear();
    // Waiting reads compare this counter with the value they started from, and return what they
    // have once it differs.
    if (flags & PURGE_RXABORT) {
      m_abortGeneration++;
      KernelNotifyAll();
    }
    return TRUE;
  }

  // Reading the errors also resets them, even when the caller passes no place for them. cbInQue
  // counts the bytes in m_rx, cbOutQue those the host driver has still to send.
  BOOL ClearError(DWORD* errors, COMSTAT* stat) {
    int outq = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &outq) != 0) outq = 0;
    std::lock_guard<std::mutex> g(KernelLock());
    if (errors) *errors = m_errors;
    m_errors = 0;
    if (stat) {
      std::memset(stat, 0, sizeof *stat);
      stat->cbInQue = DWORD(m_rx.size());
      stat->cbOutQue = DWORD(outq);
    }
    return TRUE;
  }

  // DTR and RTS share the ioctl at the end, where the function picks set or clear: CLRRTS becomes
  // TIOCMBIC with TIOCM_RTS. The other requests return from within the switch.
  BOOL Escape(DWORD func) {
    int bits = 0;
    switch (func) {
      case SETDTR: case CLRDTR: bits = TIOCM_DTR; break;
      case SETRTS: case CLRRTS: bits = TIOCM_RTS; break;
      case SETBREAK: ::ioctl(m_fd, TIOCSBRK); return TRUE;
      case CLRBREAK: ::ioctl(m_fd, TIOCCBRK); return TRUE;
      case SETXOFF: ::tcflow(m_fd, TCOOFF); return TRUE;
      case SETXON: ::tcflow(m_fd, TCOON); return TRUE;
      default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    // A pseudo-terminal has no modem lines; the request is still accepted.
    ::ioctl(m_fd, (func == SETDTR || func == SETRTS) ? TIOCMBIS : TIOCMBIC, &bits);
    return TRUE;
  }

  bool CheckDevice() {
    if (m_fd >= 0) return true;
    SetLastError(ERROR_ACCESS_DENIED);  // opened without access: only keeps the driver loaded
    return false;
  }

 private:
  bool ReturnsAtOnce() const {
    const COMMTIMEOUTS& t = m_timeouts;
    return t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
  }

  // With KernelLock held: copies what is queued.
  DWORD TakeNow(void* buffer, DWORD size, std::unique_lock<std::mutex>&) {
    DWORD n = DWORD(std::min<size_t>(size, m_rx.size()));
    std::copy(m_rx.begin(), m_rx.begin() + n, static_cast<BYTE*>(buffer));
    m_rx.erase(m_rx.begin(), m_rx.begin() + n);
    return n;
  }

  // The platform's read time-out rules: the total time-out is multiplier times
  // the bytes asked plus the constant; the interval time-out runs between bytes
  // once the first came; MAXDWORD interval with zero totals returns at once;
  // MAXDWORD interval and multiplier return as soon as a byte is there.
  DWORD BlockingRead(BYTE* buffer, DWORD size, std::unique_lock<std::mutex>& lock) {
    // A copy, because waiting releases the lock and SetTimeouts may change the member meanwhile.
    const COMMTIMEOUTS t = m_timeouts;
    // With interval and multiplier MAXDWORD and constant 500, the read returns with whatever is
    // queued as soon as a byte arrives, or with 0 bytes after 500 ms.
    bool firstByteEnds = t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == kMaxDword &&
                         t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != kMaxDword;
    uint64_t total = kNoDeadline;
    if (firstByteEnds) total = DeadlineAfter(t.ReadTotalTimeoutConstant);
    else if (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant)
      total = DeadlineAfter(DWORD(std::min<uint64_t>(uint64_t(t.ReadTotalTimeoutMultiplier) * size +
                                                         t.ReadTotalTimeoutConstant, kMaxDword - 1)));
    uint64_t abortGen = m_abortGeneration;
    DWORD got = 0;
    for (;;) {
      // The queue is emptied before the close and abort checks, so bytes that have already arrived
      // still reach the caller. A read of 0 bytes ends on the next line without waiting.
      got += TakeNow(buffer + got, size - got, lock);
      if (got == size || ReturnsAtOnce() || (firstByteEnds && got > 0)) break;
      if (m_closed || abortGen != m_abortGeneration) break;
      uint64_t deadline = total;
      bool useInterval = got > 0 && t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != kMaxDword;
      // The gap is measured from the last arrival and the earlier limit wins: last byte at 1000,
      // interval 50 and total deadline 1030 give 1030, while without a total the wait ends at
      // 1050.
      if (useInterval) deadline = std::min(deadline, m_lastRxMs + t.ReadIntervalTimeout);
      bool ready = KernelWait(lock, deadline,
                              [&] { return !m_rx.empty() || m_closed || abortGen != m_abortGeneration; });
      if (!ready) {
        got += TakeNow(buffer + got, size - got, lock);
        break;
      }
    }
    return got;
  }

  // With KernelLock held.
  BOOL Complete(LPOVERLAPPED ov, DWORD count, DWORD* transferred) {
    ov->Internal = 0;
    ov->InternalHigh = count;
    if (transferred) *transferred = count;
    KernelNotifyAll();
    if (ov->hEvent) {
      // Copied while locked: once the lock is free a waiter may see the request as finished and
      // reuse or release the OVERLAPPED.
      HANDLE ev = ov->hEvent;
      KernelLock().unlock();
      ::SetEvent(ev);
      KernelLock().lock();
    }
    return TRUE;
  }

  // Sole reader of the descriptor and sole producer for m_rx. It holds KernelLock only between
  // system calls, never while asleep in poll.
  void ReadLoop() {
    BYTE buf[1024];
    for (;;) {
      short want = POLLIN;
      {
        std::lock_guard<std::mutex> g(KernelLock());
        if (m_closed) return;
        // Room is asked for only while a write waits. A port that can take bytes is nearly always
        // ready, so a standing POLLOUT would keep poll from sleeping.
        if (m_wantWrite) want |= POLLOUT;
      }
      // Asleep until the port has bytes or room, or the port's own calls wake it
      // (a close, a write waiting for room).
      pollfd fds[2] = {{m_fd, want, 0}, {m_wake, POLLIN, 0}};
      int r = ::poll(fds, m_wake >= 0 ? 2 : 1, m_wake >= 0 ? -1 : 20);
      // Reading the eventfd sets its count back to 0; otherwise the next poll would return at
      // once. When only the port is polled, revents keeps its initial 0 and this is skipped.
      if (r > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count;
        (void)!::read(m_wake, &count, sizeof count);
      }
      const pollfd& pf = fds[0];
      // After a time-out, an interrupted poll or a mere wake, go round to look at m_closed and
      // m_wantWrite again.
      if (r <= 0 || !pf.revents) continue;
      // Errors and hang-ups release a waiting write too, so that it retries and gets the result
      // from the host instead of sleeping on.
      if (pf.revents & (POLLOUT | POLLERR | POLLHUP)) {
        std::lock_guard<std::mutex> g(KernelLock());
        if (m_wantWrite) {
          m_wantWrite = false;
          m_writableGeneration++;  // a waiting write tries again
          KernelNotifyAll();
        }
      }
      if (!(pf.revents & (POLLIN | POLLERR | POLLHUP))) continue;
      ssize_t n = ::read(m_fd, buf, sizeof buf);
      if (n <= 0) {
        // The far end of a pseudo-terminal went away; keep looking until it comes back.
        if (n < 0 && errno != EAGAIN && errno != EINTR) ::usleep(20000);
        continue;
      }
      std::lock_guard<std::mutex> g(KernelLock());
      for (ssize_t i = 0; i < n; ++i) {
        // With a limit of 4096, 4090 bytes queued and 10 read, 6 are kept and 4 dropped; the flag
        // stays until ClearError.
        if (m_rx.size() >= m_rxLimit) {
          m_errors |= CE_RXOVER;  // the queue is full: the byte is dropped
          continue;
        }
        m_rx.push_back(buf[i]);
      }
      m_lastRxMs = clock::NowMs();
      if (m_mask & EV_RXCHAR) m_events |= EV_RXCHAR;
      if ((m_mask & EV_RXFLAG) && std::memchr(buf, m_dcb.EvtChar, size_t(n))) m_events |= EV_RXFLAG;
      KernelNotifyAll();
    }
  }

  // Starts from the device's present settings in raw mode, then clears the bits it is about to
  // choose, so nothing from an earlier DCB lingers.
  bool ApplyDcb(const DCB& d) {
    termios t;
    if (::tcgetattr(m_fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[d.ByteSize - 5];
    // Mark and space parity are the host's odd and even parity with CMSPAR added: mark sets
    // PARENB, PARODD and CMSPAR, space only PARENB and CMSPAR.
    if (d.Parity != NOPARITY) t.c_cflag |= PARENB;
    if (d.Parity == ODDPARITY || d.Parity == MARKPARITY) t.c_cflag |= PARODD;
    if (d.Parity == MARKPARITY || d.Parity == SPACEPARITY) t.c_cflag |= CMSPAR;
    // The host offers one or two stop bits, so a request for one and a half sets CSTOPB as well.
    if (d.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    if (d.fOutxCtsFlow || d.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (d.fOutX) t.c_iflag |= IXON;
    if (d.fInX) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = cc_t(d.XonChar);
    t.c_cc[VSTOP] = cc_t(d.XoffChar);
    // The host read never waits for a count or a timer; BlockingRead does the timing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t s = HostSpeed(d.BaudRate);
    ::cfsetispeed(&t, s);
    ::cfsetospeed(&t, s);
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0) return false;
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    ::ioctl(m_fd, d.fDtrControl == DTR_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &dtr);
    // Under handshake the driver moves RTS by itself, so it is not forced here.
    if (d.fRtsControl != RTS_CONTROL_HANDSHAKE)
      ::ioctl(m_fd, d.fRtsControl == RTS_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &rts);
    return true;
  }

  // Wakes the reader's poll; written with KernelLock held.
  void WakeReader() {
    uint64_t one = 1;
    if (m_wake >= 0) (void)!::write(m_wake, &one, sizeof one);
  }

  int m_fd;
  int m_wake = -1;  // eventfd the reader polls beside the port
  // Under KernelLock.
  bool m_closed = false;
  std::deque<BYTE> m_rx;
  size_t m_rxLimit = 4096;
  uint64_t m_lastRxMs = 0;
  DWORD m_mask = 0;
  DWORD m_events = 0;
  DWORD m_errors = 0;
  // Counters instead of flags: each waiter compares with its own starting value, so several can
  // notice one change and nobody has to reset it.
  uint64_t m_maskGeneration = 0;
  uint64_t m_abortGeneration = 0;
  bool m_wantWrite = false;  // a write waits for room at the far end
  uint64_t m_writableGeneration = 0;
  COMMTIMEOUTS m_timeouts{};
  DCB m_dcb;
  std::thread m_reader;
  // Threads of overlapped reads that had to wait, joined in Close.
  std::vector<std::thread> m_workers;
};

std::unique_ptr<DeviceFile> OpenPort(int n, DWORD access, DWORD flags) {
  auto ports = ReadConfig();
  auto it = ports.find(n);
  if (it == ports.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // as on a unit without the port
    return nullptr;
  }
  // No access asked: the port must be configured, but the host device is neither opened nor
  // locked.
  if (access == 0) return std::make_unique<SerialPort>(-1);
  // O_NONBLOCK lets Write see EAGAIN and apply its deadline instead of hanging in the host call.
  // O_NOCTTY keeps the port from becoming the process's controlling terminal.
  int fd = ::open(it->second.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // One open at a time, across the processes of the host, as a port allows.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  termios t;
  if (::tcgetattr(fd, &t) != 0) {
    ::close(fd);
    SetLastError(ERROR_INVALID_HANDLE);  // not a terminal device
    return nullptr;
  }
  // Plain and overlapped I/O both work on either kind of handle.
  return std::make_unique<SerialPort>(fd);
}

}  // namespace

// The returned pointer is bare; keep holds the device alive, so the caller must retain it for as
// long as it uses the port. A handle of another kind of device fails the cast and gives
// ERROR_INVALID_HANDLE.
SerialPort* Port(HANDLE h, std::shared_ptr<DeviceFile>* keep) {
  *keep = DeviceFromHandle(h);
  auto* port = dynamic_cast<SerialPort*>(keep->get());
  if (!port) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return port;
}

void RegisterPorts() {
  static std::once_flag once;
  // Repeated calls, also from several threads, register the names once. Each driver captures n by
  // value because it outlives the loop.
  std::call_once(once, [] {
    for (int n = 1; n <= 9; ++n) {
      std::u16string name = u"COM" + std::u16string(1, char16_t(u'0' + n)) + u":";
      RegisterDeviceDriver(name, [n](DWORD access, DWORD, DWORD flags) { return OpenPort(n, access, flags); });
    }
  });
}

// An empty path removes the mapping. The file is rebuilt from the parsed map, so its comments and
// unrecognised lines are not carried over.
void MapPort(int n, const std::string& hostPath) {
  auto ports = ReadConfig();
  if (hostPath.empty()) ports.erase(n);
  else ports[n] = hostPath;
  std::string tmp = ConfigPath() + ".tmp";
  {
    // Written under a temporary name and closed by the end of this block, so the data is flushed
    // before the rename and ReadConfig does not meet a half-written file.
    std::ofstream out(tmp, std::ios::trunc);
    for (auto& [k, v] : ports) out << "COM" << k << ": " << v << "\n";
  }
  platform::RenameReplacing(tmp, ConfigPath());
}

std::string MappedPort(int n) {
  auto ports = ReadConfig();
  auto it = ports.find(n);
  return it == ports.end() ? std::string() : it->second;
}

}  // namespace platform::serial

using platform::serial::Port;

// Declares keep and port in the calling function and may return from it, so it has to stand as a
// full statement at the top of a body, not under an if. Port or CheckDevice has then set the last
// error.
#define WITH_PORT(h)                          \
  std::shared_ptr<platform::DeviceFile> keep; \
  auto* port = Port(h, &keep);                \
  if (!port || !port->CheckDevice()) return FALSE

BOOL GetCommState(HANDLE h, LPDCB dcb) {
  WITH_PORT(h);
  if (!dcb) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return port->GetState(dcb);
}
BOOL SetCommState(HANDLE h, LPDCB dcb) {
  WITH_PORT(h);
  if (!dcb) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return port->SetState(*dcb);
}
BOOL SetupComm(HANDLE h, DWORD in, DWORD out) {
  WITH_PORT(h);
  return port->Setup(in, out);
}
BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS t) {
  WITH_PORT(h);
  if (!t) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return port->GetTimeouts(t);
}
BOOL SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS t) {
  WITH_PORT(h);
  if (!t) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return port->SetTimeouts(*t);
}
BOOL SetCommMask(HANDLE h, DWORD mask) {
  WITH_PORT(h);
  return port->SetMask(mask);
}
BOOL GetCommMask(HANDLE h, LPDWORD mask) {
  WITH_PORT(h);
  if (!mask) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return port->GetMask(mask);
}
BOOL WaitCommEvent(HANDLE h, LPDWORD mask, LPOVERLAPPED ov) {
  WITH_PORT(h);
  DWORD got = 0;
  BOOL ok = port->WaitEvent(&got);
  if (mask) *mask = got;
  if (ok && ov) {
    std::lock_guard<std::mutex> g(platform::KernelLock());
    ov->Internal = 0;
    ov->InternalHigh = 0;
  }
  return ok;
}
BOOL PurgeComm(HANDLE h, DWORD flags) {
  WITH_PORT(h);
  return port->Purge(flags);
}
BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat) {
  WITH_PORT(h);
  return port->ClearError(errors, stat);
}
BOOL EscapeCommFunction(HANDLE h, DWORD func) {
  WITH_PORT(h);
  return port->Escape(func);
}

// Works from the OVERLAPPED alone and does not look at the handle. Internal is the whole state:
// pending, 0 for success, or another value that becomes the last error.
BOOL GetOverlappedResult(HANDLE h, LPOVERLAPPED ov, LPDWORD transferred, BOOL wait) {
  if (!ov) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  std::unique_lock<std::mutex> lock(platform::KernelLock());
  if (ov->Internal == platform::serial::kStatusPending) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    // The wait releases the lock, which lets the worker finish; Complete then changes Internal and
    // notifies.
    platform::KernelWait(lock, platform::kNoDeadline,
                         [&] { return ov->Internal != platform::serial::kStatusPending; });
  }
  if (transferred) *transferred = DWORD(ov->InternalHigh);
  if (ov->Internal != 0) {
    SetLastError(DWORD(ov->Internal));
    return FALSE;
  }
  return TRUE;
}
