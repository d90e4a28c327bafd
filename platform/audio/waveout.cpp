#include "audio/waveout.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/object.h"
#include "kernel/sync.h"
#include "kernel/threads.h"

#if HU_HAVE_USER
#include "user/messages.h"
#endif
#if HU_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace platform::audio {

namespace {

// What a buffer is heard at: each channel's word of the device's own volume
// times the master volume's, 0xFFFF being full.
DWORD HeardVolume(DWORD own, DWORD master) {
  auto times = [](WORD a, WORD b) { return WORD(uint32_t(a) * b / 0xFFFF); };
  return DWORD(MAKELONG(times(LOWORD(own), LOWORD(master)), times(HIWORD(own), HIWORD(master))));
}

// Scales PCM samples in place: the low word for the left channel (and a mono
// stream's only one), the high word for the right.
void ApplyVolume(uint8_t* data, size_t size, unsigned bits, unsigned channels, DWORD volume) {
  if (volume == 0xFFFFFFFF || channels == 0) return;
  const int32_t level[2] = {LOWORD(volume), HIWORD(volume)};
  if (bits == 16) {
    for (size_t i = 0; i + 1 < size; i += 2) {
      int16_t s;
      std::memcpy(&s, data + i, 2);
      s = int16_t(int32_t(s) * level[(i / 2) % channels == 1] / 0xFFFF);
      std::memcpy(data + i, &s, 2);
    }
  } else {
    for (size_t i = 0; i < size; ++i)  // unsigned, silence at 128
      data[i] = uint8_t(128 + (int32_t(data[i]) - 128) * level[i % channels == 1] / 0xFFFF);
  }
}

// One output of an open device: blocking writes of whole buffers.
class Sink {
 public:
  virtual ~Sink() = default;
  // Plays `size` bytes at `volume` (HeardVolume's); returns early (false) when `stop` turns true.
  virtual bool Play(const uint8_t* data, size_t size, DWORD volume, const std::atomic<bool>& stop) = 0;
  virtual void Drop() {}
};

#if HU_HAVE_ALSA
const char* AlsaDeviceName() {
  const char* name = std::getenv("OMNIDECK_ALSA_DEVICE");
  return name && *name ? name : "default";
}

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Whether ALSA's device opens for playback, with ALSA's own error printing
// silenced: a host without a sound card would print a screenful at every open.
bool AlsaDeviceOpens() {
  snd_lib_error_set_handler(QuietAlsa);
  snd_pcm_t* pcm = nullptr;
  bool opens = snd_pcm_open(&pcm, AlsaDeviceName(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) >= 0;
  if (opens) snd_pcm_close(pcm);
  snd_lib_error_set_handler(nullptr);
  return opens;
}

class AlsaSink : public Sink {
 public:
  static std::unique_ptr<AlsaSink> Open(const WAVEFORMATEX& f) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, AlsaDeviceName(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    bool silence = f.wFormatTag == WAVE_FORMAT_DSPGROUP_TRUESPEECH;
    unsigned channels = silence ? 1 : f.nChannels;
    unsigned rate = silence ? 8000 : f.nSamplesPerSec;
    snd_pcm_format_t format = (!silence && f.wBitsPerSample == 8) ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1, 100000) < 0) {
      snd_pcm_close(pcm);
      return nullptr;
    }
    auto sink = std::unique_ptr<AlsaSink>(new AlsaSink);
    sink->m_pcm = pcm;
    sink->m_frame = silence ? 2 : f.nBlockAlign;
    sink->m_rate = rate;
    sink->m_bits = silence ? 16 : f.wBitsPerSample;
    sink->m_channels = channels;
    sink->m_silenceRatio = silence ? double(16000) / f.nAvgBytesPerSec : 0;
    return sink;
  }
  ~AlsaSink() override { snd_pcm_close(m_pcm); }

  bool Play(const uint8_t* data, size_t size, DWORD volume, const std::atomic<bool>& stop) override {
    BlockingScope blocking;
    std::vector<uint8_t> buf;
    if (m_silenceRatio > 0) buf.assign(size_t(size * m_silenceRatio) & ~size_t(1), 0);
    else {
      buf.assign(data, data + size);
      ApplyVolume(buf.data(), buf.size(), m_bits, m_channels, volume);
    }
    size_t frames = buf.size() / m_frame, done = 0;
    size_t chunk = std::max<size_t>(m_rate / 50, 1);  // 20 ms, so a reset cuts in quickly
    while (done < frames) {
      if (stop.load()) return false;
      snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, buf.data() + done * m_frame, std::min(chunk, frames - done));
      if (n < 0) n = snd_pcm_recover(m_pcm, int(n), 1);
      if (n < 0) return true;  // the device failed: the buffer counts as played
      done += size_t(n);
    }
    return true;
  }
  void Drop() override {
    snd_pcm_drop(m_pcm);
    snd_pcm_prepare(m_pcm);
  }

 private:
  snd_pcm_t* m_pcm = nullptr;
  size_t m_frame = 1;
  unsigned m_rate = 8000, m_bits = 16, m_channels = 1;
  double m_silenceRatio = 0;
};
#endif

struct Device {
  HWAVEOUT handle = nullptr;
  WAVEFORMATEX format{};
  DWORD callbackType = CALLBACK_NULL;
  DWORD_PTR callback = 0;
  DWORD_PTR instance = 0;
  std::unique_ptr<Sink> sink;  // null: the null device
  // Under KernelLock.
  std::deque<WAVEHDR*> queue;
  bool closing = false;
  uint64_t resetGeneration = 0;
  DWORD volume = 0xFFFFFFFF;
  std::atomic<bool> stopSink{false};
  HANDLE thread = nullptr;
  DWORD threadId = 0;
};

struct State {
  std::mutex mutex;  // the handle table and the settings below
  std::map<uintptr_t, std::shared_ptr<Device>> devices;
  uintptr_t next = 0x7000;
  Output forced = Output::Auto;
  // The automatic choice, made at the first open that needs it: Auto while not yet made.
  Output probed = Output::Auto;
#if HU_HAVE_USER
  WindowPoster poster = &PostMessageW;
#else
  WindowPoster poster = nullptr;
#endif
  // The master volume: every device's output is scaled by it.
  std::atomic<DWORD> masterVolume{0xFFFFFFFF};
  std::vector<uint8_t> played;
  WAVEFORMATEX lastFormat{};
};

State& S() {
  static State* s = new State;  // outlives devices closed by static destructors
  return *s;
}

std::shared_ptr<Device> Find(HWAVEOUT h) {
  std::lock_guard<std::mutex> g(S().mutex);
  auto it = S().devices.find(reinterpret_cast<uintptr_t>(h));
  return it == S().devices.end() ? nullptr : it->second;
}

void Notify(Device& d, UINT msg, DWORD_PTR param) {
  switch (d.callbackType) {
    case CALLBACK_WINDOW: {
      WindowPoster poster;
      {
        std::lock_guard<std::mutex> g(S().mutex);
        poster = S().poster;
      }
      if (poster)
        poster(reinterpret_cast<HWND>(d.callback), msg, reinterpret_cast<WPARAM>(d.handle), LPARAM(param));
      break;
    }
    case CALLBACK_FUNCTION:
      reinterpret_cast<LPWAVECALLBACK>(d.callback)(d.handle, msg, d.instance, param, 0);
      break;
    case CALLBACK_EVENT: SetEvent(reinterpret_cast<HANDLE>(d.callback)); break;
    default: break;
  }
}

bool FormatOk(const WAVEFORMATEX& f) {
  if (f.wFormatTag == WAVE_FORMAT_DSPGROUP_TRUESPEECH) return f.nAvgBytesPerSec > 0 && f.nChannels == 1;
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels < 1 || f.nChannels > 2 || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16)) return false;
  if (f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 192000) return false;
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

// The null device keeps only the newest of what it played, so a unit left
// playing on it for hours stays the same size: at most this many bytes (about
// 95 s of 44.1 kHz stereo), and past it at least half as many.
constexpr size_t kKeptBytes = size_t(16) << 20;

// Under S().mutex. Whole blocks of `align` bytes leave, so the kept samples
// still start on a frame. Gives how many of the last bytes given are kept.
size_t KeepNewest(std::vector<uint8_t>& kept, const char* data, size_t size, size_t align) {
  if (kept.size() + size > kKeptBytes) {
    size_t drop = kept.size() + size - kKeptBytes / 2;
    if (align > 1) drop = (drop + align - 1) / align * align;
    if (drop >= kept.size()) {
      size_t skip = std::min(size, drop - kept.size());
      kept.clear();
      data += skip;
      size -= skip;
    } else {
      kept.erase(kept.begin(), kept.begin() + std::ptrdiff_t(drop));
    }
  }
  kept.insert(kept.end(), data, data + size);
  return size;
}

// The null device's samples, appended as they are played to the file that
// OMNIDECK_NULL_AUDIO_FILE names, so a test outside the process can hear them.
// Under S().mutex.
void KeepPlayed(const char* data, DWORD size) {
  static std::FILE* file = [] {
    const char* path = std::getenv("OMNIDECK_NULL_AUDIO_FILE");
    return path && *path ? std::fopen(path, "ab") : nullptr;
  }();
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fflush(file);
}

DWORD WINAPI DeviceThread(LPVOID param) {
  // The table keeps the device alive until the thread has ended.
  std::shared_ptr<Device> d = *static_cast<std::shared_ptr<Device>*>(param);
  delete static_cast<std::shared_ptr<Device>*>(param);
  std::unique_lock<std::mutex> lock(KernelLock());
  // Only the device's own calls change what the thread waits for.
  const void* key = d.get();
  for (;;) {
    KernelWaitOn(lock, kNoDeadline, &key, 1, [&] { return d->closing || !d->queue.empty(); });
    if (d->closing) break;
    WAVEHDR* h = d->queue.front();
    uint64_t gen = d->resetGeneration;
    // A change of either volume is heard from the next buffer on.
    const DWORD volume = HeardVolume(d->volume, S().masterVolume.load());
    bool played;
    if (d->sink) {
      d->stopSink = false;
      lock.unlock();
      played = d->sink->Play(reinterpret_cast<const uint8_t*>(h->lpData), h->dwBufferLength, volume, d->stopSink);
      lock.lock();
    } else {
      // The null device takes as long as the buffer lasts in the platform's time.
      uint64_t ms = uint64_t(h->dwBufferLength) * 1000 / d->format.nAvgBytesPerSec;
      KernelWaitOn(lock, DeadlineAfter(DWORD(ms)), &key, 1,
                   [&] { return d->closing || gen != d->resetGeneration; });
      played = true;
    }
    if (!played || d->closing || gen != d->resetGeneration) continue;  // the reset gave it back
    if (!d->sink && d->format.wFormatTag == WAVE_FORMAT_PCM) {
      // The caller's buffer stays as it gave it: the null device hears a scaled copy,
      // scaled where it is kept.
      std::lock_guard<std::mutex> g(S().mutex);
      std::vector<uint8_t>& kept = S().played;
      size_t n = KeepNewest(kept, h->lpData, h->dwBufferLength, d->format.nBlockAlign);
      uint8_t* heard = kept.data() + kept.size() - n;
      size_t skipped = h->dwBufferLength - n;  // the start of a buffer longer than the null device keeps
      ApplyVolume(heard, n, d->format.wBitsPerSample, d->format.nChannels, volume);
      if (skipped > 0) {
        std::vector<uint8_t> head(h->lpData, h->lpData + skipped);
        ApplyVolume(head.data(), head.size(), d->format.wBitsPerSample, d->format.nChannels, volume);
        KeepPlayed(reinterpret_cast<const char*>(head.data()), DWORD(head.size()));
      }
      KeepPlayed(reinterpret_cast<const char*>(heard), DWORD(n));
    }
    d->queue.pop_front();
    h->dwFlags = (h->dwFlags & ~DWORD(WHDR_INQUEUE)) | WHDR_DONE;
    lock.unlock();
    Notify(*d, MM_WOM_DONE, reinterpret_cast<DWORD_PTR>(h));
    lock.lock();
  }
  return 0;
}

// ALSA's device when it opens, else the null device; chosen once per process
// and said once.
Output ProbedOutput() {
  {
    std::lock_guard<std::mutex> g(S().mutex);
    if (S().probed != Output::Auto) return S().probed;
  }
#if HU_HAVE_ALSA
  bool alsa = AlsaDeviceOpens();
  std::string device = AlsaDeviceName();
#else
  bool alsa = false;
  std::string device = "default";
#endif
  {
    std::lock_guard<std::mutex> g(S().mutex);
    if (S().probed != Output::Auto) return S().probed;
    S().probed = alsa ? Output::Alsa : Output::Null;
  }
  DebugWrite(alsa ? "audio: sound plays on ALSA's device \"" + device + "\"\n"
                  : "audio: ALSA's device \"" + device + "\" does not open (no sound card); sound plays on the null device\n");
  return alsa ? Output::Alsa : Output::Null;
}

Output ChosenOutput() {
  Output o;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    o = S().forced;
  }
  if (o != Output::Auto) return o;
  if (const char* env = std::getenv("OMNIDECK_AUDIO")) {
    if (std::string(env) == "null") return Output::Null;
    if (std::string(env) == "alsa") return Output::Alsa;
  }
  return clock::IsVirtual() ? Output::Null : ProbedOutput();
}

}  // namespace

void ForceOutput(Output output) {
  std::lock_guard<std::mutex> g(S().mutex);
  S().forced = output;
  if (output == Output::Auto) S().probed = Output::Auto;  // chosen again at the next open
}

void SetWindowPoster(WindowPoster poster) {
  std::lock_guard<std::mutex> g(S().mutex);
#if HU_HAVE_USER
  S().poster = poster ? poster : &PostMessageW;
#else
  S().poster = poster;
#endif
}

std::vector<uint8_t> NullDevicePlayed() {
  std::lock_guard<std::mutex> g(S().mutex);
  return S().played;
}

WAVEFORMATEX NullDeviceFormat() {
  std::lock_guard<std::mutex> g(S().mutex);
  return S().lastFormat;
}

void ClearNullDevice() {
  std::lock_guard<std::mutex> g(S().mutex);
  S().played.clear();
  S().played.shrink_to_fit();
  S().lastFormat = {};
}

}  // namespace platform::audio

using namespace platform::audio;
using platform::KernelLock;

UINT waveOutGetNumDevs() { return 1; }

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT id, LPCWAVEFORMATEX pwfx, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags) {
  if (id != WAVE_MAPPER && id != 0) return MMSYSERR_BADDEVICEID;
  if (!pwfx) return MMSYSERR_INVALPARAM;
  DWORD type = flags & CALLBACK_TYPEMASK;
  if (type != CALLBACK_NULL && type != CALLBACK_WINDOW && type != CALLBACK_FUNCTION && type != CALLBACK_EVENT)
    return MMSYSERR_INVALFLAG;
  if ((type == CALLBACK_FUNCTION || type == CALLBACK_EVENT) && !callback) return MMSYSERR_INVALPARAM;
  if (!FormatOk(*pwfx)) return WAVERR_BADFORMAT;
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (!phwo) return MMSYSERR_INVALPARAM;

  auto d = std::make_shared<Device>();
  d->format = *pwfx;
  d->format.cbSize = 0;
  d->callbackType = type;
  d->callback = callback;
  d->instance = instance;
#if HU_HAVE_ALSA
  if (ChosenOutput() == Output::Alsa) d->sink = AlsaSink::Open(d->format);  // no sound device: the null device
#endif
  {
    std::lock_guard<std::mutex> g(S().mutex);
    d->handle = reinterpret_cast<HWAVEOUT>(S().next++);
    S().devices[reinterpret_cast<uintptr_t>(d->handle)] = d;
    if (!d->sink) S().lastFormat = d->format;
  }
  d->thread = CreateThread(nullptr, 0, DeviceThread, new std::shared_ptr<Device>(d), 0, &d->threadId);
  if (!d->thread) {
    std::lock_guard<std::mutex> g(S().mutex);
    S().devices.erase(reinterpret_cast<uintptr_t>(d->handle));
    return MMSYSERR_NOMEM;
  }
  *phwo = d->handle;
  Notify(*d, MM_WOM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
  auto d = Find(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> g(KernelLock());
    if (!d->queue.empty()) return WAVERR_STILLPLAYING;
    d->closing = true;
    platform::KernelNotify(d.get());
  }
  {
    std::lock_guard<std::mutex> g(S().mutex);
    S().devices.erase(reinterpret_cast<uintptr_t>(hwo));
  }
  // A close from the device's own callback cannot wait for its thread.
  if (GetCurrentThreadId() != d->threadId) WaitForSingleObject(d->thread, INFINITE);
  CloseHandle(d->thread);
  Notify(*d, MM_WOM_CLOSE, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  if (!Find(hwo)) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR) || (!pwh->lpData && pwh->dwBufferLength)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> g(KernelLock());
  // A header may arrive with old flags (WHDR_DONE) and a loop count; without
  // WHDR_BEGINLOOP the loop count is ignored and the buffer plays once.
  pwh->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  if (!Find(hwo)) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> g(KernelLock());
  if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  pwh->dwFlags &= ~DWORD(WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  auto d = Find(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> g(KernelLock());
  if (!(pwh->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  pwh->dwFlags = (pwh->dwFlags & ~DWORD(WHDR_DONE)) | WHDR_INQUEUE;
  d->queue.push_back(pwh);
  platform::KernelNotify(d.get());
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
  auto d = Find(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  std::deque<WAVEHDR*> returned;
  {
    std::lock_guard<std::mutex> g(KernelLock());
    d->resetGeneration++;
    d->stopSink = true;
    returned.swap(d->queue);
    for (WAVEHDR* h : returned) h->dwFlags = (h->dwFlags & ~DWORD(WHDR_INQUEUE)) | WHDR_DONE;
    platform::KernelNotify(d.get());
  }
  if (d->sink) d->sink->Drop();
  for (WAVEHDR* h : returned) Notify(*d, MM_WOM_DONE, reinterpret_cast<DWORD_PTR>(h));
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD volume) {
  if (!hwo) {
    S().masterVolume = volume;
    return MMSYSERR_NOERROR;
  }
  auto d = Find(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> g(KernelLock());
  d->volume = volume;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, LPDWORD volume) {
  if (!volume) return MMSYSERR_INVALPARAM;
  if (!hwo) {
    *volume = S().masterVolume.load();
    return MMSYSERR_NOERROR;
  }
  auto d = Find(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> g(KernelLock());
  *volume = d->volume;
  return MMSYSERR_NOERROR;
}
