// The component base: start-up counts, the class registry, memory blocks and streams.
#include <cstring>
#include <string>
#include <thread>

#include "com/com.h"
#include "com/imaging.h"
#include "device_test.h"

namespace {

// Exercises the component calls by their visible results: return codes, reference counts and
// stream contents. The steps within a test build on each other, as each expected count or stream
// position follows from the calls before it.
class ComTest : public hutest::DeviceTest {};

TEST_F(ComTest, InitialisationIsCountedPerThreadAndToleratesAnExtraUninitialise) {
  EXPECT_EQ(CoInitializeEx(nullptr, 0), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, 0), S_FALSE);
  // The new thread has to see 0 while this one stands at 2, which shows that the count belongs to
  // the thread.
  std::thread([] {
    EXPECT_EQ(platform::com::ComInitCount(), 0);
    EXPECT_EQ(CoInitializeEx(nullptr, 0), S_OK);
    CoUninitialize();
  }).join();
  EXPECT_EQ(platform::com::ComInitCount(), 2);
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // unbalanced
  EXPECT_EQ(platform::com::ComInitCount(), 0);
  // S_OK rather than S_FALSE shows that the extra uninitialise left the count at 0, not below it.
  EXPECT_EQ(CoInitializeEx(nullptr, 0), S_OK);
  CoUninitialize();
}

TEST_F(ComTest, CreateInstanceFindsRegisteredClassesAndCountsReferences) {
  // Starts as a non-null value, so the null check proves that the failed call cleared it.
  void* out = reinterpret_cast<void*>(1);
  const CLSID unknown = {0x1234, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  IImagingFactory* factory = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // Creation hands over one reference, so this makes 2 and the query for IUnknown makes 3. The
  // releases then return 2, 1 and 0, which also shows that the refused IStream query added none.
  EXPECT_EQ(factory->AddRef(), 2u);
  IUnknown* unk = nullptr;
  ASSERT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  EXPECT_EQ(unk->Release(), 2u);
  IStream* notStream = nullptr;
  EXPECT_EQ(factory->QueryInterface(IID_IStream, reinterpret_cast<void**>(&notStream)), E_NOINTERFACE);
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(ComTest, MemoryBlocksAndStreams) {
  void* task = CoTaskMemAlloc(16);
  ASSERT_NE(task, nullptr);
  CoTaskMemFree(task);
  HLOCAL local = LocalAlloc(LPTR, 8);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(static_cast<char*>(local)[7], 0);
  EXPECT_EQ(LocalSize(local), 8u);
  EXPECT_EQ(LocalFree(local), nullptr);

  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(mem), "abcd", 4);
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, so the test must not free mem itself.
  ASSERT_EQ(CreateStreamOnHGlobal(mem, TRUE, &stream), S_OK);
  char buf[8] = {};
  ULONG got = 0;
  // Asking for 8 bytes where 4 remain gives S_FALSE with those 4, and leaves the position at the
  // end. The write below therefore appends and grows the block to 8.
  EXPECT_EQ(stream->Read(buf, 8, &got), S_FALSE);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  ULONG wrote = 0;
  EXPECT_EQ(stream->Write("efgh", 4, &wrote), S_OK);
  LARGE_INTEGER zero{};
  ULARGE_INTEGER pos{};
  EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(stream->Read(buf, 8, &got), S_OK);
  EXPECT_EQ(std::string(buf, 8), "abcdefgh");
  LARGE_INTEGER back{};
  back.QuadPart = -100;
  // From position 8 this would land at -92, before the start of the stream.
  EXPECT_TRUE(FAILED(stream->Seek(back, STREAM_SEEK_CUR, nullptr)));
  STATSTG st{};
  EXPECT_EQ(stream->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 8u);
  EXPECT_EQ(stream->Release(), 0u);  // frees the grown block
}

}  // namespace
