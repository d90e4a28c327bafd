// Internals shared by the board's source files.
#pragma once

#include <string>

#include "board/board.h"

namespace platform::board::detail {

std::string Hex(uint32_t v);
// Records a call and gives `ok` back, so each export ends in one line.
BOOL Logged(std::string_view name, const std::string& args, BOOL ok);
void RegisterDrivers();
void RegisterLibraries();
void RequestReset();

}  // namespace platform::board::detail
