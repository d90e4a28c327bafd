#include "media/media_info.h"

int ProbeImageFile(CMediaProbe* probe, CMediaSource& file) { return 0; }
