// The GIF adapter: GIF in the imaging library's reader and writer lists, detection by content,
// reading through TPixelGraphic like any format (samples from another encoder and streams
// written by hand), page indices, information queries and writing.
#include <gtest/gtest.h>

#include "GIFFixtures.h"
#include "gif/pggif.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"

using namespace giftest;
using testsupport::SamplePath;

namespace {

const std::vector<uint32_t> kFour{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

template <class T, class List>
T* Find(List* L) {
  for (int i = 0; i < L->GetCount(); ++i)
    if (auto* item = dynamic_cast<T*>(L->GetItem(i))) return item;
  return nullptr;
}

TPGSignature Signature(const Bytes& B) {
  TPGSignature s{};
  for (size_t i = 0; i < B.size() && i < s.size(); ++i) s[i] = uint8_t(B[i]);
  return s;
}

// Reads Stream through the library's detection, as the programs open files.
void ReadInto(TPixelGraphic& G, const Bytes& Stream, const std::string& Hint = "gif", int Index = 0) {
  TReadOnlyMemoryStream s(Stream.data(), int64_t(Stream.size()));
  G.LoadFromStreamIndex(&s, Hint, Index);
}

std::string ReadError(const Bytes& Stream, int Index = 0) {
  TPixelGraphic g;
  try {
    ReadInto(g, Stream, "gif", Index);
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.what();
  }
  return "";
}

// Reads Stream from a file of its own, as the programs open files.
void ReadFromFile(TPixelGraphic& G, const Bytes& Stream) {
  testsupport::ScratchDir dir;
  const std::string file = dir.File("picture.gif");
  testsupport::WriteFileBytes(file, Stream);
  G.LoadFromFile(file);
}

Bytes Saved(TPixelGraphic& G, const char* Extension) {
  TMemoryStream s;
  G.SaveToFileStream(&s, Extension);
  return Bytes(static_cast<const char*>(s.Memory()), size_t(s.GetSize()));
}

}  // namespace

TEST(pggif, RegisteredInBothLists) {
  auto* reader = Find<TGIFFileFormatReader>(FileFormatReaders);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetExtension(), "gif");
  EXPECT_EQ(reader->GetDescription(), "GIF-Format");
  EXPECT_TRUE(reader->GetVisible());
  EXPECT_TRUE(reader->GetHasSignature());
  auto* writer = Find<TGIFFileFormatWriter>(FileFormatWriters);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->GetExtension(), "gif");
  EXPECT_FALSE(writer->GetMultiPage());
  EXPECT_EQ(writer->GetCanWriteResolutions(), 0x40);
  // A second registration adds nothing.
  const int readers = FileFormatReaders->GetCount();
  RegisterGIFFileFormat();
  EXPECT_EQ(FileFormatReaders->GetCount(), readers);
}

TEST(pggif, SignatureComparedByteByByte) {
  TGIFFileFormatReader reader;
  for (const char* yes : {"GIF89a", "gif87a", "GiF"}) EXPECT_TRUE(reader.IsSignature(Signature(yes))) << yes;
  // Same letters in another order add up to the same sum.
  for (const char* no : {"FIG89a", "IGF89a", "GIE", "GI", ""}) EXPECT_FALSE(reader.IsSignature(Signature(no))) << no;
}

TEST(pggif, SamplesReadLikeAnyFormat) {
  for (const char* name : {"gif-grad-plain.gif", "gif-grad-interlaced.gif", "gif-anim2.gif"}) {
    TPixelGraphic g;
    g.LoadFromFile(SamplePath(name));
    ASSERT_EQ(g.GetWidth(), 97) << name;
    ASSERT_EQ(g.GetHeight(), 61) << name;
    EXPECT_EQ(g.GetBitCount(), bc8Bit) << name;
    // Colours as ImageMagick decodes the same files.
    EXPECT_EQ(g.GetPixelColor(0, 0), PGRGB(255, 0, 0)) << name;
    EXPECT_EQ(g.GetPixelColor(96, 60), PGRGB(0, 0, 255)) << name;
    EXPECT_EQ(g.GetPixelColor(48, 30), PGRGB(128, 0, 128)) << name;
    EXPECT_EQ(g.GetPixelColor(10, 50), PGRGB(42, 0, 213)) << name;
  }
}

TEST(pggif, SampleAnimationKeepsBothFrames) {
  TGIFImage gif;
  gif.LoadFromFile(SamplePath("gif-anim2.gif"));
  ASSERT_EQ(gif.GetImages()->GetCount(), 2);
  TGIFSubImage* second = gif.GetImages()->GetFrame(1);
  ASSERT_NE(second->GetGraphicControlExtension(), nullptr);
  EXPECT_EQ(second->GetGraphicControlExtension()->GetDelay(), 20);
  // Second frame at (48, 30) is (127, 255, 127) for ImageMagick.
  TGIFColorMap* map = second->GetActiveColorMap();
  EXPECT_EQ(map->GetColor(second->GetPixels()[30 * 97 + 48]), TColor(0x7FFF7F));
  TGIFImage back;
  LoadBytes(back, SaveBytes(gif));
  ASSERT_EQ(back.GetImages()->GetCount(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(FramePixels(back.GetImages()->GetFrame(i)), FramePixels(gif.GetImages()->GetFrame(i))) << i;
}

TEST(pggif, PickedByContentWhateverTheExtension) {
  testsupport::ScratchDir dir;
  const std::string file = dir.File("picture.bmp");
  testsupport::WriteFileBytes(file, testsupport::ReadFileBytes(SamplePath("gif-grad-plain.gif")));
  TPixelGraphic g;
  g.LoadFromFile(file);
  EXPECT_EQ(g.GetWidth(), 97);
  // Letters in another order are no GIF, not even by the name.
  Bytes fig = Header(2, 2, kFour) + Frame(0, 0, 2, 2, {0, 1, 2, 3}) + ";";
  fig.replace(0, 3, "FIG");
  EXPECT_EQ(ReadError(fig).substr(0, 20), "EPGUnknownFileFormat");
}

TEST(pggif, FirstFrameOnTheLogicalScreen) {
  // A 2 x 2 first frame at (3, 1) on a 6 x 4 screen, then a second frame.
  const Bytes stream = Header(6, 4, kFour) + Frame(3, 1, 2, 2, {0, 1, 2, 3}) + Frame(0, 0, 6, 4, Pattern(6, 4, 4)) + ";";
  for (int index : {0, 1}) {
    TPixelGraphic g;
    ReadInto(g, stream, "gif", index);
    ASSERT_EQ(g.GetWidth(), 6);
    ASSERT_EQ(g.GetHeight(), 4);
    EXPECT_EQ(g.GetPixelColor(3, 1), PGRGB(255, 0, 0));
    EXPECT_EQ(g.GetPixelColor(4, 1), PGRGB(0, 255, 0));
    EXPECT_EQ(g.GetPixelColor(3, 2), PGRGB(0, 0, 255));
    EXPECT_EQ(g.GetPixelColor(4, 2), PGRGB(255, 255, 255));
  }
  EXPECT_EQ(ReadError(stream, 2), "EPixelGraphic: Index > 1");
}

// The picture is the logical screen with the first frame at its place (clipped to the screen), one
// byte a pixel, whether the frame covers the screen or not; on a palette display the frame is
// dithered into the colour cube (whose levels hold the four colours exactly) and placed the same.
TEST(pggif, FirstFrameLandsAtItsPlace) {
  struct TRestore {
    bool Was = PaletteDisplay;
    ~TRestore() { PaletteDisplay = Was; }
  } restore;
  for (bool palette : {false, true}) {
    PaletteDisplay = palette;
    for (const PlacedFrame& f : kPlacedFrames) {
      SCOPED_TRACE(testing::Message() << palette << " " << f.Left << "," << f.Top << " " << f.Width << "x" << f.Height);
      TPixelGraphic g;
      ReadFromFile(g, f.Stream(kFour));
      ASSERT_EQ(g.GetWidth(), PlacedFrame::ScreenWidth);
      ASSERT_EQ(g.GetHeight(), PlacedFrame::ScreenHeight);
      EXPECT_EQ(g.GetBitCount(), bc8Bit);
      EXPECT_EQ(g.GetPaletteCount(), palette ? 216 : 4);
      for (int y = 0; y < PlacedFrame::ScreenHeight; ++y)
        for (int x = 0; x < PlacedFrame::ScreenWidth; ++x) {
          // Around the frame stands the table's first entry: the cube's is black.
          const uint32_t c = f.ColorAt(kFour, x, y, palette ? 0 : -1);
          EXPECT_EQ(g.GetPixelColor(x, y), PGRGB(c >> 16, c >> 8 & 0xFF, c & 0xFF)) << x << "," << y;
        }
    }
  }
}

// On a palette display the picture shows the first frame as the frame itself dithers, whether it
// is decoded into the picture or composed there: colours off the cube, a transparent colour too.
TEST(pggif, DitheredFirstFrameShowsAsTheFrameDithers) {
  struct TRestore {
    bool Was = PaletteDisplay;
    ~TRestore() { PaletteDisplay = Was; }
  } restore;
  PaletteDisplay = true;
  const std::vector<uint32_t> offCube{0x102030, 0x7F8081, 0xE0C0A0, 0x406080};
  for (const PlacedFrame& f : {PlacedFrame{0, 0, 6, 4}, PlacedFrame{1, 1, 4, 3}}) {
    SCOPED_TRACE(testing::Message() << f.Left << "," << f.Top << " " << f.Width << "x" << f.Height);
    const Bytes stream = Header(6, 4, offCube) + GraphicControl(0, 0, 2) +
                         Frame(f.Left, f.Top, f.Width, f.Height, Pattern(f.Width, f.Height, 4)) + ";";
    TGIFImage gif;
    LoadBytes(gif, stream);
    TBitmap* frame = gif.GetImages()->GetFrame(0)->GetBitmap();
    TPixelGraphic g;
    ReadFromFile(g, stream);
    for (int y = 0; y < f.Height; ++y)
      for (int x = 0; x < f.Width; ++x)
        EXPECT_EQ(g.GetScanLine(f.Top + y)[f.Left + x], static_cast<const uint8_t*>(frame->ScanLine(y))[x]) << x << "," << y;
  }
}

// A picture whose background value is not 0 has its rows' padding filled with it when it takes
// the GIF's size: the padding is no pixel, and a black and white GIF stays one.
TEST(pggif, BackgroundValueOfThePictureLeavesTheTableAlone) {
  const std::vector<uint32_t> blackWhite{0x000000, 0xFFFFFF};
  const Bytes whole = Header(3, 2, blackWhite) + Frame(0, 0, 3, 2, {0, 1, 1, 1, 0, 1}) + ";";
  const Bytes placed = Header(5, 2, blackWhite) + Frame(1, 0, 3, 2, {0, 1, 1, 1, 0, 1}) + ";";
  for (const Bytes& stream : {whole, placed}) {
    TPixelGraphic plain, g;
    g.SetBackGroundColor(5);
    ReadFromFile(plain, stream);
    ReadFromFile(g, stream);
    EXPECT_EQ(g.GetPaletteCount(), 2);
    EXPECT_EQ(g.GetPaletteIdent(), pBlackWhite);
    EXPECT_EQ(g.GetPixelColor(2, 0), PGRGB(255, 255, 255));
    EXPECT_EQ(Saved(g, "bmp").size(), Saved(plain, "bmp").size());
    EXPECT_EQ(Saved(g, "gif").size(), Saved(plain, "gif").size());
  }
  TPixelGraphic g;
  g.SetBackGroundColor(5);
  ReadFromFile(g, whole);
  EXPECT_EQ(Saved(g, "bmp").size(), 70u);
  EXPECT_EQ(Saved(g, "gif").size(), 36u);
}

// A frame of more pixels than a small one, or a screen of more than a screen made whatever the
// data, loads when the image data of the frames backs it, as the data an encoder makes for it
// does; bytes of other blocks back nothing.
TEST(pggif, LargeScreensAndFramesLoadWhenImageDataBacksThem) {
  const int w = 4200, h = 4100;      // a little more than a small frame
  const int sw = 8200, sh = 8200;    // a little more than a screen made whatever the data
  Bytes encoded;
  {
    TGIFImage gif;
    for (uint32_t c : kFour) gif.GetGlobalColorMap()->AddColor(TColor((c >> 16) | (c & 0xFF00) | (c & 0xFF) << 16));
    auto* frame = new TGIFSubImage(&gif);
    frame->SetSize(w, h);
    std::fill(frame->GetPixels(), frame->GetPixels() + size_t(w) * h, uint8_t(2));
    gif.Add(frame);
    encoded = SaveBytes(gif);
  }
  const Bytes comment = Comment(Bytes(8192, 'x'));
  struct Case {
    const char* Name;
    Bytes Stream;
    const char* Error;
  } cases[] = {
      {"large frame, least data", encoded, nullptr},
      {"a pixel and a comment on a large screen", Header(sw, sh, kFour) + Frame(100, 50, 1, 1, {1}) + comment + ";",
       "Image dimensions too large"},
      {"large frame without data before a comment",
       Header(w, h, kFour) + Descriptor(0, 0, w, h) + Bytes("\x02\x00", 2) + comment + ";", "Premature end of data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPixelGraphic g;
    std::string error;
    try {
      ReadFromFile(g, c.Stream);
    } catch (const EPixelGraphic& e) {
      error = e.Message;
    }
    EXPECT_EQ(error, c.Error ? c.Error : "");
    if (c.Error) {
      EXPECT_EQ(g.GetWidth(), 0);  // nothing half made stays
      continue;
    }
    ASSERT_EQ(g.GetWidth(), w);
    ASSERT_EQ(g.GetHeight(), h);
    EXPECT_EQ(g.GetPixelColor(w - 1, h - 1), PGRGB(0, 0, 255));
  }
  TPixelGraphic g;
  ReadFromFile(g, Header(w, h, kFour) + Frame(100, 50, 64, 64, Pattern(64, 64, 4)) + ";");
  ASSERT_EQ(g.GetWidth(), w);
  ASSERT_EQ(g.GetHeight(), h);
  EXPECT_EQ(g.GetBitCount(), bc8Bit);
  const std::vector<uint8_t> pattern = Pattern(64, 64, 4);
  for (const auto& [x, y] : {std::pair{0, 0}, {99, 50}, {100, 50}, {163, 113}, {130, 77}, {164, 113}, {w - 1, h - 1}}) {
    const bool inside = x >= 100 && x < 164 && y >= 50 && y < 114;
    const uint32_t c = kFour[inside ? pattern[size_t(y - 50) * 64 + (x - 100)] : 0];
    EXPECT_EQ(g.GetPixelColor(x, y), PGRGB(c >> 16, c >> 8 & 0xFF, c & 0xFF)) << x << "," << y;
  }
}

// A frame covering the screen goes straight into the graphic: its table as the palette, and a
// table of every slot (black past the file's colours) when some index lies past the table,
// wherever that index stands.
TEST(pggif, WholeFrameKeepsItsTableOrShowsIndicesPastItBlack) {
  const uint32_t black = PGRGB(0, 0, 0);
  struct Case {
    std::vector<uint8_t> Pixels;
    int PaletteCount;
  } cases[] = {
      {{0, 1, 2, 3, 3, 2, 1}, 4},
      {{0, 1, 2, 3, 1, 2, 5}, 256},   // in the last, partial word
      {{0, 9, 2, 3, 1, 2, 1}, 256},   // in a whole word
      {{0, 1, 2, 3, 1, 2, 255}, 256},
  };
  for (const Case& c : cases) {
    const Bytes stream = Header(7, 1, kFour) + Frame(0, 0, 7, 1, c.Pixels, {}, false, 8) + ";";
    TPixelGraphic g;
    ReadInto(g, stream);
    ASSERT_EQ(g.GetWidth(), 7);
    EXPECT_EQ(g.GetPaletteCount(), c.PaletteCount) << int(c.Pixels[6]);
    for (int x = 0; x < 7; ++x) {
      const uint8_t i = c.Pixels[size_t(x)];
      const uint32_t want = i < 4 ? PGRGB(kFour[i] >> 16, kFour[i] >> 8 & 0xFF, kFour[i] & 0xFF) : black;
      EXPECT_EQ(g.GetPixelColor(x, 0), want) << x;
    }
  }
}

// A whole first frame is decoded row by row into the picture: strings of the codec's own encoder
// run across the ends of rows, and an interlaced frame of an odd size puts its rows in passes.
TEST(pggif, WholeFrameStringsAcrossRowEndsLandInTheirRows) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    TGIFImage gif;
    for (uint32_t c : kFour) gif.GetGlobalColorMap()->AddColor(TColor((c >> 16) | (c & 0xFF00) | (c & 0xFF) << 16));
    auto* frame = new TGIFSubImage(&gif);
    frame->SetSize(13, 11);
    for (int i = 0; i < 13 * 11; ++i) frame->GetPixels()[i] = uint8_t((i / 3 + i / 29) % 4);
    frame->SetInterlaced(interlaced);
    gif.Add(frame);
    TMemoryStream file;
    gif.SaveToStream(&file);
    const Bytes stream(static_cast<const char*>(file.Memory()), size_t(file.GetSize()));
    TPixelGraphic g;
    ReadInto(g, stream);
    ASSERT_EQ(g.GetWidth(), 13);
    ASSERT_EQ(g.GetHeight(), 11);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 13; ++x) {
        const uint32_t c = kFour[size_t(((y * 13 + x) / 3 + (y * 13 + x) / 29) % 4)];
        ASSERT_EQ(g.GetPixelColor(x, y), PGRGB(c >> 16, c >> 8 & 0xFF, c & 0xFF)) << x << "," << y;
      }
  }
}

// The first frame is already in the picture when a later one fails: the picture is emptied.
TEST(pggif, LaterFrameFailingLeavesThePictureEmpty) {
  const Bytes stream = Header(2, 2, kFour) + Frame(0, 0, 2, 2, {0, 1, 2, 3}) + Descriptor(0, 0, 2, 2) +
                       PackCodes(2, {4, 1, 7, 5});
  TPixelGraphic g;
  EXPECT_THROW(ReadInto(g, stream), EPixelGraphic);
  EXPECT_EQ(g.GetWidth(), 0);
  EXPECT_EQ(g.GetHeight(), 0);
}

TEST(pggif, CodecErrorsReachTheCallerAsTheLibrarysExceptions) {
  // A caller that handles a bad file of any format by the library's family handles a bad GIF too.
  const Bytes good = Header(2, 2, kFour) + Frame(0, 0, 2, 2, {0, 1, 2, 3}) + ";";
  const std::pair<Bytes, const char*> cases[] = {
      {good.substr(0, 10), "Premature end of data"},
      {Header(2, 2, kFour) + Descriptor(0, 0, 2, 2) + PackCodes(2, {4, 1, 7, 5}), "Circular decoder table entry"},
      {Header(2, 2, kFour) + ";", "No image in GIF file"},
      // A frame that carries only extensions is no picture either.
      {Header(2, 2, kFour) + Comment("none") + ";", "No image in GIF file"},
  };
  for (const auto& [stream, text] : cases) {
    EXPECT_EQ(ReadError(stream), std::string("EPGGIFFileFormatReaderWriter: ") + text);
    TReadOnlyMemoryStream s(stream.data(), int64_t(stream.size()));
    int pages = 0, bits = 0, height = 0, width = 0;
    std::string colors, remark, details;
    // The size query reads the header alone: only a fault there fails it.
    if (stream.size() < 13) {
      EXPECT_THROW(TGIFFileFormatReader().GetInfo(&s, 0, pages, bits, colors, height, width, remark, details),
                   EPixelGraphic)
          << text;
    } else {
      EXPECT_NO_THROW(TGIFFileFormatReader().GetInfo(&s, 0, pages, bits, colors, height, width, remark, details))
          << text;
      EXPECT_EQ(width, 2);
    }
  }
}

TEST(pggif, InfoReportsTheLogicalScreen) {
  const Bytes stream = Header(9, 7, {0, 1}) + Frame(1, 1, 2, 2, {0, 1, 1, 0}) + ";";
  TReadOnlyMemoryStream s(stream.data(), int64_t(stream.size()));
  int pages = 0, bits = 0, height = 0, width = 0;
  std::string colors, remark, details, format;
  ASSERT_TRUE(GetFileFormatInfo(&s, "gif", 0, pages, bits, colors, height, width, remark, details, format));
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(colors, "256");
  EXPECT_EQ(width, 9);
  EXPECT_EQ(height, 7);
  EXPECT_EQ(format, "GIF-Format");
  TGIFFileFormatReader reader;
  s.SetPosition(0);
  EXPECT_THROW(reader.GetInfo(&s, 2, pages, bits, colors, height, width, remark, details), EPixelGraphic);
}

TEST(pggif, WritesOneFrameVersion87a) {
  // A 24-bit picture of three colours goes through the library's reduction first.
  TPixelGraphic g;
  g.SetSize(5, 3, bc24Bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) g.SetPixelColor(x, y, x < 2 ? PGRGB(255, 0, 0) : y == 0 ? PGRGB(0, 0, 255) : PGRGB(0, 128, 0));
  testsupport::ScratchDir dir;
  const std::string file = dir.File("out.gif");
  g.SaveToFile(file);
  const Bytes bytes = testsupport::ReadFileBytes(file);
  EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
  EXPECT_EQ(bytes.substr(6, 4), Bytes("\x05\x00\x03\x00", 4));
  EXPECT_EQ(uint8_t(bytes[10]) & 0x80, 0);  // no global table
  EXPECT_EQ(bytes.substr(11, 2), Bytes(2, '\0'));  // background index and aspect ratio
  EXPECT_EQ(bytes.substr(13, 9), Bytes(",\0\0\0\0\x05\0\x03\0", 9));  // one frame at 0, 0 of the screen's size
  EXPECT_EQ(uint8_t(bytes[22]) & 0xC0, 0x80);  // its own table, not interlaced
  EXPECT_EQ(bytes.back(), ';');
  TPixelGraphic back;
  back.LoadFromFile(file);
  ASSERT_EQ(back.GetWidth(), 5);
  // Near the original: the library chose the 256 colours.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const TRGB a = back.GetPixelColor(x, y), b = g.GetPixelColor(x, y);
      EXPECT_LE(std::abs(PGRed(a) - PGRed(b)) + std::abs(PGGreen(a) - PGGreen(b)) + std::abs(PGBlue(a) - PGBlue(b)), 16)
          << x << "," << y;
    }
}

TEST(pggif, PaletteImagesRoundTrip) {
  for (const char* name : {"bmp-grad-8.bmp", "bmp-grad-4.bmp", "bmp-grad-1.bmp", "gif-grad-plain.gif"}) {
    TPixelGraphic g;
    g.LoadFromFile(SamplePath(name));
    TMemoryStream s;
    g.SaveToFileStream(&s, "gif");
    s.SetPosition(0);
    TPixelGraphic back;
    back.LoadFromStreamIndex(&s, "gif", 0);
    ASSERT_EQ(back.GetWidth(), g.GetWidth()) << name;
    ASSERT_EQ(back.GetHeight(), g.GetHeight()) << name;
    int differ = 0;
    for (int y = 0; y < g.GetHeight(); ++y)
      for (int x = 0; x < g.GetWidth(); ++x) differ += back.GetPixelColor(x, y) != g.GetPixelColor(x, y);
    EXPECT_EQ(differ, 0) << name;
  }
}

TEST(pggif, ProgressAndAbort) {
  const Bytes stream = Header(2, 2, kFour) + Frame(0, 0, 2, 2, {0, 1, 2, 3}) + ";";
  TPixelGraphic g;
  g.SetSize(3, 3, bc24Bit);
  int starts = 0, ends = 0;
  std::vector<int> steps;
  g.OnProgressStart = [&](TObject*) { ++starts; };
  g.OnProgressEnd = [&](TObject*) { ++ends; };
  g.OnProgress = [&](TObject*, int Step, int, bool& Abort) {
    steps.push_back(Step);
    Abort = true;
  };
  TReadOnlyMemoryStream s(stream.data(), int64_t(stream.size()));
  TGIFFileFormatReader reader;
  reader.Read(&s, &g, 0);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(steps, (std::vector<int>{10, 90, 100, 100}));
  EXPECT_EQ(g.GetWidth(), 3);  // left as it was
}
