#include <gtest/gtest.h>

#include <cstring>

#include "components/plccont.h"
#include "components/plcnwgui.h"
#include "support/test_support.h"

namespace {

std::unique_ptr<TBitmap> Solid(int w, int h, TColor c) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  b->GetCanvas()->GetBrush()->SetColor(c);
  b->GetCanvas()->FillRect(RECT{0, 0, w, h});
  return b;
}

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
  s.SetPosition(0);
  EXPECT_EQ(PLCReadByte(&s), 0x01 | 0x08 | 0x20);
  // The bitmap follows as a 16-colour BMP image in compressed blocks.
  TMemoryStream image;
  PLCReadCompressed(&s, &image);
  EXPECT_EQ(s.GetPosition(), s.GetSize());
  const std::string bmp = Bytes(image);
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
  EXPECT_EQ(PLCReadInteger(&t), int32_t(std::string("one\r\n").size()));
  // With both: a short string and a 32-bit ident after the flags.
  text->Description = "greeting";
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
  auto pics = Solid(8, 3, clRed);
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
  EXPECT_EQ(back.GetCount(7), -1);
  EXPECT_TRUE(back.IsMasked(0));
  EXPECT_EQ(back.Strips(0)->Description, "arrows");
  EXPECT_EQ(back.Strips(0)->Entry(1), 4u | 0x10000u);
  EXPECT_EQ(back.GetPixel(0, 1, POINT{1, 1}), clBlue);
  EXPECT_EQ(back.GetPixel(1, 2, POINT{1, 1}), clLime);
  EXPECT_EQ(back.GetPixel(5, 0, POINT{0, 0}), clWhite);  // bad indexes answer white
  RECT r;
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
  s.SetPosition(4);
  const int32_t first = PLCReadInteger(&s), next = PLCReadInteger(&s);
  EXPECT_EQ(first, 12);
  s.SetPosition(next);
  TPLCImageListItem probe(nullptr);
  probe.ReadData(&s);
  EXPECT_EQ(probe.Count(), 3);
}

TEST(ContainerItems, StripRules) {
  TPLCImageListItem strip(nullptr);
  strip.SetWidth(0);  // ignored
  EXPECT_EQ(strip.GetWidth(), 16);
  strip.SetWidth(10);
  strip.SetHeight(5);
  EXPECT_THROW(strip.AddStrip(Solid(20, 6, clRed).get(), nullptr), EInvalidGraphicOperation);
  EXPECT_THROW(strip.AddStrip(Solid(25, 5, clRed).get(), nullptr), EInvalidGraphicOperation);
  strip.AddStrip(Solid(20, 5, clRed).get(), nullptr);
  EXPECT_EQ(strip.Count(), 2);
  try {
    strip.AddStrip(Solid(32760, 5, clRed).get(), nullptr);
    ADD_FAILURE();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message, "Too many images");
  }
  EXPECT_EQ(strip.Count(), 2);
  strip.SetWidth(12);  // a new size empties the strip
  EXPECT_EQ(strip.Count(), 0);
  // Hostile strip records are refused.
  TMemoryStream s;
  PLCWriteByte(&s, 0x08);
  for (int v : {5, 10, 4}) PLCWriteInteger(&s, v);
  PLCWriteByte(&s, 0);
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
