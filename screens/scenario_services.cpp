// What the scenario steps call of the screens, until the screens' own work
// fills their windows: each call is traced and keeps the state the shell
// reads back.
#include "board/halport.h"
#include "screens/avin.h"
#include "screens/avout.h"
#include "screens/main_menu.h"
#include "screens/popups.h"
#include "screens/settings.h"
#include "shell/module_trace.h"

using omnideck::TraceModuleCall;



