// gui-test: uses the system clipboard.
// The GIF image on the clipboard in its own format "GIF Image" beside a bitmap, and in the
// framework's picture class by extension and clipboard format.
#include <gtest/gtest.h>

#include "GIFFixtures.h"
#include "framework/Clipbrd.h"
#include "support/test_support.h"

using namespace giftest;

namespace {

const std::vector<uint32_t> kFour{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

Bytes TwoFrames() {
  return Header(4, 3, kFour) + LoopExtension(5) + GraphicControl(9) + Frame(0, 0, 4, 3, Pattern(4, 3, 4)) +
         GraphicControl(9) + Frame(1, 1, 2, 2, {3, 2, 1, 0}) + ";";
}

}  // namespace

TEST(Clipboard, GIFImageFormatCarriesEveryFrame) {
  TGIFImage gif;
  LoadBytes(gif, TwoFrames());
  Clipboard()->Assign(&gif);
  EXPECT_NE(CF_GIF, 0u);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_GIF));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_DIB));

  TGIFImage back;
  back.Assign(Clipboard());
  ASSERT_EQ(back.GetImages()->GetCount(), 2);
  EXPECT_EQ(FramePixels(back.GetImages()->GetFrame(1)), (std::vector<uint8_t>{3, 2, 1, 0}));
  EXPECT_EQ(SaveBytes(back), SaveBytes(gif));

  // A picture takes the clipboard's first format it knows: the GIF's own.
  TPicture picture;
  picture.Assign(Clipboard());
  auto* g = dynamic_cast<TGIFImage*>(picture.GetGraphic());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetImages()->GetCount(), 2);

  // The bitmap beside it is the composed first frame.
  TBitmap bmp;
  bmp.Assign(Clipboard());
  EXPECT_EQ(bmp.GetWidth(), 4);
  EXPECT_EQ(bmp.GetCanvas()->GetPixels(0, 0) & 0xFFFFFF, 0x0000FFu);  // index 0, red
}

TEST(Clipboard, BitmapOnlyBecomesOneFrame) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf8bit);
  bmp.SetSize(3, 2);
  Clipboard()->Assign(&bmp);
  ASSERT_FALSE(Clipboard()->HasFormat(CF_GIF));
  TGIFImage gif;
  gif.Assign(Clipboard());
  ASSERT_EQ(gif.GetImages()->GetCount(), 1);
  EXPECT_EQ(gif.GetWidth(), 3);
  EXPECT_EQ(gif.GetHeight(), 2);
}

TEST(Clipboard, PictureOpensGIFFiles) {
  testsupport::ScratchDir dir;
  const std::string file = dir.File("anim.gif");
  testsupport::WriteFileBytes(file, TwoFrames());
  TPicture picture;
  picture.LoadFromFile(file);
  auto* g = dynamic_cast<TGIFImage*>(picture.GetGraphic());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetImages()->GetCount(), 2);
  EXPECT_EQ(picture.GetWidth(), 4);
}
