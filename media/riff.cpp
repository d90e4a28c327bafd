// Placeholder: the riff probe does not claim any file yet.
#include "media/media_info.h"

int ProbeRiffFile(CMediaProbe* probe, CMediaSource& file) { return 0; }
