// Receiver-side helpers for the GPS tools' tests: a socat pseudo-terminal
// pair, the NMEA feeder (nmea_feed.py over pyserial) and a u-blox responder
// on the far end. Each lives in the test's device root and is stopped by its
// destructor.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gpstest {

// Two linked pseudo-terminals made by socat: the near end is for the program's
// "COMn:", the far end for the receiver's side.
class PtyPair {
 public:
  // With `hexDump`, socat -x writes every byte it carries to that file.
  explicit PtyPair(const std::string& folder, const std::string& hexDump = "");
  ~PtyPair();
  bool Ok() const { return m_pid > 0; }
  const std::string& Near() const { return m_near; }
  const std::string& Far() const { return m_far; }

 private:
  pid_t m_pid = -1;
  std::string m_near, m_far;
};

// One burst of receiver output.
struct Burst {
  std::string bytes;
};

// The feeder script with its bursts, in lock step: Send() lets one burst go
// and returns once it has gone out on the line.
class NmeaFeeder {
 public:
  // Bursts given by the test, or a log cut into bursts by gpsd's packet loader.
  NmeaFeeder(const std::string& device, const std::vector<Burst>& bursts, const std::string& workFolder);
  NmeaFeeder(const std::string& device, const std::string& logFile);
  ~NmeaFeeder();
  bool Ok() const { return m_pid > 0 && m_count >= 0; }
  int Count() const { return m_count; }
  bool Send();

 private:
  void Start(const std::vector<std::string>& args);
  pid_t m_pid = -1;
  int m_toFeeder = -1, m_fromFeeder = -1;
  int m_count = -1;
  std::string m_pending;
  bool ReadLine(std::string* line);
};

// A UBX frame as the responder saw it.
struct UbxFrame {
  uint8_t cls = 0, id = 0;
  std::vector<uint8_t> payload;
  std::vector<uint8_t> raw;  // sync to checksum
  bool checksumOk = false;
};

std::vector<uint8_t> MakeUbx(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload);
// The 8-bit Fletcher checksum over class to payload.
std::pair<uint8_t, uint8_t> Fletcher(const uint8_t* data, size_t size);
std::vector<uint8_t> MonVerReply(const std::string& software, const std::string& hardware);
std::vector<uint8_t> AckAck(uint8_t cls, uint8_t id);
std::vector<uint8_t> AckNak(uint8_t cls, uint8_t id);

// A u-blox receiver's command side on the far end: it captures every byte the
// program writes, cuts UBX frames out of them, and lets the test answer each.
class UbloxResponder {
 public:
  using Handler = std::function<void(const UbxFrame&, UbloxResponder&)>;
  UbloxResponder(const std::string& device, Handler handler);
  ~UbloxResponder();
  bool Ok() const { return m_fd >= 0; }
  void Send(const std::vector<uint8_t>& bytes);
  void Send(const std::string& text);
  // Waits (bounded, real time) until `n` frames were seen.
  bool WaitFrames(size_t n, int seconds = 20);
  std::vector<UbxFrame> Frames();
  std::vector<uint8_t> Captured();

 private:
  void Loop();
  void Cut();
  int m_fd = -1;
  Handler m_handler;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<uint8_t> m_captured, m_pendingBytes;
  std::vector<UbxFrame> m_frames;
};

// Polls a condition in real time (the program runs on its own threads or in
// its own process) until it holds or `seconds` pass; `between` runs each round.
bool Eventually(const std::function<bool()>& condition, int seconds = 20,
                const std::function<void()>& between = nullptr);

// The bytes of a socat -x dump that went from the near end to the far end, in order.
std::vector<uint8_t> NearToFar(const std::string& hexDump);

std::string FeederScript();
std::string HexOf(const std::vector<uint8_t>& bytes);

}  // namespace gpstest
