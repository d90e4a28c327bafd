/*
 * Takes waveOut devices through open, prepare, write, callback, unprepare and close, and checks
 * when buffers come back and what was heard. The WaveOutTest cases run on virtual time against a
 * null device that records its samples, so Advance replaces waiting and NullDevicePlayed replaces
 * listening. Notices arrive through a recording poster, a callback function, an event or a real
 * window's queue. The AlsaOutputTest cases use real time and wait on events instead. SetUp chooses
 * the null output and empties its record, so a test that wants ALSA has to switch after that.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "audio/waveout.h"
#include "device_test.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/object.h"
#include "kernel/sync.h"
#if __has_include("user/messages.h")
#include "user/messages.h"
#include "user/windows.h"
#define HAVE_USER 1
#endif

namespace {

using platform::clock::Advance;

struct Posted {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Guards both g_posted and g_calls, so a notice may arrive on another thread while the test reads
// them.
std::mutex g_postMutex;
std::vector<Posted> g_posted;

// Takes the place of the function that posts to windows. It returns TRUE, as a successful post
// would, so the device sees its message as delivered although no window exists.
BOOL RecordPost(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  std::lock_guard<std::mutex> g(g_postMutex);
  g_posted.push_back({hwnd, msg, w, l});
  return TRUE;
}

// Returns a copy, so no lock is held while a test compares. Each call is a new snapshot; a test
// that looks at several messages together keeps one copy.
std::vector<Posted> Posts() {
  std::lock_guard<std::mutex> g(g_postMutex);
  return g_posted;
}

// Block size and byte rate are derived from the other values: two channels of 16 bits make 4 bytes
// a frame, and at 44100 Hz 176400 bytes a second. The tests size their buffers from that byte rate
// to get exact lengths.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = WORD(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

class WaveOutTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::audio::ForceOutput(platform::audio::Output::Null);
    platform::audio::SetWindowPoster(RecordPost);
    // Drops what an earlier test played; otherwise NullDevicePlayed would begin with those
    // samples. g_posted is emptied below for the same reason.
    platform::audio::ClearNullDevice();
    std::lock_guard<std::mutex> g(g_postMutex);
    g_posted.clear();
  }
  void TearDown() override {
    // A null poster brings back the default one, so nothing after this test posts into its record.
    platform::audio::SetWindowPoster(nullptr);
    DeviceTest::TearDown();
  }
  // Not a real window. RecordPost only stores the value, so it never has to name one.
  HWND m_window = reinterpret_cast<HWND>(0x1234);
};

TEST_F(WaveOutTest, OneSecondBufferComesBackDoneAfterOneSecondWithMessagesToTheWindow) {
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(m_window), 0, CALLBACK_WINDOW | WAVE_ALLOWSYNC),
            MMSYSERR_NOERROR);
  // The open message is there as soon as waveOutOpen returns, with no time advanced.
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_EQ(Posts()[0].msg, UINT(MM_WOM_OPEN));
  EXPECT_EQ(Posts()[0].hwnd, m_window);

  // As many bytes as the format plays in one second, so the buffer must end at exactly 1000 ms:
  // not done after 999, done after one more.
  std::vector<char> samples(f.nAvgBytesPerSec);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = char(i * 7);
  // As the click sound fills it: flags 1 and loop count 1.
  WAVEHDR hdr{samples.data(), DWORD(samples.size()), 0, 0, WHDR_DONE, 1, nullptr, 0};
  ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  // The header was handed in with WHDR_DONE already set, so this also checks that the flag is
  // cleared by the time the write returns.
  EXPECT_FALSE(hdr.dwFlags & WHDR_DONE);
  Advance(999);
  EXPECT_FALSE(hdr.dwFlags & WHDR_DONE);
  EXPECT_EQ(Posts().size(), 1u);
  Advance(1);
  {
    // Holding the kernel's lock keeps this read from running beside code that changes the flags
    // under the same lock.
    std::lock_guard<std::mutex> g(platform::KernelLock());
    EXPECT_TRUE(hdr.dwFlags & WHDR_DONE);
  }
  auto posts = Posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].msg, UINT(MM_WOM_DONE));
  // A done message names the device in wParam and the finished header in lParam, which is how an
  // owner of several buffers tells them apart.
  EXPECT_EQ(posts[1].wParam, reinterpret_cast<WPARAM>(h));
  EXPECT_EQ(posts[1].lParam, reinterpret_cast<LPARAM>(&hdr));
  EXPECT_EQ(platform::audio::NullDevicePlayed(), std::vector<uint8_t>(samples.begin(), samples.end()));
  EXPECT_EQ(platform::audio::NullDeviceFormat().nSamplesPerSec, 44100u);
  // Played once: the loop count without a loop flag does not repeat it.
  Advance(2000);
  EXPECT_EQ(Posts().size(), 2u);
  EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(Posts().back().msg, UINT(MM_WOM_CLOSE));
}

// Calls made to Proc as handle, message and first parameter. SetUp does not empty this list, so a
// test using Proc clears it first.
std::vector<std::tuple<HWAVEOUT, UINT, DWORD_PTR>> g_calls;
// Stands in for a program's callback. Each call must bring back the instance value 42 given at
// open; for a done message the first parameter is the header's address.
void CALLBACK Proc(HWAVEOUT h, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
  std::lock_guard<std::mutex> g(g_postMutex);
  g_calls.emplace_back(h, msg, p1);
  EXPECT_EQ(instance, 42u);
}

// Two minutes of 44.1 kHz stereo, each second's samples its own: the null
// device keeps the newest (its bound is 16 MiB, about 95 s), whole frames from
// a frame's start, and a unit left playing does not grow.
TEST_F(WaveOutTest, ALongPlayKeepsItsNewestSamplesWithinTheBound) {
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(m_window), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  constexpr int kSeconds = 120;
  // 120 x 176400 = 21168000 bytes, more than the 16777216 of the bound, so the oldest samples have
  // to be dropped during the play.
  std::vector<char> samples(size_t(f.nAvgBytesPerSec) * kSeconds);
  // The first term changes with each second and the second repeats every 251 bytes, which does not
  // divide a second evenly, so samples kept from the wrong place do not match.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = char(i / f.nAvgBytesPerSec * 31 + i % 251);
  // Sized once before any write: the device works with the headers' addresses, so the vector must
  // not grow while they are queued.
  std::vector<WAVEHDR> hdrs(kSeconds);
  for (int s = 0; s < kSeconds; ++s) {
    hdrs[s] = WAVEHDR{samples.data() + size_t(s) * f.nAvgBytesPerSec, f.nAvgBytesPerSec};
    ASSERT_EQ(waveOutPrepareHeader(h, &hdrs[s], sizeof hdrs[s]), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &hdrs[s], sizeof hdrs[s]), MMSYSERR_NOERROR);
  }
  // The size is checked every 20 s, six times in all, so the bound has to hold during the play as
  // well as at its end.
  for (int s = 0; s < kSeconds; s += 20) {
    Advance(20000);
    EXPECT_LE(platform::audio::NullDevicePlayed().size(), size_t(16) << 20) << "after " << s + 20 << " s";
  }
  {
    std::lock_guard<std::mutex> g(platform::KernelLock());
    EXPECT_TRUE(hdrs.back().dwFlags & WHDR_DONE);
  }
  std::vector<uint8_t> kept = platform::audio::NullDevicePlayed();
  // Anything from 8 to 16 MiB is accepted, which leaves the device free to drop old samples in
  // large pieces.
  EXPECT_GE(kept.size(), size_t(8) << 20);
  EXPECT_EQ(kept.size() % f.nBlockAlign, 0u);
  ASSERT_LE(kept.size(), samples.size());
  // Both ranges are lined up at their ends: with 10 MiB kept, the comparison starts 10 MiB before
  // the end of what was given. The cast is needed because char may be signed while the record
  // holds unsigned bytes.
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), samples.end() - std::ptrdiff_t(kept.size()),
                         [](uint8_t a, char b) { return a == uint8_t(b); }))
      << "the kept samples are the newest played";
  for (auto& hdr : hdrs) waveOutUnprepareHeader(h, &hdr, sizeof hdr);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, ResetReturnsAHalfPlayedBufferAtOnce) {
  g_calls.clear();
  WAVEFORMATEX f = Pcm(1, 8000, 16);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(&Proc), 42, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  // At 8000 Hz mono with 16 bits a second takes 16000 bytes, so each buffer lasts 1 s. After 500
  // ms the first is half played and the second has not begun.
  std::vector<char> a(16000), b(16000);
  WAVEHDR ha{a.data(), DWORD(a.size())}, hb{b.data(), DWORD(b.size())};
  waveOutPrepareHeader(h, &ha, sizeof ha);
  waveOutPrepareHeader(h, &hb, sizeof hb);
  waveOutWrite(h, &ha, sizeof ha);
  waveOutWrite(h, &hb, sizeof hb);
  Advance(500);
  // While a buffer is queued the device can neither release its header nor be closed. waveOutReset
  // must come first, and the same two calls succeed after it.
  EXPECT_EQ(waveOutUnprepareHeader(h, &ha, sizeof ha), UINT(WAVERR_STILLPLAYING));
  EXPECT_EQ(waveOutClose(h), UINT(WAVERR_STILLPLAYING));
  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(ha.dwFlags & WHDR_DONE);
  EXPECT_TRUE(hb.dwFlags & WHDR_DONE);
  {
    std::lock_guard<std::mutex> g(g_postMutex);
    // One open and two done calls. The buffers come back in the order they were written, the
    // half-played one before the untouched one.
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(std::get<1>(g_calls[0]), UINT(MM_WOM_OPEN));
    EXPECT_EQ(std::get<2>(g_calls[1]), reinterpret_cast<DWORD_PTR>(&ha));
    EXPECT_EQ(std::get<2>(g_calls[2]), reinterpret_cast<DWORD_PTR>(&hb));
  }
  // A buffer cut short by the reset leaves nothing in the null device's record, not even the half
  // whose time had passed.
  EXPECT_TRUE(platform::audio::NullDevicePlayed().empty());
  Advance(3000);  // nothing comes back twice
  EXPECT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(waveOutUnprepareHeader(h, &ha, sizeof ha), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutReset(h), UINT(MMSYSERR_INVALHANDLE));  // no longer open
  EXPECT_EQ(waveOutReset(nullptr), UINT(MMSYSERR_INVALHANDLE));
}

TEST_F(WaveOutTest, VolumeRoundTripOnTheMixerAndADevice) {
  DWORD v = 0;
  // A null handle means the mixer's master volume, which is kept apart from the volume of any
  // opened device.
  EXPECT_EQ(waveOutSetVolume(nullptr, 0x6666AAAA), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutGetVolume(nullptr, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x6666AAAAu);
  WAVEFORMATEX f = Pcm(2, 22050, 8);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutSetVolume(h, 0x0000FFFF), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutGetVolume(h, &v), MMSYSERR_NOERROR);
  // The low word is the left channel and the high word the right: 0x0000FFFF is full on the left
  // and silent on the right.
  EXPECT_EQ(LOWORD(v), 0xFFFF);
  EXPECT_EQ(HIWORD(v), 0);
  // Read again after the device's own volume was changed, to show that the master value did not
  // follow it.
  waveOutGetVolume(nullptr, &v);
  EXPECT_EQ(v, 0x6666AAAAu);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
}

// The level (dB below the given samples) of each channel of what was played,
// read as the format's samples; -200 for silence.
std::vector<double> ChannelDb(const std::vector<uint8_t>& given, const std::vector<uint8_t>& played, const WAVEFORMATEX& f) {
  std::vector<double> db;
  for (unsigned c = 0; c < f.nChannels; ++c) {
    double in = 0, out = 0;
    // Starts at the channel's first byte and moves a frame at a time: for 16-bit stereo channel 1
    // starts at 1 x 4 / 2 = 2 and goes on to 6 and 10. The bound is taken from `played`, so
    // `given` must be at least as long.
    for (size_t i = c * f.nBlockAlign / f.nChannels; i + f.wBitsPerSample / 8 <= played.size(); i += f.nBlockAlign) {
      auto sample = [&](const std::vector<uint8_t>& b) {
        // 8-bit PCM is unsigned with silence at 128, so that is taken off before squaring; 16-bit
        // PCM is signed around 0. The copy avoids reading a 16-bit value from an address that may
        // not be aligned.
        if (f.wBitsPerSample == 8) return double(b[i]) - 128;
        int16_t s;
        std::memcpy(&s, &b[i], 2);
        return double(s);
      };
      in += sample(given) * sample(given);
      out += sample(played) * sample(played);
    }
    // The sums are power, hence 10 and not 20 before the logarithm: half the amplitude is a
    // quarter of the power, or -6.02 dB. Silence is handled apart because the logarithm of 0 has
    // no finite value. `given` must not be silent, as it is the divisor.
    db.push_back(out > 0 ? 10 * std::log10(out / in) : -200);
  }
  return db;
}

// A tone is heard at the device's own volume times the master volume, each
// channel by its word (the low one for a mono stream), for 8- and 16-bit PCM;
// the caller's buffer stays as it gave it.
TEST_F(WaveOutTest, TheMasterVolumeAndTheDevicesOwnScaleWhatIsHeard) {
  // The expected level is 20 x log10 of master word times own word, each as a part of 0xFFFF.
  // 0xDDDD is 0.867, or -1.243 dB. In the fourth case the right channel has 0x4000 and 0x8000, so
  // 0.25 x 0.5 = 0.125, or -18.06 dB.
  const struct {
    WORD channels, bits;
    DWORD master, own;
    std::vector<double> db;  // heard, per channel
  } cases[] = {
      {2, 16, 0xFFFFFFFF, 0xFFFFFFFF, {0, 0}},
      {2, 16, 0xDDDDDDDD, 0xFFFFFFFF, {-1.243, -1.243}},
      {2, 16, 0xFFFFFFFF, 0x80008000, {-6.02, -6.02}},
      {2, 16, 0x40008000, 0x8000FFFF, {-6.02, -18.06}},  // left: master half; right: a quarter of each
      {2, 16, 0x0000FFFF, 0xFFFFFFFF, {0, -200}},
      {1, 16, 0x00008000, 0xFFFFFFFF, {-6.02}},
      {2, 8, 0x80008000, 0xFFFFFFFF, {-6.02, -6.02}},
      {1, 8, 0x00000000, 0xFFFFFFFF, {-200}},
  };
  for (const auto& c : cases) {
    // The record grows with every buffer played, so it is emptied for each case; the size check
    // below expects this case's tone alone.
    platform::audio::ClearNullDevice();
    WAVEFORMATEX f = Pcm(c.channels, 22050, c.bits);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutSetVolume(nullptr, c.master), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutSetVolume(h, c.own), MMSYSERR_NOERROR);
    // 100 ms of a 441 Hz tone near full scale.
    std::vector<uint8_t> tone(f.nAvgBytesPerSec / 10);
    for (size_t i = 0; i < tone.size() / f.nBlockAlign; ++i)
      for (unsigned ch = 0; ch < c.channels; ++ch) {
        double v = std::sin(2 * M_PI * 441 * double(i) / 22050);
        uint8_t* at = &tone[i * f.nBlockAlign + ch * (c.bits / 8)];
        if (c.bits == 8) {
          *at = uint8_t(128 + std::lrint(120 * v));
        } else {
          int16_t s = int16_t(std::lrint(30000 * v));
          std::memcpy(at, &s, 2);
        }
      }
    // Kept apart from the buffer handed to the device, so scaling done in place would show up as a
    // difference.
    const std::vector<uint8_t> given = tone;
    WAVEHDR hdr{reinterpret_cast<LPSTR>(tone.data()), DWORD(tone.size())};
    ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    // Twice the tone's 100 ms, so the buffer has finished when the record is read.
    Advance(200);
    std::vector<uint8_t> played = platform::audio::NullDevicePlayed();
    ASSERT_EQ(played.size(), given.size()) << c.master;
    EXPECT_EQ(tone, given) << "the caller's buffer";
    std::vector<double> db = ChannelDb(given, played, f);
    // Rounding to 8 bits moves the level further than rounding to 16, so those cases get a wider
    // margin.
    for (size_t ch = 0; ch < db.size(); ++ch)
      EXPECT_NEAR(db[ch], c.db[ch], c.bits == 8 ? 0.3 : 0.05)
          << std::hex << "master " << c.master << " own " << c.own << std::dec << " channels " << c.channels
          << " bits " << c.bits << " channel " << ch;
    waveOutUnprepareHeader(h, &hdr, sizeof hdr);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  }
  // The master volume outlives the closed devices, so it is put back to full for the tests that
  // follow.
  waveOutSetVolume(nullptr, 0xFFFFFFFF);
}

TEST_F(WaveOutTest, EventCallbackIsSignalledForOpenAndDone) {
  // An auto-reset event: each successful wait uses up the signal, so every wait below answers for
  // a notice that came after the previous one.
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  WAVEFORMATEX f = Pcm(1, 8000, 8);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(ev), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(ev, 0), DWORD(WAIT_OBJECT_0));
  // 800 bytes at 8000 a second last 100 ms, the time advanced below.
  std::vector<char> a(800);
  WAVEHDR hdr{a.data(), DWORD(a.size())};
  waveOutPrepareHeader(h, &hdr, sizeof hdr);
  EXPECT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  // Writing must not signal the event. The open's signal was already taken by the wait above, so a
  // signal found here could only come too early.
  EXPECT_EQ(WaitForSingleObject(ev, 0), DWORD(WAIT_TIMEOUT));
  Advance(100);
  EXPECT_EQ(WaitForSingleObject(ev, 0), DWORD(WAIT_OBJECT_0));
  waveOutUnprepareHeader(h, &hdr, sizeof hdr);
  waveOutClose(h);
  CloseHandle(ev);
}

TEST_F(WaveOutTest, TrueSpeechOpensAndPlaysAsSilenceOfItsLength) {
  // The click sound's TrueSpeech format: the wave format, then revision, samples per block, 28 zero bytes.
  struct {
    WAVEFORMATEX wfx;
    WORD revision;
    WORD samplesPerBlock;
    BYTE reserved[28];
  } ts{};
  // The last 32 counts the extra bytes behind the wave format: 2 + 2 + 28. A block of 32 bytes
  // holds 240 samples, so 8000 Hz needs 8000 / 240 x 32, or about 1067 bytes a second.
  ts.wfx = {WAVE_FORMAT_DSPGROUP_TRUESPEECH, 1, 8000, 1067, 32, 1, 32};
  ts.revision = 1;
  ts.samplesPerBlock = 240;
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &ts.wfx, 0, 0, CALLBACK_NULL | WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
  // One second at the format's byte rate, so the buffer is due at 1000 ms although it is not PCM.
  std::vector<char> data(1067, 5);
  WAVEHDR hdr{data.data(), DWORD(data.size())};
  waveOutPrepareHeader(h, &hdr, sizeof hdr);
  waveOutWrite(h, &hdr, sizeof hdr);
  Advance(999);
  EXPECT_FALSE(hdr.dwFlags & WHDR_DONE);
  Advance(1);
  {
    std::lock_guard<std::mutex> g(platform::KernelLock());
    EXPECT_TRUE(hdr.dwFlags & WHDR_DONE);
  }
  // Only the time is kept for this format: the buffer comes back when due, but no samples reach
  // the record.
  EXPECT_TRUE(platform::audio::NullDevicePlayed().empty());
  waveOutUnprepareHeader(h, &hdr, sizeof hdr);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, BadFormatsAndCallsAreRefused) {
  // One fault each: three channels, 12 bits, a rate of 0 and, set below, a block size of 3 where
  // two 16-bit channels need 4.
  WAVEFORMATEX bad[] = {Pcm(3, 8000, 16), Pcm(1, 8000, 12), Pcm(1, 0, 16), Pcm(2, 44100, 16)};
  bad[3].nBlockAlign = 3;
  WAVEFORMATEX mp3 = Pcm(2, 44100, 16);
  mp3.wFormatTag = 85;
  HWAVEOUT h = nullptr;
  for (auto& f : bad) EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, 0), UINT(WAVERR_BADFORMAT));
  EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &mp3, 0, 0, 0), UINT(WAVERR_BADFORMAT));
  WAVEFORMATEX ok = Pcm(1, 8000, 16);
  // A query only asks whether the format would be taken. No device is opened, so a null handle
  // pointer is allowed.
  EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &ok, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutOpen(&h, 5, &ok, 0, 0, 0), UINT(MMSYSERR_BADDEVICEID));
  // A function callback was asked for but its address is 0, so the open fails and does not wait
  // for the first notice to go wrong.
  EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &ok, 0, 0, CALLBACK_FUNCTION), UINT(MMSYSERR_INVALPARAM));
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &ok, 0, 0, 0), MMSYSERR_NOERROR);
  std::vector<char> a(100);
  WAVEHDR hdr{a.data(), DWORD(a.size())};
  EXPECT_EQ(waveOutWrite(h, &hdr, sizeof hdr), UINT(WAVERR_UNPREPARED));
  // The size passed must cover a whole WAVEHDR; 8 bytes do not.
  EXPECT_EQ(waveOutPrepareHeader(h, &hdr, 8), UINT(MMSYSERR_INVALPARAM));
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), UINT(MMSYSERR_INVALHANDLE));
}

#ifdef HAVE_USER
TEST_F(WaveOutTest, WindowCallbackPostsToARealWindowsQueue) {
  platform::audio::SetWindowPoster(nullptr);  // the windows area's PostMessageW
  HWND w = CreateWindowExW(0, u"static", u"frame", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(w), 0, CALLBACK_WINDOW | WAVE_ALLOWSYNC),
            MMSYSERR_NOERROR);
  std::vector<char> samples(f.nAvgBytesPerSec / 10);
  WAVEHDR hdr{samples.data(), DWORD(samples.size())};
  waveOutPrepareHeader(h, &hdr, sizeof hdr);
  waveOutWrite(h, &hdr, sizeof hdr);
  Advance(100);
  MSG m{};
  // The range from open to done also covers MM_WOM_CLOSE, whose number lies between the two. Each
  // call removes the oldest match, so the calls also check the order of posting.
  ASSERT_TRUE(PeekMessageW(&m, w, MM_WOM_OPEN, MM_WOM_DONE, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(MM_WOM_OPEN));
  ASSERT_TRUE(PeekMessageW(&m, w, MM_WOM_OPEN, MM_WOM_DONE, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(MM_WOM_DONE));
  EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&hdr));
  waveOutUnprepareHeader(h, &hdr, sizeof hdr);
  waveOutClose(h);
  // The close message is posted although the device is gone, so the window has to live until it
  // has been read.
  ASSERT_TRUE(PeekMessageW(&m, w, MM_WOM_OPEN, MM_WOM_DONE, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(MM_WOM_CLOSE));
  DestroyWindow(w);
}
#endif

class AlsaOutputTest : public WaveOutTest {
 protected:
  // Set in the constructor because it must be in place before SetUp runs. ALSA plays on its own
  // clock, so these tests wait on events with a time limit and do not call Advance.
  AlsaOutputTest() { m_virtualTime = false; }
};

// ALSA's own null output stands in for a sound card, so the ALSA path runs here too.
TEST_F(AlsaOutputTest, BufferPlaysThroughAlsaAndComesBackDone) {
  // The device name is set before the open, which is where ALSA's device is tried.
  setenv("OMNIDECK_ALSA_DEVICE", "null", 1);
  platform::audio::ForceOutput(platform::audio::Output::Alsa);
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(ev), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(ev, 1000), DWORD(WAIT_OBJECT_0));
  // A fiftieth of a second, 3528 bytes or 20 ms. The 5000 ms wait below is an upper limit for a
  // slow machine and not the expected time.
  std::vector<char> samples(f.nAvgBytesPerSec / 50, 1);
  WAVEHDR hdr{samples.data(), DWORD(samples.size())};
  waveOutPrepareHeader(h, &hdr, sizeof hdr);
  waveOutSetVolume(h, 0x80008000);
  ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(ev, 5000), DWORD(WAIT_OBJECT_0));
  EXPECT_TRUE(hdr.dwFlags & WHDR_DONE);
  EXPECT_TRUE(platform::audio::NullDevicePlayed().empty());  // it went to ALSA
  waveOutUnprepareHeader(h, &hdr, sizeof hdr);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  CloseHandle(ev);
  unsetenv("OMNIDECK_ALSA_DEVICE");
  platform::audio::ForceOutput(platform::audio::Output::Null);
}

// ALSA's file output keeps what reached ALSA: the master volume and the
// device's own scale it there as on the null device.
TEST_F(AlsaOutputTest, TheMasterVolumeScalesWhatReachesAlsa) {
  const std::string file = Root() + "/alsa.raw";
  // ALSA's file device writes the samples as they are, without a header, so the file can be
  // compared directly with the tone.
  setenv("OMNIDECK_ALSA_DEVICE", ("file:FILE=" + file + ",FORMAT=raw").c_str(), 1);
  platform::audio::ForceOutput(platform::audio::Output::Alsa);
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(ev), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(ev, 1000), DWORD(WAIT_OBJECT_0));
  std::vector<uint8_t> tone(f.nAvgBytesPerSec / 10);
  // Each frame takes 4 bytes, with the same sample on the left and the right; any difference
  // between the channels then comes from the volume words.
  for (size_t i = 0; i + 3 < tone.size(); i += 4) {
    int16_t s = int16_t(std::lrint(30000 * std::sin(2 * M_PI * 441 * double(i / 4) / 44100)));
    std::memcpy(&tone[i], &s, 2);
    std::memcpy(&tone[i + 2], &s, 2);
  }
  waveOutSetVolume(nullptr, 0x40008000);  // right a quarter, left a half
  waveOutSetVolume(h, 0xFFFF7FFF);       // left halved again
  WAVEHDR hdr{reinterpret_cast<LPSTR>(tone.data()), DWORD(tone.size())};
  waveOutPrepareHeader(h, &hdr, sizeof hdr);
  ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(ev, 5000), DWORD(WAIT_OBJECT_0));
  waveOutUnprepareHeader(h, &hdr, sizeof hdr);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);  // ALSA's file is complete once the device is closed
  CloseHandle(ev);
  unsetenv("OMNIDECK_ALSA_DEVICE");
  platform::audio::ForceOutput(platform::audio::Output::Null);
  waveOutSetVolume(nullptr, 0xFFFFFFFF);
  // Reading starts only after waveOutClose, as an open device may not have written its last
  // samples yet.
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> heard((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The sizes must agree before ChannelDb runs, because it uses the same index for both buffers.
  ASSERT_EQ(heard.size(), tone.size()) << file;
  std::vector<double> db = ChannelDb(tone, heard, f);
  // Both channels end at a quarter, by different ways: left 0.5 x 0.5, right 0.25 x 1. 20 x
  // log10(0.25) is -12.04 dB.
  EXPECT_NEAR(db[0], -12.04, 0.05);
  EXPECT_NEAR(db[1], -12.04, 0.05);
}

std::vector<std::string> g_debugLines;
// Copies the line into a string, since the view may not stay valid after the call.
void CatchDebugLine(std::string_view line) { g_debugLines.emplace_back(line); }

// Left to choose, an open tries ALSA's device once, quietly: a name that does
// not open stands for a host without a sound card (ALSA would print "Unknown
// PCM ..." at every open), ALSA's null output for one with a card.
TEST_F(AlsaOutputTest, AnOpenPicksTheNullDeviceWithoutASoundCardQuietlyAndSaysItOnce) {
  const struct {
    const char* device;
    bool opens;
  } cases[] = {{"omnideck_no_sound_card", false}, {"hw:CARD=OmnideckNoCard", false}, {"null", true}};
  // A choice of output made in the caller's environment must not decide the result here.
  unsetenv("OMNIDECK_AUDIO");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    setenv("OMNIDECK_ALSA_DEVICE", c.device, 1);
    platform::audio::ForceOutput(platform::audio::Output::Auto);
    platform::audio::ClearNullDevice();
    g_debugLines.clear();
    platform::SetDebugHook(CatchDebugLine);
    // ALSA prints on standard error: it goes to a file while the devices open and play.
    char path[] = "/tmp/hu_alsa_stderr_XXXXXX";
    // mkstemp writes the chosen name over the six X, so the path has to be a writable array and
    // not a literal.
    int file = mkstemp(path);
    ASSERT_GE(file, 0);
    // The real standard error is kept under another descriptor so it can be put back once the
    // devices are closed.
    int saved = dup(2);
    dup2(file, 2);
    WAVEFORMATEX f = Pcm(2, 44100, 16);
    std::vector<char> samples(f.nAvgBytesPerSec / 50, 1);
    // Two opens, since the second must find the output already chosen and say nothing more.
    for (int open = 0; open < 2; ++open) {
      HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      HWAVEOUT h = nullptr;
      ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(ev), 0, CALLBACK_EVENT),
                MMSYSERR_NOERROR);
      EXPECT_EQ(WaitForSingleObject(ev, 5000), DWORD(WAIT_OBJECT_0));
      WAVEHDR hdr{samples.data(), DWORD(samples.size())};
      waveOutPrepareHeader(h, &hdr, sizeof hdr);
      ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
      EXPECT_EQ(WaitForSingleObject(ev, 5000), DWORD(WAIT_OBJECT_0));
      waveOutUnprepareHeader(h, &hdr, sizeof hdr);
      EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
      CloseHandle(ev);
    }
    // Put back before the checks, so failure messages reach the real standard error and do not end
    // up in the file.
    dup2(saved, 2);
    close(saved);
    platform::SetDebugHook(nullptr);
    std::string printed;
    char buf[4096];
    // Descriptor 2 was a duplicate of this one and shared its position, which now stands behind
    // the last line printed; without going back to 0 nothing would be read.
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buf, sizeof buf)) > 0;) printed.append(buf, size_t(n));
    close(file);
    unlink(path);
    // What the null device played, twice over, or nothing when ALSA took it.
    EXPECT_EQ(platform::audio::NullDevicePlayed().size(), c.opens ? 0u : 2 * samples.size());
    std::vector<std::string> said;
    for (const auto& l : g_debugLines)
      if (l.rfind("audio: ", 0) == 0) said.push_back(l);
    // Two opens but one line: the choice is announced once for the round. Debug lines without the
    // "audio: " prefix are not counted.
    ASSERT_EQ(said.size(), 1u) << printed;
    EXPECT_NE(said[0].find(c.device), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(c.opens ? "plays on ALSA" : "plays on the null device"), std::string::npos) << said[0];
    // Standard error shows that line, tagged with the program's name, and nothing from ALSA.
    EXPECT_EQ(printed, "[" + platform::ProgramName() + "] " + said[0] + "\n");
  }
  unsetenv("OMNIDECK_ALSA_DEVICE");
  platform::audio::ForceOutput(platform::audio::Output::Null);
}

}  // namespace
