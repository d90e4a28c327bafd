// Every tool refuses a bad argument or a root it cannot use before it does any work: one line
// saying why, and a non-zero status (2 for a mistake in the command line, 1 for what it names).
#include <fstream>
#include <string>

#include "device_test.h"

namespace {

// Runs the command line tools and the run-main script as a user would, each with one mistake, and
// compares the exit status and the first line of output. The base fixture supplies a root folder
// for each test, and the bad inputs are made inside it: a plain file where a folder is wanted, and
// a path whose parent does not exist.
class ToolArgumentsTest : public hutest::DeviceTest {};

// Output without a line break comes back whole, because find then returns npos and substr takes
// everything. Lines after the first, such as a longer usage text, are not compared.
std::string FirstLine(const std::string& out) { return out.substr(0, out.find('\n')); }

// Each row is a shell command with its expected status and exact first line, so rewording a tool's
// message means changing its row too. Values sit just outside what is allowed where there is a
// limit: touch 800 is one past the last column, 799, of the 800-wide screen. Rows with no --root
// leave the choice of root to the tool's own default.
TEST_F(ToolArgumentsTest, EachToolRefusesABadArgumentWithOneLine) {
  // missing lies two levels below the root with neither level created, so a tool that tried to
  // write there would lack the parent folder as well. That parent is what the screens row names in
  // its message.
  const std::string file = Root() + "/a-file", missing = Root() + "/missing/dir";
  std::ofstream(file) << "x";
  const std::string list = Root() + "/programs.txt";
  // A well-formed list, so that the programtable rows using it fail on the build folder or the
  // root and not on the list.
  std::ofstream(list) << "\\ResidentFlash\\System\\Omnideck.exe | shell/omnideck/omnideck\n";
  const std::string bin = hutest::BinaryDir(), tools = bin + "/tools/";
  // run-main is taken from the source tree, unlike the tools, which come from the build folder.
  const std::string runMain = hutest::SourceDir() + "/tools/run-main";
  // Several tools end their message with this same reason, each behind its own prefix.
  const std::string notFolder = file + " is not a folder";
  const struct {
    std::string command;
    int status;
    std::string line;
  } cases[] = {
      {tools + "devicectl/devicectl", 2, "usage: devicectl [--root DIR] COMMAND   (the root defaults to OMNIDECK_ROOT)"},
      {tools + "devicectl/devicectl --root", 2, "devicectl: --root needs a folder (an empty name is not the current folder)"},
      {tools + "devicectl/devicectl --root " + file + " board", 1, "devicectl: the device root cannot be used: " + notFolder},
      {tools + "devicectl/devicectl touch 800 10", 1, "devicectl: touch: \"800 10\" is not a point of the 800x480 screen"},
      {tools + "devicectl/devicectl shot " + missing + "/s.png", 1, "devicectl: cannot write " + missing + "/s.png"},
      {tools + "devicectl/devicectl guide " + Root(), 1, "devicectl: cannot write " + Root()},
      {tools + "devicectl/devicectl board set", 2, "devicectl: wrong arguments; usage:"},

      {tools + "kerneldemo/kerneldemo --root " + file, 1, "kerneldemo: the device root cannot be used: " + notFolder},
      {tools + "kerneldemo/kerneldemo --verbose", 2, "usage: kerneldemo [--root DIR]"},

      {tools + "windemo/windemo --root " + file, 1, "windemo: the device root cannot be used: " + notFolder},
      {tools + "windemo/windemo fast", 2, "usage: windemo [--root DIR]"},

      {tools + "mediaprobe/mediaprobe", 2, "usage: mediaprobe FILE..."},
      {tools + "mediaprobe/mediaprobe --json " + file, 2, "mediaprobe: \"--json\" is not a file name; usage: mediaprobe FILE..."},
      {tools + "mediaprobe/mediaprobe " + missing, 1, "{\"path\":\"" + missing + "\",\"error\":\"cannot open\"}"},

      {tools + "programtable/programtable " + bin, 2, "usage: programtable BUILD_DIR LIST [--root DIR]"},
      {tools + "programtable/programtable " + missing + " " + list, 1,
       "programtable: the build folder \"" + missing + "\" is not a folder"},
      {tools + "programtable/programtable " + bin + " " + Root(), 1, "programtable: cannot read " + Root()},
      {tools + "programtable/programtable --root " + file + " " + bin + " " + list, 1,
       "programtable: the device root cannot be used: " + notFolder},

      {tools + "screens/screens --out " + missing, 1,
       "screens: cannot write the shots: " + missing + ": " + Root() + "/missing is not a folder"},
      {tools + "screens/screens --out " + file, 1, "screens: cannot write the shots: " + notFolder},
      {tools + "screens/screens --out", 2, "usage: screens [--root DIR] [--out DIR]"},
      {tools + "screens/screens --colour red", 2, "usage: screens [--root DIR] [--out DIR]"},
      {tools + "screens/screens --root " + file + "/sub --out " + Root(), 1,
       "screens: the device root cannot be used: " + file + "/sub: Not a directory"},

      {tools + "skingen/skingen --root " + file, 1, "skingen: cannot use the root " + file + ": " + notFolder},
      {tools + "skingen/skingen --sheet", 2, "usage: skingen [--root DIR] [--sheet FILE.png]"},

      {tools + "viewer/viewer --scale 9", 2, "viewer: --scale takes 1 to 4"},
      {tools + "viewer/viewer --scale", 2, "viewer: --scale takes 1 to 4"},
      {tools + "viewer/viewer --fullscreen", 2, "viewer: unknown argument \"--fullscreen\" (see --help)"},
      {tools + "viewer/viewer --root " + file, 1, "viewer: the device root cannot be used: " + notFolder},

      {runMain, 2, "run-main: the build folder \"\" is not a folder; usage: tools/run-main BUILD_DIR [--root DIR] [--log FILE]"},
      {runMain + " " + missing, 2,
       "run-main: the build folder \"" + missing + "\" is not a folder; usage: tools/run-main BUILD_DIR [--root DIR] [--log FILE]"},
      {runMain + " " + bin + " --root " + file + "/sub", 1, "run-main: the device root cannot be used: " + notFolder},
      {runMain + " " + bin + " --root=", 2, "run-main: --root needs a folder; usage: tools/run-main BUILD_DIR [--root DIR] [--log FILE]"},
      {runMain + " " + bin + " --demo", 2,
       "run-main: unknown argument \"--demo\"; usage: tools/run-main BUILD_DIR [--root DIR] [--log FILE]"},
  };
  for (const auto& c : cases) {
    std::string out;
    // Messages on the error stream are merged in so that FirstLine sees them, and the empty input
    // keeps a tool that reads from waiting for a terminal. The paths in the commands are not
    // quoted, so the test root, build and source folders must contain no blanks or shell
    // characters.
    const int status = hutest::RunCommand(c.command + " 2>&1 </dev/null", &out);
    // EXPECT instead of ASSERT lets the remaining rows run after a mismatch, and the full output
    // is printed because the line check shows only its beginning.
    EXPECT_EQ(status, c.status) << c.command << "\n" << out;
    EXPECT_EQ(FirstLine(out), c.line) << c.command;
  }
}

}  // namespace
