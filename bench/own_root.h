// A benchmark's own device root, set first in main so nothing it runs reads or changes the
// user's default root (the programs it starts take it from OMNIDECK_ROOT); removed at the end.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "kernel/devroot.h"

namespace bench {

class OwnRoot {
 public:
  explicit OwnRoot(const std::string& name) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("cannot make the benchmark's device root");
      std::exit(1);
    }
    m_path = tmpl;
    platform::SetDeviceRoot(m_path);  // also OMNIDECK_ROOT, for the programs it starts
  }
  ~OwnRoot() { Remove(); }
  OwnRoot(const OwnRoot&) = delete;
  OwnRoot& operator=(const OwnRoot&) = delete;

  const std::string& Path() const { return m_path; }
  void Remove() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    m_path.clear();
  }

 private:
  std::string m_path;
};

}  // namespace bench
