// waveOut: PCM output to ALSA when the host has a sound device, else to a null
// device that plays in the platform's (virtual or real) time and keeps what it
// was given for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/types.h"

typedef HWAVEOUT* LPHWAVEOUT;
typedef UINT MMRESULT;

#pragma pack(push, 1)
typedef struct tWAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
} WAVEFORMATEX, *PWAVEFORMATEX, *LPWAVEFORMATEX;
#pragma pack(pop)
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;
static_assert(sizeof(WAVEFORMATEX) == 18);

typedef struct wavehdr_tag {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  struct wavehdr_tag* lpNext;
  DWORD_PTR reserved;
} WAVEHDR, *PWAVEHDR, *LPWAVEHDR;

typedef void(CALLBACK* LPWAVECALLBACK)(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                       DWORD_PTR dwParam2);

#define WAVE_MAPPER ((UINT)-1)
#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_DSPGROUP_TRUESPEECH 34

#define WAVE_FORMAT_QUERY 0x0001
#define WAVE_ALLOWSYNC 0x0002
#define CALLBACK_TYPEMASK 0x00070000
#define CALLBACK_NULL 0x00000000
#define CALLBACK_WINDOW 0x00010000
#define CALLBACK_THREAD 0x00020000
#define CALLBACK_FUNCTION 0x00030000
#define CALLBACK_EVENT 0x00050000

#define MM_WOM_OPEN 0x3BB
#define MM_WOM_CLOSE 0x3BC
#define MM_WOM_DONE 0x3BD
#define WOM_OPEN MM_WOM_OPEN
#define WOM_CLOSE MM_WOM_CLOSE
#define WOM_DONE MM_WOM_DONE

#define WHDR_DONE 0x00000001
#define WHDR_PREPARED 0x00000002
#define WHDR_BEGINLOOP 0x00000004
#define WHDR_ENDLOOP 0x00000008
#define WHDR_INQUEUE 0x00000010

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34

UINT waveOutGetNumDevs();
MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveOutClose(HWAVEOUT hwo);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// Every pending buffer comes back done at once.
MMRESULT waveOutReset(HWAVEOUT hwo);
// Low word left, high word right. A null handle sets the master volume, by which every device's own is scaled.
MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume);
MMRESULT waveOutGetVolume(HWAVEOUT hwo, LPDWORD pdwVolume);

namespace platform::audio {

enum class Output { Auto, Null, Alsa };
// Auto (the default, or OMNIDECK_AUDIO=null|alsa): ALSA when a sound device
// opens and the clock runs in real time, else the null device. The ALSA
// device is "default" unless OMNIDECK_ALSA_DEVICE names another. Auto tries
// the device once per process, quietly, at the first open, and says on the
// debug output which it chose; ForceOutput(Auto) has it try again.
void ForceOutput(Output output);

// CALLBACK_WINDOW posts with PostMessageW of the windows area; a test may put
// its own poster in (null puts PostMessageW back).
using WindowPoster = BOOL (*)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void SetWindowPoster(WindowPoster poster);

// What the null device played in this process, in order (TrueSpeech buffers
// play as silence and add nothing): all of it up to 16 MiB, past that the
// newest 8 to 16 MiB; and the format of the last open.
std::vector<uint8_t> NullDevicePlayed();
WAVEFORMATEX NullDeviceFormat();
void ClearNullDevice();

}  // namespace platform::audio
