#include "media/media_info.h"

int ProbeOggFile(CMediaProbe* probe, CMediaSource& file) { return 0; }
