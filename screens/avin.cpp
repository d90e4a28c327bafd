#include "screens/avin.h"

AvinController g_AvinController;
