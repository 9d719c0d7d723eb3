// The format framework: detection by signature then extension, information queries, saving
// with colour-resolution fallback and its warning actions, and SaveToFile's safety.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/PGraphic.h"
#include "support/test_support.h"

using testsupport::ReadFileBytes;
using testsupport::ScratchDir;
using testsupport::WriteFileBytes;

namespace {

// Test formats: "qsa" and "qsb" have a 4-byte signature, "qpl" has none.
class TestReader : public TFileFormatReader {
public:
  // A null Signature makes a format without one: FSignature stays empty and FHasSignature is
  // false. Both matter, because a zero-length compare in IsSignature matches whatever bytes it is
  // given, so such a reader has to be told apart by FHasSignature.
  TestReader(const char* Ext, const char* Signature, bool InfoFails)
      : FSignature(Signature ? Signature : ""), FInfoFails(InfoFails) {
    FExtension = Ext;
    FDescription = std::string("Test ") + Ext;
    FHasSignature = Signature != nullptr;
  }
  bool IsSignature(const TPGSignature& B) override {
    // The compare covers exactly the signature's own length and is case-sensitive. Bytes after it
    // are free, so "QSA!" and "QSA!rest of the header" both match.
    return std::memcmp(B.data(), FSignature.data(), FSignature.size()) == 0;
  }
  // The stream and index are ignored. The fixed 3 by 2 size is what the loading test looks for to
  // prove that this reader ran.
  void Read(TStream* Stream, TPixelGraphic* Graphic, int Index) override { Graphic->SetSize(3, 2, bc24Bit); }
  void GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel, std::string& ColorsText,
               int& Height, int& Width, std::string& Remark, std::string& Details) override {
    // The base call fills in the defaults first. PageCount is not set again below, so the page
    // count of 1 that the query test expects comes from here.
    TFileFormatReader::GetInfo(Stream, Index, PageCount, BitsPerPixel, ColorsText, Height, Width, Remark, Details);
    char skip[2];
    Stream->Read(skip, 2);  // moves the stream; the query must put it back
    // Raised after the stream has moved by two bytes and before the outputs are set, so the caller
    // has both a position to restore and outputs to clear.
    if (FInfoFails) throw EPixelGraphic("broken");
    Width = 3, Height = 2, BitsPerPixel = 24, ColorsText = "16.7M";
  }

private:
  std::string FSignature;
  bool FInfoFails;
};

// Records what it was handed; Fail makes it raise after writing part of its output.
class TestWriter : public TFileFormatWriter {
public:
  // Resolutions is a bit mask in which bit n stands for colour resolution n: 0xA0 is bits 5 and 7,
  // 0x40 is bit 6. Zero means that the writer can take nothing.
  TestWriter(const char* Ext, const char* Description, TPGColorResolutions Resolutions, bool Fail = false)
      : FFail(Fail) {
    FExtension = Ext;
    FDescription = Description;
    FCanWriteResolutions = Resolutions;
  }
  // The name ends up in the text of the exception for an empty resolution mask, which SavingErrors
  // compares letter for letter.
  const char* ClassName() const override { return "TTestFileFormatWriter"; }
  void Write(TStream* Stream, TPixelGraphic* Graphic) override {
    ++Calls;
    // These values describe the graphic that arrives here, which after a fallback is a converted
    // one and not the image the test called the save on.
    Got = PGCurrentResolution(Graphic);
    GotPaletteCount = Graphic->GetPaletteCount();
    GotWidth = Graphic->GetWidth();
    // The bytes go out before the failure is raised, so a failing save has already produced
    // partial output that SaveToFile must not leave on disk.
    Stream->WriteBuffer("NEW", 3);
    if (FFail) throw EPixelGraphic("writer failed");
  }
  // The writers outlive a single test, so this count runs on from test to test. Compare it with a
  // value taken beforehand, not with a fixed number.
  int Calls = 0;
  TPGColorResolution Got = pgcr24Bit;
  int GotPaletteCount = 0, GotWidth = 0;

private:
  bool FFail;
};

// These pointers do not own anything. The writers belong to FileFormatWriters, and the pointers
// are set once in SetUpTestSuite so that tests can inspect what a writer received.
TestWriter* GBlackWhite;  // resolution 0 only
TestWriter* GJpegLike;    // 256 grays and 24 bits
TestWriter* GAll;
TestWriter* GNone;
TestWriter* GPalette256;  // 256 colours only
TestWriter* GFailing;

// Hands ownership to the list and returns a plain pointer for later inspection. The pointer has to
// be taken before the move, since P is null afterwards.
template <class T>
T* Keep(std::unique_ptr<T> P, auto* List) {
  T* raw = P.get();
  List->Add(std::move(P));
  return raw;
}

class Formats : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The format lists are global and keep their entries, while the suite set-up can run more than
    // once in a process, for instance when tests are repeated. Without this guard each format
    // would be registered again.
    static bool done = false;
    if (done) return;
    done = true;
    Keep(std::make_unique<TestReader>("qsa", "QSA!", false), FileFormatReaders);
    // Registered between "qsa" and "qsb", out of alphabetical order, so the sorting test has
    // something to put right.
    Keep(std::make_unique<TestReader>("qpl", nullptr, false), FileFormatReaders);
    Keep(std::make_unique<TestReader>("qsb", "QSB!", true), FileFormatReaders);
    GBlackWhite = Keep(std::make_unique<TestWriter>("qw0", "Portable Bitmap", 0x01), FileFormatWriters);
    GJpegLike = Keep(std::make_unique<TestWriter>("qwa", "JPEG-like", 0xA0), FileFormatWriters);
    GAll = Keep(std::make_unique<TestWriter>("qwf", "Everything", 0xFF), FileFormatWriters);
    GNone = Keep(std::make_unique<TestWriter>("qwe", "Nothing", 0x00), FileFormatWriters);
    GPalette256 = Keep(std::make_unique<TestWriter>("qw6", "GIF-like", 0x40), FileFormatWriters);
    GFailing = Keep(std::make_unique<TestWriter>("qfail", "Failing", 0xFF, true), FileFormatWriters);
  }
  // The message box hook is global. WarningActions installs a lambda that refers to its own local
  // variables, so the old hook must be back before another test can call it.
  void SetUp() override { FSavedBox = PGMessageBoxFunc; }
  void TearDown() override { PGMessageBoxFunc = FSavedBox; }
  TPGMessageBoxFunc FSavedBox;
};

// Builds a 6 by 4 image in a chosen colour format. Ident has no effect at 24 bits; at lower depths
// pUnknown asks for a custom palette and other values for a standard one.
std::unique_ptr<TPixelGraphic> Image(TPGBitCount Code, TPaletteIdent Ident) {
  auto img = std::make_unique<TPixelGraphic>();
  img->SetSize(6, 4, Code);
  if (Code == bc24Bit) {
    // Only row 1 is painted, with six different colours from (0, 255, 128) at x = 0 to (200, 55,
    // 128) at x = 5.
    for (int x = 0; x < 6; ++x) img->SetPixel(x, 1, PGRGB(x * 40, 255 - x * 40, 128));
  } else if (Ident == pUnknown) {
    img->SetPaletteCount(img->GetMaxPaletteCount());
    // The entries match neither black and white nor a gray ramp: entry 0 is (0, 0, 200) and entry
    // 1 is (1, 3, 199). A two-colour image therefore counts as pgcr1Bit2Colors and not as black
    // and white.
    for (int i = 0; i < img->GetPaletteCount(); ++i) img->SetPaletteEntry(i, PGRGB(i, i * 3, 200 - i));
  } else {
    img->ConvertToPalette(Ident);
  }
  // Fallbacks go through silently by default, so a test that wants a box or an exception has to
  // set its own action afterwards.
  img->SetSaveColorResWarningAction(pgwaIgnore);
  return img;
}

// Returns the extension of the reader found, or an empty string for none. Every call also checks
// that detection put the stream back at its start.
std::string Detect(const std::string& Bytes, const std::string& Hint) {
  TReadOnlyMemoryStream stream(Bytes.data(), int64_t(Bytes.size()));
  TFileFormatReader* r = FindFileFormatReader(&stream, Hint);
  EXPECT_EQ(stream.GetPosition(), 0);
  return r ? r->GetExtension() : "";
}

// Counts the plain files in a folder, to reveal temporary files left behind by a save. Directories
// are skipped, which also drops the "." and ".." entries.
int FilesIn(const std::string& Dir) {
  WIN32_FIND_DATAA fd;
  int n = 0;
  HANDLE h = FindFirstFileA((Dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return n;
}

}  // namespace

// ---- the built-in formats ----

TEST_F(Formats, BuiltInReadersAndWritersAsRegistered) {
  struct Reader { const char* Ext; const char* Description; bool Signature; };
  const Reader readers[] = {
      {"bmp", "Bitmap", true}, {"dib", "Bitmap", true}, {"rle", "Bitmap", true},
      {"jpg", "JPEG (JFIF compliant)", true}, {"jpeg", "JPEG (JFIF compliant)", true},
      {"jif", "JPEG (JFIF compliant)", true}, {"png", "Portable Network Graphics", true},
      {"pcx", "Paintbrush", true}, {"pbm", "Portable Bitmap", true}, {"pgm", "Portable Graymap", true},
      {"ppm", "Portable Pixelmap", true}, {"tga", "Truevision Targa", false},
      {"tif", "Tagged Image File Format", true}, {"tiff", "Tagged Image File Format", true}};
  struct Writer { const char* Ext; const char* Description; bool Visible; TPGColorResolutions Resolutions; bool MultiPage; };
  // The masks read bit by bit: 0x01 is resolution 0 alone, 0xC0 is resolutions 6 and 7, and 0xFD
  // is everything except resolution 1.
  const Writer writers[] = {
      {"bmp", "Bitmap", true, 0xFF, false}, {"dib", "Bitmap", false, 0xFF, false},
      {"jpg", "JPEG (JFIF compliant)", true, 0xA0, false}, {"jpeg", "JPEG (JFIF compliant)", false, 0xA0, false},
      {"jif", "JPEG (JFIF compliant)", false, 0xA0, false}, {"png", "Portable Network Graphics", true, 0xFF, false},
      {"pbm", "Portable Bitmap", true, 0x01, false}, {"pgm", "Portable Graymap", true, 0x20, false},
      {"ppm", "Portable Pixelmap", true, 0x80, false}, {"tga", "Truevision Targa", true, 0xC0, false},
      {"tif", "Tagged Image File Format", true, 0xFD, true}, {"tiff", "Tagged Image File Format", false, 0xFD, true}};
  // The test formats of this program all start with "q".
  int builtIn = 0;
  // The comparison adds 1 for each extension that does not start with "q". The total together with
  // the exactly-one check per row below shows that the table is complete: an extra, missing or
  // doubled format fails.
  for (int i = 0; i < FileFormatReaders->GetCount(); ++i) builtIn += FileFormatReaders->GetItem(i)->GetExtension()[0] != 'q';
  EXPECT_EQ(builtIn, 14);
  builtIn = 0;
  for (int i = 0; i < FileFormatWriters->GetCount(); ++i) builtIn += FileFormatWriters->GetItem(i)->GetExtension()[0] != 'q';
  EXPECT_EQ(builtIn, 12);
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.Ext);
    int found = 0;
    // Formats are looked up by extension because their index is not stable: the test formats share
    // the list, and a detection sorts it.
    for (int i = 0; i < FileFormatReaders->GetCount(); ++i) {
      TFileFormatReader* item = FileFormatReaders->GetItem(i);
      if (item->GetExtension() != r.Ext) continue;
      ++found;
      EXPECT_EQ(item->GetDescription(), r.Description);
      EXPECT_EQ(item->GetHasSignature(), r.Signature);
      EXPECT_TRUE(item->GetVisible());
    }
    EXPECT_EQ(found, 1);
  }
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.Ext);
    int found = 0;
    for (int i = 0; i < FileFormatWriters->GetCount(); ++i) {
      TFileFormatWriter* item = FileFormatWriters->GetItem(i);
      if (item->GetExtension() != w.Ext) continue;
      ++found;
      EXPECT_EQ(item->GetDescription(), w.Description);
      EXPECT_EQ(item->GetVisible(), w.Visible);
      EXPECT_EQ(item->GetCanWriteResolutions(), w.Resolutions);
      EXPECT_EQ(item->GetMultiPage(), w.MultiPage);
    }
    EXPECT_EQ(found, 1);
  }
}

// ---- detection ----

TEST_F(Formats, DetectionBySignatureThenExtension) {
  struct Case { std::string Bytes, Hint, Expected; } cases[] = {
      {"QSA!rest of the header", "", "qsa"},
      {"QSA!rest of the header", "qpl", "qsa"},  // the signature wins over the name
      {"QSA!", "", "qsa"},                       // shorter than 17 bytes
      {"nothing known here", "qpl", "qpl"},
      {"nothing known here", ".QPL", "qpl"},     // one dot stripped, case ignored
      {"nothing known here", "qsa", ""},         // a signature format is never taken by name
      {"nothing known here", "", ""},
      {"", "", ""},
      {"BM and more bytes", "qpl", "bmp"},
      {"not a bitmap at all", "bmp", ""},        // a .bmp without "BM" is not read as BMP
  };
  for (const auto& c : cases) EXPECT_EQ(Detect(c.Bytes, c.Hint), c.Expected) << c.Bytes << " / " << c.Hint;
}

// The signature sits at offset 3, behind "xyz". Detection must read from the current position and
// return to it; going back to 0 would be wrong here.
TEST_F(Formats, DetectionLeavesStreamWhereItWas) {
  std::string bytes = "xyzQSA!body";
  TReadOnlyMemoryStream stream(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(3);
  TFileFormatReader* r = FindFileFormatReader(&stream, "");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetExtension(), "qsa");
  EXPECT_EQ(stream.GetPosition(), 3);
}

TEST_F(Formats, ListsAreSortedBeforeSearch) {
  // Called only for its side effect, since a search sorts the list. Without it the order would
  // depend on which tests ran earlier.
  Detect("x", "qpl");
  for (int i = 1; i < FileFormatReaders->GetCount(); ++i)
    EXPECT_LE(CompareFileFormatExtensions(FileFormatReaders->GetItem(i - 1)->GetExtension(),
                                          FileFormatReaders->GetItem(i)->GetExtension()), 0);
}

TEST_F(Formats, ExtensionHelpers) {
  // Covers the edges: case is lowered, a dot in a folder name does not count, a trailing dot gives
  // nothing, and a name that is only an extension still yields it.
  struct Case { const char* Name; const char* Ext; } cases[] = {
      {"a.BMP", "bmp"}, {"c:\\x.y\\pic.TiFf", "tiff"}, {"c:\\x.y\\pic", ""}, {"name.", ""}, {".png", "png"}};
  for (const auto& c : cases) EXPECT_EQ(ExtractExtension(c.Name), c.Ext) << c.Name;
  EXPECT_EQ(CompareFileFormatExtensions("bmp", "BMP"), 0);
  // The result is compared with exactly -1 and 1, so returning just any negative or positive
  // number would fail.
  EXPECT_EQ(CompareFileFormatExtensions("bmp", "dib"), -1);
  EXPECT_EQ(CompareFileFormatExtensions("tiff", "tif"), 1);
}

// ---- information ----

TEST_F(Formats, InformationQueries) {
  ScratchDir dir;
  int pages, bits, h, w;
  std::string colors, remark, details, name;
  EXPECT_FALSE(GetFileFormatInfoFromFile("", 0, pages, bits, colors, h, w, remark, details, name));
  EXPECT_FALSE(GetFileFormatInfoFromFile(dir.File("missing.qpl"), 0, pages, bits, colors, h, w, remark, details, name));
  WriteFileBytes(dir.File("plain.qpl"), "whatever");
  ASSERT_TRUE(GetFileFormatInfoFromFile(dir.File("plain.qpl"), 0, pages, bits, colors, h, w, remark, details, name));
  EXPECT_EQ(name, "Test qpl");
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(colors, "16.7M");
  // A reader that raises answers false with every output cleared.
  WriteFileBytes(dir.File("broken.qsb"), "QSB!data");
  // The variables still hold the answers of the successful query above, such as a width of 3, so
  // the checks below can tell cleared outputs from untouched ones.
  EXPECT_FALSE(GetFileFormatInfoFromFile(dir.File("broken.qsb"), 0, pages, bits, colors, h, w, remark, details, name));
  EXPECT_EQ(name, "");
  EXPECT_EQ(w, 0);
  std::string bytes = "QSB!data";
  TReadOnlyMemoryStream stream(bytes.data(), int64_t(bytes.size()));
  // With no name hint the reader is found by its signature. It then moves the stream and raises,
  // and the position must be restored on that path too.
  EXPECT_FALSE(GetFileFormatInfo(&stream, "", 0, pages, bits, colors, h, w, remark, details, name));
  EXPECT_EQ(stream.GetPosition(), 0);
}

// ---- saving ----

TEST_F(Formats, ColourResolutionFallback) {
  // When the writer's mask lacks the image's resolution, a substitute is chosen. A custom 8-bit
  // palette is resolution 6, which 0xA0 lacks, so 7 is used; 256 grays is resolution 5, which 0xA0
  // has, so it stays.
  struct Case { TPGBitCount Code; TPaletteIdent Ident; TestWriter** Writer; TPGColorResolution Expected; } cases[] = {
      {bc24Bit, pTrueColor, &GBlackWhite, pgcr1BitBlackWhite},
      {bc4Bit, pUnknown, &GJpegLike, pgcr24Bit},  // 16 colours: 4, 6, 7 -> 7 is the first in A0
      {bc8Bit, pGray256, &GJpegLike, pgcr8BitGray256},
      {bc8Bit, pUnknown, &GJpegLike, pgcr24Bit},
      {bc24Bit, pTrueColor, &GPalette256, pgcr8Bit256Colors},
      {bc4Bit, pSys16, &GPalette256, pgcr8Bit256Colors},
      {bc1Bit, pBlackWhite, &GAll, pgcr1BitBlackWhite},
      {bc4Bit, pGray16, &GAll, pgcr4BitGray16},
      {bc1Bit, pUnknown, &GAll, pgcr1Bit2Colors},
  };
  for (const auto& c : cases) {
    auto img = Image(c.Code, c.Ident);
    TMemoryStream out;
    TestWriter* w = *c.Writer;
    img->SaveToFileStream(&out, w->GetExtension());
    EXPECT_EQ(w->Got, c.Expected) << int(c.Code) << " " << int(c.Ident) << " " << w->GetExtension();
    EXPECT_EQ(w->GotWidth, 6);
    EXPECT_EQ(img->GetBitCount(), c.Code);  // the image itself is never converted
  }
  // The last 256-colour save: the one colour of the 16-colour image, then the 16 system colours.
  EXPECT_EQ(GPalette256->GotPaletteCount, 17);
}

TEST_F(Formats, WarningActions) {
  // Cancelling the box and pgwaRaise end the same way, in an exception with no write. Answer
  // matters only in the rows where a box is shown.
  struct Case { TPGWarningAction Action; int Answer; bool Converts; int Boxes; } cases[] = {
      {pgwaIgnore, IDOK, true, 0}, {pgwaOKBox, IDOK, true, 1}, {pgwaOKCancelBox, IDOK, true, 1},
      {pgwaOKCancelBox, IDCANCEL, false, 1}, {pgwaRaise, IDOK, false, 0}};
  for (const auto& c : cases) {
    std::vector<std::string> boxes;
    UINT flags = 0;
    PGMessageBoxFunc = [&](const std::string& Text, const std::string& Caption, UINT Flags) {
      boxes.push_back(Caption + "|" + Text);
      flags = Flags;
      return c.Answer;
    };
    auto img = Image(bc24Bit, pTrueColor);
    img->SetSaveColorResWarningAction(c.Action);
    TMemoryStream out;
    int before = GBlackWhite->Calls;
    try {
      // The leading dot and the capitals are deliberate: the extension must still resolve to the
      // "qw0" writer.
      img->SaveToFileStream(&out, ".QW0");
      EXPECT_TRUE(c.Converts) << int(c.Action);
      EXPECT_EQ(GBlackWhite->Got, pgcr1BitBlackWhite);
    } catch (const EPGCannotWriteColorRes& e) {
      EXPECT_FALSE(c.Converts) << int(c.Action);
      EXPECT_EQ(e.Message, "The graphic cannot be saved with to a Portable Bitmap file with the current color "
                           "resolution (16.7 million colors)");
      EXPECT_EQ(GBlackWhite->Calls, before);
    }
    // This one must stop the test on failure, because boxes[0] is read next and would not exist if
    // no box had been shown.
    ASSERT_EQ(int(boxes.size()), c.Boxes) << int(c.Action);
    if (c.Boxes) {
      EXPECT_EQ(boxes[0], "Warning|The graphic cannot be saved to a Portable Bitmap file with the current color "
                          "resolution (16.7 million colors).\r\rThe graphic will be saved with a different color "
                          "resolution (black and white).");
      // The mask keeps only the button set, so icon bits in the flags do not disturb the
      // comparison.
      EXPECT_EQ(flags & MB_TYPEMASK, UINT(c.Action == pgwaOKBox ? MB_OK : MB_OKCANCEL));
    }
  }
}

TEST_F(Formats, NoBoxWhenTheWriterTakesTheImage) {
  // The action would ask the user if a fallback were needed, but mask 0xFF already includes 24
  // bits. Reaching this handler at all is the failure.
  PGMessageBoxFunc = [](const std::string&, const std::string&, UINT) -> int {
    ADD_FAILURE() << "box";
    return IDOK;
  };
  auto img = Image(bc24Bit, pTrueColor);
  img->SetSaveColorResWarningAction(pgwaOKCancelBox);
  TMemoryStream out;
  img->SaveToFileStream(&out, "qwf");
  EXPECT_EQ(GAll->Got, pgcr24Bit);
}

TEST_F(Formats, SavingErrors) {
  auto img = Image(bc24Bit, pTrueColor);
  TMemoryStream out;
  try {
    img->SaveToFileStream(&out, "xyz");
    ADD_FAILURE();
  } catch (const EPGUnknownExtension& e) {
    EXPECT_EQ(e.Message, "Unknown file extension \"xyz\"");
  }
  try {
    // The extension is known here, unlike "xyz", so the lookup succeeds and the save fails on the
    // writer's empty mask instead.
    img->SaveToFileStream(&out, "QWE");
    ADD_FAILURE();
  } catch (const EPGCanWriteResolutionsEmpty& e) {
    EXPECT_EQ(e.Message, "TTestFileFormatWriter.CanWriteResolutions is empty");
  }
}

// A failed save neither destroys the file it was to replace nor leaves a file behind.
TEST_F(Formats, SaveToFileFailureKeepsOldFile) {
  ScratchDir dir;
  auto img = Image(bc24Bit, pTrueColor);
  std::string old = dir.File("picture.qfail");
  WriteFileBytes(old, "OLD CONTENT");
  EXPECT_THROW(img->SaveToFile(old), EPixelGraphic);
  EXPECT_EQ(ReadFileBytes(old), "OLD CONTENT");
  // One file means that only the old picture is there and the partial output has been removed.
  EXPECT_EQ(FilesIn(dir.Path()), 1);
  EXPECT_THROW(img->SaveToFile(dir.File("fresh.qfail")), EPixelGraphic);
  EXPECT_FALSE(FileExists(dir.File("fresh.qfail")));
  EXPECT_EQ(FilesIn(dir.Path()), 1);
}

TEST_F(Formats, SaveToFileReplacesOnSuccess) {
  ScratchDir dir;
  auto img = Image(bc24Bit, pTrueColor);
  std::string name = dir.File("picture.QWF");
  WriteFileBytes(name, "OLD CONTENT");
  // The old content is longer than the new. Writing over it in place without truncating would
  // leave "NEW CONTENT", which the exact comparison would catch.
  img->SaveToFile(name);
  EXPECT_EQ(ReadFileBytes(name), "NEW");
  EXPECT_EQ(FilesIn(dir.Path()), 1);
  img->SaveToFile(dir.File("second.qwf"));
  EXPECT_EQ(ReadFileBytes(dir.File("second.qwf")), "NEW");
  EXPECT_EQ(FilesIn(dir.Path()), 2);
}

TEST_F(Formats, SaveToFileIntoMissingFolderRaisesCreateError) {
  ScratchDir dir;
  auto img = Image(bc24Bit, pTrueColor);
  EXPECT_THROW(img->SaveToFile(dir.File("no such folder\\x.qwf")), EFCreateError);
}

TEST_F(Formats, SaveToReadOnlyFileKeepsIt) {
  ScratchDir dir;
  auto img = Image(bc24Bit, pTrueColor);
  std::string name = dir.File("locked.qwf");
  WriteFileBytes(name, "OLD CONTENT");
  // Set after the content is written, since the attribute would block that write as well.
  SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_THROW(img->SaveToFile(name), EStreamError);
  EXPECT_EQ(ReadFileBytes(name), "OLD CONTENT");
  EXPECT_EQ(FilesIn(dir.Path()), 1);
}

TEST_F(Formats, LoadingPicksReaderByContentThenName) {
  ScratchDir dir;
  WriteFileBytes(dir.File("a.qpl"), "plain content");
  // The name fits a known format but the content lacks "QSB!". Formats with a signature are not
  // accepted by name, so this load must fail while "a.qpl", whose format has none, succeeds.
  WriteFileBytes(dir.File("b.qsb"), "plain content");
  TPixelGraphic img;
  img.LoadFromFile(dir.File("a.qpl"));
  EXPECT_EQ(img.GetWidth(), 3);
  try {
    img.LoadFromFile(dir.File("b.qsb"));
    ADD_FAILURE();
  } catch (const EPGUnknownFileFormat& e) {
    EXPECT_EQ(e.Message, "Unknown file format");
  }
}
