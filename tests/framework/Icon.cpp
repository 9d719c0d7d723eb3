/*
 * Builds a one-image icon file in memory and loads it into TIcon through a stream, then checks its
 * size, a drawn pixel, copying and the refusal of damaged input. The second test hands a loaded
 * icon's handle to the global Application and sets it back to null at the end, so no later test
 * finds an icon there.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/Forms.h"
#include "framework/Icon.h"

namespace {

// A 16 x 16, 32-bit .ico image: red pixels, an all-opaque mask.
std::string IcoBytes() {
  std::string dib(40, '\0');
  // The header height counts colour rows and mask rows together, so a 16-row image says 32.
  const int32_t w = 16, h = 32;
  const uint16_t planes = 1, bits = 32;
  const uint32_t hs = 40;
  std::memcpy(&dib[0], &hs, 4);
  std::memcpy(&dib[4], &w, 4);
  std::memcpy(&dib[8], &h, 4);
  std::memcpy(&dib[12], &planes, 2);
  std::memcpy(&dib[14], &bits, 2);
  // Bytes run blue, green, red, alpha. The explicit length 4 is needed because a plain C string
  // would end at the first zero.
  for (int i = 0; i < 256; ++i) dib += std::string("\x00\x00\xFF\xFF", 4);
  dib += std::string(16 * 4, '\0');  // mask rows of 32 bits
  std::string ico("\0\0\1\0\1\0", 6);
  std::string entry(16, '\0');
  entry[0] = 16;
  entry[1] = 16;
  const uint16_t ep = 1, eb = 32;
  // The image follows the 6-byte header and one 16-byte entry: 6 + 16 = 22.
  const uint32_t size = uint32_t(dib.size()), offset = 22;
  std::memcpy(&entry[4], &ep, 2);
  std::memcpy(&entry[6], &eb, 2);
  std::memcpy(&entry[8], &size, 4);
  std::memcpy(&entry[12], &offset, 4);
  return ico + entry + dib;
}

void Load(TIcon& icon, const std::string& bytes) {
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), int32_t(bytes.size()));
  s.SetPosition(0);
  icon.LoadFromStream(&s);
}

}  // namespace

TEST(Icon, LoadsDrawsAndRefusesJunk) {
  TIcon icon;
  Load(icon, IcoBytes());
  EXPECT_FALSE(icon.GetEmpty());
  EXPECT_EQ(icon.GetWidth(), 16);
  EXPECT_EQ(icon.GetHeight(), 16);
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(16, 16);
  icon.Draw(b.GetCanvas(), RECT{0, 0, 16, 16});
  EXPECT_EQ(b.GetCanvas()->GetPixels(8, 8), clRed);
  TIcon copy;
  copy.Assign(&icon);
  EXPECT_NE(copy.GetHandle(), icon.GetHandle());
  EXPECT_EQ(copy.GetWidth(), 16);
  std::string bad = IcoBytes();
  std::memset(&bad[6 + 12], 0x7F, 4);  // image offset far past the end
  TIcon other;
  EXPECT_THROW(Load(other, bad), EInvalidGraphic);
  EXPECT_THROW(Load(other, "nonsense"), EInvalidGraphic);
  EXPECT_TRUE(other.GetEmpty());
}

TEST(Icon, ApplicationKeepsItsIconAndHelpFile) {
  TIcon icon;
  Load(icon, IcoBytes());
  Application->SetIcon(icon.ReleaseHandle());
  EXPECT_NE(Application->GetIcon(), nullptr);
  Application->SetHelpFile("pelmor.hlp");
  EXPECT_EQ(Application->GetHelpFile(), "pelmor.hlp");
  EXPECT_EQ(Application->HintPause, 500);
  Application->SetIcon(nullptr);
  EXPECT_EQ(Application->GetIcon(), nullptr);
}
