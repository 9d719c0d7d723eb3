/*
 * Checks stream classes by comparing the counts, positions, sizes and bytes they give with fixed
 * expectations. Read, Write and Seek report trouble through their result, while ReadBuffer,
 * WriteBuffer, SetPosition and SetSize raise. A stream has one position for reading and writing,
 * so a test that writes rewinds before it reads back. Tests share no state, and those that need
 * files work in a scratch folder of their own. The buffered tests also change a file through a
 * second handle while the stream reads it.
 */
#include <gtest/gtest.h>
#include "framework/Classes.h"
#include "support/test_support.h"
#include <algorithm>
#include <cstring>
#include <random>

namespace {

// Reads from the current position to the end, so a caller that has just written must set the
// position to 0 first. The count goes through int32_t, which limits this to content below 2 GB.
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
  // Two bytes are left and three are asked for. The failed call still uses up those two, which is
  // why the next Read gives 0 without a seek.
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
  EXPECT_EQ(m.Read(buf, 4), 0);  // at the end
  EXPECT_THROW(m.ReadBuffer(buf, -1), EReadError);
}

TEST(Streams, SeekPastEndThenWriteFillsZeros) {
  TMemoryStream m;
  m.WriteBuffer("ab", 2);
  // 2 + 2 puts the position at 4 while the size stays 2. Only the write fills the gap, with zeros
  // at 2 and 3 before the 'z' at 4.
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
  // 1 - 2 lands before the start: Seek answers -1 and leaves the position at 1, where SetPosition
  // raises for such a target.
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
  // The stream hands out the caller's own pointer, so the array has to outlive it. The size of 10
  // leaves out the literal's closing NUL.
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
  // A count above 0 starts at the source's position instead: 5 bytes from 6 are "world". Asking
  // for 6 there would pass the end at 11, so that raises.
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
    // fmCreate empties the ten bytes already there. The block closes this stream before the file
    // is read back by name.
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

// Two open modes for one file, and whether the second open succeeds while the first stream is
// still held.
struct ShareCase {
  uint16_t first;
  uint16_t second;
  bool secondOpens;
};

TEST(FileStreams, ShareModesDecideSecondOpen) {
  testsupport::ScratchDir dir;
  std::string name = dir.File("s.bin");
  testsupport::WriteFileBytes(name, "data");
  // Sharing is checked both ways: each open's access must suit the other's share mode. In the last
  // row the first stream shares everything, yet the second open fails because it denies writing
  // while the first already has write access.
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
  // Saving ends the last line with CR LF too, and loading does not turn that into a fifth, empty
  // item.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("l.txt")), "first\r\nsecond line\r\n\r\nlast\r\n");
  TStringList b;
  b.LoadFromFile(dir.File("l.txt"));
  EXPECT_TRUE(b.Equals(&a));
}

// ---- buffered file streams ----

namespace {

std::string Pattern(size_t Size) {
  std::string bytes(Size, '\0');
  // i * 31 alone repeats every 256 bytes. Adding i / 256 shifts each block, so offset 0 holds 0
  // and offset 256 holds 1, and a read from the wrong block shows up as wrong data.
  for (size_t i = 0; i < Size; ++i) bytes[i] = char(i * 31 + i / 256);
  return bytes;
}

// Another program's handle on the file, for cutting or extending it while a stream reads it.
void ResizeFile(const std::string& Name, int64_t Size) {
  // Needs the stream under test to be open with fmShareDenyNone. This handle closes on return,
  // before the stream reads on.
  TFileStream other(Name, fmOpenReadWrite | fmShareDenyNone);
  if (Size > other.GetSize()) {
    other.Seek(0, soEnd);
    const std::string more(size_t(Size - other.GetSize()), 'm');
    other.WriteBuffer(more.data(), int32_t(more.size()));
  } else {
    other.SetSize(Size);
  }
}

}  // namespace

// One walk of seeks and reads over a file and over the same bytes in memory, for buffers of one
// byte, of odd sizes, of the file's size and larger: reads across the buffer's edges, seeks back
// into it and beyond it, past the end and before the start, reads larger than the buffer.
TEST(BufferedFileStreams, ReadAndSeekAsTheSameBytesInMemory) {
  testsupport::ScratchDir dir;
  const std::string bytes = Pattern(5000);
  testsupport::WriteFileBytes(dir.File("b.bin"), bytes);
  for (int32_t bufferSize : {1, 7, 256, 4999, 5000, 65536}) {
    SCOPED_TRACE(bufferSize);
    TBufferedFileStream file(dir.File("b.bin"), fmShareDenyWrite, bufferSize);
    TReadOnlyMemoryStream memory(bytes.data(), int64_t(bytes.size()));
    std::mt19937 rng{uint32_t(bufferSize)};
    for (int step = 0; step < 1500; ++step) {
      if (rng() % 3 == 0) {
        const auto origin = TSeekOrigin(rng() % 3);
        // -6000 to 5999 against 5000 bytes misses the file on either side, and both streams must
        // then answer alike.
        const int64_t offset = int64_t(rng() % 12000) - 6000;
        ASSERT_EQ(file.Seek(offset, origin), memory.Seek(offset, origin)) << step;
      } else {
        // About half the reads ask for 0 to 19 bytes, the others for up to three buffers plus one:
        // 0 to 22 for a buffer of 7, at most 9001 for the large ones.
        const int32_t count = int32_t(rng() % (rng() % 2 ? 20u : uint32_t(std::min(3 * bufferSize, 9000) + 2)));
        // The '?' filler lets the comparison cover the tail of a short read: bytes beyond the
        // returned count must match too.
        std::string a(size_t(count), '?'), b(size_t(count), '?');
        ASSERT_EQ(file.Read(a.data(), count), memory.Read(b.data(), count)) << step;
        ASSERT_TRUE(a == b) << step;
      }
      ASSERT_EQ(file.GetPosition(), memory.GetPosition()) << step;
    }
    EXPECT_EQ(file.GetSize(), 5000);
  }
}

TEST(BufferedFileStreams, ShortFiles) {
  testsupport::ScratchDir dir;
  for (const std::string& bytes : {std::string(), std::string("x"), Pattern(17)}) {
    SCOPED_TRACE(bytes.size());
    testsupport::WriteFileBytes(dir.File("s.bin"), bytes);
    // Closed at the end of each pass, since its default sharing keeps writers out and the next
    // pass rewrites the file.
    TBufferedFileStream s(dir.File("s.bin"));
    EXPECT_EQ(s.GetSize(), int64_t(bytes.size()));
    char buf[64] = {};
    EXPECT_EQ(s.Read(buf, 64), int32_t(bytes.size()));
    EXPECT_EQ(std::string(buf, bytes.size()), bytes);
    EXPECT_EQ(s.Read(buf, 64), 0);
    EXPECT_EQ(s.Seek(0, soEnd), int64_t(bytes.size()));
    s.SetPosition(0);
    EXPECT_THROW(s.ReadBuffer(buf, int32_t(bytes.size()) + 1), EReadError);
  }
}

TEST(BufferedFileStreams, ReadsOnlyAndKeepsWritersOut) {
  testsupport::ScratchDir dir;
  const std::string name = dir.File("r.bin");
  EXPECT_THROW(TBufferedFileStream(dir.File("none.gif")), EFOpenError);
  testsupport::WriteFileBytes(name, "abc");
  TBufferedFileStream s(name);
  EXPECT_EQ(s.Write("x", 1), 0);
  EXPECT_THROW(s.SetSize(1), EStreamError);
  EXPECT_THROW(TFileStream(name, fmOpenWrite | fmShareDenyNone), EFOpenError);
  EXPECT_EQ(testsupport::ReadFileBytes(name), "abc");
}

// A file no larger than the buffer is read whole at the first read: cutting it afterwards changes
// nothing of what the stream gives.
TEST(BufferedFileStreams, SmallFileIsReadWholeAtOnce) {
  testsupport::ScratchDir dir;
  const std::string name = dir.File("w.bin"), bytes = Pattern(3000);
  testsupport::WriteFileBytes(name, bytes);
  TBufferedFileStream s(name, fmShareDenyNone, 4096);
  char first = 0;
  ASSERT_EQ(s.Read(&first, 1), 1);
  ResizeFile(name, 0);
  std::string rest(bytes.size() - 1, '\0');
  s.ReadBuffer(rest.data(), int32_t(rest.size()));
  EXPECT_TRUE(first + rest == bytes);
  EXPECT_EQ(s.GetSize(), 3000);
}

// Another program cuts or extends a file larger than the buffer while it is read: the stream
// gives the bytes the file still has, then ends early, as a cut file does; what is added later
// is not read.
TEST(BufferedFileStreams, FileThatChangesSizeWhileRead) {
  // ReadFirst bytes are read before the file gets NewSize. Gets is the total received from offset
  // 0, SizeAfter what GetSize reports once the end is reached.
  struct Change {
    int64_t ReadFirst, NewSize, Gets, SizeAfter;
  };
  // With a buffer of 4096, reading 10 bytes leaves 0 to 4095 held, so an emptied file still gives
  // 4096. After 4110 the buffer covers 4096 to 8191, hence 8192 although only 1000 bytes remain on
  // disk.
  const Change changes[] = {
      {10, 6000, 6000, 6000},     // cut ahead of the buffer
      {4110, 1000, 8192, 8192},   // cut behind it: what the buffer holds still comes
      {10, 0, 4096, 4096},        // emptied
      {10, 30000, 20000, 20000},  // extended
  };
  testsupport::ScratchDir dir;
  const std::string name = dir.File("c.bin"), bytes = Pattern(20000);
  for (const Change& c : changes) {
    SCOPED_TRACE(c.NewSize);
    testsupport::WriteFileBytes(name, bytes);
    TBufferedFileStream s(name, fmShareDenyNone, 4096);
    std::string got(30000, '\0');
    // Steps of 10 stay far below the buffer size, and ReadFirst has to be a multiple of 10 for the
    // total to be right.
    for (int64_t at = 0; at < c.ReadFirst; at += 10) ASSERT_EQ(s.Read(&got[size_t(at)], 10), 10);
    ResizeFile(name, c.NewSize);
    const int32_t n = s.Read(&got[size_t(c.ReadFirst)], 30000 - int32_t(c.ReadFirst));
    EXPECT_EQ(c.ReadFirst + n, c.Gets);
    EXPECT_TRUE(got.compare(0, size_t(c.Gets), bytes, 0, size_t(c.Gets)) == 0);
    // The early end also becomes the stream's size: 8192 in the second case, not the old 20000.
    EXPECT_EQ(s.GetSize(), c.SizeAfter);
    EXPECT_EQ(s.Read(&got[0], 1), 0);
    // Read again from the start: a cut file still falls short.
    s.SetPosition(0);
    if (c.NewSize < 20000) {
      EXPECT_THROW(s.ReadBuffer(&got[0], 20000), EReadError);
    } else {
      s.ReadBuffer(&got[0], 20000);
      EXPECT_TRUE(got.compare(0, 20000, bytes) == 0);
    }
  }
}
