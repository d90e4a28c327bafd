/*
 * Checks the registry functions against a store kept as one text file, going through the public
 * calls and also looking at the file itself. Helpers create, open, set and query keys so that a
 * test reads as a list of expected results. Data is checked on three paths: back through a handle
 * in this process, back from the file after it has been swapped for a copy, and through a second
 * process that works on the same device root. The remaining tests cover damaged files, deleted
 * keys and handles of the wrong kind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "device_test.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/registry.h"

namespace {

// The peer program is built beside this test.
std::string PeerPath() {
  char buf[4096];
  // readlink adds no terminator, so the string is built from the returned length. A failure gives
  // an empty path and the result "/registry_peer"; normally "/out/registry_test" becomes
  // "/out/registry_peer".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/')) + "/registry_peer";
}

class RegistryTest : public hutest::DeviceTest {
 protected:
  // Replaces the file by a copy of itself, so the next call parses it afresh.
  void ReloadFromDisk() {
    std::string path = platform::RegistryFilePath();
    // Copying and then renaming puts a different file with the same bytes under the old name. An
    // ASSERT here ends only this helper, not the test that called it.
    ASSERT_EQ(hutest::RunCommand("cp '" + path + "' '" + path + ".x' && mv '" + path + ".x' '" + path + "'"), 0);
  }
  std::string RegistryText() {
    std::string out;
    hutest::RunCommand("cat '" + platform::RegistryFilePath() + "'", &out);
    return out;
  }
  // `args` goes to the shell as it stands, so callers must put single quotes round key paths to
  // keep their backslashes. The exit code is dropped unless `status` is given.
  std::string Peer(const std::string& args, int* status = nullptr) {
    std::string out;
    int rc = hutest::RunCommand(PeerPath() + " '" + Root() + "' " + args, &out);
    if (status) *status = rc;
    return out;
  }
};

// A failure is recorded but does not stop the test, and the handle is then null. The caller closes
// the returned key.
HKEY Create(HKEY root, const char16_t* path, DWORD* disposition = nullptr) {
  HKEY h = nullptr;
  EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, disposition), ERROR_SUCCESS);
  return h;
}

LONG Open(HKEY root, const char16_t* path, HKEY* out) { return RegOpenKeyExW(root, path, 0, 0, out); }

// The type is checked only when the query succeeds. Callers that expect an error pass `result`;
// without it a failed query is not reported here.
DWORD QueryDword(HKEY h, const char16_t* name, LONG* result = nullptr) {
  DWORD v = 0, type = 0, size = sizeof v;
  LONG r = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  if (result) *result = r;
  if (r == ERROR_SUCCESS) EXPECT_EQ(type, REG_DWORD);
  return v;
}

std::u16string QueryString(HKEY h, const char16_t* name) {
  char16_t buf[256] = {};
  DWORD type = 0, size = sizeof buf;
  EXPECT_EQ(RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // `size` counts bytes including the end character: "ab" comes back as 6 bytes, so 6 / 2 - 1 = 2
  // characters are kept. The test for zero stops the subtraction from wrapping round on an empty
  // value.
  return std::u16string(buf, size / 2 ? size / 2 - 1 : 0);
}

void SetDword(HKEY h, const char16_t* name, DWORD v) {
  EXPECT_EQ(RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AFreshUnitHasTheValuesItShipsWith) {
  HKEY os = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"\\Platform\\OS", &os), ERROR_SUCCESS);
  EXPECT_FALSE(QueryString(os, u"Version").empty());
  EXPECT_FALSE(QueryString(os, u"Date").empty());
  RegCloseKey(os);
  HKEY gps = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"drivers\\builtin\\gps", &gps), ERROR_SUCCESS);
  // Both the path and the value name are in another case than the file's "Drivers\BuiltIn\GPS" and
  // "Index", so this also shows that lookups ignore case while the file keeps its spelling.
  EXPECT_EQ(QueryDword(gps, u"INDEX"), 7u);
  RegCloseKey(gps);
  HKEY none = nullptr;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\MSC", &none), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Platform\\OS", &none), ERROR_FILE_NOT_FOUND);  // roots are apart
  // The store is one human-readable file.
  std::string text = RegistryText();
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\GPS]\n\"Index\"=dword:00000007\n"), std::string::npos)
      << text;
}

TEST_F(RegistryTest, ValuesOfEveryTypeComeBackByteExact) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Test");
  // A quote, a backslash, a line end and Korean letters: characters that a quoted, line-based text
  // format could easily spoil.
  const char16_t text[] = u"\"퀵\\ 뷰\"\n";
  const char16_t multi[] = u"one\0두\0";  // the literal adds the last end
  const BYTE blob[] = {0, 1, 0xFF, 0x7F, '\n'};
  const char16_t unended[] = {u'a', u'b'};  // a REG_SZ stored without its end
  struct Case {
    const char16_t* name;
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {u"Number", REG_DWORD, "\x78\x56\x34\x12", 4},
      {u"Text", REG_SZ, text, sizeof text},
      {u"List", REG_MULTI_SZ, multi, sizeof multi},
      {u"Blob", REG_BINARY, blob, sizeof blob},
      {u"Empty", REG_BINARY, nullptr, 0},
      {u"Unended", REG_SZ, unended, sizeof unended},
      {u"ShortDword", REG_DWORD, "\x01\x02", 2},
      {u"", REG_SZ, u"default", sizeof u"default"},
  };
  // All values are stored before any is read, so a value that disturbs its neighbours is caught
  // too. The odd sizes matter: a two-byte REG_DWORD must not be padded to four, nor an end
  // character added to "Unended".
  for (const Case& c : cases)
    EXPECT_EQ(RegSetValueExW(k, c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.size), ERROR_SUCCESS);
  // The first pass reads what was just set; the second reads the same cases after the file has
  // been replaced, so a loss in writing or parsing shows up there.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) ReloadFromDisk();
    for (const Case& c : cases) {
      SCOPED_TRACE(platform::ToUtf8(c.name) + (pass ? " (from the file)" : ""));
      BYTE buf[64];
      DWORD type = 0, size = sizeof buf;
      ASSERT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, buf, &size), ERROR_SUCCESS);
      EXPECT_EQ(type, c.type);
      ASSERT_EQ(size, c.size);
      // "Empty" has a null data pointer, which memcmp must not be given even for a length of zero.
      if (c.size) EXPECT_EQ(std::memcmp(buf, c.data, c.size), 0);
    }
  }
  EXPECT_NE(RegistryText().find("\"List\"=multi_sz:\"one\",\"두\""), std::string::npos);

  // Asking for the size, a short buffer, a missing value.
  DWORD size = 0;
  // With no data buffer the call succeeds and only reports the size in bytes, here 8 characters of
  // 2 bytes = 16, end character included.
  EXPECT_EQ(RegQueryValueExW(k, u"text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof text);
  BYTE small[4] = {9, 9, 9, 9};
  size = sizeof small;
  // Four bytes cannot hold the 16, so the call reports the size needed and leaves the buffer
  // alone; the 9 checked below proves that nothing was partly copied.
  EXPECT_EQ(RegQueryValueExW(k, u"Text", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(small[0], 9);
  LONG r;
  QueryDword(k, u"Missing", &r);
  EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(k, u"NUMBER"), ERROR_SUCCESS);
  QueryDword(k, u"Number", &r);
  EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(k, u"Number"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

TEST_F(RegistryTest, DeletingAKeyTakesItsWholeSubtree) {
  DWORD disposition = 0;
  HKEY prio = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\DirectShow\\ThreadPriority", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  SetDword(prio, u"Highest", 249);
  SetDword(prio, u"Video", 250);
  // The same path in lower case must find the existing key rather than make a second one beside
  // it.
  HKEY again = Create(HKEY_LOCAL_MACHINE, u"software\\microsoft\\directshow\\threadpriority", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(QueryDword(again, u"video"), 250u);
  RegCloseKey(again);
  // This name begins with the text of the key deleted below but is not under it. A delete that
  // matched by prefix without looking for the separator would take it too.
  HKEY sibling = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\DirectShowX");
  SetDword(sibling, u"Keep", 1);

  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\DirectShow"), ERROR_SUCCESS);
  HKEY gone = nullptr;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\DirectShow\\ThreadPriority", &gone), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\DirectShow", &gone), ERROR_FILE_NOT_FOUND);
  LONG r;
  QueryDword(prio, u"Highest", &r);
  EXPECT_EQ(r, ERROR_KEY_DELETED);  // the open handle outlives its key
  // A write through the stale handle must fail rather than bring the deleted key back.
  EXPECT_EQ(RegSetValueExW(prio, u"Normal", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\0\0\0\0"), 4),
            ERROR_KEY_DELETED);
  EXPECT_EQ(QueryDword(sibling, u"Keep"), 1u);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\DirectShow"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(prio);
  RegCloseKey(sibling);
}

TEST_F(RegistryTest, EnumeratesSubkeysAndValues) {
  const char16_t* paths[] = {u"Movie2", u"Cam1", u"Movie1"};
  HKEY msc = Create(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\MSC");
  for (const char16_t* p : paths) RegCloseKey(Create(msc, p));
  // A grandchild and, on the next line, a key whose name merely starts with "MSC": neither may
  // appear among the direct subkeys listed below.
  RegCloseKey(Create(msc, u"Movie1\\Deeper"));
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\MSC X"));
  SetDword(msc, u"useVRM", 0);
  SetDword(msc, u"MultiDisplay", 1);

  std::vector<std::u16string> keys;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    // The call replaces `chars` with the length of the name, without its end, so the full capacity
    // has to be set again on each round.
    DWORD chars = 64;
    LONG r = RegEnumKeyExW(msc, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(chars, std::u16string(name).size());
    keys.push_back(name);
  }
  // Subkeys come back sorted, although they were made as Movie2, Cam1, Movie1.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Cam1", u"Movie1", u"Movie2"}));
  WCHAR tiny[3];
  DWORD chars = 3;
  // "Cam1" needs 4 characters plus the end, 5 in all, and only 3 are offered.
  EXPECT_EQ(RegEnumKeyExW(msc, 0, tiny, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  std::vector<std::u16string> values;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    DWORD n = 64, type = 0, v = 0, size = 4;
    LONG r = RegEnumValueW(msc, i, name, &n, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    values.push_back(name);
  }
  EXPECT_EQ(values, (std::vector<std::u16string>{u"useVRM", u"MultiDisplay"}));  // in the order they were made
  RegCloseKey(msc);
}

TEST_F(RegistryTest, ValuesSurviveIntoASecondProcess) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\GPS");
  SetDword(k, u"Index", 3);
  // The handle is still open here, so the value must reach the other process without waiting for
  // the key to be closed.
  EXPECT_EQ(Peer("get 'Drivers\\BuiltIn\\GPS' Index"), "3\n");
  int status = -1;
  Peer("set 'drivers\\builtin\\gps' DbgMsgEnable 1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(QueryDword(k, u"DbgMsgEnable"), 1u);  // seen through the handle this process holds

  // Two processes writing at once lose nothing of each other's.
  ASSERT_EQ(hutest::RunCommand("P='" + PeerPath() + "'; R='" + Root() +
                               "'; $P \"$R\" setmany Race a 25 & $P \"$R\" setmany Race b 25 & wait"),
            0);
  HKEY race = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Race", &race), ERROR_SUCCESS);
  // A shell `wait` without operands returns 0 whatever the peers did, so lost writes have to be
  // found by counting: a0 to a24 and b0 to b24 make 50.
  DWORD count = 0;
  for (;; ++count) {
    WCHAR name[16];
    DWORD n = 16;
    if (RegEnumValueW(race, count, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
  }
  EXPECT_EQ(count, 50u);
  EXPECT_EQ(QueryDword(race, u"b24"), 24u);
  RegCloseKey(race);
  RegCloseKey(k);
}

// The hook receives nothing but the line, so the string that collects the lines is reached through
// this pointer. While it is null, lines are dropped.
std::string* g_debugLines = nullptr;
void CatchDebug(std::string_view line) {
  if (g_debugLines) g_debugLines->append(line).append("\n");
}

TEST_F(RegistryTest, ADamagedFileStartsAnEmptyStoreAndSaysSo) {
  const std::string broken[] = {
      "[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:12\n; end\n",           // a short number
      "[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:00000001\n",            // cut short: no end line
      "\"x\"=dword:00000001\n; end\n",                               // a value outside any key
      "[HKEY_NOWHERE\\A]\n; end\n",                                  // not a root
      std::string("\x7F" "ELF\x01\x02\0\0garbage", 14),              // not text at all
  };
  std::string lines;
  g_debugLines = &lines;
  platform::SetDebugHook(CatchDebug);
  for (const std::string& text : broken) {
    SCOPED_TRACE(text);
    // Each text must bring its own message; one left over from the round before would hide a
    // silent failure.
    lines.clear();
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Kept");  // the store exists and is in use
    RegCloseKey(k);
    std::string path = platform::RegistryFilePath();
    {
      // The inner block closes the stream, so all the bytes are written out before the rename puts
      // the file in place.
      std::ofstream out(path + ".new", std::ios::binary);
      out << text;
    }
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    HKEY a = nullptr;
    // In the first two texts key A stands before the damage, so a reader that kept what it had
    // parsed so far would let this open succeed.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"A", &a), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"Kept", &a), ERROR_FILE_NOT_FOUND);  // empty, not seeded, not half-read
    EXPECT_NE(lines.find("registry"), std::string::npos);
    EXPECT_NE(lines.find("damaged"), std::string::npos) << lines;
    std::string kept;
    hutest::RunCommand("cat '" + path + ".damaged'", &kept);
    EXPECT_EQ(kept, text);  // the damaged file is kept for a look
    // The empty store works and is written whole again.
    HKEY n = Create(HKEY_LOCAL_MACHINE, u"New");
    SetDword(n, u"v", 5);
    RegCloseKey(n);
    ReloadFromDisk();
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"New", &n), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(n, u"v"), 5u);
    RegCloseKey(n);
  }
  // `lines` is about to go out of scope, so the hook and the pointer to it are both taken away
  // first.
  platform::SetDebugHook(nullptr);
  g_debugLines = nullptr;
}

TEST_F(RegistryTest, WrongKindAndClosedKeysAreRefused) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\GPS");
  HANDLE file = CreateFileW(u"\\TEMP\\f", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LONG r;
  QueryDword(reinterpret_cast<HKEY>(file), u"Index", &r);
  EXPECT_EQ(r, ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(file)), ERROR_INVALID_HANDLE);
  DWORD n = 0;
  // The mix-up is tried the other way round as well: a registry key is no file handle. This call
  // reports through GetLastError, while the registry calls return their error.
  EXPECT_FALSE(WriteFile(reinterpret_cast<HANDLE>(k), "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  CloseHandle(file);

  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
  QueryDword(k, u"Index", &r);
  EXPECT_EQ(r, ERROR_INVALID_HANDLE);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(k, u"x", 0, nullptr, 0, 0, nullptr, &sub, nullptr), ERROR_INVALID_HANDLE);
  // Null data is refused when the size is 4; with a size of 0 it is a valid empty value, as
  // "Empty" shows above.
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"x", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  // A key's name takes up one bracketed line of the file, and a line end inside it would break
  // that line in two.
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"bad\nname", 0, nullptr, 0, 0, nullptr, &sub, nullptr),
            ERROR_INVALID_PARAMETER);
}

}  // namespace
