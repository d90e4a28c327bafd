// Halport, the board library: plain exported functions without a handle.
// Programs link it by name; it is also the stand-in library "Halport.dll".
#pragma once

#include "kernel/types.h"

BOOL SetLCDPower(BOOL on);
BOOL GetLCDPower();
BOOL SetBrightness(int level);
BOOL SetTouch(BOOL enable);
BOOL CalibrateTouch();
BOOL SetFMTPower(BYTE on);
BOOL SetFMTFrequency(double mhz);
BOOL SetAVIN(BYTE on);
BOOL SetAVINSize(int left, int top, int right, int bottom);
BOOL SetAVINVolume(int volume);
BOOL SetAudioSource(int code);
BOOL GetRearCamStatus();
BOOL SetChangeParkingLineMode(BOOL on);
BOOL ChangeParkingLine();
BOOL ChangeToParkingLine();
BOOL SetBootingDone();
BOOL ResetSystem();
BOOL GetSDWriteProectStatus();
BOOL ReadNandArea(int area);
BOOL WriteNandArea(int area);
