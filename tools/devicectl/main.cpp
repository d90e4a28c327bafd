// devicectl: changes and shows a device root from outside its programs.
#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "kernel/devroot.h"

namespace {

using Args = std::vector<std::string>;

int BoardShow(const Args&) {
  std::fputs(platform::board::FormatState().c_str(), stdout);
  return 0;
}

int BoardSet(const Args& a) {
  if (!platform::board::SetField(a[0], a[1])) {
    std::fprintf(stderr, "devicectl: cannot set board field \"%s\" to \"%s\"\n", a[0].c_str(), a[1].c_str());
    return 1;
  }
  return 0;
}

int BoardLog(const Args&) {
  for (const auto& r : platform::board::ReadCallLog())
    std::printf("%d %s %s(%s) = %s\n", r.process, r.program.c_str(), r.name.c_str(), r.args.c_str(), r.result.c_str());
  return 0;
}

struct Command {
  std::vector<std::string> words;  // the command's words
  size_t argCount;                 // values after them
  const char* usage;
  int (*run)(const Args&);
};

const Command kCommands[] = {
    {{"board", "set"}, 2, "board set NAME VALUE   change a board field", BoardSet},
    {{"board", "log"}, 0, "board log              list the recorded board calls", BoardLog},
    {{"board"}, 0, "board                  print the board state", BoardShow},
};

int Usage() {
  std::fprintf(stderr, "usage: devicectl [--root DIR] COMMAND\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  %s\n", c.usage);
  std::fprintf(stderr, "board fields:");
  for (const auto& n : platform::board::FieldNames()) std::fprintf(stderr, " %s", n.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::TakeRootArgument(argc, argv);
  Args args(argv + 1, argv + argc);
  for (const Command& c : kCommands) {
    if (args.size() != c.words.size() + c.argCount) continue;
    if (!std::equal(c.words.begin(), c.words.end(), args.begin())) continue;
    return c.run(Args(args.begin() + long(c.words.size()), args.end()));
  }
  return Usage();
}
