// The one-line JSON object mediaprobe prints: flat keys, strings and numbers.
#pragma once

#include <map>
#include <string>

namespace hutest {

// Each key with its value as text. With `keepEscapes` a string keeps its
// backslash escapes as written, for comparing with a stored record's text.
inline std::map<std::string, std::string> ParseFlatJson(const std::string& line, bool keepEscapes) {
  std::map<std::string, std::string> fields;
  size_t i = 0;
  auto str = [&]() {
    std::string s;
    ++i;
    while (i < line.size() && line[i] != '"') {
      if (line[i] == '\\' && i + 1 < line.size()) {
        if (keepEscapes) s += line[i];
        ++i;
      }
      s += line[i++];
    }
    ++i;
    return s;
  };
  while ((i = line.find('"', i)) != std::string::npos) {
    std::string key = str();
    if (i >= line.size() || line[i] != ':') continue;
    ++i;
    if (line[i] == '"') {
      fields[key] = str();
    } else {
      size_t e = line.find_first_of(",}", i);
      fields[key] = line.substr(i, e - i);
      i = e;
    }
  }
  return fields;
}

}  // namespace hutest
