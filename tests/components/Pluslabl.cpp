// gui-test
// The formatted label: each code's effect on the laid-out lines, wrapping without loops, line
// records that stay within bounds while painting, and what the codes paint.
#include "components/Pluslabl.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Forms.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

struct LabelForm {
  TForm* Form = new TForm(nullptr);
  TPlusLabel* Label = new TPlusLabel(Form);
  std::vector<std::string> Errors;
  LabelForm() {
    Form->SetBounds(40, 40, 420, 300);
    Form->SetColor(clWhite);
    Label->GetFont()->SetName("Arial");
    Label->GetFont()->SetHeight(-14);
    Label->SetParent(Form);
    Label->SetBounds(10, 10, 380, 200);
    Form->AfterConstruction();
    Form->Show();
    Application->OnException = [this](TObject*, const Exception& E) { Errors.push_back(E.Message); };
    testsupport::PumpFor(50);
  }
  ~LabelForm() {
    Application->OnException = nullptr;
    delete Form;
  }
  // Width of Text in the label's font with Styles.
  int Width(const std::string& Text, TFontStyles Styles = {}) {
    TFont f;
    f.Assign(Label->GetFont());
    f.SetStyle(Styles);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f.GetHandle());
    SIZE sz{};
    GetTextExtentPoint32A(dc, Text.data(), int(Text.size()), &sz);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return sz.cx;
  }
  std::vector<TLLRecord> Lines(const std::string& Caption) {
    Label->SetCaption(Caption);
    std::vector<TLLRecord> v;
    for (int i = 0; i < Label->GetLines().GetCount(); ++i) v.push_back(Label->GetLines().Get(i));
    return v;
  }
};

}  // namespace

TEST(PlusLabel, LineBreaksAndIgnoredCodes) {
  LabelForm f;
  f.Label->SetAutoSize(false);
  auto l = f.Lines("ab\r\ncd\ref");
  ASSERT_EQ(3u, l.size());
  EXPECT_EQ(0, l[0].Start);
  EXPECT_EQ(2u, l[0].End);
  EXPECT_EQ(4, l[1].Start);
  EXPECT_EQ(6u, l[1].End);
  EXPECT_EQ(7, l[2].Start);
  EXPECT_EQ(9u, l[2].End);
  EXPECT_EQ(uint32_t(f.Width("cd")), l[1].Width);
  // A lone LF and the unused codes take no room.
  l = f.Lines("ab\ncd\x05\x1a");
  ASSERT_EQ(1u, l.size());
  EXPECT_EQ(uint32_t(f.Width("ab") + f.Width("cd")), l[0].Width);
  // Only control codes: one empty line.
  l = f.Lines("\x02\x01\x15\x03");
  ASSERT_EQ(1u, l.size());
  EXPECT_EQ(0u, l[0].Width);
}

TEST(PlusLabel, TabsStopAtMultiplesOfSpaceWidths) {
  LabelForm f;
  const int space = f.Label->GetSpaceWidth();
  ASSERT_GT(space, 0);
  auto l = f.Lines("A\tB");
  ASSERT_EQ(1u, l.size());
  EXPECT_EQ(uint32_t(8 * space + f.Width("B")), l[0].Width);
  EXPECT_EQ(2u, l[0].JustifyFrom);  // justification only after the last tab
  f.Label->SetTabStops(2);
  l = f.Lines("A\tB");
  const int stop = 2 * space;  // the next stop after the A
  EXPECT_EQ(uint32_t((f.Width("A") / stop + 1) * stop + f.Width("B")), l[0].Width);
  f.Label->SetTabStops(0);  // refused: a tab stop must advance
  EXPECT_EQ(2, f.Label->GetTabStops());
}

TEST(PlusLabel, FormatCodesChangeTheMeasuredFont) {
  LabelForm f;
  auto l = f.Lines("\x02WWW\x02WWW");
  EXPECT_EQ(uint32_t(f.Width("WWW", {fsBold}) + f.Width("WWW")), l[0].Width);
  EXPECT_EQ(uint8_t(0), l[0].Style);
  f.Label->GetAltFont()->Assign(f.Label->GetFont());
  f.Label->GetAltFont()->SetHeight(-28);
  l = f.Lines("W\x04W\x04\r\nW");
  ASSERT_EQ(2u, l.size());
  TFont big;
  big.Assign(f.Label->GetAltFont());
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, big.GetHandle());
  SIZE sz{};
  GetTextExtentPoint32A(dc, "W", 1, &sz);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(uint32_t(f.Width("W") + sz.cx), l[0].Width);  // the second W in the big font
  // The style in force at a line's start is kept with the line.
  l = f.Lines("\x01" "a\r\nb");
  ASSERT_EQ(2u, l.size());
  EXPECT_EQ(uint8_t(0x02), l[1].Style);
}

TEST(PlusLabel, WordWrapBreaksBetweenWordsAndNeverLoopsOnALongWord) {
  LabelForm f;
  f.Label->SetAutoSize(false);
  f.Label->SetWordWrap(true);
  const int word = f.Width("mmmm");
  f.Label->SetWidth(word * 2 + f.Label->GetSpaceWidth() * 2);
  auto l = f.Lines("mmmm mmmm mmmm mmmm mmmm");
  ASSERT_EQ(3u, l.size());
  EXPECT_EQ(0, l[0].Start);
  EXPECT_EQ(10u, l[0].End);  // the wrapped word starts the next line
  EXPECT_EQ(10, l[1].Start);
  EXPECT_EQ(1, l[0].Blanks);
  EXPECT_EQ(uint32_t(2 * word + f.Label->GetSpaceWidth()), l[0].Width);
  // A word wider than the whole line stands on a line of its own.
  f.Label->SetWidth(word);
  l = f.Lines("x mmmmmmmmmmmm y");
  ASSERT_EQ(3u, l.size());
  EXPECT_EQ(2, l[1].Start);
  EXPECT_EQ(15u, l[1].End);  // up to the next word's start
  EXPECT_EQ(15, l[2].Start);
}

TEST(PlusLabel, AcceleratorOffsetsIndexTheCaption) {
  LabelForm f;
  auto l = f.Lines("&File");
  EXPECT_EQ(0, f.Label->GetAccelPos());
  ASSERT_EQ(1u, l.size());
  EXPECT_EQ(0, l[0].Start);
  EXPECT_EQ(5u, l[0].End);
  EXPECT_EQ(uint32_t(f.Width("File")), l[0].Width);
  l = f.Lines("ab\r\nc&d");
  EXPECT_EQ(4, l[1].Start);
  EXPECT_EQ(7u, l[1].End);
  f.Label->SetShowAccelChar(false);
  l = f.Lines("&File");
  EXPECT_EQ(uint32_t(f.Width("&File")), l[0].Width);
}

TEST(PlusLabel, LineHeightFixedOrFromTheFont) {
  LabelForm f;
  const int automatic = f.Label->GetLineHeight();
  EXPECT_GT(automatic, 10);
  f.Label->SetLineHeight(40);
  EXPECT_FALSE(f.Label->GetAutoLineHeight());
  f.Label->SetCaption("a\r\nb\r\nc");
  EXPECT_EQ(120, f.Label->GetHeight());  // auto-size: lines x line height
  f.Label->SetLineHeight(-3);  // refused
  EXPECT_EQ(40, f.Label->GetLineHeight());
  f.Label->SetLineHeight(0);
  EXPECT_TRUE(f.Label->GetAutoLineHeight());
  EXPECT_EQ(automatic, f.Label->GetLineHeight());
}

TEST(PlusLabel, PaintingStaysInsideTheLineRecords) {
  LabelForm f;
  f.Label->SetAutoSize(false);
  f.Label->SetBounds(10, 10, 380, 250);
  f.Label->SetLineHeight(3);
  f.Label->SetCaption("one\r\ntwo");
  for (TTextLayout layout : {tlTop, tlCenter, tlBottom}) {
    f.Label->SetLayout(layout);
    f.Label->SetTopOrigin(layout == tlTop ? -200 : 0);
    f.Label->Repaint();
  }
  EXPECT_TRUE(f.Errors.empty()) << (f.Errors.empty() ? "" : f.Errors[0]);
  EXPECT_THROW(f.Label->GetLines().Get(2), ERangeError);
}

TEST(PlusLabel, HighlightAndFillPaintWhereTheCodesSay) {
  LabelForm f;
  f.Label->SetAutoSize(false);
  f.Label->SetBounds(10, 10, 380, 200);
  f.Label->SetTransparent(false);
  f.Label->SetColor(clWhite);
  f.Label->SetHighlightColor(clWhite);
  f.Label->SetHighlightBackgnd(clRed);
  f.Label->SetCaption("\x03MMMM\x03\r\nx\x10");
  f.Label->Repaint();
  testsupport::PumpFor(50);
  if (getenv("PL_PAUSE")) testsupport::PumpFor(4000);
  HDC dc = GetDC(f.Form->GetHandle());
  const int lh = f.Label->GetLineHeight();
  int red = 0, inkNearRight = 0;
  for (int x = 10; x < 10 + f.Width("MMMM"); ++x)
    if (GetPixel(dc, x, 10 + lh / 2) == RGB(255, 0, 0)) ++red;
  for (int x = 10 + 330; x < 10 + 378; ++x)
    for (int y = 10 + lh; y < 10 + 2 * lh; ++y)
      if (GetPixel(dc, x, y) != RGB(255, 255, 255)) ++inkNearRight;
  ReleaseDC(f.Form->GetHandle(), dc);
  EXPECT_GT(red, f.Width("MMMM") / 4);  // the highlighted run on its red background
  EXPECT_GT(inkNearRight, 0);           // the dashes reach the right edge
}

TEST(TLL, GrowsInStepsAndRefusesBadIndexes) {
  TLL l;
  EXPECT_GE(l.GetCapacity(), 4);
  l.SetCount(-5);
  EXPECT_EQ(0, l.GetCount());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(i, l.Add(TLLRecord{i, uint32_t(i), 0, 0, 0, 0}));
  EXPECT_GE(l.GetCapacity(), 100);
  EXPECT_EQ(57, l.Get(57).Start);
  EXPECT_THROW(l.Get(100), ERangeError);
  EXPECT_THROW(l.Get(-1), ERangeError);
}
