// Waits that read other processes' frames while they sleep: the kernel's side
// is here, the reading itself is the bus's (platform/bus).
#pragma once

namespace platform {

// A thread asleep in a wait marked by a PeerReadingScope may read the frames
// other processes send to this one itself (the bus provides the reader), so a
// frame for that thread, or the reply it waits for, wakes it directly. One
// thread reads at a time: `take` (KernelLock held) gives the descriptor the
// thread's notices are then written to, or -1 when another thread reads;
// `sleep` (without KernelLock) reads until a notice, frames handled or
// `timeoutMs` (-1: none), and gives the reading back.
struct PeerReader {
  int (*take)();
  void (*sleep)(int timeoutMs);
};
void SetPeerReader(const PeerReader* reader);

// Marks the waits of the calling thread (KernelWait and KernelWaitOn) as
// reading waits while it lives. Handlers the reading runs wait as any other.
class PeerReadingScope {
 public:
  PeerReadingScope();
  ~PeerReadingScope();
  PeerReadingScope(const PeerReadingScope&) = delete;
  PeerReadingScope& operator=(const PeerReadingScope&) = delete;

 private:
  bool m_before;
};

}  // namespace platform
