// The screen's records between processes: what a process sends comes back
// whole, and what a bad or short sender sends is refused without harm.
#include <gtest/gtest.h>

#include <cstring>

#include "display/display.h"
#include "gdi/screen.h"

namespace {

using namespace platform::display;

// Takes the n bytes as they lie in memory, so a struct filled in by hand can go to a decoder. An n
// below the struct's size gives a record with its tail cut off.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return {b, b + n};
}

// Sets only the key flag although the plane is filled. The encoder has to add kFramePlane by
// itself, which the round trip checks.
Frame Sample() {
  Frame f;
  f.key = RGB(1, 2, 3);
  f.flags = kFrameKeySet;
  // Width times height must equal the number of pixels: here 2 x 3 = 6. The second picture is the
  // empty case, 0 x 0 with no pixels.
  f.pictures.push_back({0x00200001, 2, 3, {1, 2, 3, 4, 5, 6}});
  f.pictures.push_back({0x00200002, 0, 0, {}});
  f.plane.assign(size_t(platform::gdi::kScreenWidth) * platform::gdi::kScreenHeight, 0x123456);
  return f;
}

TEST(ScreenRecords, FrameRoundTrip) {
  Frame back;
  ASSERT_TRUE(DecodeFrame(EncodeFrame(Sample()), &back));
  EXPECT_EQ(back.key, RGB(1, 2, 3));
  EXPECT_EQ(back.flags, kFrameKeySet | kFramePlane);
  ASSERT_EQ(back.pictures.size(), 2u);
  EXPECT_EQ(back.pictures[0].hwnd, 0x00200001u);
  EXPECT_EQ(back.pictures[0].pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(back.pictures[1].width, 0);
  EXPECT_EQ(back.plane.size(), size_t(800 * 480));
  EXPECT_TRUE(back.drawing.empty());

  std::vector<uint32_t> hwnds;
  uint32_t want = 0;
  // The handles and the wanted flags travel in one record and must both come back.
  ASSERT_TRUE(DecodeFrameRequest(EncodeFrameRequest({7, 8}, kFramePlane), &hwnds, &want));
  EXPECT_EQ(hwnds, (std::vector<uint32_t>{7, 8}));
  EXPECT_EQ(want, kFramePlane);

  platform::user::TouchKind kind;
  int x, y;
  // The negative y shows that coordinates keep their sign through the encoding.
  ASSERT_TRUE(DecodeTouch(EncodeTouch(platform::user::TouchKind::Move, 12, -3), &kind, &x, &y));
  EXPECT_EQ(kind, platform::user::TouchKind::Move);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, -3);
}

TEST(ScreenRecords, BadFramesAreRefused) {
  const std::vector<uint8_t> good = EncodeFrame(Sample());
  // Overwrites four bytes in a copy of the good record, so each case built with it starts from a
  // record that decodes.
  auto with = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + offset, &value, 4);
    return b;
  };
  // Offsets: header 0..15, first picture header 16..27 (hwnd, width, height).
  struct Case {
    const char* what;
    // Offset 20 is the first picture's width. Setting it to 3 claims 3 x 3 = 9 pixels where 6 were
    // sent, so the sizes no longer add up to the record's length.
    std::vector<uint8_t> body;
  } cases[] = {
      {"empty", {}},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"cut in the pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"trailing byte", [&] { auto b = good; b.push_back(0); return b; }()},
      {"bad magic", with(0, 0x12345678)},
      {"unknown flag", with(8, 0x80)},
      {"more pictures than sent", with(12, 3)},
      {"absurd picture count", with(12, 0xFFFFFFFF)},
      {"width larger than sent", with(20, 3)},
      {"negative width", with(20, 0xFFFFFFFE)},
      {"huge picture", with(20, 100000)},
      {"width without height", with(24, 0)},
      {"plane flag without plane", [&] { auto b = with(8, kFrameKeySet | kFramePlane | kFrameDrawing); return b; }()},
  };
  for (const Case& c : cases) {
    Frame f;
    // A marker value: if the decoder wrote to the output before it had checked the whole record,
    // 77 would be gone.
    f.key = 77;
    EXPECT_FALSE(DecodeFrame(c.body, &f)) << c.what;
    EXPECT_EQ(f.key, 77u) << c.what << ": a refused record leaves the output alone";
  }
}

TEST(ScreenRecords, BadRequestsAndTouchesAreRefused) {
  std::vector<uint32_t> hwnds;
  uint32_t want = 0;
  std::vector<uint8_t> req = EncodeFrameRequest({1, 2, 3}, 0);
  EXPECT_FALSE(DecodeFrameRequest(std::vector<uint8_t>(req.begin(), req.end() - 2), &hwnds, &want));
  std::vector<uint8_t> more = req;
  // Byte 8 is the low byte of the little-endian handle count. The record still carries 3 handles,
  // 12 bytes, where 200 would need 800.
  more[8] = 200;  // claims 200 handles
  EXPECT_FALSE(DecodeFrameRequest(more, &hwnds, &want));
  std::vector<uint8_t> flagged = req;
  flagged[4] = 0x80;  // asks for something unknown
  EXPECT_FALSE(DecodeFrameRequest(flagged, &hwnds, &want));
  // One more than the limit, with no handles behind the header.
  FrameRequestHeader huge{kFrameMagic, 0, kMaxFrameWindows + 1};
  EXPECT_FALSE(DecodeFrameRequest(Bytes(&huge, sizeof huge), &hwnds, &want));
  EXPECT_TRUE(hwnds.empty()) << "a refused request leaves the output alone";

  platform::user::TouchKind kind;
  int x, y;
  // The magic and the length are right, so the kind 9 alone must cause the refusal.
  TouchRecord bad{kTouchMagic, 9, 1, 1};
  EXPECT_FALSE(DecodeTouch(Bytes(&bad, sizeof bad), &kind, &x, &y));
  TouchRecord ok{kTouchMagic, 0, 1, 1};
  std::vector<uint8_t> shortRecord = Bytes(&ok, sizeof ok - 1);
  EXPECT_FALSE(DecodeTouch(shortRecord, &kind, &x, &y));
}

}  // namespace
