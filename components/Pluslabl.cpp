/*
 * Lays out a caption holding inline control codes as line records and paints the lines near the
 * clip box. A change of text, font, margins or tab stops runs Layout, which measures the caption
 * and fills FLines and FMaxWidth; AdjustBounds then derives the control's size from them.
 * PaintLine replays the codes of one line from the format state stored in its record. Measuring
 * needs a parent window: until FontMetrics has run with one, FBaseline is 0, which tells Paint to
 * measure first. Layout and PaintLine must agree on fonts and tab stops, or stored widths no
 * longer match what is drawn.
 */
#include "components/Pluslabl.h"

#include <algorithm>
#include <climits>

#include "framework/Forms.h"
#include "framework/TypInfo.h"

namespace {
// SelectStyle passes the low four bits to TFontStyles unchanged; highlight and alternative font
// lie above that mask. Bit 0x08 has no control code but is kept when the label's font sets it.
constexpr uint8_t stBold = 0x01, stItalic = 0x02, stUnderline = 0x04, stHighlight = 0x10,
                  stAltFont = 0x20;

uint8_t ToggleOf(char C) {
  switch (C) {
    case plcItalic: return stItalic;
    case plcBold: return stBold;
    case plcHighlight: return stHighlight;
    case plcAltFont: return stAltFont;
    case plcUnderline: return stUnderline;
    default: return 0;
  }
}

// Without the cast a signed char such as 0xE4 would be negative and count as a control code.
// Blanks pass too, so Layout tests for them separately.
bool Printable(char C) { return uint8_t(C) > 26; }
}  // namespace

// ---- TLL ----

TLL::TLL() { Grow(4); }

TLL::~TLL() {
  if (!FBlock) return;
  GlobalUnlock(FBlock);
  GlobalFree(FBlock);
}

// The resize may move the block, which GMEM_MOVEABLE permits even for a fixed one, so FData is
// fetched anew. FCapacity comes from GlobalSize because the system may round the request up.
void TLL::Grow(int Capacity) {
  const SIZE_T bytes = SIZE_T(Capacity) * sizeof(TLLRecord);
  if (!FBlock) {
    HGLOBAL b = GlobalAlloc(GMEM_FIXED, bytes);
    void* p = b ? GlobalLock(b) : nullptr;
    if (!p) {
      if (b) GlobalFree(b);
      throw EOutOfMemory("Out of memory");
    }
    FBlock = b;
    FData = static_cast<TLLRecord*>(p);
  } else {
    GlobalUnlock(FBlock);
    HGLOBAL b = GlobalReAlloc(FBlock, bytes, GMEM_MOVEABLE);
    void* p = b ? GlobalLock(b) : nullptr;
    if (!p) {
      FData = static_cast<TLLRecord*>(GlobalLock(FBlock));  // the old block is still ours
      throw EOutOfMemory("Out of memory");
    }
    FBlock = b;
    FData = static_cast<TLLRecord*>(p);
  }
  FCapacity = int(std::min<SIZE_T>(GlobalSize(FBlock) / sizeof(TLLRecord), INT_MAX));
}

// Grows with room to spare so that Add seldom reallocates: N = 5 asks for 4 + 0 + 4 = 8 records, N
// = 33 for 32 + 2 + 4 = 38. Shrinking keeps the block for reuse.
void TLL::SetCount(int N) {
  N = std::max(N, 0);
  if (N > FCapacity) {
    const int64_t want = int64_t(N + 1) / 4 * 4 + int64_t(N) / 32 * 2 + 4;
    if (want > INT_MAX / int64_t(sizeof(TLLRecord))) throw EOutOfMemory("Out of memory");
    Grow(int(want));
  }
  FCount = N;
}

int TLL::Add(const TLLRecord& R) {
  SetCount(FCount + 1);
  FData[FCount - 1] = R;
  return FCount - 1;
}

TLLRecord TLL::Get(int I) const {
  if (I < 0 || I >= FCount) throw ERangeError("Line index out of range");
  return FData[I];
}

// ---- TPlusLabel ----

TPlusLabel::TPlusLabel(TComponent* AOwner)
    : TCustomLabel(AOwner), FAltFont(std::make_unique<TFont>()), FWorkFont(std::make_unique<TFont>()) {
  FAltFont->OnChange = [this](TObject*) {
    FBaseline = 0;
    Changed(true);
  };
}

// The handler captures this, so it is detached before the members it uses are destroyed.
TPlusLabel::~TPlusLabel() { FAltFont->OnChange = nullptr; }

bool TPlusLabel::HasParentWindow() const { return FParent && FParent->HandleAllocated(); }

// Layout has to come first, as AdjustBounds reads the line count and FMaxWidth it leaves behind.
void TPlusLabel::Changed(bool Relayout) {
  if (Relayout) {
    Layout();
    if (GetAutoSize()) AdjustBounds();
  }
  Invalidate();
}

void TPlusLabel::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  Changed(GetWordWrap() || GetAutoSize());
}

void TPlusLabel::SetHighlightColor(TColor Value) {
  if (FHighlightColor == Value) return;
  FHighlightColor = Value;
  Invalidate();
}

void TPlusLabel::SetHighlightBackgnd(TColor Value) {
  if (FHighlightBackgnd == Value) return;
  FHighlightBackgnd = Value;
  Invalidate();
}

// A repaint is enough: Layout records Blanks and JustifyFrom whatever this flag says, and
// PaintLine spreads the spare width.
void TPlusLabel::SetJustified(bool Value) {
  if (FJustified == Value) return;
  FJustified = Value;
  Invalidate();
}

void TPlusLabel::SetLeftMargin(int Value) {
  if (FLeftMargin == Value) return;
  FLeftMargin = Value;
  Changed(true);
}

void TPlusLabel::SetRightMargin(int Value) {
  if (FRightMargin == Value) return;
  FRightMargin = Value;
  Changed(true);
}

void TPlusLabel::SetLeftOrigin(int Value) {
  if (FLeftOrigin == Value) return;
  FLeftOrigin = Value;
  Invalidate();
}

void TPlusLabel::SetTopOrigin(int Value) {
  if (FTopOrigin == Value) return;
  FTopOrigin = Value;
  Invalidate();
}

// A positive value ends automatic mode even when it equals the present height. FBaseline is zeroed
// because FontMetrics returns early without a parent window; Paint then catches up.
void TPlusLabel::SetLineHeight(int Value) {
  if (Value < 0) return;
  if (Value == 0) {
    FAutoLineHeight = true;
    FBaseline = 0;
    FontMetrics();
    return;
  }
  FAutoLineHeight = false;
  if (FLineHeight == Value) return;
  FLineHeight = Value;
  FBaseline = 0;
  FontMetrics();
}

void TPlusLabel::SetTabStops(int Value) {
  if (Value < 1 || FTabStops == Value) return;
  FTabStops = Value;
  Changed(true);
}

int TPlusLabel::TabStopWidth() const { return std::max(FTabStops * FSpaceWidth, 1); }

// The font of a format state into DC (stock font in between, so no selected font is freed).
void TPlusLabel::SelectStyle(HDC DC, uint8_t Style) {
  SelectObject(DC, GetStockObject(SYSTEM_FONT));
  FWorkFont->Assign((Style & stAltFont) ? FAltFont.get() : GetFont());
  // Replaces the styles copied with the font, so bold or italic set in the alternative font itself
  // has no effect.
  FWorkFont->SetStyle(TFontStyles::FromBits(Style & 0x0F));
  SelectObject(DC, FWorkFont->GetHandle());
}

// With tmHeight 16, tmInternalLeading 3 and tmDescent 3 the automatic height is 19 and the
// baseline lies 19 - 3 - 1 = 15 below the line's top. Lines and bounds depend on these values,
// hence the new layout at the end.
void TPlusLabel::FontMetrics() {
  if (!HasParentWindow()) return;
  HDC dc = GetDC(nullptr);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  FWorkFont->Assign(GetFont());
  HGDIOBJ old = SelectObject(dc, FWorkFont->GetHandle());
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  if (FAutoLineHeight) FLineHeight = int(tm.tmHeight + tm.tmInternalLeading);
  FLineHeight = std::max(FLineHeight, 1);
  FBaseline = std::max(FLineHeight - int(tm.tmDescent) - 1, 1);
  SIZE sz{};
  GetTextExtentPoint32A(dc, " ", 1, &sz);
  FSpaceWidth = sz.cx;
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  Changed(true);
}

// Takes a run of blanks and then a word by turns, and decides after each word whether the line
// still holds it. Toggles are applied on the way, since they change the measured widths.
void TPlusLabel::Layout() {
  const std::string caption = GetText();
  std::string t = caption;
  // Without an accelerator this lies past all offsets, so stored() changes none. For "Sa&ve" it
  // becomes 2: offset 2 stays 2, while 4, the end of "Save", is stored as 5.
  FAccelPos = int(t.size()) + 1;
  if (GetShowAccelChar()) {
    const size_t amp = t.find('&');
    if (amp != std::string::npos) {
      t.erase(amp, 1);
      FAccelPos = int(amp);
    }
  }
  // Paint compares these two with the current settings and lays out again when they differ.
  FLaidShowAccel = GetShowAccelChar();
  FLaidWordWrap = GetWordWrap();
  FLaidOut = true;
  FLines.SetCount(0);
  FMaxWidth = 0;
  const int n = int(t.size());
  // Offsets past the removed "&" index the caption one further on; an offset at the "&" keeps it
  // inside its line, so the accelerated character is drawn underlined with it.
  auto stored = [this](int Offset) { return uint32_t(Offset > FAccelPos ? Offset + 1 : Offset); };
  if (!HasParentWindow()) {
    FLines.Add(TLLRecord{0, stored(n), 0, 0, 0, 0});
    return;
  }
  const int bs = FBorderStyle == bsSingle ? 2 : 0;
  // A client width of 200 with margins of 5 and 5 and a single border leaves 188. The lower bound
  // that follows keeps a very narrow label from getting a negative limit.
  int W = GetWordWrap() ? GetClientWidth() - FLeftMargin - FRightMargin - bs : INT_MAX;
  W = std::max(W, FLineHeight);

  HDC dc = GetDC(nullptr);
  uint8_t state = uint8_t(GetFont()->GetStyle().Bits() & 0x0F);
  SelectStyle(dc, state);
  auto spaceWidth = [&] {
    SIZE sz{};
    GetTextExtentPoint32A(dc, " ", 1, &sz);
    return int(sz.cx);
  };
  int space = spaceWidth();
  const int tabStop = std::max(FTabStops * FSpaceWidth, 1);
  int lineStart = 0, x = 0, blanks = 0, justifyFrom = 0;
  uint8_t lineStyle = state;
  auto close = [&](int End, int Width, int Blanks) {
    FLines.Add(TLLRecord{int32_t(stored(lineStart)), stored(End), uint32_t(std::max(Width, 0)),
                         Blanks, stored(justifyFrom), lineStyle});
    FMaxWidth = std::max(FMaxWidth, Width);
  };
  int pos = 0, lastRunStartX = 0;
  bool endedWithBlank = false;
  while (pos < n) {
    // A run of blanks and tabs.
    const int xBeforeRun = x;
    int runBlanks = 0;
    while (pos < n && (t[pos] == ' ' || t[pos] == plcTab)) {
      if (t[pos] == ' ') {
        x += space;
        ++blanks;
        ++runBlanks;
      } else {
        // Goes to the next stop strictly to the right: with stops of 32, 40 becomes 64 and 64
        // becomes 96. Blanks before the tab drop out of the count, as stretching them would push
        // the text past its stop.
        x = (x / tabStop + 1) * tabStop;
        blanks = 0;
        runBlanks = 0;
        justifyFrom = pos + 1;
      }
      ++pos;
    }
    lastRunStartX = xBeforeRun;
    if (pos >= n) {
      endedWithBlank = true;
      break;
    }
    // A word, up to a blank, a tab, a line break or the end.
    const int wordStart = pos;
    const uint8_t styleBefore = state;
    const int xBeforeWord = x;
    while (pos < n && t[pos] != ' ' && t[pos] != plcTab && t[pos] != plcReturn) {
      if (Printable(t[pos])) {
        int e = pos;
        while (e < n && Printable(t[e]) && t[e] != ' ') ++e;
        SIZE sz{};
        GetTextExtentPoint32A(dc, t.data() + pos, e - pos, &sz);
        x += sz.cx;
        pos = e;
        continue;
      }
      if (uint8_t bit = ToggleOf(t[pos])) {
        state ^= bit;
        SelectStyle(dc, state);
        space = spaceWidth();
      }
      ++pos;  // other codes take no room
    }
    const bool atReturn = pos < n && t[pos] == plcReturn;
    // With W = 100, 80 used, a blank of 4 and a word of 30, x is 114: the line closes with width
    // 80, not counting the blanks it ends in, and x restarts at 30. The next line takes
    // styleBefore because painting it replays the toggles inside the word. Without width before
    // the blanks there is no wrap, which would leave an empty line.
    if (x > W && xBeforeRun > 0 && wordStart > lineStart) {
      // Wrap before the word; it opens the next line.
      close(wordStart, xBeforeRun, blanks - runBlanks);
      lineStart = wordStart;
      justifyFrom = wordStart;
      lineStyle = styleBefore;
      x -= xBeforeWord;
      blanks = 0;
      if (!atReturn) continue;
    } else if (!atReturn && x <= W) {
      continue;
    }
    // A line break, or a word wider than the whole line that is the first on it.
    close(pos, x, 0);
    if (atReturn) {
      ++pos;
      if (pos < n && t[pos] == '\n') ++pos;
    }
    lineStart = pos;
    justifyFrom = pos;
    lineStyle = state;
    x = 0;
    blanks = 0;
  }
  // Runs for an empty caption too, which thus gets one line. Trailing blanks don't add to the
  // width, and a blank count of 0 keeps the last line unstretched.
  close(n, endedWithBlank ? lastRunStartX : x, 0);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  ReleaseDC(nullptr, dc);
}

// Under word wrap the width is the input of the layout, so just the height is fitted; three lines
// of 19 with a border give 59. SetBounds lays out again only for a changed width under word wrap,
// so this call starts no loop.
void TPlusLabel::AdjustBounds() {
  if (!GetAutoSize() || !HasParentWindow() || GetComponentState().Contains(csLoading)) return;
  const int bs = FBorderStyle == bsSingle ? 2 : 0;
  const int h = FLines.GetCount() * FLineHeight + bs;
  const int w = GetWordWrap() ? FWidth : FMaxWidth + FLeftMargin + FRightMargin + bs;
  SetBounds(FLeft, FTop, w, h);
}

// The inherited call comes first so that Layout sees the new client width. A changed height moves
// no line break.
void TPlusLabel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const bool widthChanged = AWidth != FWidth;
  TCustomLabel::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (widthChanged && GetWordWrap() && FLaidOut) Layout();
}

void TPlusLabel::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      Layout();
      AdjustBounds();
      TextChanged();
      Invalidate();
      return;
    case CM_FONTCHANGED:
      FBaseline = 0;
      FontMetrics();
      return;
    default:
      TCustomLabel::WndProc(Message);
  }
}

void TPlusLabel::Paint() {
  if (FBaseline == 0 || !FLaidOut) {
    FBaseline = 0;
    FontMetrics();
  }
  if (!FLaidOut || FLaidShowAccel != GetShowAccelChar() || FLaidWordWrap != GetWordWrap()) {
    Layout();
    AdjustBounds();
  }
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  RECT client = GetClientRect();
  RECT clip;
  GetClipBox(dc, &clip);
  const int bs = FBorderStyle == bsSingle ? 2 : 0;
  const int H = GetClientHeight() - bs;
  const int lh = std::max(FLineHeight, 1);
  const int count = FLines.GetCount();
  // The top of the first line; it turns negative when the lines are taller than the label. Four
  // lines of 20 centred in 50 start at -15.
  int V = 0;
  if (GetLayout() == tlCenter) V = (H - count * lh) / 2;
  else if (GetLayout() == tlBottom) V = H - count * lh;
  // Background.
  canvas->GetBrush()->SetColor(FColor);
  canvas->GetBrush()->SetStyle(GetTransparent() ? bsClear : bsSolid);
  const bool edge = clip.left <= 0 || clip.top <= 0 || clip.right >= client.right || clip.bottom >= client.bottom;
  if (FBorderStyle == bsSingle && edge) {
    canvas->GetPen()->SetColor(clWindowFrame);
    canvas->Rectangle(client);
  } else if (!GetTransparent()) {
    canvas->FillRect(clip);
  }
  canvas->GetBrush()->SetStyle(bsClear);
  if (count == 0) return;
  // With lines of 20, no offset and a clip box from 45 to 70, this paints indexes 2 to 4, one line
  // to spare at the lower end.
  const int first = std::max(0, (FTopOrigin - V + int(clip.top)) / lh);
  const int last = std::min(count - 1, (FTopOrigin - V + int(clip.bottom)) / lh + 1);
  const int saved = SaveDC(dc);
  if (FBorderStyle == bsSingle) IntersectClipRect(dc, 1, 1, client.right - 1, client.bottom - 1);
  // TA_UPDATECP makes each ExtTextOutA ignore its coordinates and go on where the last one ended;
  // baseline alignment lets different fonts share a line.
  SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
  for (int i = first; i <= last; ++i) PaintLine(dc, i, V + bs / 2);
  SetTextJustification(dc, 0, 0);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  RestoreDC(dc, saved);
}

void TPlusLabel::PaintLine(HDC DC, int Index, int V) {
  const TLLRecord rec = FLines.Get(Index);
  const std::string caption = GetText();
  const int cw = GetClientWidth();
  const int width = int(rec.Width);
  int x = FLeftMargin - FLeftOrigin;
  if (GetAlignment() == taRightJustify && !(FJustified && rec.JustifyFrom < rec.End))
    x = cw - width - FRightMargin - FLeftOrigin;
  else if (GetAlignment() == taCenter && !(FJustified && rec.JustifyFrom < rec.End))
    x = (cw + FLeftMargin - FRightMargin - width) / 2 - FLeftOrigin;
  const int y = FBaseline + Index * FLineHeight + V - FTopOrigin;
  // Spreads the spare width over the counted blanks: 200 less margins of 5 and 5 and a width of
  // 170 leaves 20, so 5 for each of 4 blanks.
  auto justify = [&] {
    if (FJustified && rec.Blanks > 0)
      SetTextJustification(DC, std::max(cw - FLeftMargin - FRightMargin - width, 0), rec.Blanks);
  };
  SetTextJustification(DC, 0, 0);
  // A line with a tab starts unstretched; the check at the end of the loop turns stretching on
  // after its last tab.
  if (rec.JustifyFrom == uint32_t(rec.Start)) justify();
  uint8_t style = rec.Style;
  auto colours = [&] {
    SelectStyle(DC, style);
    if (style & stHighlight) {
      SetTextColor(DC, ColorToRGB(FHighlightColor));
      const COLORREF bk = ColorToRGB(FHighlightBackgnd);
      SetBkMode(DC, (bk & 0xFFFFFF) == 0 ? TRANSPARENT : OPAQUE);
      SetBkColor(DC, bk);
    } else {
      SetTextColor(DC, ColorToRGB(FEnabled ? GetFont()->GetColor() : clGrayText));
      SetBkMode(DC, TRANSPARENT);
    }
  };
  colours();
  MoveToEx(DC, x, y, nullptr);
  const int end = std::min<int>(int(rec.End), int(caption.size()));
  const bool accel = GetShowAccelChar() && FAccelPos < int(caption.size());
  for (int pos = std::max(rec.Start, 0); pos < end;) {
    const char c = caption[pos];
    if (accel && pos == FAccelPos) {
      // The "&" is not drawn; the character after it is, underlined.
      if (pos + 1 < end) {
        const uint8_t plain = style;
        style |= stUnderline;
        colours();
        ExtTextOutA(DC, 0, 0, 0, nullptr, &caption[pos + 1], 1, nullptr);
        style = plain;
        colours();
      }
      pos += 2;
    } else if (Printable(c)) {
      int e = pos;
      while (e < end && Printable(caption[e]) && !(accel && e == FAccelPos)) ++e;
      ExtTextOutA(DC, 0, 0, 0, nullptr, &caption[pos], UINT(e - pos), nullptr);
      pos = e;
    } else if (uint8_t bit = ToggleOf(c)) {
      style ^= bit;
      colours();
      ++pos;
    } else if (c == plcTab) {
      POINT cur{};
      GetCurrentPositionEx(DC, &cur);
      // Same rule as in Layout, counted from the left base: base 5, stops of 32 and a position of
      // 45 give 69.
      const int stop = TabStopWidth(), base = FLeftMargin - FLeftOrigin;
      const int nx = base + ((cur.x - base) / stop + 1) * stop;
      if (style & stHighlight) {
        RECT r{cur.x, y - FBaseline, nx, y - FBaseline + FLineHeight};
        HBRUSH b = CreateSolidBrush(ColorToRGB(FHighlightColor));
        FillRect(DC, &r, b);
        DeleteObject(b);
      }
      MoveToEx(DC, nx, y, nullptr);
      ++pos;
    } else if (c == plcFill) {
      // The leader ends the line: text after the code, up to the next line, is not drawn.
      SIZE dash{};
      GetTextExtentPoint32A(DC, "-", 1, &dash);
      POINT cur{};
      GetCurrentPositionEx(DC, &cur);
      // A dash without width could never reach the edge.
      for (int px = cur.x; dash.cx > 0 && px < cw; px += dash.cx)
        ExtTextOutA(DC, 0, 0, 0, nullptr, "-", 1, nullptr);
      break;
    } else {
      ++pos;
    }
    if (FJustified && uint32_t(pos) == rec.JustifyFrom && rec.JustifyFrom > uint32_t(rec.Start)) justify();
  }
}

namespace {
// Registers the properties during static initialization; values set through them pass the setters
// and keep their limits.
const TPublish<TPlusLabel> PublishPlusLabel =
    TPublish<TPlusLabel>("TPlusLabel", "TCustomLabel")
        .Ord("HighlightColor", &TypeInfoColor, &TPlusLabel::GetHighlightColor, &TPlusLabel::SetHighlightColor)
        .Ord("HighlightBackgnd", &TypeInfoColor, &TPlusLabel::GetHighlightBackgnd,
             &TPlusLabel::SetHighlightBackgnd)
        .Ord("Justified", &TypeInfoBoolean, &TPlusLabel::GetJustified, &TPlusLabel::SetJustified)
        .Ord("LeftMargin", &TypeInfoInteger, &TPlusLabel::GetLeftMargin, &TPlusLabel::SetLeftMargin)
        .Ord("RightMargin", &TypeInfoInteger, &TPlusLabel::GetRightMargin, &TPlusLabel::SetRightMargin)
        .Ord("LineHeight", &TypeInfoInteger, &TPlusLabel::GetLineHeight, &TPlusLabel::SetLineHeight)
        .Ord("TabStops", &TypeInfoInteger, &TPlusLabel::GetTabStops, &TPlusLabel::SetTabStops);
}  // namespace
