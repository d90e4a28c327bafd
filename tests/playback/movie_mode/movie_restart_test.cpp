// The unit switched off during a movie, the usual way to stop in a car: the
// movie-mode process is killed 25 s into a movie, with nothing saved at its
// end, and a new process resumes the movie within 10 s of where it was.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "device_test.h"

namespace {

class MovieRestartTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    m_virtualTime = false;  // the programs keep their own clocks
    DeviceTest::SetUp();
    WriteHostFile("DataStorage/.keep", "");
    WriteHostFile("ResidentFlash/System/.keep", "");
  }
  void TearDown() override {
    if (m_pid > 0) kill(m_pid, SIGKILL);
    DeviceTest::TearDown();
  }
  std::string Program(const std::string& args) {
    return std::string(HU_MOVIE_PROGRAM) + " --root '" + Root() + "' " + args + " >>'" + Root() + "/program.log' 2>&1";
  }
  // The file the program writes into the root, once it is there.
  std::string WaitFor(const std::string& name, int seconds) {
    std::string path = Root() + "/" + name;
    for (int i = 0; i < seconds * 20; ++i) {
      std::ifstream in(path);
      if (in) {
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
      }
      usleep(50000);
    }
    return {};
  }
  pid_t m_pid = -1;
};

TEST_F(MovieRestartTest, AKilledProcessResumesWithinTenSecondsOfWhereItWas) {
  // Small and at 5 frames a second: the programs' virtual time moves on faster.
  const std::string made = hutest::BinaryDir() + "/tests/movie-media/restart-40.avi";
  ASSERT_EQ(hutest::RunCommand("mkdir -p \"$(dirname '" + made + "')\" && { test -f '" + made +
                               "' || { ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=5:duration=40 "
                               "-f lavfi -i sine=frequency=500:duration=40 -c:v mpeg4 -vtag XVID -c:a libmp3lame -ar 22050 "
                               "-shortest '" + made + ".$$.avi' && mv '" + made + ".$$.avi' '" + made + "'; }; } && mkdir -p '" +
                               HostPath("SDMMC DISK/Movies") + "' && cp '" + made + "' '" +
                               HostPath("SDMMC DISK/Movies/long.avi") + "'"),
            0);
  std::string out;
  ASSERT_EQ(hutest::RunCommand(Program("play '\\SDMMC DISK\\Movies\\long.avi' 25") + " & echo $!", &out), 0);
  m_pid = pid_t(std::atoi(out.c_str()));
  ASSERT_GT(m_pid, 0);
  std::string reached = WaitFor("reached", 240);
  ASSERT_FALSE(reached.empty()) << ReadHostFile("../program.log");
  const int killedAt = std::atoi(reached.c_str());
  EXPECT_GE(killedAt, 25);
  ASSERT_EQ(kill(m_pid, SIGKILL), 0);
  m_pid = -1;

  // What the killed process left on the card's records.
  std::string time = ReadHostFile("DataStorage/MovieTime.cfg");
  ASSERT_EQ(time.size(), 8u);
  uint32_t saved = 0;
  std::memcpy(&saved, time.data(), 4);
  EXPECT_LE(saved, uint32_t(killedAt));
  EXPECT_GE(saved + 10, uint32_t(killedAt));

  ASSERT_EQ(hutest::RunCommand(Program("resume")), 0) << ReadHostFile("../program.log");
  std::istringstream resumed(ReadHostFile("../resumed"));
  std::string file;
  int at = -1;
  std::getline(resumed, file);
  resumed >> at;
  EXPECT_EQ(file, "\\SDMMC DISK\\Movies\\long.avi");
  EXPECT_GE(at, int(saved));
  EXPECT_LE(std::abs(at - killedAt), 10);
}

}  // namespace
