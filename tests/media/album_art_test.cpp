// The cover picture of MP3 and WMA files made by lame, mutagen and ffmpeg,
// checked against exiftool and identify; the stored-path rule; damaged tags.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "device_test.h"
#include "gdi_fixture.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "kernel/object.h"
#include "gdi/screen.h"
#include "media/album_art.h"
#include "media/image_loader.h"
#include "mfc/gdiobj.h"

using hutest::Canvas32;
using namespace std::string_literals;

namespace {

// Takes one argument, an id3(...) or wma(...) call that eval carries out in a folder holding the
// base files. After mutagen has saved the tag, id3 reads the frames back, with 7-bit size bytes
// for v2.4 and plain ones for v2.3, and sorts them: comment, pictures by the digit in their
// description, the rest. Whole frames move, so the tag's length stays true. Only one digit is
// read, so the order holds for up to ten pictures.
const char kMaker[] = R"PY(
import struct, shutil, sys
from mutagen.id3 import ID3, APIC, COMM, TIT2
from mutagen.asf import ASF, ASFByteArrayAttribute

def id3(out, version, pictures, comment=0):
    shutil.copy('base.mp3', out)
    t = ID3()
    t.add(TIT2(encoding=3, text='title'))
    if comment:
        t.add(COMM(encoding=3, lang='eng', desc='long', text='c' * comment))
    for i, (mime, name) in enumerate(pictures):
        t.add(APIC(encoding=3, mime=mime, type=3, desc='p%d' % i, data=open(name, 'rb').read()))
    t.save(out, v2_version=version)
    # mutagen orders frames its own way: the comment goes first, then the pictures as listed
    d = bytearray(open(out, 'rb').read())
    size = (d[6] << 21) | (d[7] << 14) | (d[8] << 7) | d[9]
    frames, pos = [], 10
    while pos + 10 <= size + 10 and d[pos:pos + 4] != b'\0\0\0\0':
        b = d[pos + 4:pos + 8]
        n = (b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3] if version == 4 else struct.unpack('>I', b)[0]
        frames.append(bytes(d[pos:pos + 10 + n])); pos += 10 + n
    def rank(f):
        if f[:4] == b'COMM': return (0, 0)
        if f[:4] == b'APIC':
            at = f.index(b'\0', 11) + 2
            return (1, int(chr([c for c in f[at:at + 8] if 48 <= c <= 57][0])))
        return (2, 0)
    frames.sort(key=rank)
    body = b''.join(frames)
    d[10:10 + len(body)] = body
    open(out, 'wb').write(d)

def wma(out, cover, description=''):
    shutil.copy('base.wma', out)
    f = ASF(out)
    data = open(cover, 'rb').read()
    value = struct.pack('<BI', 3, len(data)) + 'image/jpeg\0'.encode('utf-16-le') + (description + '\0').encode('utf-16-le') + data
    f['WM/Picture'] = [ASFByteArrayAttribute(value)]
    f.save()

eval(sys.argv[1])
)PY";

// Each test works in its own music folder, which the device sees as \music. A check goes from a
// song there through CAlbumArt to the picture file that Extracted reads, whose bytes are compared
// with the cover put in.
class AlbumArtTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    for (const char* tool : {"convert", "identify", "exiftool", "lame", "sox", "ffmpeg"})
      if (!hutest::HaveTool(tool)) GTEST_SKIP() << tool << " is installed by the set-up";
    if (hutest::RunCommand("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") != 0) GTEST_SKIP() << "python3-mutagen";
    m_dir = HostPath("music");
    ASSERT_EQ(hutest::RunCommand("mkdir -p '" + m_dir + "'"), 0);
    // The covers, the tone and the two bare files every case starts from, made once per build.
    m_base = Made("cover-base",
                  "cat > make.py <<'EOF'\n" + std::string(kMaker) + "\nEOF\n"
                  "convert logo: -resize 160x120! -quality 85 a.jpg && convert rose: -quality 90 b.jpg && "
                  "convert logo: -resize 64x48! c.png && convert rose: -resize 300x200! -quality 80 -interlace JPEG d.jpg && "
                  "sox -n -r 44100 -c 2 -b 16 w.wav synth 1 sine 440 && lame --quiet w.wav base.mp3 && "
                  "ffmpeg -v error -f lavfi -i sine=d=1 -c:a wmav2 base.wma\n");
    // The shared folder stays untouched: tests get copies, which they overwrite and delete. Among
    // them a.jpg is 160x120, b.jpg 70x46 and d.jpg a progressive JPEG of 300x200.
    if (!m_base.empty()) Sh("cp '" + m_base + "'/* .");
  }
  // A folder of files made once per build by `script`; "" after a failure.
  std::string Made(const std::string& name, const std::string& script) {
    std::string why;
    std::string dir = hutest::MadeOnce(name, script, &why);
    EXPECT_NE(dir, "") << why;
    return dir;
  }
  // ASSERT needs a function that returns void, and its failure leaves only Sh: the calling test
  // goes on.
  void Sh(const std::string& command) {
    std::string out;
    ASSERT_EQ(hutest::RunCommand("cd '" + m_dir + "' && " + command + " 2>&1", &out), 0) << command << "\n" << out;
  }
  void Py(const std::string& call) { Sh("/usr/bin/python3 make.py \"" + call + "\""); }
  std::string Run(const std::string& command) {
    std::string out;
    hutest::RunCommand("cd '" + m_dir + "' && " + command, &out);
    return out;
  }
  static std::u16string Device(const std::string& name) { return platform::FromUtf8("\\music\\" + name); }
  std::string Extracted() { return ReadHostFile("Windows/AlbumArt.jpg"); }
  std::string m_dir, m_base;
};

TEST_F(AlbumArtTest, CoversMatchExiftoolAndIdentify) {
  // The 5000-letter comment puts a frame longer than 127 bytes before the picture, where the size
  // encodings part: 200 is 00 00 01 48 in v2.4 but 00 00 00 C8 in v2.3, and a wrong reading misses
  // the next frame. art.wma must stay last, as the check right after the loop needs a WMA.
  const char* const names[] = {"lame.mp3", "v23.mp3", "v24.mp3", "v24short.mp3", "art.wma"};
  // The files and exiftool's picture of each, made once per build from the base files.
  std::string script = "cp '" + m_base + "'/* . && lame --quiet --ti a.jpg w.wav lame.mp3 && "
                       "/usr/bin/python3 make.py \"id3('v23.mp3', 3, [('image/jpeg', 'b.jpg')], 5000)\" && "
                       "/usr/bin/python3 make.py \"id3('v24.mp3', 4, [('image/jpeg', 'd.jpg')], 5000)\" && "
                       "/usr/bin/python3 make.py \"id3('v24short.mp3', 4, [('image/jpeg', 'a.jpg')])\" && "
                       "/usr/bin/python3 make.py \"wma('art.wma', 'd.jpg')\"\n";
  for (const char* name : names) script += std::string("exiftool -b -Picture ") + name + " > " + name + ".picture\n";
  const std::string made = Made("covers", script);
  ASSERT_NE(made, "");
  Sh("cp '" + made + "'/* .");
  CAlbumArt art;
  for (const char* name : names) {
    bool wma = std::strstr(name, ".wma") != nullptr;
    std::u16string path = Device(name);
    ASSERT_TRUE(wma ? art.CheckAlbumArtWMA(path.c_str()) : art.CheckAlbumArtMP3(path.c_str())) << name;
    std::string want = ReadHostFile("music/" + std::string(name) + ".picture");
    ASSERT_FALSE(want.empty()) << name;
    EXPECT_TRUE(Extracted() == want) << name << ": " << Extracted().size() << " bytes, exiftool " << want.size();
    std::string size = Run("identify -format '%w %h' '" + HostPath("Windows/AlbumArt.jpg") + "'");
    EXPECT_EQ(std::to_string(art.m_nWidth) + " " + std::to_string(art.m_nHeight), size) << name;
    EXPECT_EQ(art.m_strPath, wma ? std::u16string(ALBUM_ART_PATH) : path);
    Canvas32 canvas(195, 194, RGB(255, 0, 255));
    RECT all{0, 0, 195, 194};
    EXPECT_TRUE(art.m_pImage->Draw(canvas.dc, &all)) << name;
    // Ink gives the box of pixels that differ from the magenta ground; when it equals the whole
    // rectangle, the cover reached all four sides.
    EXPECT_EQ(canvas.Ink(RGB(255, 0, 255)), all) << name << ": stretched over the whole rectangle";
  }
  EXPECT_TRUE(art.LoadJpegFile());  // the stored path is the picture after a WMA
  ASSERT_TRUE(art.CheckAlbumArtMP3(Device("lame.mp3").c_str()));
  EXPECT_FALSE(art.LoadJpegFile());
}

TEST_F(AlbumArtTest, TheStoredPathRule) {
  Py("id3('one.mp3', 3, [('image/jpeg', 'a.jpg')])");
  Py("wma('one.wma', 'a.jpg')");
  CAlbumArt art;
  std::u16string mp3 = Device("one.mp3"), wma = Device("one.wma");
  ASSERT_TRUE(art.CheckAlbumArtMP3(mp3.c_str()));
  // With the song deleted, the second call can succeed only on what the first one left in the
  // object.
  Sh("rm one.mp3");
  EXPECT_TRUE(art.CheckAlbumArtMP3(mp3.c_str())) << "the same path is not read again";

  ASSERT_TRUE(art.CheckAlbumArtWMA(wma.c_str()));
  EXPECT_EQ(Extracted(), ReadHostFile("music/a.jpg"));
  Py("wma('one.wma', 'b.jpg')");
  ASSERT_TRUE(art.CheckAlbumArtWMA(wma.c_str()));
  EXPECT_EQ(Extracted(), ReadHostFile("music/b.jpg")) << "a repeated WMA path is extracted again";
  EXPECT_EQ(art.m_nWidth, 70u);  // rose: is 70x46
  // After a WMA the stored path is the picture, so the MP3 path is read again (and is gone).
  EXPECT_FALSE(art.CheckAlbumArtMP3(mp3.c_str()));
  // A failed check clears the stored path, so the same song isn't taken for already read next
  // time.
  EXPECT_TRUE(art.m_strPath.empty());
}

TEST_F(AlbumArtTest, OnlyTheFirstPictureCountsAndOnlyAsAJpeg) {
  Py("id3('png_first.mp3', 3, [('image/png', 'c.png'), ('image/jpeg', 'a.jpg')])");
  Py("id3('jpeg_first.mp3', 3, [('image/jpeg', 'a.jpg'), ('image/png', 'c.png')])");
  Py("wma('desc10.wma', 'a.jpg', 'ten chars!')");
  Py("wma('desc3.wma', 'a.jpg', 'abc')");
  Py("wma('desc4.wma', 'a.jpg', 'abcd')");
  // A PNG in front ends the search, though a JPEG follows. For WMA the length of the description
  // decides: with 'abc' the picture is taken, with 'abcd' or ten characters it isn't.
  struct {
    const char* name;
    BOOL want;
  } cases[] = {{"png_first.mp3", FALSE}, {"jpeg_first.mp3", TRUE}, {"desc10.wma", FALSE}, {"desc3.wma", TRUE},
               {"desc4.wma", FALSE}};
  for (const auto& c : cases) {
    CAlbumArt art;
    std::u16string path = Device(c.name);
    BOOL got = std::strstr(c.name, ".wma") ? art.CheckAlbumArtWMA(path.c_str()) : art.CheckAlbumArtMP3(path.c_str());
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// ID3v2 tags built here: frames of (id, declared size, body).
struct Frame {
  const char* id;
  // The size written to the frame header. It is separate from body.size(), so a frame can claim
  // more than it holds.
  DWORD size;
  std::string body;
};
// Seven bits per byte, high bit clear: 300 is 2 * 128 + 44 and gives 00 00 02 2C. Higher bits are
// dropped, so 0x0FFFFFFF is the largest value it can carry.
std::string Syncsafe(DWORD n) {
  return {char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
}
std::string BigEndian(DWORD n) { return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }
// Writes a ten-byte tag header, then each frame as a ten-byte header and its body. The tag size
// counts the bytes after the tag header, is syncsafe in both versions and is written as given, so
// it can lie. Only the frame sizes depend on the version.
std::string Tag(int version, DWORD tagSize, const std::vector<Frame>& frames, size_t fileSize) {
  std::string t = std::string("ID3") + char(version) + '\0' + '\0' + Syncsafe(tagSize);
  // The s suffix keeps both zero flag bytes; as a plain literal the text would end at the first
  // and add nothing.
  for (const Frame& f : frames) t += std::string(f.id, 4) + (version == 4 ? Syncsafe(f.size) : BigEndian(f.size)) + "\0\0"s + f.body;
  if (t.size() < fileSize) t.resize(fileSize, '\xAA');
  return t;
}
// Text encoding, MIME type, zero, picture type, description, zero: 15 bytes before the JPEG. The
// literal is split before d because d is a hex digit and would join the escape in front of it.
std::string Apic(const std::string& jpeg) { return "\x03image/jpeg\0\x03"s + "d\0"s + jpeg; }

TEST_F(AlbumArtTest, DamagedTagsGiveNoPicture) {
  std::string jpeg = ReadHostFile("music/a.jpg");
  DWORD n = DWORD(Apic(jpeg).size());
  // The tag size n + 10 is one frame header plus its body. The file goes on well past the tag,
  // since a tag as long as the file is refused, as a case below shows.
  std::string ok = Tag(3, n + 10, {{"APIC", n, Apic(jpeg)}}, n + 2000);
  std::string sync = Tag(4, n + 10, {{"APIC", n, Apic(jpeg)}}, n + 2000);
  // An APIC of size 0 ends the search even with a good one behind it, while empty text frames are
  // stepped over: n + 40 holds three headers, n body bytes and 10 to spare. A size of all ones
  // wraps if added to a 32-bit position: 20 + 0xFFFFFFFF is 19.
  struct {
    const char* what;
    std::string file;
    BOOL want;
  } cases[] = {
      {"a good v2.3 tag", ok, TRUE},
      {"a good v2.4 tag", sync, TRUE},
      {"a frame past the tag", Tag(3, n + 10, {{"APIC", n + 11, Apic(jpeg)}}, n + 2000), FALSE},
      {"a frame past the file", Tag(3, 0x0FFFFFF0, {{"APIC", 0x0FFFFF00, Apic(jpeg)}}, n + 2000), FALSE},
      {"a picture frame of size 0", Tag(3, n + 10, {{"APIC", 0, ""}, {"APIC", n, Apic(jpeg)}}, n + 2000), FALSE},
      {"a size of all ones", Tag(3, n + 10, {{"TIT2", 0xFFFFFFFF, "x"}}, n + 2000), FALSE},
      {"frames of size 0 before the picture", Tag(3, n + 40, {{"TIT2", 0, ""}, {"TPE1", 0, ""}, {"APIC", n, Apic(jpeg)}}, n + 2000), TRUE},
      {"no start marker", Tag(3, 40, {{"APIC", 20, "\x03image/jpeg\0\x03" "d\0abcdef"s}}, 2000), FALSE},
      {"a tag as long as the file", Tag(3, n + 1100, {{"APIC", n, Apic(jpeg)}}, n + 1100), FALSE},
      {"a file of 1,023 bytes", Tag(3, 60, {}, 1023), FALSE},
      {"no tag", std::string(4000, '\xFF'), FALSE},
  };
  for (const auto& c : cases) {
    WriteHostFile("music/t.mp3", c.file);
    // A fresh object for each case, as the file name repeats and an MP3 path already stored isn't
    // read again.
    CAlbumArt art;
    EXPECT_EQ(art.CheckAlbumArtMP3(Device("t.mp3").c_str()), c.want) << c.what;
    if (c.want) EXPECT_EQ(Extracted(), jpeg) << c.what;
  }
  // The reader alone, on a tag that claims more than the file holds: its frame
  // is checked against the file's end before anything is read for it.
  std::string cut = Tag(3, n + 10, {{"APIC", n, Apic(jpeg)}}, 0).substr(0, n / 2);
  CMemorySource source(cut.data(), cut.size());
  CId3PictureReader reader(source, DWORD(cut.size()));
  EXPECT_EQ(reader.FindPicture(DWORD(cut.size())), E_FAIL);
  EXPECT_EQ(reader.m_pData, nullptr);
}

// ASF headers built here: the header object, then an extended content description.
std::string Le16(WORD v) { return {char(v), char(v >> 8)}; }
std::string Le32(DWORD v) { return Le16(WORD(v)) + Le16(WORD(v >> 16)); }
std::string Le64(ULONGLONG v) { return Le32(DWORD(v)) + Le32(DWORD(v >> 32)); }
// Right for ASCII only, since each character just gets a zero high byte. It adds no end mark;
// callers append one.
std::string Utf16(const std::string& s) {
  std::string o;
  for (char c : s) o += std::string{c, '\0'};
  return o;
}
// The length is given because the bytes contain zeros, which would end a plain C string.
std::string Guid(const BYTE* g) { return std::string(reinterpret_cast<const char*>(g), 16); }
const BYTE kHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const BYTE kExtended[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

// The defaults describe a true file. For the lengths and sizes 0 means the computed value, but
// objects and descriptors are written as they stand, so 0 there is a real count of zero.
struct AsfLies {
  DWORD objects = 1;
  ULONGLONG objectSize = 0;  // 0: the true size
  WORD descriptors = 1;
  WORD nameLength = 0;  // 0: the true length
  WORD valueLength = 0;
  DWORD headerSize = 0;
};
std::string Asf(const std::string& jpeg, AsfLies lies = {}) {
  std::string name = Utf16("WM/Picture") + "\0\0"s;
  // The four zeros are two UTF-16 end marks, of the MIME type and of an empty description. 29
  // bytes come before the JPEG, and the value's length field has 16 bits, so the picture can have
  // at most 65,506 bytes.
  std::string value = "\x03"s + Le32(DWORD(jpeg.size())) + Utf16("image/jpeg") + "\0\0\0\0"s + jpeg;
  std::string descriptor = Le16(lies.nameLength ? lies.nameLength : WORD(name.size())) + name + Le16(1) +
                           Le16(lies.valueLength ? lies.valueLength : WORD(value.size())) + value;
  std::string body = Le16(lies.descriptors) + descriptor;
  std::string object = Guid(kExtended) + Le64(lies.objectSize ? lies.objectSize : 24 + body.size()) + body;
  // 30 is 16 bytes of GUID, 8 of size, 4 of object count and the 2 fixed bytes before the first
  // object.
  DWORD header = DWORD(30 + object.size());
  std::string file = Guid(kHeader) + Le64(lies.headerSize ? lies.headerSize : header) + Le32(lies.objects) + "\x01\x02"s + object;
  file.resize(file.size() + 600, '\0');
  return file;
}

TEST_F(AlbumArtTest, LyingAsfCountsAndLengthsGiveNoPicture) {
  std::string jpeg = ReadHostFile("music/a.jpg");
  // Too high a count does no harm, as the picture sits in the first descriptor of the first
  // object. A value length of 9 leaves 4 bytes after the type byte and picture length, two
  // characters of the MIME type. Sizes of 8 and 20 are below the 24 and 30 bytes those headers
  // take themselves.
  struct {
    const char* what;
    AsfLies lies;
    BOOL want;
  } cases[] = {
      {"a good header", {}, TRUE},
      {"an object count of all ones", {.objects = 0xFFFFFFFF}, TRUE},
      {"no objects counted", {.objects = 0}, FALSE},
      {"an object past the header", {.objectSize = 0xFFFFFFFFFFull}, FALSE},
      {"an object shorter than its own header", {.objectSize = 8}, FALSE},
      {"descriptors counted past the object", {.descriptors = 0xFFFF}, TRUE},
      {"a name past the object", {.nameLength = 0xFFF0}, FALSE},
      {"a value past the object", {.valueLength = 0xFFF0}, FALSE},
      {"a value that ends inside the type text", {.valueLength = 9}, FALSE},
      {"a header larger than the file", {.headerSize = 0x7FFFFFFF}, FALSE},
      {"a header too small for its count", {.headerSize = 20}, FALSE},
  };
  for (const auto& c : cases) {
    WriteHostFile("music/t.wma", Asf(jpeg, c.lies));
    CAlbumArt art;
    EXPECT_EQ(art.CheckAlbumArtWMA(Device("t.wma").c_str()), c.want) << c.what;
  }
}

// The player holds the file open when the music screen asks for the cover.
TEST_F(AlbumArtTest, AWmaOpenElsewhereIsReadUnlessThatHandleForbidsIt) {
  Py("wma('open.wma', 'a.jpg')");
  std::u16string path = Device("open.wma");
  // A second open must fit the first handle's share mode and in turn share the access that handle
  // has. Share 0 shuts the cover reader out; the last row allows reading but holds write access,
  // which the reader's open doesn't share.
  struct {
    DWORD access, share;
    BOOL want;
  } cases[] = {{GENERIC_READ, FILE_SHARE_READ, TRUE},
               {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, TRUE},
               {GENERIC_READ, 0, FALSE},
               {GENERIC_WRITE, FILE_SHARE_READ, FALSE}};
  for (const auto& c : cases) {
    HANDLE player = CreateFileW(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(player, INVALID_HANDLE_VALUE);
    CAlbumArt art;
    EXPECT_EQ(art.CheckAlbumArtWMA(path.c_str()), c.want) << std::hex << c.access << " share " << c.share;
    CloseHandle(player);
  }
}

TEST_F(AlbumArtTest, AFailedWriteDoesNotShowThePreviousCover) {
  Py("id3('first.mp3', 3, [('image/jpeg', 'a.jpg')])");
  Py("id3('second.mp3', 3, [('image/jpeg', 'b.jpg')])");
  CAlbumArt art;
  ASSERT_TRUE(art.CheckAlbumArtMP3(Device("first.mp3").c_str()));
  // A share mode of 0 keeps other opens of the picture file out, so the next cover can't be
  // written.
  HANDLE hold = CreateFileW(ALBUM_ART_PATH, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(art.CheckAlbumArtMP3(Device("second.mp3").c_str()));
  CloseHandle(hold);
  EXPECT_EQ(art.m_pImage->m_pImage, nullptr);
  EXPECT_TRUE(art.CheckAlbumArtMP3(Device("second.mp3").c_str()));
  EXPECT_EQ(Extracted(), ReadHostFile("music/b.jpg"));
}

TEST_F(AlbumArtTest, WithoutAFactoryNoCoverIsDecoded) {
  Py("id3('one.mp3', 3, [('image/jpeg', 'a.jpg')])");
  CAlbumArt art;
  // The test gives back the image's reference and clears the pointer, so the released factory
  // isn't used again.
  art.m_pImage->m_pFactory->Release();
  art.m_pImage->m_pFactory = nullptr;
  EXPECT_FALSE(art.CheckAlbumArtMP3(Device("one.mp3").c_str()));
  EXPECT_TRUE(art.m_strPath.empty());
}

// A sheet for a person to look at: the landscape and the portrait photo at
// 800x480 turned none, 90, 270 and automatically; a page of thumbnails in
// their 131x111 cells; a GIF and a BMP; three covers in 195x194.
TEST_F(AlbumArtTest, ContactSheet) {
  // The photos and the covers, made once per build.
  const std::string made = Made(
      "sheet-pictures",
      "cp '" + m_base + "'/* . && "
      "convert -seed 3 -size 1600x1200 plasma:fractal -blur 0x3 \\( logo: -resize 1000x750 \\) -gravity center -composite "
      "-gravity northwest -fill red -draw 'rectangle 0,0 200,150' -quality 90 land.jpg && "
      "convert -seed 5 -size 1200x1600 plasma:fractal -blur 0x3 \\( rose: -resize 900x600 \\) -gravity center -composite "
      "-gravity northwest -fill red -draw 'rectangle 0,0 150,200' -quality 90 -interlace JPEG port.jpg && "
      "convert -size 640x400 gradient:yellow-navy -fill white -draw 'circle 320,200 320,80' pic.gif && "
      "convert -size 500x500 pattern:checkerboard -fill orange -draw 'rectangle 100,100 400,400' -type TrueColor BMP3:pic.bmp && "
      "convert rose: -resize 400x300 small.png && lame --quiet --ti a.jpg w.wav lame.mp3 && "
      "/usr/bin/python3 make.py \"id3('v24.mp3', 4, [('image/jpeg', 'b.jpg')], 5000)\" && /usr/bin/python3 make.py \"wma('art.wma', 'd.jpg')\"\n");
  ASSERT_NE(made, "");
  Sh("cp '" + made + "'/* .");
  // Four turns of 800 pixels fill the width. Two rows of 480 hold the photos, and the third, from
  // 960 down, the rest.
  const int kW = 3200, kH = 1440;
  std::vector<uint32_t> sheet(size_t(kW) * kH, platform::gdi::PixelFromColor(RGB(64, 64, 64)));
  // Copies row by row without clipping, so the caller must keep the canvas inside the sheet: the
  // last cover ends at x 2870 + 195 = 3065 and y 1100 + 194 = 1294.
  auto paste = [&](const Canvas32& c, int x, int y) {
    for (int row = 0; row < c.height; ++row)
      std::memcpy(&sheet[size_t(y + row) * kW + x], &c.bits[size_t(row) * c.width], size_t(c.width) * 4);
  };
  CImageLoader loader;
  loader.Init();
  auto decode = [&](const std::string& name, int w, int h, int sw, int sh, int angle, BOOL automatic) {
    auto c = std::make_unique<Canvas32>(sw, sh, RGB(128, 128, 128));
    CDC dc;
    dc.Attach(c->dc);
    EXPECT_TRUE(loader.Decode(Device(name).c_str(), w, h, angle, &dc, RGB(0, 0, 0), automatic)) << name;
    // The canvas owns its device context; without Detach the CDC would delete it when leaving the
    // scope.
    dc.Detach();
    return c;
  };
  struct Turn {
    int angle;
    BOOL automatic;
  } turns[] = {{0, FALSE}, {90, FALSE}, {270, FALSE}, {0, TRUE}};
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 4; ++i)
      paste(*decode(row ? "port.jpg" : "land.jpg", 800, 480, 800, 480, turns[i].angle, turns[i].automatic), i * 800, row * 480);
  const char* cells[] = {"land.jpg", "port.jpg", "pic.gif", "pic.bmp", "small.png", "a.jpg", "b.jpg", "d.jpg"};
  // Cells are 10 pixels apart: b.jpg, with i = 6, lands at x 20 + 2 * 141 = 302 and y 980 + 121 =
  // 1101.
  for (int i = 0; i < 8; ++i) paste(*decode(cells[i], 129, 109, 131, 111, 0, FALSE), 20 + (i % 4) * 141, 980 + (i / 4) * 121);
  paste(*decode("pic.gif", 800, 480, 800, 480, 0, FALSE), 600, 960);
  paste(*decode("pic.bmp", 800, 480, 800, 480, 0, FALSE), 1400, 960);
  CAlbumArt art;
  int x = 2240;
  for (const char* name : {"lame.mp3", "v24.mp3", "art.wma"}) {
    std::u16string path = Device(name);
    ASSERT_TRUE(std::strstr(name, ".wma") ? art.CheckAlbumArtWMA(path.c_str()) : art.CheckAlbumArtMP3(path.c_str()));
    Canvas32 cover(195, 194, RGB(255, 0, 255));
    RECT all{0, 0, 195, 194};
    ASSERT_TRUE(art.m_pImage->Draw(cover.dc, &all));
    paste(cover, x, 1100);
    x += 315;
  }
  // Where the red corner of the landscape photo lands in each turn.
  auto at = [&](int px, int py) { return platform::gdi::ColorFromPixel(sheet[size_t(py) * kW + px] & 0xFFFFFF); };
  // JPEG coding and scaling shift the colour, so red is a range; the points tested lie 5 pixels
  // inside the corner.
  auto red = [&](int px, int py) {
    COLORREF c = at(px, py);
    return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60;
  };
  // 1600x1200 fits 800x480 as 640x480, which leaves (800 - 640) / 2 = 80 at each side. Turned, it
  // fits as 360x480 with 220 at each side, so its right edge is at 580.
  EXPECT_TRUE(red(80 + 5, 5));                // none: top left
  EXPECT_TRUE(red(800 + 580 - 5, 5));         // 90: the top-left corner goes to the top right (360 wide at 220)
  EXPECT_TRUE(red(1600 + 220 + 5, 480 - 5));  // 270: to the bottom left
  EXPECT_TRUE(red(2400 + 80 + 5, 5));         // automatic keeps a landscape photo as it is
  EXPECT_TRUE(red(800 * 3 + 80 + 640 - 5, 480 + 5));  // and turns a portrait one by 90
  std::string out = hutest::BinaryDir() + "/tests/media/contact_sheet.png";
  ASSERT_TRUE(platform::gdi::WritePng(sheet.data(), kW, kH, out)) << out;
  std::cout << "contact sheet: " << out << "\n";
}

}  // namespace
