// The skin's symbols, drawn smooth in one colour inside a box: what a control does at a glance.
#pragma once

#include "paint.h"

namespace skingen {

enum class Icon {
  None,
  Play, Pause, Stop, Back, Forward, Previous, Next,      // playback
  Home, Navigation, Tv, Music, Movie, Photo, Settings,   // the unit's modes
  Close, Up, Down, Left, Right, Plus, Minus,
  Folder, FolderUp, Trash, Options, Slides, Power,
  Reset, RepeatOff, RepeatAll, RepeatOne, ShuffleOff, ShuffleOn, Equaliser,
  Camera, Recorder, Picture, Speaker, Mute, Radio, SdCard, Usb,
};

void DrawIcon(Painter& p, Icon icon, RECT box, COLORREF c);

}  // namespace skingen
