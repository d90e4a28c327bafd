// Placeholder: the mp4 probe does not claim any file yet.
#include "media/media_info.h"

int ProbeMp4File(CMediaProbe* probe, CMediaSource& file) { return 0; }
