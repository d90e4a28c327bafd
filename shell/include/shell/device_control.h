// The shell's single point of board control: Halport, the board driver
// "QBI1:", the system volume table and the SD card's space.
#pragma once

#include <cstdint>

#include "board/board.h"  // the board driver's control codes
#include "kernel/types.h"


class CDControlManager {
 public:
  CDControlManager();
  ~CDControlManager() {}

  BOOL ReadVolumeTable();
  BOOL WriteVolumeTable();
  // Reads the volume file, or writes it from the table when it is missing.
  void LoadVolumeTable();
  DWORD GetVolumeTableEntry(int step) const;

  void SetBrightness(UINT level, BYTE onlyIfChanged);
  UINT GetBrightness() const { return m_nBrightness; }
  void SetVolume(int step);
  void LCDOn();
  void LCDOff();
  void ToggleLCD();
  void ResetSystem();
  void SetBootingDone();
  void SetAVIN(BYTE on);
  void SetAVINSize(int left, int top, int right, int bottom);
  void SetAVINVolume(int volume);
  void SetAudioSource(BYTE a, BYTE b);
  void FMTPowerOn();
  void FMTPowerOff();
  void SetFMTPower(BYTE on);
  void SetFMTFrequency(double mhz);
  void SetFMTPowerOnAndSpeaker(int on);
  void CalibrateTouch();
  void ChangeToParkingLine();
  BOOL IsSDWriteProtected();
  BOOL IsSDCardPresent();
  BOOL IsUsbPortPresent(int port);
  BOOL UpdateStorageInfo();
  uint64_t GetFreeBytesAvailable() const { return m_nFreeToCaller; }
  uint64_t GetTotalBytes() const { return m_nTotalBytes; }
  uint64_t GetTotalFreeBytes() const { return m_nTotalFree; }
  DWORD GetBoardTypeStatus();
  BOOL SetAudioOutput(UINT carMode);
  void SetSoundOutput(UINT mode);
  void SetVideoInput(DWORD value);
  void VideoHandoff();
  DWORD ReadBoardStatus();
  BYTE ReadBoardFlag();
  void WriteBoardValue(DWORD value);

  // NAND area 4 through its hand-off files. Writing replaces
  // "\NandArea_WriteData.bin" with the record, then hands it to the board;
  // false when the file cannot be written whole. Reading asks the board for
  // the area, then takes the record from "\NandArea_ReadData.bin"; false, with
  // the record untouched, when the file is missing or shorter than the record.
  BOOL WriteNandRecord(const void* record, DWORD size);
  BOOL ReadNandRecord(void* record, DWORD size);

 private:
  UINT m_nBrightness = 11;
  uint64_t m_nFreeToCaller = 0;
  uint64_t m_nTotalBytes = 0;
  uint64_t m_nTotalFree = 0;
  BYTE m_bBootDone = 0;
};

extern CDControlManager g_CDControlManager;
// Set by the drive-recorder keys; read by CDControlManager::SetSoundOutput.
extern int g_nAutoSoundSelector;
