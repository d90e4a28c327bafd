#include "media/media_info.h"

int ProbeFlacFile(CMediaProbe* probe, CMediaSource& file) { return 0; }
