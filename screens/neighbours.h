// What the main menu and the settings ask of neighbouring modules (navigation
// supervision, drive recorder, T-DMB screen, the players' volume), in one place.
#pragma once

#include "kernel/types.h"

namespace neighbours {

// A channel scan started in the active T-DMB screen runs, or the screen waits
// for its first video frame (the T-DMB screen keeps both bytes).
bool IsDmbBusy();
// Volumes of music, movie and T-DMB by the guidance mix.
void UpdateMediaVolume();
// Does nothing, as the navigation volume does.
void SetNaviVolume();
// Starts "\SDMMC DISK\Voyra\voyrasetup.exe" when it exists, else the popup of kind 21.
void StartVoyraSetup();
// Marks the recorder closed and ends it, when it is the recorder the shell started or found.
void CloseVoyra();
// T-DMB volume 8 and mute off in the record, shown on the T-DMB screen, the
// general record and "\DataStorage\DMB.cfg" written.
void ResetDmbVolume();
// The level to the T-DMB player (traced, as the shell's calls into the players are).
void ApplyDmbVolume(int level);
// The level to the playing music or movie graph (traced).
void SetMusicPlayerVolume(int level);
void SetMoviePlayerVolume(int level);

}  // namespace neighbours
