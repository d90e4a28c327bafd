// Each test runs on its own temporary device root, in virtual time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hutest {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of the temporary root, and of a device path inside it.
  const std::string& Root() const { return m_root; }
  std::string HostPath(const std::string& relativeToDeviceRoot) const;
  // Writes a file at a device-relative path ("DataStorage/x.cfg"), making folders.
  void WriteHostFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadHostFile(const std::string& relative) const;
  bool HostExists(const std::string& relative) const;

  bool m_virtualTime = true;

 private:
  std::string m_root;
};

// Source and build folders, for fixtures and built programs.
std::string SourceDir();
std::string BinaryDir();
// Runs a shell command, returns its exit status; output to *out when given.
int RunCommand(const std::string& command, std::string* out = nullptr);
bool HaveTool(const std::string& name);
// The default skin drawn once per build (the default_skin target) into BinaryDir()/skin; puts its
// pictures and screen font into a root, linked where the file system allows, else copied.
// Returns "" or why the skin could not be put there.
std::string SharedSkinRoot();
std::string InstallDefaultSkin(const std::string& root);
// A folder of files made once per build by `script` (sh, run in the folder) and shared by the tests
// that only read them: kept under BinaryDir()/tests/made/NAME-HASH, HASH naming the script and the
// size and time of each of `inputs` (built files the files come from). A test process that finds it
// being made waits for it under a lock; the folder takes its name only when the script succeeded.
// Returns the folder, or "" with *why set to the script's output.
std::string MadeOnce(const std::string& name, const std::string& script, std::string* why,
                     const std::vector<std::string>& inputs = {});

}  // namespace hutest
