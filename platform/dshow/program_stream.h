// The length of an MPEG program stream, read from its timestamps.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::dshow {

// How many bytes of each end of a file ProgramStreamDuration wants.
constexpr size_t kProgramStreamWindow = 512 * 1024;

// From the earliest presentation time among the packets of `head` (the
// file's first bytes) to the end of the last frame of the audio or video
// stream that ends last in `tail` (its last bytes), in 100 ns; -1 when the
// bytes are no program stream or carry no times. A demultiplexer's own guess
// from the pack clock falls short of the last frames.
int64_t ProgramStreamDuration(std::string_view head, std::string_view tail);

}  // namespace platform::dshow
