/*
 * Supplies the receiver's side for GPS tests: child processes that carry or feed serial bytes, and
 * a thread that answers UBX commands. Child processes are started by Spawn and ended by Stop,
 * which the owning objects call from their destructors. The feeder is driven in lock step over two
 * pipes, a newline going out and a status line coming back. The responder's thread collects
 * incoming bytes and cuts frames out of them under a mutex, then calls the test's handler with the
 * mutex released.
 */
#include "gps_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "device_test.h"

namespace gpstest {

namespace {

// A negative descriptor leaves the child's own stdin or stdout as inherited. The caller gets a
// positive pid even when the program cannot be executed, since that shows only as exit code 127 in
// the child.
pid_t Spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd, const std::string& stderrFile = "") {
  pid_t pid = fork();
  if (pid == 0) {
    if (stdinFd >= 0) dup2(stdinFd, 0);
    if (stdoutFd >= 0) dup2(stdoutFd, 1);
    int err = stderrFile.empty() ? open("/dev/null", O_WRONLY) : open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    // Drops inherited copies of pipe ends. A feeder that kept the write end of its own stdin pipe
    // would never see end of input.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process, which must not
    // run or be flushed twice.
    _exit(127);
  }
  return pid;
}

// Reaps the child so that no zombie stays behind, and resets the pid so that a second call does
// nothing.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

std::string Escape(const std::string& bytes) {
  // JSON string of latin-1 text: every byte as \u00XX where needed.
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += char(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

std::string FeederScript() { return hutest::SourceDir() + "/tests/gps/support/nmea_feed.py"; }

std::string HexOf(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
    out += buf;
  }
  return out;
}

bool Eventually(const std::function<bool()>& condition, int seconds, const std::function<void()>& between) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (between) between();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last check after the deadline, so a condition that came true during the final sleep still
  // counts. With zero seconds this is the only check, and `between` is not run.
  return condition();
}

// ---- PtyPair ---------------------------------------------------------------

PtyPair::PtyPair(const std::string& folder, const std::string& hexDump)
    : m_near(folder + "/gps-near"), m_far(folder + "/gps-far") {
  std::vector<std::string> args = {"socat", "pty,raw,echo=0,link=" + m_near, "pty,raw,echo=0,link=" + m_far};
  // The option has to stand after the program name and before the two addresses. socat writes the
  // dump to stderr, which is why hexDump is passed to Spawn as the stderr file.
  if (!hexDump.empty()) args.insert(args.begin() + 1, "-x");
  m_pid = Spawn(args, -1, -1, hexDump);
  bool up = Eventually([&] { return access(m_near.c_str(), F_OK) == 0 && access(m_far.c_str(), F_OK) == 0; }, 10);
  // Stop sets m_pid to -1, which is what makes Ok() report the failure.
  if (!up) Stop(m_pid);
}

PtyPair::~PtyPair() { Stop(m_pid); }

// Direction lines start with "> " or "< " and hold for the data lines after them. The near end is
// socat's first address, so '>' marks near to far.
std::vector<uint8_t> NearToFar(const std::string& hexDump) {
  std::ifstream in(hexDump);
  std::vector<uint8_t> out;
  std::string line;
  bool near = false;
  while (std::getline(in, line)) {
    if (line.rfind("> ", 0) == 0 || line.rfind("< ", 0) == 0) {
      near = line[0] == '>';
    } else if (near && !line.empty() && line[0] == ' ') {
      unsigned v;
      // Each byte takes three characters, a space and two digits. For " b5 62" the loop reads at 0
      // and 3, then stops at 6 because 8 is not below 7.
      for (size_t at = 0; at + 2 < line.size() + 1 && std::sscanf(line.c_str() + at, " %2x", &v) == 1; at += 3)
        out.push_back(uint8_t(v));
    }
  }
  return out;
}

// ---- NmeaFeeder ------------------------------------------------------------

NmeaFeeder::NmeaFeeder(const std::string& device, const std::vector<Burst>& bursts, const std::string& work) {
  std::string path = work + "/bursts.json";
  {
    // The enclosing block closes and flushes the file before Start launches the script that reads
    // it.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << "[";
    for (size_t i = 0; i < bursts.size(); ++i) f << (i ? ",\n" : "\n") << "{\"text\": " << Escape(bursts[i].bytes) << "}";
    f << "\n]\n";
  }
  Start({"/usr/bin/python3", FeederScript(), device, path, "--step"});
}

NmeaFeeder::NmeaFeeder(const std::string& device, const std::string& logFile) {
  Start({"/usr/bin/python3", FeederScript(), device, "--log", logFile, "--step"});
}

void NmeaFeeder::Start(const std::vector<std::string>& args) {
  int in[2], out[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  m_pid = Spawn(args, in[0], out[1]);
  // The parent gives up the child's ends. If it kept out[1], a feeder that died would not show as
  // end of file, and ReadLine would wait out its full time.
  close(in[0]);
  close(out[1]);
  m_toFeeder = in[1];
  m_fromFeeder = out[0];
  std::string line;
  // "bursts 12" gives 12, the prefix being seven characters long. Without such a line m_count
  // stays -1 and Ok() is false.
  if (ReadLine(&line) && line.rfind("bursts ", 0) == 0) m_count = std::stoi(line.substr(7));
}

NmeaFeeder::~NmeaFeeder() {
  if (m_toFeeder >= 0) close(m_toFeeder);
  if (m_fromFeeder >= 0) close(m_fromFeeder);
  Stop(m_pid);
}

// The 30 seconds cover the whole line, however many reads it takes. Bytes after the newline stay
// in m_pending for the next call.
bool NmeaFeeder::ReadLine(std::string* line) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    size_t nl = m_pending.find('\n');
    if (nl != std::string::npos) {
      *line = m_pending.substr(0, nl);
      m_pending.erase(0, nl + 1);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pf{m_fromFeeder, POLLIN, 0};
    if (poll(&pf, 1, int(left.count())) <= 0) return false;
    char buf[256];
    ssize_t n = read(m_fromFeeder, buf, sizeof buf);
    if (n <= 0) return false;
    m_pending.append(buf, size_t(n));
  }
}

bool NmeaFeeder::Send() {
  if (m_toFeeder < 0 || write(m_toFeeder, "\n", 1) != 1) return false;
  std::string line;
  return ReadLine(&line) && line.rfind("sent ", 0) == 0;
}

// ---- UBX -------------------------------------------------------------------

std::pair<uint8_t, uint8_t> Fletcher(const uint8_t* data, size_t size) {
  // Both sums wrap at 256. For the bytes 1, 2 the first sum goes 1, 3 and the second 1, 4, giving
  // {3, 4}.
  uint8_t a = 0, b = 0;
  for (size_t i = 0; i < size; ++i) {
    a = uint8_t(a + data[i]);
    b = uint8_t(b + a);
  }
  return {a, b};
}

std::vector<uint8_t> MakeUbx(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload) {
  // The length goes low byte first in 16 bits, so a 40-byte payload is written as 28 00 and a
  // payload may not exceed 65535 bytes.
  std::vector<uint8_t> f = {0xB5, 0x62, cls, id, uint8_t(payload.size() & 0xFF), uint8_t(payload.size() >> 8)};
  f.insert(f.end(), payload.begin(), payload.end());
  // The two sync bytes are left out of the checksum.
  auto [a, b] = Fletcher(f.data() + 2, f.size() - 2);
  f.push_back(a);
  f.push_back(b);
  return f;
}

std::vector<uint8_t> MonVerReply(const std::string& software, const std::string& hardware) {
  // Two text fields of 30 and 10 bytes. Copying at most 29 and 9 characters into the zeroed buffer
  // keeps a terminator in each.
  std::vector<uint8_t> payload(40, 0);
  std::memcpy(payload.data(), software.data(), std::min<size_t>(software.size(), 29));
  std::memcpy(payload.data() + 30, hardware.data(), std::min<size_t>(hardware.size(), 9));
  return MakeUbx(0x0A, 0x04, payload);
}

std::vector<uint8_t> AckAck(uint8_t cls, uint8_t id) { return MakeUbx(0x05, 0x01, {cls, id}); }
std::vector<uint8_t> AckNak(uint8_t cls, uint8_t id) { return MakeUbx(0x05, 0x00, {cls, id}); }

UbloxResponder::UbloxResponder(const std::string& device, Handler handler) : m_handler(std::move(handler)) {
  m_fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) return;
  termios t;
  if (tcgetattr(m_fd, &t) == 0) {
    // Raw mode stops the terminal from echoing or translating bytes, which would corrupt binary
    // frames.
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(m_fd, TCSANOW, &t);
  }
  m_thread = std::thread([this] { Loop(); });
}

UbloxResponder::~UbloxResponder() {
  // The thread must have ended before the descriptor it polls is closed. It looks at m_stop at
  // least every 20 ms while idle.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0) close(m_fd);
}

void UbloxResponder::Send(const std::vector<uint8_t>& bytes) {
  size_t put = 0;
  while (put < bytes.size()) {
    ssize_t n = write(m_fd, bytes.data() + put, bytes.size() - put);
    if (n > 0) {
      put += size_t(n);
    } else {
      // The descriptor is non-blocking, so a full buffer refuses the write. This waits up to 100
      // ms for room, then resumes at `put`.
      pollfd pf{m_fd, POLLOUT, 0};
      poll(&pf, 1, 100);
    }
  }
}

void UbloxResponder::Send(const std::string& text) { Send(std::vector<uint8_t>(text.begin(), text.end())); }

void UbloxResponder::Loop() {
  uint8_t buf[512];
  while (!m_stop) {
    pollfd pf{m_fd, POLLIN, 0};
    if (poll(&pf, 1, 20) <= 0) continue;
    ssize_t n = read(m_fd, buf, sizeof buf);
    if (n <= 0) continue;
    std::vector<UbxFrame> fresh;
    {
      std::lock_guard<std::mutex> g(m_mutex);
      m_captured.insert(m_captured.end(), buf, buf + n);
      m_pendingBytes.insert(m_pendingBytes.end(), buf, buf + n);
      size_t before = m_frames.size();
      Cut();
      // Copies of the new frames let the handler run without the mutex, so it can call Frames() or
      // Captured() without deadlock.
      fresh.assign(m_frames.begin() + long(before), m_frames.end());
    }
    // Answers go out from this thread, as a receiver answers on its own.
    for (const auto& f : fresh)
      if (m_handler) m_handler(f, *this);
    m_cv.notify_all();
  }
}

// With m_mutex held: takes every whole frame out of the pending bytes.
void UbloxResponder::Cut() {
  auto& p = m_pendingBytes;
  for (;;) {
    size_t s = 0;
    while (s + 1 < p.size() && !(p[s] == 0xB5 && p[s + 1] == 0x62)) ++s;
    if (s + 1 >= p.size()) {
      // Keeps the last byte, which may be a 0xB5 whose 0x62 arrives with the next read: 01 02 B5
      // is cut down to B5.
      p.erase(p.begin(), p.begin() + long(std::min(s, p.size())));
      return;
    }
    p.erase(p.begin(), p.begin() + long(s));
    if (p.size() < 6) return;
    size_t len = size_t(p[4]) | (size_t(p[5]) << 8);
    // Eight bytes surround the payload: two sync, class, id, two length and two checksum. An
    // acknowledgement with a 2-byte payload therefore needs 10; until then the bytes wait for
    // more.
    if (p.size() < 8 + len) return;
    UbxFrame f;
    f.cls = p[2];
    f.id = p[3];
    f.payload.assign(p.begin() + 6, p.begin() + 6 + long(len));
    f.raw.assign(p.begin(), p.begin() + 8 + long(len));
    auto [a, b] = Fletcher(p.data() + 2, 4 + len);
    // A frame with a wrong checksum is still stored and counted, so that a test can inspect it.
    f.checksumOk = a == p[6 + len] && b == p[7 + len];
    m_frames.push_back(std::move(f));
    p.erase(p.begin(), p.begin() + long(8 + len));
  }
}

// `n` counts all frames since construction, not just those that arrive during the wait.
bool UbloxResponder::WaitFrames(size_t n, int seconds) {
  std::unique_lock<std::mutex> l(m_mutex);
  return m_cv.wait_for(l, std::chrono::seconds(seconds), [&] { return m_frames.size() >= n; });
}

std::vector<UbxFrame> UbloxResponder::Frames() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_frames;
}

std::vector<uint8_t> UbloxResponder::Captured() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_captured;
}

}  // namespace gpstest
