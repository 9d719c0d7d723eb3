/*
 * Checks the picture, strip and text lists by writing their records to memory streams and scratch
 * files, reading them back and comparing sizes, counts and pixels. Small one-colour bitmaps serve
 * as input, so a wrong offset or a lost image shows up as a wrong colour. The later tests leave
 * items empty and let the list fetch the picture from a container file, a resource, a library or a
 * numbered bitmap file. One table drives those cases: each row sets up a new list, fetches once
 * for the expected outcome, then again to see that the result is settled.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "components/plccont.h"
#include "components/plcnwgui.h"
#include "framework/Resources.h"
#include "support/test_support.h"

namespace {

// The caller owns the bitmap. Many calls pass Solid(...).get() from a temporary that dies at the
// end of the statement, so the callee must be done with the pointer when it returns.
std::unique_ptr<TBitmap> Solid(int w, int h, TColor c) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  b->GetCanvas()->GetBrush()->SetColor(c);
  b->GetCanvas()->FillRect(RECT{0, 0, w, h});
  return b;
}

// Takes the whole buffer whatever the stream position is. The length is given explicitly because
// the data may contain zero bytes.
std::string Bytes(TMemoryStream& s) {
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.GetSize()));
}

}  // namespace

TEST(ContainerItems, RecordFlagsAndLayout) {
  TPLCBitmapList list(nullptr);
  auto* item = static_cast<TPLCBitmapListItem*>(list.Add());
  item->GetBitmap()->Assign(Solid(4, 3, clRed).get());
  item->PixelFormat = spf4bit;
  item->Compressed = true;
  TMemoryStream s;
  item->WriteData(&s);
  // Writing leaves the position at the end, so each stream is rewound before it is read back.
  s.SetPosition(0);
  EXPECT_EQ(PLCReadByte(&s), 0x01 | 0x08 | 0x20);
  // The bitmap follows as a 16-colour BMP image in compressed blocks.
  TMemoryStream image;
  PLCReadCompressed(&s, &image);
  // Reading the compressed blocks must use up the record exactly; leftover bytes would shift
  // whatever follows it in a container.
  EXPECT_EQ(s.GetPosition(), s.GetSize());
  const std::string bmp = Bytes(image);
  // Byte 28 is the low byte of the bit count: 14 bytes of file header plus 14 into the info
  // header. The field takes bytes 28 and 29, hence at least 30.
  ASSERT_GE(bmp.size(), 30u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(uint8_t(bmp[28]), 4);

  // Without description and ident: only the flags byte and the data.
  TPLCStringList strings(nullptr);
  auto* text = static_cast<TPLCStringListItem*>(strings.Add());
  text->GetItems()->Add("one");
  TMemoryStream t;
  text->WriteData(&t);
  t.SetPosition(0);
  EXPECT_EQ(PLCReadByte(&t), 0x08);
  // The text is preceded by a 32-bit length, which counts the line end too: 3 letters plus CR and
  // LF make 5.
  EXPECT_EQ(PLCReadInteger(&t), int32_t(std::string("one\r\n").size()));
  // With both: a short string and a 32-bit ident after the flags.
  text->Description = "greeting";
  // 513 is 0x0201, so an ident cut to one byte or stored in the other byte order would read back
  // as a different number.
  text->Ident = 513;
  TMemoryStream u;
  text->WriteData(&u);
  u.SetPosition(0);
  EXPECT_EQ(PLCReadByte(&u), 0x02 | 0x04 | 0x08);
  EXPECT_EQ(PLCReadShortString(&u), "greeting");
  EXPECT_EQ(PLCReadInteger(&u), 513);
  // An empty item writes its flags alone.
  auto* empty = strings.Add();
  TMemoryStream e;
  empty->WriteData(&e);
  EXPECT_EQ(e.GetSize(), 1);
}

TEST(ContainerItems, ContainersRoundTripThroughStreamsAndFiles) {
  testsupport::ScratchDir dir;
  TPLCImageList images(nullptr);
  auto* strip = static_cast<TPLCImageListItem*>(images.Add());
  strip->SetWidth(4);
  strip->SetHeight(3);
  strip->SetMasked(true);
  // Images are cut from the strip by the item's width: 8 / 4 gives two here, and 6 / 2 gives three
  // for the second item.
  auto pics = Solid(8, 3, clRed);
  // Column 5 lies in the second image, at 5 - 4 = 1, so the blue pixel is expected at (1, 1) of
  // image 1.
  pics->GetCanvas()->SetPixels(5, 1, clBlue);
  strip->AddStrip(pics.get(), nullptr);
  strip->Compressed = true;
  strip->Description = "arrows";
  auto* second = static_cast<TPLCImageListItem*>(images.Add());
  second->SetWidth(2);
  second->SetHeight(2);
  second->AddStrip(Solid(6, 2, clLime).get(), nullptr);
  images.SaveToFile(dir.File("x.iml"));

  TPLCImageList back(nullptr);
  back.LoadFromFile(dir.File("x.iml"));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetCount(0), 2);
  EXPECT_EQ(back.GetCount(1), 3);
  // There is no strip 7; -1 tells a bad index from a real count.
  EXPECT_EQ(back.GetCount(7), -1);
  EXPECT_TRUE(back.IsMasked(0));
  EXPECT_EQ(back.Strips(0)->Description, "arrows");
  // Image 1 starts at x = 4, and this masked strip's entry carries bit 0x10000 on top of that
  // offset.
  EXPECT_EQ(back.Strips(0)->Entry(1), 4u | 0x10000u);
  EXPECT_EQ(back.GetPixel(0, 1, POINT{1, 1}), clBlue);
  EXPECT_EQ(back.GetPixel(1, 2, POINT{1, 1}), clLime);
  EXPECT_EQ(back.GetPixel(5, 0, POINT{0, 0}), clWhite);  // bad indexes answer white
  RECT r;
  // Image 2 of the strip that is 2 wide starts at 2 * 2 = 4. Its valid indexes are 0 to 2, so 3 is
  // refused below.
  ASSERT_TRUE(back.GetBounds(1, 2, r));
  EXPECT_EQ(r.left, 4);
  EXPECT_FALSE(back.GetBounds(1, 3, r));
  TBitmap one;
  ASSERT_TRUE(back.AssignTo(0, 1, &one));
  EXPECT_EQ(one.GetWidth(), 4);
  EXPECT_EQ(one.GetCanvas()->GetPixels(1, 1), clBlue);

  // A bitmap list's file is not an image list's.
  TPLCBitmapList wrongKind(nullptr);
  EXPECT_THROW(wrongKind.LoadFromFile(dir.File("x.iml")), Exception);

  // The offset table locates every record.
  TMemoryStream s;
  images.SaveToStream(&s, true);
  // The table starts after the first 4 bytes and has one 32-bit offset per record. With two
  // records the first one begins at 4 + 2 * 4 = 12.
  s.SetPosition(4);
  const int32_t first = PLCReadInteger(&s), next = PLCReadInteger(&s);
  EXPECT_EQ(first, 12);
  s.SetPosition(next);
  // An item without a container can read a record by itself once the stream stands at the record's
  // offset.
  TPLCImageListItem probe(nullptr);
  probe.ReadData(&s);
  EXPECT_EQ(probe.Count(), 3);
}

TEST(ContainerItems, StripRules) {
  TPLCImageListItem strip(nullptr);
  strip.SetWidth(0);  // ignored
  // The width still has its default of 16, since zero was not accepted.
  EXPECT_EQ(strip.GetWidth(), 16);
  strip.SetWidth(10);
  strip.SetHeight(5);
  // The height must match exactly, 6 against 5 here, and in the next line the width must be a
  // multiple of the image width, which 25 is not for 10.
  EXPECT_THROW(strip.AddStrip(Solid(20, 6, clRed).get(), nullptr), EInvalidGraphicOperation);
  EXPECT_THROW(strip.AddStrip(Solid(25, 5, clRed).get(), nullptr), EInvalidGraphicOperation);
  strip.AddStrip(Solid(20, 5, clRed).get(), nullptr);
  EXPECT_EQ(strip.Count(), 2);
  try {
    // Height and width both fit, so only the limit on the number of images can refuse this: 3276
    // new ones and the 2 present would make a strip 32780 pixels wide.
    strip.AddStrip(Solid(32760, 5, clRed).get(), nullptr);
    ADD_FAILURE();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message, "Too many images");
  }
  // A refused strip leaves the images already there untouched.
  EXPECT_EQ(strip.Count(), 2);
  strip.SetWidth(12);  // a new size empties the strip
  EXPECT_EQ(strip.Count(), 0);
  // Hostile strip records are refused.
  TMemoryStream s;
  PLCWriteByte(&s, 0x08);
  for (int v : {5, 10, 4}) PLCWriteInteger(&s, v);
  PLCWriteByte(&s, 0);
  // The stream ends right after this number, so no image data backs it up.
  PLCWriteInteger(&s, 100000);
  s.SetPosition(0);
  EXPECT_THROW(strip.ReadData(&s), EReadError);
}

TEST(ContainerItems, MaskedImagesDrawTransparently) {
  TPLCImageList images(nullptr);
  auto* strip = static_cast<TPLCImageListItem*>(images.Add());
  strip->SetWidth(2);
  strip->SetHeight(1);
  strip->SetMasked(true);
  auto mask = std::make_unique<TBitmap>();
  mask->SetPixelFormat(pf1bit);
  mask->SetSize(2, 1);
  mask->GetCanvas()->SetPixels(0, 0, clBlack);  // opaque
  mask->GetCanvas()->SetPixels(1, 0, clWhite);  // transparent
  auto pic = Solid(2, 1, clRed);
  // The picture is black where the mask is transparent. A draw that ignored the mask would leave
  // black there instead of the lime background.
  pic->GetCanvas()->SetPixels(1, 0, clBlack);
  strip->AddStrip(pic.get(), mask.get());
  auto dst = Solid(2, 1, clLime);
  images.Draw(dst->GetCanvas(), 0, 0, 0, 0);
  EXPECT_EQ(dst->GetCanvas()->GetPixels(0, 0), clRed);
  EXPECT_EQ(dst->GetCanvas()->GetPixels(1, 0), clLime);
}

TEST(ChangeLinks, NotifyInOrderAndLeaveCleanly) {
  auto list = std::make_unique<TPLCStringList>(nullptr);
  std::vector<int> order;
  TPLCChangeLink a, b;
  a.OnChange = [&](TObject* s) { EXPECT_EQ(s, list.get()); order.push_back(1); };
  b.OnChange = [&](TObject*) { order.push_back(2); };
  list->AddChangeLink(&a);
  list->AddChangeLink(&b);
  int containerChanges = 0;
  TObject* lastSender = nullptr;
  list->OnChange = [&](TObject* s) { ++containerChanges; lastSender = s; };
  // Adding an item notifies each link once, in the order the links were added, hence exactly 1, 2.
  auto* item = static_cast<TPLCStringListItem*>(list->Add());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  item->GetItems()->Add("x");  // an item's change reaches the container with the item as sender
  EXPECT_EQ(lastSender, item);
  {
    TPLCChangeLink c;
    list->AddChangeLink(&c);
    EXPECT_EQ(list->LinkCount(), 3);
  }
  EXPECT_EQ(list->LinkCount(), 2);  // a link leaves its container when destroyed
  // The list goes before its links here. It must clear their Sender, or the links would hold a
  // dangling pointer when they are destroyed at the end of the test.
  list.reset();
  EXPECT_EQ(a.Sender, nullptr);
  EXPECT_EQ(b.Sender, nullptr);
}

TEST(ChangeLinks, SharedListsAsMarkers) {
  TPLCContainer* global = PLCGlobalContainer();
  TPLCImageList own(nullptr);
  EXPECT_TRUE(PLCIsSharedList(global->GetImageList()));
  EXPECT_FALSE(PLCIsSharedList(&own));
  TMemoryStream s;
  // A shared list is written as a marker and read back as the same global object. A list of one's
  // own has no marker and comes back as null.
  PLCWriteSharedListRef(&s, global->GetImageList());
  PLCWriteSharedListRef(&s, global->GetBitmapList());
  PLCWriteSharedListRef(&s, &own);
  s.SetPosition(0);
  EXPECT_EQ(PLCReadSharedListRef(&s), global->GetImageList());
  EXPECT_EQ(PLCReadSharedListRef(&s), global->GetBitmapList());
  EXPECT_EQ(PLCReadSharedListRef(&s), nullptr);
  EXPECT_EQ(PLCContainerFileExt(ckWaveList, true), ".wav");
  TPLCBitmapList copy(nullptr);
  TPLCBitmapList src(nullptr);
  src.DefaultCompressed = true;
  static_cast<TPLCBitmapListItem*>(src.Add())->GetBitmap()->Assign(Solid(3, 3, clBlue).get());
  copy.Assign(&src);
  EXPECT_TRUE(copy.DefaultCompressed);
  EXPECT_EQ(copy.GetPixel(0, 0, POINT{2, 2}), clBlue);
  EXPECT_EQ(copy.GetCount(0), 1);
  copy.Clear();
  EXPECT_EQ(copy.GetCount(0), 0);
}

// ---- bitmaps fetched from a container's source ----

namespace {

// TColor values (0x00BBGGRR) of the fixtures' colours.
constexpr TColor kRed = 0x0000FF, kLime = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;
constexpr TColor kMaroon = 0x000080, kGreen = 0x008000;

// What the first fetch of a case should do. CannotOpenKind is told by its message rather than by
// an exception class of its own.
enum class Fails { No, Open, Read, NotFound, Graphic, CannotOpenKind };

struct SourceCase {
  const char* name;
  TPLCContainerSource source;
  TPLCPathPrefix prefix;
  std::string file;  // "@" stands for the scratch folder
  // Selects the picture in each kind of source: the record index in a container file, the resource
  // number, or the number put into the bitmap file's name.
  uint16_t ident;
  Fails fails;
  // The size expected after the fetch, 0 by 0 where it fails or finds no picture.
  int width, height;
  std::vector<std::pair<POINT, TColor>> pixels;
};

// Calls fetch exactly once in every branch. That matters because a failed fetch is reported only
// the first time; a second call would find an empty bitmap and no exception.
void ExpectFailure(Fails f, const std::function<void()>& fetch) {
  switch (f) {
    case Fails::Open: EXPECT_THROW(fetch(), EFOpenError); break;
    case Fails::Read: EXPECT_THROW(fetch(), EReadError); break;
    case Fails::NotFound: EXPECT_THROW(fetch(), EResNotFound); break;
    case Fails::Graphic: EXPECT_THROW(fetch(), EInvalidGraphic); break;
    case Fails::CannotOpenKind:
      try {
        fetch();
        ADD_FAILURE() << "no exception";
      } catch (const Exception& e) {
        // rfind with start position 0 can match only at the very beginning, so this tests for a
        // prefix.
        EXPECT_EQ(e.Message.rfind("Cannot open file ", 0), 0u) << e.Message;
      }
      break;
    // An exception that escapes here is reported by the test framework as a failure.
    case Fails::No: fetch(); break;
  }
}

// A bitmap-list container file with a red 2x2 (record 0), an item without picture (record 1)
// and a lime 3x1 (record 2), and next to it bitmap files for the per-item source.
void MakeSourceFiles(const testsupport::ScratchDir& dir) {
  TPLCBitmapList list(nullptr);
  static_cast<TPLCBitmapListItem*>(list.Add())->GetBitmap()->Assign(Solid(2, 2, kRed).get());
  // The description makes this a record with content but without a bitmap, so fetching it succeeds
  // and yields an empty picture.
  list.Add()->Description = "no picture";
  auto* third = static_cast<TPLCBitmapListItem*>(list.Add());
  third->GetBitmap()->Assign(Solid(3, 1, kLime).get());
  third->Compressed = true;
  list.SaveToFile(dir.File("set.bmp"));
  TPLCImageList images(nullptr);
  images.Add();
  images.SaveToFile(dir.File("strips.iml"));
  // Cut inside the last record.
  const std::string whole = testsupport::ReadFileBytes(dir.File("set.bmp"));
  // Dropping 5 bytes leaves the table and the first two records whole; only record 2 runs into the
  // end of the file.
  testsupport::WriteFileBytes(dir.File("cut.bmp"), whole.substr(0, whole.size() - 5));
  // An offset table that points into itself.
  std::string bent = whole;
  // The container stream starts 9 bytes into the file and its table 4 bytes later. Setting the low
  // byte to 2 and the others to 0 makes the first offset 2, well before the first record at 4 + 3
  // * 4 = 16.
  bent[9 + 4] = 2;
  bent[9 + 5] = bent[9 + 6] = bent[9 + 7] = 0;
  testsupport::WriteFileBytes(dir.File("bent.bmp"), bent);

  Solid(5, 4, kBlue)->SaveToFile(dir.File("tool7.bmp"));
  // The text starts with the right two letters, so the damage only shows when the header after
  // them is read.
  testsupport::WriteFileBytes(dir.File("tool8.bmp"), "BM this is no bitmap at all");
}

}  // namespace

TEST(ContainerSources, BitmapsComeFromEachSource) {
  testsupport::ScratchDir dir;
  MakeSourceFiles(dir);
  const std::vector<std::pair<POINT, TColor>> corner = {
      {{0, 0}, kRed}, {{3, 0}, kLime}, {{0, 2}, kBlue}, {{2, 1}, kWhite}};
  const std::vector<SourceCase> cases = {
      {"file record 0", csrContainerFile, ppFixed, "@set.bmp", 0, Fails::No, 2, 2, {{{1, 1}, kRed}}},
      {"file record 2", csrContainerFile, ppFixed, "@set.bmp", 2, Fails::No, 3, 1, {{{2, 0}, kLime}}},
      {"file record without picture", csrContainerFile, ppFixed, "@set.bmp", 1, Fails::No, 0, 0, {}},
      {"file record past the end", csrContainerFile, ppFixed, "@set.bmp", 3, Fails::Read, 0, 0, {}},
      {"missing file", csrContainerFile, ppFixed, "@none.bmp", 0, Fails::Open, 0, 0, {}},
      {"file of another kind", csrContainerFile, ppFixed, "@strips.iml", 0, Fails::CannotOpenKind, 0, 0, {}},
      {"file cut short", csrContainerFile, ppFixed, "@cut.bmp", 2, Fails::Read, 0, 0, {}},
      {"offset into the table", csrContainerFile, ppFixed, "@bent.bmp", 0, Fails::Read, 0, 0, {}},
      {"program resource", csrResources, ppProgram, "", 3, Fails::No, 4, 3, corner},
      {"program resource missing", csrResources, ppProgram, "", 4, Fails::NotFound, 0, 0, {}},
      {"program resource ident 0", csrResources, ppProgram, "", 0, Fails::NotFound, 0, 0, {}},
      {"program resource damaged", csrResources, ppProgram, "", 9, Fails::Graphic, 0, 0, {}},
      {"library resource", csrResourceLibrary, ppProgram, RESLIB_NAME, 5, Fails::No, 8, 2,
       {{{0, 0}, kMaroon}, {{3, 1}, kMaroon}, {{4, 0}, kGreen}, {{7, 1}, kGreen}}},
      {"library by full path", csrResourceLibrary, ppFixed, RESLIB_PATH, 5, Fails::No, 8, 2, {}},
      {"library lacks the resource", csrResourceLibrary, ppProgram, RESLIB_NAME, 3, Fails::NotFound, 0, 0, {}},
      {"missing library", csrResourceLibrary, ppFixed, "@none.dll", 5, Fails::Open, 0, 0, {}},
      {"no library but a bitmap", csrResourceLibrary, ppFixed, "@tool7.bmp", 5, Fails::Open, 0, 0, {}},
      {"bitmap file", csrBitmapFiles, ppFixed, "@tool.bmp", 7, Fails::No, 5, 4, {{{4, 3}, kBlue}}},
      {"bitmap file damaged", csrBitmapFiles, ppFixed, "@tool.bmp", 8, Fails::Graphic, 0, 0, {}},
      {"bitmap file missing", csrBitmapFiles, ppFixed, "@tool.bmp", 6, Fails::Open, 0, 0, {}},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a new list, because an item remembers that its fetch was tried.
    TPLCBitmapList list(nullptr);
    list.SetSource(c.source);
    list.SetSourcePrefix(c.prefix);
    list.SetSourceFile(c.file.rfind("@", 0) == 0 ? dir.File(c.file.substr(1)) : c.file);
    auto* item = static_cast<TPLCBitmapListItem*>(list.Add());
    item->Ident = c.ident;
    int changes = 0;
    // The counter is attached after the item and its ident are set, so it sees only what the
    // fetches cause.
    list.OnChange = [&](TObject*) { ++changes; };
    ExpectFailure(c.fails, [&] { item->GetBitmap(); });
    // A fetch that failed or found nothing is not repeated: the list answers quietly.
    TBitmap* b = nullptr;
    EXPECT_NO_THROW(b = item->GetBitmap());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), c.width);
    EXPECT_EQ(b->GetHeight(), c.height);
    for (const auto& [p, color] : c.pixels) EXPECT_EQ(b->GetCanvas()->GetPixels(p.x, p.y), color);
    // An item with a picture counts as one image, an item left empty as none.
    EXPECT_EQ(list.GetCount(0), c.width ? 1 : 0);
    EXPECT_EQ(changes, 0);  // filling from the source is no change of the list
  }
}

TEST(ContainerSources, FetchRules) {
  testsupport::ScratchDir dir;
  MakeSourceFiles(dir);
  TPLCBitmapList list(nullptr);
  list.SetSource(csrBitmapFiles);
  list.SetSourcePrefix(ppFixed);
  list.SetSourceFile(dir.File("tool.bmp"));
  auto* item = static_cast<TPLCBitmapListItem*>(list.Add());
  // The source tool.bmp and ident 6 name tool6.bmp, which does not exist yet.
  item->Ident = 6;

  // Through the list operations: the failure reaches the caller once, then the item is empty.
  EXPECT_THROW(list.GetCount(0), EFOpenError);
  EXPECT_EQ(list.GetCount(0), 0);
  EXPECT_EQ(list.GetPixel(0, 0, POINT{0, 0}), clWhite);
  // A new source is tried again.
  list.SetSourceFile(dir.File("tool"));
  Solid(2, 2, kRed)->SaveToFile(dir.File("tool6.bmp"));
  EXPECT_EQ(list.GetCount(0), 1);
  EXPECT_EQ(list.GetPixel(0, 0, POINT{1, 1}), kRed);
  // Cleared, the item takes the source's picture again.
  Solid(3, 3, kBlue)->SaveToFile(dir.File("tool6.bmp"));
  item->Clear();
  EXPECT_EQ(list.GetSize(0, true), 3);

  // A picture of its own wins over the source.
  auto* own = static_cast<TPLCBitmapListItem*>(list.Add());
  own->Ident = 7;
  // GetBitmap first fetches tool7.bmp, as the item is still empty; Assign then replaces that
  // picture with the item's own.
  own->GetBitmap()->Assign(Solid(1, 1, kLime).get());
  EXPECT_EQ(list.GetPixel(1, 0, POINT{0, 0}), kLime);

  // Nothing is fetched while the container loads or is designed.
  auto* later = static_cast<TPLCBitmapListItem*>(list.Add());
  later->Ident = 7;
  list.SetLoading();
  // The empty answer given while loading or designing does not count as a try, so the fetch below
  // still happens and finds the bitmap 5 wide.
  EXPECT_TRUE(later->GetBitmap()->GetEmpty());
  list.Loaded();
  list.SetDesigning(true);
  EXPECT_TRUE(later->GetBitmap()->GetEmpty());
  list.SetDesigning(false);
  EXPECT_EQ(later->GetBitmap()->GetWidth(), 5);

  // Saving writes what the items hold, it fetches nothing.
  auto* untouched = static_cast<TPLCBitmapListItem*>(list.Add());
  untouched->Ident = 7;
  TMemoryStream s;
  untouched->WriteData(&s);
  EXPECT_EQ(s.GetSize(), 1 + 4);  // flags and ident
}

// The ident goes between the base name and the extension, .bmp stands in for a missing extension,
// and ident 0 is written out like any other number.
TEST(ContainerSources, BitmapFileNames) {
  TPLCBitmapList list(nullptr);
  list.SetSourcePrefix(ppFixed);
  const struct {
    const char* file;
    uint16_t ident;
    const char* name;
  } cases[] = {
      {"C:\\art\\tool.bmp", 12, "C:\\art\\tool12.bmp"},
      {"C:\\art\\pic", 3, "C:\\art\\pic3.bmp"},
      {"C:\\art\\pic.dib", 0, "C:\\art\\pic0.dib"},
      {"", 5, "5.bmp"},
  };
  for (const auto& c : cases) {
    list.SetSourceFile(c.file);
    EXPECT_EQ(list.GetSourceBitmapFile(c.ident), c.name) << c.file;
  }
  // Other prefixes put the name into their folder.
  list.SetSourcePrefix(ppProgram);
  list.SetSourceFile("C:\\elsewhere\\icon.bmp");
  // The folder given in the source file is dropped in favour of the program's own. GetSourcePath
  // does the same but leaves out the number.
  EXPECT_EQ(list.GetSourceBitmapFile(2), ExtractFilePath(ParamStr(0)) + "icon2.bmp");
  EXPECT_EQ(list.GetSourcePath(), ExtractFilePath(ParamStr(0)) + "icon.bmp");
}
