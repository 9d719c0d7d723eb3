// A label whose caption carries inline control codes: bold, italic, underline, highlight and an
// alternative font switched on and off, tab stops, a dash leader to the right edge, word wrap
// with full justification, margins, fixed or automatic line height and scroll origins. The
// caption is laid out into line records on change; painting draws only the lines it must.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "framework/StdCtrls.h"

// Control codes of the caption.
constexpr char plcItalic = 1, plcBold = 2, plcHighlight = 3, plcAltFont = 4, plcTab = 9,
               plcReturn = 13, plcFill = 16, plcUnderline = 21;

// One laid-out line. Offsets index the caption itself (with its accelerator "&").
struct TLLRecord {
  int32_t Start;
  uint32_t End;
  uint32_t Width;
  int32_t Blanks;
  uint32_t JustifyFrom;
  uint8_t Style;  // format state at the line's start
};

// The line records in one growable block of global memory.
class TLL {
public:
  TLL();
  ~TLL();
  TLL(const TLL&) = delete;
  TLL& operator=(const TLL&) = delete;
  int GetCount() const { return FCount; }
  int GetCapacity() const { return FCapacity; }
  // Negative counts as 0; growing beyond the capacity reallocates (EOutOfMemory on failure).
  void SetCount(int N);
  int Add(const TLLRecord& R);
  // ERangeError for an index outside 0 .. Count - 1.
  TLLRecord Get(int I) const;

private:
  void Grow(int Capacity);
  int FCount = 0;
  int FCapacity = 0;
  HGLOBAL FBlock = nullptr;
  TLLRecord* FData = nullptr;
};

class TPlusLabel : public TCustomLabel {
public:
  explicit TPlusLabel(TComponent* AOwner);
  ~TPlusLabel() override;

  TFont* GetAltFont() const { return FAltFont.get(); }
  void SetAltFont(TFont* Value) { FAltFont->Assign(Value); }
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TColor GetHighlightColor() const { return FHighlightColor; }
  void SetHighlightColor(TColor Value);
  TColor GetHighlightBackgnd() const { return FHighlightBackgnd; }
  void SetHighlightBackgnd(TColor Value);
  bool GetJustified() const { return FJustified; }
  void SetJustified(bool Value);
  int GetLeftMargin() const { return FLeftMargin; }
  void SetLeftMargin(int Value);
  int GetRightMargin() const { return FRightMargin; }
  void SetRightMargin(int Value);
  int GetLeftOrigin() const { return FLeftOrigin; }
  void SetLeftOrigin(int Value);
  int GetTopOrigin() const { return FTopOrigin; }
  void SetTopOrigin(int Value);
  // 0 = automatic (from the font); negative values are refused.
  int GetLineHeight() const { return FLineHeight; }
  void SetLineHeight(int Value);
  bool GetAutoLineHeight() const { return FAutoLineHeight; }
  // Tab distance in space widths; values below 1 are refused.
  int GetTabStops() const { return FTabStops; }
  void SetTabStops(int Value);
  const TLL& GetLines() const { return FLines; }
  int GetMaxWidth() const { return FMaxWidth; }
  int GetSpaceWidth() const { return FSpaceWidth; }
  int GetAccelPos() const { return FAccelPos; }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void WndProc(TMessage& Message) override;

  virtual void Layout();
  virtual void AdjustBounds();
  virtual void TextChanged() {}

protected:
  void Paint() override;

private:
  void FontMetrics();
  bool HasParentWindow() const;
  void Changed(bool Relayout);
  void SelectStyle(HDC DC, uint8_t Style);
  int TabStopWidth() const;
  void PaintLine(HDC DC, int Index, int V);

  std::unique_ptr<TFont> FAltFont;
  std::unique_ptr<TFont> FWorkFont;  // the font of the current style while measuring or painting
  TLL FLines;
  TBorderStyle FBorderStyle = bsNone;
  TColor FHighlightColor = 0;
  TColor FHighlightBackgnd = 0;
  bool FJustified = false;
  int FLeftMargin = 0, FRightMargin = 0, FLeftOrigin = 0, FTopOrigin = 0;
  int FLineHeight = 0;
  bool FAutoLineHeight = true;
  int FTabStops = 8;
  int FMaxWidth = 0;
  int FBaseline = 0;
  int FSpaceWidth = 0;
  int FAccelPos = 1;
  bool FLaidOut = false;
  bool FLaidShowAccel = true, FLaidWordWrap = false;
};
