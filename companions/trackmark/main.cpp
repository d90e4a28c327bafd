// Trackmark's application object, which the class library's entry runs.
#include "trackmark.h"

CTrackmarkApp theApp;
