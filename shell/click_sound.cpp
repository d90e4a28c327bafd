/*
 * Plays a short WAV file through waveOut without waiting for it to end. Play loads the samples
 * into memory and opens the device; the device then reports to the shell frame by window message,
 * and the frame has to pass these on to OnOpen, OnDone and OnClose. OnOpen hands over the buffer,
 * OnDone gives back header and device. m_bPlaying steers it all: while it is 1, another Play stops
 * the sound instead of starting one.
 */
#include "shell/click_sound.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/debug.h"
#include "kernel/files.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/shell_manager.h"
#include "user/dialogs.h"

CClickSound g_ClickSound;

namespace {
platform::mfc::StartupRegistration s_row(kRowClickSound, "click sound", nullptr);
constexpr DWORD kHeaderBytes = 100;

// WAV numbers are little-endian; putting them together byte by byte works on any host and at any
// alignment.
DWORD U32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD U16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
}  // namespace

CClickSound::CClickSound() : m_pHeader(new WAVEHDR{}) {}

CClickSound::~CClickSound() { delete m_pHeader; }

void CClickSound::Play() {
  if (m_bPlaying == 1) {
    Stop();
    return;
  }
  Load(u"\\ResidentFlash\\System\\Sound\\click.wav");
  Open();
}

void CClickSound::Stop() {
  if (m_bPlaying != 1) return;
  MMRESULT result = waveOutReset(m_hWaveOut);
  // A reset that works returns the buffer, and the done message that follows lets OnDone clear the
  // flags. After a failed reset no such message can be counted on, so they are cleared here.
  if (result != MMSYSERR_NOERROR) {
    platform::DebugPrintf("waveOutReset rslt %d \r\n", int(result));
    m_bDone = 1;
    m_bPlaying = 0;
  }
}

void CClickSound::Load(LPCWSTR path) {
  Stop();
  m_bPlaying = 1;
  m_bDone = 0;
  BYTE header[kHeaderBytes] = {};
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  auto fail = [&](int step) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    platform::DebugPrintf("Open(%d) - OPEN_FAIL\r\n", step);
  };
  if (file == INVALID_HANDLE_VALUE) return fail(0);
  DWORD got = 0;
  if (!ReadFile(file, header, kHeaderBytes, &got, nullptr)) return fail(1);
  if (std::memcmp(header, "RIFF", 4) != 0) return fail(2);
  if (std::memcmp(header + 8, "WAVEfmt ", 8) != 0) return fail(3);
  DWORD fmtSize = header[16];  // only the low byte counts
  // With a format block of 16 bytes the "data" tag is at 36, its length at 40 and the samples at
  // 44. The size test keeps these reads inside the 100 header bytes, so the block may have at most
  // 72.
  if (20 + fmtSize + 8 > kHeaderBytes || std::memcmp(header + 20 + fmtSize, "data", 4) != 0) return fail(4);
  DWORD dataLength = U32(header + 24 + fmtSize);
  if (dataLength == 0) return fail(5);
  // A length beyond the file's end cannot be read: refused before the buffer is made.
  DWORD sizeHigh = 0;
  DWORD fileSize = GetFileSize(file, &sizeHigh);
  // With a format block of 16, a file of 1044 bytes can hold 1000 bytes of samples. The min keeps
  // the unsigned subtraction from wrapping when the file is shorter than its headers.
  if (sizeHigh == 0 && fileSize != INVALID_FILE_SIZE && dataLength > fileSize - std::min(fileSize, 28 + fmtSize))
    return fail(7);
  m_nFormatTag = U16(header + 20);
  m_nChannels = U16(header + 22);
  m_nSamplesPerSec = U32(header + 24);
  m_nAvgBytesPerSec = U32(header + 28);
  m_nBlockAlign = U16(header + 32);
  m_nBitsPerSample = U16(header + 34);
  m_nDataLength = dataLength;
  if (!ReallocBuffer(dataLength)) return fail(6);
  SetFilePointer(file, LONG(28 + fmtSize), nullptr, FILE_BEGIN);
  if (!ReadFile(file, m_samples.data(), dataLength, &got, nullptr) || got != dataLength) return fail(7);
  CloseHandle(file);
}

void CClickSound::Open() {
  m_format.wFormatTag = m_nFormatTag;
  m_format.nChannels = m_nChannels;
  m_format.nSamplesPerSec = m_nSamplesPerSec;
  m_format.nAvgBytesPerSec = m_nAvgBytesPerSec;
  m_format.nBlockAlign = m_nBlockAlign;
  m_format.wBitsPerSample = m_nBitsPerSample;
  m_format.cbSize = 0;
  // Both forms report to the frame, so every click is written and closed.
  DWORD_PTR callback = reinterpret_cast<DWORD_PTR>(g_ShellManager.m_hwndFrame);
  if (m_nFormatTag == WAVE_FORMAT_DSPGROUP_TRUESPEECH) {
    m_trueSpeech.wfx = m_format;
    // This format carries 32 more bytes after the common part: revision, samples per block and the
    // reserved array.
    m_trueSpeech.wfx.cbSize = 32;
    m_trueSpeech.wRevision = 1;
    m_trueSpeech.nSamplesPerBlock = 240;
    std::memset(m_trueSpeech.abReserved, 0, sizeof m_trueSpeech.abReserved);
    MMRESULT result = waveOutOpen(&m_hWaveOut, WAVE_MAPPER, &m_trueSpeech.wfx, callback, 0,
                                  CALLBACK_WINDOW | WAVE_ALLOWSYNC);
    if (result != MMSYSERR_NOERROR) platform::DebugPrintf("Play() - OPEN_FAIL\r\n");
    return;
  }
  MMRESULT result = waveOutOpen(&m_hWaveOut, WAVE_MAPPER, &m_format, callback, 0, CALLBACK_WINDOW | WAVE_ALLOWSYNC);
  if (result != MMSYSERR_NOERROR) platform::DebugPrintf("Play() - OPEN_FAIL %d \r\n", int(result));
}

LRESULT CClickSound::OnOpen(WPARAM, LPARAM) {
  // The device reads straight from m_samples, so the vector must not be resized or freed until the
  // buffer comes back.
  m_pHeader->lpData = reinterpret_cast<LPSTR>(m_samples.data());
  m_pHeader->dwBufferLength = m_nDataLength;
  m_pHeader->dwBytesRecorded = 0;
  m_pHeader->dwUser = 0;
  m_pHeader->dwFlags = 1;
  m_pHeader->dwLoops = 1;
  m_pHeader->lpNext = nullptr;
  m_pHeader->reserved = 0;
  waveOutPrepareHeader(m_hWaveOut, m_pHeader, sizeof(WAVEHDR));
  waveOutWrite(m_hWaveOut, m_pHeader, sizeof(WAVEHDR));
  m_bDone = 0;
  m_bPlaying = 1;
  return 1;
}

LRESULT CClickSound::OnDone(WPARAM, LPARAM) {
  // The header has to be unprepared while the device is still open, hence before waveOutClose. The
  // next click opens the device anew.
  MMRESULT result = waveOutUnprepareHeader(m_hWaveOut, m_pHeader, sizeof(WAVEHDR));
  if (result != MMSYSERR_NOERROR) platform::DebugPrintf("waveOutUnprepareHeader rslt %d \r\n", int(result));
  result = waveOutClose(m_hWaveOut);
  if (result != MMSYSERR_NOERROR) platform::DebugPrintf("waveOutClose rslt %d \r\n", int(result));
  m_bPlaying = 0;
  m_bDone = 1;
  return 1;
}

LRESULT CClickSound::OnClose(WPARAM, LPARAM) {
  m_bPlaying = 0;
  m_bDone = 1;
  return 1;
}

BOOL CClickSound::ReallocBuffer(DWORD size) {
  // resize reports a lack of memory by throwing; turned into FALSE here, it makes Load give up
  // before reading any samples.
  try {
    m_samples.resize(size);
  } catch (const std::bad_alloc&) {
    MessageBoxW(nullptr, u"ReallocBuffer false", nullptr, MB_OK);
    return FALSE;
  }
  return TRUE;
}
