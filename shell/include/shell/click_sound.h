// The key click: "\ResidentFlash\System\Sound\click.wav" read and played anew
// for every press through waveOut, the device's notifications coming back to
// the main frame as window messages.
#pragma once

#include <vector>

#include "audio/waveout.h"
#include "kernel/types.h"

#pragma pack(push, 1)
struct TRUESPEECHWAVEFORMAT {
  WAVEFORMATEX wfx;
  WORD wRevision;
  WORD nSamplesPerBlock;
  BYTE abReserved[28];
};
#pragma pack(pop)

class CClickSound {
 public:
  CClickSound();
  ~CClickSound();
  CClickSound(const CClickSound&) = delete;
  CClickSound& operator=(const CClickSound&) = delete;

  // While a click plays: cuts it off and starts none. Else loads and opens.
  void Play();
  // Resets a playing device; a failed reset ends the click at once.
  void Stop();
  // Reads the file's format and samples; failures are printed only.
  void Load(LPCWSTR path);
  // Opens the device with the frame as callback window.
  void Open();
  LRESULT OnOpen(WPARAM wParam, LPARAM lParam);
  LRESULT OnDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnClose(WPARAM wParam, LPARAM lParam);
  BOOL ReallocBuffer(DWORD size);

  BYTE IsPlaying() const { return m_bPlaying; }
  BYTE IsDone() const { return m_bDone; }

 private:
  std::vector<BYTE> m_samples;
  WAVEHDR* m_pHeader;
  WAVEFORMATEX m_format{};
  TRUESPEECHWAVEFORMAT m_trueSpeech{};
  DWORD m_nDataLength = 0;
  HWAVEOUT m_hWaveOut = nullptr;
  DWORD m_nAvgBytesPerSec = 0;
  DWORD m_nSamplesPerSec = 0;
  WORD m_nBlockAlign = 0;
  WORD m_nBitsPerSample = 0;
  WORD m_nChannels = 0;
  WORD m_nFormatTag = 0;
  BYTE m_bPlaying = 0;
  BYTE m_bDone = 0;
};

extern CClickSound g_ClickSound;
