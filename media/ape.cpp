#include "media/media_info.h"

int ProbeApeFile(CMediaProbe* probe, CMediaSource& file) { return 0; }
