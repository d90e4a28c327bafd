// The program's one application object and its resources.
#include "lenswatch.h"

static const bool kResources = (AddLenswatchResources(), true);
CLenswatchApp theApp;
