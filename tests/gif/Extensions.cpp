// GIF extensions: graphic control, comment, plain text and application blocks read and written
// back in place, the class registries, and malformed blocks.
#include <gtest/gtest.h>

#include "GIFFixtures.h"

using namespace giftest;

namespace {

const std::vector<uint32_t> kTwo{0x000000, 0xFFFFFF};
// Two pixels, one of each colour in kTwo, filling the 2 x 1 screen that Wrap declares.
const Bytes kPicture = Frame(0, 0, 2, 1, {0, 1});

Bytes Wrap(const Bytes& Extensions) { return Header(2, 1, kTwo) + Extensions + kPicture + ";"; }

TGIFExtension* Ext(TGIFImage& Gif, int I, int Frame = 0) {
  return Gif.GetImages()->GetFrame(Frame)->GetExtensions()->GetExtension(I);
}

// The bytes of the extensions in front of the first frame, as the image writes them.
Bytes SavedExtensions(TGIFImage& Gif) {
  // Works only for an image with a two-colour global table and a single frame: the start is a
  // fixed offset and the end is the last matching descriptor.
  const Bytes saved = SaveBytes(Gif);
  // 13 is the 6-byte signature plus the 7-byte screen descriptor; 6 is two colours of three bytes.
  const size_t start = 13 + 6;  // header and a 2-colour global table
  // The first ten bytes of kPicture are its image descriptor. The pixel data is left out of the
  // search because the codec may pack the same pixels into other codes.
  return saved.substr(start, saved.rfind(kPicture.substr(0, 10)) - start);
}

// Gives the message of the GIFException that loading raises, or an empty string when the stream
// loads. Exceptions of other types pass through to the test.
std::string Error(const Bytes& Stream) {
  TGIFImage gif;
  try {
    LoadBytes(gif, Stream);
  } catch (const GIFException& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Extensions, WrittenBackInPlace) {
  // The length 10 is explicit because the data ends in a zero byte, which a plain C string would
  // drop: 3 + 2 + 4 bytes of sub-blocks and the terminator. The literals are split so that letters
  // such as "ab" aren't read as part of the hex escape.
  const Bytes unknownApp = "!\xFF\x0BMYAPPxyz1.0" + Bytes("\x02" "ab" "\x01" "c" "\x03" "def" "\x00", 10);
  // The twelve bytes announced by 0x0C contain zeros, so their length is given too. They place a
  // 16 x 8 text grid at 1, 2 with cells of 4 x 6, in colours 1 on 0.
  const Bytes plainText = Bytes("!\x01\x0C", 3) + Bytes("\x01\x00\x02\x00\x10\x00\x08\x00\x04\x06\x01\x00", 12) +
                          SubBlocks("hello");
  struct Case {
    Bytes Block;
    const std::type_info& Class;
  } cases[] = {
      {GraphicControl(300, 3, 1), typeid(TGIFGraphicControlExtension)},
      {Comment("a comment"), typeid(TGIFCommentExtension)},
      {LoopExtension(7), typeid(TGIFAppExtNSLoop)},
      {LoopExtension(2, "ANIMEXTS1.0"), typeid(TGIFAppExtNSLoop)},
      {unknownApp, typeid(TGIFUnknownAppExtension)},
      {plainText, typeid(TGIFTextExtension)},
  };
  for (const Case& c : cases) {
    TGIFImage gif;
    LoadBytes(gif, Wrap(c.Block));
    ASSERT_EQ(gif.GetImages()->GetFrame(0)->GetExtensions()->GetCount(), 1);
    TGIFExtension* e = Ext(gif, 0);
    // Compares the exact dynamic class; a dynamic_cast would also accept a class derived from the
    // expected one.
    EXPECT_EQ(typeid(*e), c.Class);
    EXPECT_EQ(SavedExtensions(gif), c.Block) << c.Class.name();
  }
}

TEST(Extensions, FieldsAsRead) {
  TGIFImage gif;
  // The delay of 300 needs both bytes of its word (0x2C, 0x01), so a reader that took only the low
  // byte would give 44.
  LoadBytes(gif, Wrap(LoopExtension(2, "ANIMEXTS1.0") + GraphicControl(300, 3, 1)));
  auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(Ext(gif, 0));
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->GetLoops(), 2);
  EXPECT_EQ(loop->GetIdentifier(), "ANIMEXTS1.0");
  auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(Ext(gif, 1));
  ASSERT_NE(gce, nullptr);
  EXPECT_EQ(gce->GetDelay(), 300);
  EXPECT_EQ(gce->GetDisposal(), 3);
  EXPECT_TRUE(gce->GetTransparent());
  EXPECT_EQ(gce->GetTransparentColorIndex(), 1);
}

TEST(Extensions, LongCommentComesBackAsTwoStrings) {
  TGIFImage gif;
  auto frame = std::make_unique<TGIFSubImage>(&gif);
  frame->SetSize(2, 1);
  // The raw pointer is handed to the frame's extension list below, and the frame itself goes to
  // the image through release().
  auto* comment = new TGIFCommentExtension(frame.get());
  comment->GetText()->Add(std::string(300, 'c'));
  frame->GetExtensions()->Add(comment);
  // An image built by hand needs its own colours, and exactly two of them, because SavedExtensions
  // skips a table of six bytes.
  gif.GetGlobalColorMap()->AddColor(clBlack);
  gif.GetGlobalColorMap()->AddColor(clWhite);
  gif.Add(frame.release());
  const Bytes ext = SavedExtensions(gif);
  // A sub-block holds at most 255 bytes, so 300 characters become 255 (0xFF) and 45 (0x2D).
  // Reading makes one string of each sub-block, so the single string doesn't come back whole.
  EXPECT_EQ(ext, "!\xFE" + ("\xFF" + std::string(255, 'c')) + ("\x2D" + std::string(45, 'c')) + Bytes(1, '\0'));
  TGIFImage back;
  LoadBytes(back, SaveBytes(gif));
  TStringList* text = dynamic_cast<TGIFCommentExtension*>(Ext(back, 0))->GetText();
  ASSERT_EQ(text->GetCount(), 2);
  EXPECT_EQ(text->Get(0), std::string(255, 'c'));
  EXPECT_EQ(text->Get(1), std::string(45, 'c'));
}

TEST(Extensions, ApplicationBlockSizes) {
  // Size 10: the byte after the ten (here the data's first length) also lands in the
  // identifier, reading goes on after the ten, and writing gives 11.
  TGIFImage gif;
  LoadBytes(gif, Wrap("!\xFF\x0AOLDAPP1.0X" + Bytes("\x01" "z" "\x00", 3)));
  auto* app = dynamic_cast<TGIFUnknownAppExtension*>(Ext(gif, 0));
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->GetIdentifier(), "OLDAPP1.0X\x01");
  // The 0x01 now stands twice: as the eleventh byte of the identifier and again as the length in
  // front of "z".
  EXPECT_EQ(SavedExtensions(gif), "!\xFF\x0BOLDAPP1.0X\x01" + Bytes("\x01" "z" "\x00", 3));
  // Above 11: the extra bytes are skipped, the data kept.
  LoadBytes(gif, Wrap("!\xFF\x0DLONGAPP1.0+++" + Bytes("\x02" "ok" "\x00", 4)));
  // Loading replaced the extensions of the first stream, so the pointer has to be fetched again.
  app = dynamic_cast<TGIFUnknownAppExtension*>(Ext(gif, 0));
  ASSERT_NE(app, nullptr);
  // Of the 13 bytes announced by 0x0D, the first 11 make the identifier and the last two plus
  // signs are dropped.
  EXPECT_EQ(app->GetIdentifier(), "LONGAPP1.0+");
  ASSERT_EQ(app->GetBlockCount(), 1);
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(app->GetBlocks(0)->GetData()), 2), "ok");
}

TEST(Extensions, MalformedBlocksRaise) {
  // Rows built with Wrap have a valid picture after the block, so the block itself must raise the
  // error; rows built on Header alone end inside a block. The three NETSCAPE2.0 rows have a wrong
  // sub-block id (2), a wrong length (4) and a 7 where the terminator belongs.
  struct Case {
    Bytes Stream;
    const char* Error;
  } cases[] = {
      {Wrap("!\x02\x00"), "Unknown extension type"},
      {Wrap("!\xFF\x09NINEBYTES" + Bytes(1, '\0')), "Unsupported Application Extension block size"},
      {Wrap("!\xFF\x0BNETSCAPE2.0" + Bytes("\x03\x02\x00\x00\x00", 5)), "Invalid GIF data"},
      {Wrap("!\xFF\x0BNETSCAPE2.0" + Bytes("\x04\x01\x00\x00\x00", 5)), "Invalid GIF data"},
      {Wrap("!\xFF\x0BNETSCAPE2.0" + Bytes("\x03\x01\x05\x00\x07", 5)), "Invalid GIF data"},
      {Header(2, 1, kTwo) + "!\xF9\x04\x00", "Premature end of data"},
      {Header(2, 1, kTwo) + "!\xFE\x09short", "Premature end of data"},
      {Header(2, 1, kTwo) + "!\xFF\x0BMYAPPxyz1.0\x05" "ab", "Premature end of data"},
  };
  // c refers to the array element itself, so the pointer difference prints the index of the
  // failing row.
  for (const Case& c : cases) EXPECT_EQ(Error(c.Stream), c.Error) << &c - cases;
}

TEST(Extensions, StrayByteEndsTheList) {
  TGIFImage gif;
  WarningLog log;
  log.Attach(gif);
  // The stray "Q" stands where an extension or the picture should begin. It gives a warning
  // instead of an exception, and the comment read before it is kept.
  LoadBytes(gif, Header(2, 1, kTwo) + Comment("x") + "Q" + kPicture + ";");
  EXPECT_TRUE(log.Has("Invalid extension introducer"));
  EXPECT_EQ(Ext(gif, 0)->GetExtensionType(), 0xFE);
}

TEST(Extensions, FrameRefersToFirstGraphicControl) {
  TGIFImage gif;
  LoadBytes(gif, Wrap(GraphicControl(5) + GraphicControl(9, 0, 1)));
  TGIFSubImage* f = gif.GetImages()->GetFrame(0);
  // With two graphic controls the frame refers to the first, yet its transparency comes from
  // either of them.
  EXPECT_EQ(f->GetGraphicControlExtension(), Ext(gif, 0));
  EXPECT_TRUE(f->GetTransparent());  // the second one has its flag set
  // Deleting the first drops the reference; deleting the transparent one clears the flag.
  f->GetExtensions()->Delete(0);
  // The reference doesn't move on to the graphic control that is left.
  EXPECT_EQ(f->GetGraphicControlExtension(), nullptr);
  // The remaining extension has moved down to index 0, so the same call now deletes the
  // transparent one.
  f->GetExtensions()->Delete(0);
  EXPECT_FALSE(f->GetTransparent());
}

TEST(Extensions, TransparentIndexPastTheMap) {
  TGIFImage gif;
  WarningLog log;
  log.Attach(gif);
  LoadBytes(gif, Wrap(GraphicControl(0, 0, 1)));
  auto* gce = gif.GetImages()->GetFrame(0)->GetGraphicControlExtension();
  // The map has two colours, so 1 is the last valid index and 2 the first one past it.
  gce->SetTransparentColorIndex(1);
  EXPECT_TRUE(log.Messages.empty());
  gce->SetTransparentColorIndex(2);
  EXPECT_TRUE(log.Has("Invalid color index"));
  // A rejected index becomes 0; it is neither cut to 1 nor left at its former value.
  EXPECT_EQ(gce->GetTransparentColorIndex(), 0);
}

TEST(Extensions, LaterRegistrationWins) {
  // A copy has an address of its own, which tells it apart from the built-in entry. It is static
  // because the registry keeps the pointer after the test returns.
  static const TGIFExtensionClass comment = TGIFCommentExtension::ClassInfo;
  EXPECT_EQ(FindExtension(0xFE), &TGIFCommentExtension::ClassInfo);
  EXPECT_EQ(FindExtension(0x02), nullptr);
  // Nothing here takes the registration back, so label 0x02 stays known for the rest of the
  // process. MalformedBlocksRaise expects it to be unknown and has to run before this test.
  RegisterExtension(0x02, &comment);  // a label of its own, read like a comment
  EXPECT_EQ(FindExtension(0x02), &comment);
  EXPECT_EQ(FindAppExtension("NETSCAPE2.0"), &TGIFAppExtNSLoop::ClassInfo);
  EXPECT_EQ(FindAppExtension("NETSCAPE2.1"), nullptr);
  RegisterAppExtension("NETSCAPE2.1", &TGIFAppExtNSLoop::ClassInfo);
  EXPECT_EQ(FindAppExtension("NETSCAPE2.1"), &TGIFAppExtNSLoop::ClassInfo);
}
