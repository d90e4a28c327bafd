// Placeholder: the mpegps probe does not claim any file yet.
#include "media/media_info.h"

int ProbeMpegPsFile(CMediaProbe* probe, CMediaSource& file) { return 0; }
