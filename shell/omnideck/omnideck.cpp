// Omnideck, the unit's main program. Its module objects (the application
// object among them) live in the shell, screens, players, T-DMB and photo
// libraries; the class library's entry runs it.
#include "shell/app.h"

// The application object is what the entry runs: referenced so it is linked in.
extern COmnideckApp* const g_pOmnideckApp;
COmnideckApp* const g_pOmnideckApp = &theApp;
