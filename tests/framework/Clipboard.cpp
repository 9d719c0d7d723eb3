// gui-test
#include "framework/Clipbrd.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies size bytes into movable global memory, the kind the Windows clipboard works with. A
// string literal counts its closing zero in size, so "own" needs 4 to be stored whole, while
// "abcde" with 5 is stored without a terminator.
HGLOBAL Block(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

// Makes a 7 by 5 bitmap with three palette colours, whose pixels run through the indices
// diagonally: row 0 is 0 1 2 0 1 2 0 and row 1 is 1 2 0 1 2 0 1. A shifted or flipped row
// therefore shows up in a comparison.
void PaletteBitmap(TBitmap* b) {
  b->SetPixelFormat(pf8bit);
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  lp->palPalEntry[0] = {0, 0, 0, 0};
  lp->palPalEntry[1] = {200, 10, 20, 0};
  lp->palPalEntry[2] = {5, 6, 250, 0};
  HPALETTE pal = CreatePalette(lp);
  b->SetPalette(pal);
  DeleteObject(pal);
  b->SetSize(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) static_cast<uint8_t*>(b->ScanLine(y))[x] = uint8_t((x + y) % 3);
}

// A graphic that, like a multi-format codec, adds its own format beside the bitmap's.
class TTwoFormatGraphic : public TBitmap {
public:
  // Windows returns the same id whenever the same name is registered, so the id need not be
  // stored.
  static UINT Format() { return RegisterClipboardFormat(std::string("Pelmor Test Two Format")); }
  // Puts the extra format on the clipboard itself and leaves the bitmap's to the base class, which
  // hands it back through the parameters. The parameter Format hides the static method of that
  // name, hence the qualified call.
  void SaveToClipboardFormat(uint16_t& Format, HANDLE& Data, HPALETTE& Palette) override {
    Clipboard()->SetAsHandle(TTwoFormatGraphic::Format(), Block("own", 4));
    TBitmap::SaveToClipboardFormat(Format, Data, Palette);
  }
};

}  // namespace

TEST(Clipboard, DibRoundTripKeepsPaletteAndPixels) {
  TBitmap a;
  PaletteBitmap(&a);
  Clipboard()->Assign(&a);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_DIB));

  TBitmap b;
  b.Assign(Clipboard());
  ASSERT_EQ(b.GetWidth(), 7);
  ASSERT_EQ(b.GetHeight(), 5);
  EXPECT_EQ(b.GetPixelFormat(), pf8bit);
  ASSERT_EQ(b.GetColors().size(), 3u);
  EXPECT_EQ(b.GetColors()[1].rgbRed, 200);
  // Seven bytes are compared because a DIB row is padded to a multiple of four, here 8, and the
  // padding byte carries no pixel.
  for (int y = 0; y < 5; ++y) EXPECT_EQ(memcmp(a.ScanLine(y), b.ScanLine(y), 7), 0);
}

TEST(Clipboard, PictureTakesTheBitmapFormat) {
  TBitmap a;
  a.SetPixelFormat(pf24bit);
  a.SetSize(3, 2);
  a.GetCanvas()->SetPixels(2, 1, clRed);
  Clipboard()->Assign(&a);
  TPicture p;
  p.Assign(Clipboard());
  auto* b = dynamic_cast<TBitmap*>(p.GetGraphic());
  ASSERT_NE(b, nullptr);
  // (2, 1) is the last column and row of the 3 by 2 bitmap, so a flipped image would fail here.
  EXPECT_EQ(b->GetCanvas()->GetPixels(2, 1), clRed);
}

TEST(Clipboard, TextRoundTrip) {
  Clipboard()->SetAsText("Pelmor \xE4 text");
  EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
  EXPECT_EQ(Clipboard()->GetAsText(), "Pelmor \xE4 text");
  Clipboard()->SetAsText("");
  EXPECT_EQ(Clipboard()->GetAsText(), "");
  // A cleared clipboard gives an empty string, as stored empty text does; HasFormat tells that no
  // text is there.
  Clipboard()->Clear();
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
  EXPECT_EQ(Clipboard()->GetAsText(), "");
}

TEST(Clipboard, TextBlockWithoutTerminatorIsNotOverrun) {
  Clipboard()->SetAsHandle(CF_TEXT, Block("abcde", 5));
  // The system may cut the block to end in a zero; either way nothing past it is read.
  std::string text = Clipboard()->GetAsText();
  EXPECT_LE(text.size(), 5u);
  // Accepts "abcd" as well as "abcde", for the case where the last byte was turned into the
  // terminator.
  EXPECT_EQ(std::string("abcde").compare(0, text.size(), text), 0);
  EXPECT_GE(text.size(), 4u);
}

TEST(Clipboard, OpenSessionAddsFormatsInsteadOfReplacing) {
  UINT own = RegisterClipboardFormat(std::string("Pelmor Test Format"));
  EXPECT_EQ(own, RegisterClipboardFormatA("Pelmor Test Format"));
  Clipboard()->Open();
  Clipboard()->SetAsText("first");
  Clipboard()->SetAsHandle(own, Block("x", 2));
  Clipboard()->Close();
  EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
  EXPECT_TRUE(Clipboard()->HasFormat(own));
  // A lower bound, because Windows adds converted text formats beside CF_TEXT by itself.
  EXPECT_GE(Clipboard()->GetFormatCount(), 2);
  bool listed = false;
  for (int i = 0; i < Clipboard()->GetFormatCount(); ++i) listed |= Clipboard()->GetFormats(i) == own;
  EXPECT_TRUE(listed);
  EXPECT_THROW(Clipboard()->GetFormats(1000), EListError);

  // Outside a session each put replaces what was there.
  Clipboard()->SetAsText("second");
  EXPECT_FALSE(Clipboard()->HasFormat(own));
}

TEST(Clipboard, GraphicWithItsOwnFormatKeepsBoth) {
  TTwoFormatGraphic g;
  g.SetPixelFormat(pf24bit);
  g.SetSize(2, 2);
  // Both formats survive only if Assign keeps one session open around the graphic's own put and
  // the one that follows.
  Clipboard()->Assign(&g);
  EXPECT_TRUE(Clipboard()->HasFormat(TTwoFormatGraphic::Format()));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_DIB));
}

// Whether another thread can open the clipboard now.
static bool OtherThreadCanOpen() {
  bool opened = false;
  std::thread t([&] {
    opened = OpenClipboard(nullptr) != 0;
    if (opened) CloseClipboard();
  });
  // The join makes the thread's write to opened visible before it is read.
  t.join();
  return opened;
}

TEST(Clipboard, NestedOpenClosesOnlyAtTheOuterClose) {
  Clipboard()->Open();
  Clipboard()->Open();
  Clipboard()->Close();
  // Two opens and one close leave one level, so the clipboard must still be held.
  EXPECT_FALSE(OtherThreadCanOpen());
  Clipboard()->Close();
  EXPECT_TRUE(OtherThreadCanOpen());
  Clipboard()->Close();  // an extra Close is ignored
  Clipboard()->SetAsText("still usable");
  EXPECT_EQ(Clipboard()->GetAsText(), "still usable");
}

TEST(Clipboard, TextOnlyClipboardRefusesBitmap) {
  Clipboard()->SetAsText("no picture");
  TBitmap b;
  EXPECT_THROW(b.Assign(Clipboard()), EInvalidGraphic);
  TPicture p;
  EXPECT_THROW(p.Assign(Clipboard()), EInvalidGraphic);
}

TEST(Clipboard, HostileDibRaisesInvalidGraphic) {
  BITMAPINFOHEADER bi{};
  bi.biSize = 40;
  // At 24 bits a pixel, a row of 2^30 pixels has 24 * 2^30 bits, which is 0 in 32-bit arithmetic.
  // The size has to be rejected before it is used, and the block holds no pixels behind the header
  // anyway.
  bi.biWidth = 0x40000000;
  bi.biHeight = 0x40000000;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  Clipboard()->SetAsHandle(CF_DIB, Block(&bi, sizeof bi));
  TBitmap b;
  EXPECT_THROW(b.Assign(Clipboard()), EInvalidGraphic);
  EXPECT_TRUE(b.GetEmpty());
}

TEST(Clipboard, BitmapFormatLoadsThroughDevicePixels) {
  HDC screen = GetDC(nullptr);
  HBITMAP ddb = CreateCompatibleBitmap(screen, 4, 3);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, ddb);
  RECT r{0, 0, 4, 3};
  HBRUSH brush = CreateSolidBrush(RGB(10, 220, 30));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  // The bitmap has to leave the device context before other GDI calls can read its bits or select
  // it.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);

  TBitmap b;
  b.LoadFromClipboardFormat(CF_BITMAP, ddb, nullptr);
  DeleteObject(ddb);
  EXPECT_EQ(b.GetWidth(), 4);
  EXPECT_EQ(b.GetCanvas()->GetPixels(3, 2), TColor(RGB(10, 220, 30)));
  EXPECT_THROW(b.LoadFromClipboardFormat(CF_TEXT, ddb, nullptr), EInvalidGraphic);
}
