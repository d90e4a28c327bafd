// AlertPane's application object, which the class library's entry runs.
#include "alertpane.h"

CAlertPaneApp theApp;
