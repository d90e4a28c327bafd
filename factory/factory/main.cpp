// The program's one application object and its resources.
#include "factory.h"

static const bool kResources = (AddFactoryResources(), true);
CFactoryApp theApp;
