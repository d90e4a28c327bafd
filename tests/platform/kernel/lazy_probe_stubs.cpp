// The stubs of the lazy-loading tests: the probe library, and one that is
// not there.
#include "kernel/lazylib.h"

extern "C" constinit platform::lazy::Libraries hu_lazy_probe{"probe", {HU_LAZY_PROBE_LIB}};
extern "C" constinit platform::lazy::Libraries hu_lazy_absent{"absent", {"libhu-absent-library.so.0"}};

HU_LAZY_FUNCTION(hu_lazy_probe, hu_probe_sum);
HU_LAZY_FUNCTION(hu_lazy_probe, hu_probe_weigh);
HU_LAZY_FUNCTION(hu_lazy_probe, hu_probe_print);
HU_LAZY_FUNCTION(hu_lazy_probe, hu_probe_calls);
HU_LAZY_FUNCTION(hu_lazy_probe, hu_probe_not_in_the_library);
HU_LAZY_FUNCTION(hu_lazy_absent, hu_absent_function);
