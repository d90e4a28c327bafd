// ALSA, loaded at the first sound a device plays (see kernel/lazylib.h).
// A call the audio code adds to a function not listed here fails the link:
// add the function's name below.
#include "kernel/lazylib.h"

extern "C" constinit platform::lazy::Libraries hu_lazy_alsa{"ALSA", {"libasound.so.2"}};

HU_LAZY_FUNCTION(hu_lazy_alsa, snd_lib_error_set_handler);
HU_LAZY_FUNCTION(hu_lazy_alsa, snd_pcm_close);
HU_LAZY_FUNCTION(hu_lazy_alsa, snd_pcm_drop);
HU_LAZY_FUNCTION(hu_lazy_alsa, snd_pcm_open);
HU_LAZY_FUNCTION(hu_lazy_alsa, snd_pcm_prepare);
HU_LAZY_FUNCTION(hu_lazy_alsa, snd_pcm_recover);
HU_LAZY_FUNCTION(hu_lazy_alsa, snd_pcm_set_params);
HU_LAZY_FUNCTION(hu_lazy_alsa, snd_pcm_writei);
