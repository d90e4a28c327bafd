// The file test both players run before they build a graph.
#pragma once

#include "kernel/types.h"

// True when the path names an existing file or folder (FindFirstFileW finds it).
bool MediaFileExists(LPCWSTR path);
