// Each test runs on its own temporary device root, in virtual time.
#pragma once

#include <gtest/gtest.h>

#include <string>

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

}  // namespace hutest
