// The camera preview's start-up work keeps its place among the shell's modules.
#include "playback/camera.h"
#include "shell/messages.h"

static_assert(kCameraPreviewStartupRank == kRowCameraPreview);
