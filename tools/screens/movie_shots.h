// The movie screen's shots in the default skin, with a movie playing in its hole.
#pragma once

#include <filesystem>

// Writes movie-loading, -main, -option, -delete, -half and -full.png into `out`.
bool ShootMovieScreens(const std::filesystem::path& out);
