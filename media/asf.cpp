// Placeholder: the asf probe does not claim any file yet.
#include "media/media_info.h"

int ProbeAsfFile(CMediaProbe* probe, CMediaSource& file) { return 0; }
