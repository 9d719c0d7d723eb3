// gui-test
// Image lists: strips, masks, replacing, drawing and change links.
#include <windows.h>
#include <gtest/gtest.h>

#include <memory>

#include "framework/ImgList.h"

namespace {

// A strip of Count images W by H: image i is filled with Colors[i], and a 2x2 block at its
// top-left corner holds Key (the transparent colour).
std::unique_ptr<TBitmap> Strip(int W, int H, std::initializer_list<TColor> Colors, TColor Key) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(W * int(Colors.size()), H);
  int i = 0;
  for (TColor c : Colors) {
    b->GetCanvas()->GetBrush()->SetColor(c);
    b->GetCanvas()->FillRect(RECT{i * W, 0, (i + 1) * W, H});
    b->GetCanvas()->GetBrush()->SetColor(Key);
    b->GetCanvas()->FillRect(RECT{i * W, 0, i * W + 2, 2});
    ++i;
  }
  return b;
}

// Draws image Index of the list onto a white bitmap and reads two pixels back: the key corner
// and the middle.
std::pair<TColor, TColor> DrawnCornerAndMiddle(TCustomImageList& L, int Index) {
  TBitmap out;
  out.SetPixelFormat(pf24bit);
  out.SetSize(L.GetWidth(), L.GetHeight());
  out.GetCanvas()->GetBrush()->SetColor(clWhite);
  out.GetCanvas()->FillRect(RECT{0, 0, L.GetWidth(), L.GetHeight()});
  L.Draw(out.GetCanvas(), 0, 0, Index);
  return {out.GetCanvas()->GetPixels(0, 0), out.GetCanvas()->GetPixels(L.GetWidth() / 2, L.GetHeight() / 2)};
}

}  // namespace

TEST(ImgList, StripAddsOneImagePerWidthAndMaskColourShowsThrough) {
  TImageList L(16, 15);
  auto strip = Strip(16, 15, {clRed, clLime, clBlue}, clFuchsia);
  EXPECT_EQ(L.AddMasked(strip.get(), clFuchsia), 0);
  EXPECT_EQ(L.GetCount(), 3);
  EXPECT_EQ(L.AddMasked(strip.get(), clFuchsia), 3);
  EXPECT_EQ(L.GetCount(), 6);
  auto [corner, middle] = DrawnCornerAndMiddle(L, 1);
  EXPECT_EQ(corner, clWhite);
  EXPECT_EQ(middle, clLime);
  // The caller's bitmap keeps its key colour (the list works on a copy).
  EXPECT_EQ(strip->GetCanvas()->GetPixels(16, 0), clFuchsia);
}

TEST(ImgList, MonochromeMaskWhiteIsTransparent) {
  TImageList L(8, 8);
  auto image = Strip(8, 8, {clNavy}, clNavy);
  TBitmap mask;
  mask.SetMonochrome(true);
  mask.SetSize(8, 8);
  mask.GetCanvas()->GetBrush()->SetColor(clBlack);
  mask.GetCanvas()->FillRect(RECT{0, 0, 8, 8});
  mask.GetCanvas()->GetBrush()->SetColor(clWhite);
  mask.GetCanvas()->FillRect(RECT{0, 0, 2, 2});
  L.Add(image.get(), &mask);
  auto [corner, middle] = DrawnCornerAndMiddle(L, 0);
  EXPECT_EQ(corner, clWhite);
  EXPECT_EQ(middle, clNavy);
}

TEST(ImgList, ReplaceChangesOneImageAndRefusesBadInput) {
  TImageList L(10, 10);
  L.AddMasked(Strip(10, 10, {clRed, clBlue}, clFuchsia).get(), clFuchsia);
  L.ReplaceMasked(1, Strip(10, 10, {clYellow}, clFuchsia).get(), clFuchsia);
  EXPECT_EQ(L.GetCount(), 2);
  EXPECT_EQ(DrawnCornerAndMiddle(L, 1).second, clYellow);
  EXPECT_EQ(DrawnCornerAndMiddle(L, 0).second, clRed);
  EXPECT_THROW(L.Replace(2, Strip(10, 10, {clRed}, clRed).get(), nullptr), EInvalidOperation);
  try {
    L.AddMasked(Strip(9, 10, {clRed}, clRed).get(), clRed);
    FAIL() << "a strip narrower than one image was taken";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message, "Invalid image size");
  }
  EXPECT_EQ(L.GetCount(), 2);
  L.Delete(0);
  EXPECT_EQ(L.GetCount(), 1);
  EXPECT_EQ(DrawnCornerAndMiddle(L, 0).second, clYellow);
  // Drawing an index out of range draws nothing and does not throw.
  EXPECT_EQ(DrawnCornerAndMiddle(L, 5).second, clWhite);
}

TEST(ImgList, ChangeLinksHearEachChangeOnceAndMayGoFirst) {
  TImageList L(4, 4);
  int heard = 0;
  auto link = std::make_unique<TChangeLink>();
  link->OnChange = [&](TObject* s) {
    EXPECT_EQ(s, &L);
    ++heard;
  };
  L.RegisterChanges(link.get());
  L.RegisterChanges(link.get());  // twice is once
  auto strip = Strip(4, 4, {clRed, clRed}, clRed);
  L.Add(strip.get(), nullptr);
  EXPECT_EQ(heard, 1);
  L.BeginUpdate();
  L.Add(strip.get(), nullptr);
  L.Delete(0);
  EXPECT_EQ(heard, 1);
  L.EndUpdate();
  EXPECT_EQ(heard, 2);
  link.reset();  // a link freed before its list leaves it
  L.Clear();
  EXPECT_EQ(L.GetCount(), 0);
  // A list freed before its link clears the link's sender.
  TChangeLink other;
  {
    TImageList M(4, 4);
    M.RegisterChanges(&other);
    EXPECT_EQ(other.GetSender(), &M);
  }
  EXPECT_EQ(other.GetSender(), nullptr);
}
