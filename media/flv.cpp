#include "media/media_info.h"

int ProbeFlvFile(CMediaProbe* probe, CMediaSource& file) { return 0; }
