#include <gtest/gtest.h>
#include "framework/Classes.h"
#include "support/test_support.h"
#include <cstring>

namespace {

std::string ReadAll(TStream& s) {
  std::string out(static_cast<size_t>(s.GetSize() - s.GetPosition()), '\0');
  if (!out.empty()) s.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

}  // namespace

TEST(Streams, ShortReadReturnsWhatThereIsAndReadBufferRaises) {
  TMemoryStream m;
  m.WriteBuffer("abcde", 5);
  m.SetPosition(3);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 2);
  EXPECT_STREQ(buf, "de");
  m.SetPosition(3);
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
  EXPECT_EQ(m.Read(buf, 4), 0);  // at the end
  EXPECT_THROW(m.ReadBuffer(buf, -1), EReadError);
}

TEST(Streams, SeekPastEndThenWriteFillsZeros) {
  TMemoryStream m;
  m.WriteBuffer("ab", 2);
  EXPECT_EQ(m.Seek(2, soCurrent), 4);
  EXPECT_EQ(m.GetSize(), 2);
  m.WriteBuffer("z", 1);
  EXPECT_EQ(m.GetSize(), 5);
  m.SetPosition(0);
  EXPECT_EQ(ReadAll(m), std::string("ab\0\0z", 5));
  EXPECT_EQ(m.Seek(-1, soEnd), 4);
}

TEST(Streams, SeekBeforeStartFailsAndKeepsPosition) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  m.SetPosition(1);
  EXPECT_EQ(m.Seek(-2, soCurrent), -1);
  EXPECT_EQ(m.GetPosition(), 1);
  EXPECT_THROW(m.SetPosition(-5), EStreamError);
  EXPECT_EQ(m.Seek(INT64_MAX, soCurrent), -1);  // would overflow
}

TEST(Streams, AbsurdSizeRaisesOutOfMemory) {
  TMemoryStream m;
  EXPECT_THROW(m.SetSize(INT64_MAX / 2), EOutOfMemory);
  EXPECT_THROW(m.SetSize(-1), EStreamError);
  EXPECT_EQ(m.GetSize(), 0);
  m.WriteBuffer("ok", 2);
  EXPECT_EQ(m.GetSize(), 2);
}

TEST(Streams, ReadOnlyMemoryStreamUsesForeignMemory) {
  const char data[] = "0123456789";
  TReadOnlyMemoryStream r(data, 10);
  EXPECT_EQ(r.Memory(), data);
  EXPECT_EQ(r.GetSize(), 10);
  r.SetPosition(8);
  char buf[4] = {};
  EXPECT_EQ(r.Read(buf, 4), 2);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(r.Write("x", 1), 0);
  EXPECT_THROW(r.WriteBuffer("x", 1), EWriteError);
  EXPECT_THROW(r.SetSize(3), EStreamError);
  TReadOnlyMemoryStream empty(nullptr, 5);  // no memory means no bytes
  EXPECT_EQ(empty.GetSize(), 0);
}

TEST(Streams, CopyFromWholeAndPart) {
  TMemoryStream src, dst;
  src.WriteBuffer("hello world", 11);
  src.SetPosition(5);
  EXPECT_EQ(dst.CopyFrom(&src, 0), 11);  // 0: everything from the start
  dst.SetPosition(0);
  EXPECT_EQ(ReadAll(dst), "hello world");
  src.SetPosition(6);
  TMemoryStream part;
  part.CopyFrom(&src, 5);
  part.SetPosition(0);
  EXPECT_EQ(ReadAll(part), "world");
  src.SetPosition(6);
  EXPECT_THROW(part.CopyFrom(&src, 6), EReadError);
}

TEST(Streams, MemoryStreamFileRoundTrip) {
  testsupport::ScratchDir dir;
  std::string bytes(100000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  m.SaveToFile(dir.File("m.bin"));
  TMemoryStream back;
  back.LoadFromFile(dir.File("m.bin"));
  ASSERT_EQ(back.GetSize(), 100000);
  EXPECT_EQ(std::memcmp(back.Memory(), bytes.data(), bytes.size()), 0);
  back.Clear();
  EXPECT_EQ(back.GetSize(), 0);
  EXPECT_EQ(back.Memory(), nullptr);
}

TEST(FileStreams, MissingFileAndFolderRaiseWithTheName) {
  testsupport::ScratchDir dir;
  try {
    TFileStream f(dir.File("none.bmp"), fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message.find("none.bmp"), std::string::npos);
  }
  EXPECT_THROW(TFileStream(dir.File("no\\such\\x.bmp"), fmCreate), EFCreateError);
}

TEST(FileStreams, CreateTruncatesAndSetSizeCuts) {
  testsupport::ScratchDir dir;
  std::string name = dir.File("t.bin");
  testsupport::WriteFileBytes(name, "0123456789");
  {
    TFileStream f(name, fmCreate);
    EXPECT_EQ(f.GetSize(), 0);
    f.WriteBuffer("abcdef", 6);
    f.SetSize(4);
    EXPECT_EQ(f.GetSize(), 4);
    f.SetPosition(2);
    char c[3] = {};
    EXPECT_EQ(f.Read(c, 3), 2);
    EXPECT_EQ(std::string(c, 2), "cd");
  }
  EXPECT_EQ(testsupport::ReadFileBytes(name), "abcd");
  TFileStream r(name, fmOpenRead);
  EXPECT_EQ(r.Write("x", 1), 0);  // opened for reading only
  EXPECT_THROW(r.WriteBuffer("x", 1), EWriteError);
}

struct ShareCase {
  uint16_t first;
  uint16_t second;
  bool secondOpens;
};

TEST(FileStreams, ShareModesDecideSecondOpen) {
  testsupport::ScratchDir dir;
  std::string name = dir.File("s.bin");
  testsupport::WriteFileBytes(name, "data");
  const ShareCase cases[] = {
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead, fmOpenRead | fmShareDenyNone, false},  // compat is exclusive
      {fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false},
  };
  for (const ShareCase& c : cases) {
    TFileStream first(name, c.first);
    bool opened = true;
    try {
      TFileStream second(name, c.second);
    } catch (const EFOpenError&) {
      opened = false;
    }
    EXPECT_EQ(opened, c.secondOpens) << std::hex << c.first << " then " << c.second;
  }
}

TEST(FileStreams, StringsSaveAndLoad) {
  testsupport::ScratchDir dir;
  TStringList a;
  a.SetText("first\r\nsecond line\r\n\r\nlast");
  a.SaveToFile(dir.File("l.txt"));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("l.txt")), "first\r\nsecond line\r\n\r\nlast\r\n");
  TStringList b;
  b.LoadFromFile(dir.File("l.txt"));
  EXPECT_TRUE(b.Equals(&a));
}
