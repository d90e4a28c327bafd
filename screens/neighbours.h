// What the main menu and the settings call of neighbouring modules whose own
// operations are not built yet (navigation supervision, drive recorder,
// T-DMB screen, the players' volume). Each does what the neighbour's contract
// states, or is traced where it only hands over to that module; when the
// module's own operation lands, the call sites switch to it and this goes.
#pragma once

#include "kernel/types.h"

namespace neighbours {

// 1 when "\SDMMC DISK\KPL\Bin\KPLNaviApp_KR.exe" exists.
BOOL IsNaviInstalled();
// Volumes of music, movie and T-DMB by the guidance mix (traced).
void UpdateMediaVolume();
// Does nothing, as the navigation volume does.
void SetNaviVolume();
// Starts "\SDMMC DISK\Voyra\voyrasetup.exe" when it exists, else the popup of kind 21.
void StartVoyraSetup();
// Marks the recorder closed and ends the process that owns the window "VOYRA".
void CloseVoyra();
// T-DMB volume 8 and mute off in the record, shown on the T-DMB screen, the
// general record and "\DataStorage\DMB.cfg" written.
void ResetDmbVolume();
// The level to the T-DMB player (traced).
void ApplyDmbVolume(int level);
// The level to the playing music or movie graph (traced).
void SetMusicPlayerVolume(int level);
void SetMoviePlayerVolume(int level);

}  // namespace neighbours
