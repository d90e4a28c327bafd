#include "media/media_info.h"

int ProbeMp3File(CMediaProbe* probe, CMediaSource& file) { return 0; }
