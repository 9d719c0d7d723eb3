/*
 * Replaces the border of an edit control with a frame in a chosen style and draws right-aligned
 * text while the control has no focus. Setters store a value and call RepaintFrame, which makes
 * Windows send WM_NCPAINT; WndProc answers that with PaintFrame. In flat mode UpdateFrame chooses
 * the current style from focus and mouse position, so FFrameStyle is both a property and the
 * result of that choice. The table at the end publishes the properties by name.
 */
#include "components/FmEdit.h"

#include "framework/TypInfo.h"

TFmCustomEdit::TFmCustomEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  // Without this flag the control does not take its component name as its text.
  FControlStyle.Exclude(csSetCaption);
}

TFmCustomEdit::~TFmCustomEdit() = default;

void TFmCustomEdit::SetAlignment(TAlignment Value) {
  // Centring is not kept: it is stored, and read back, as right alignment.
  if (Value == taCenter) Value = taRightJustify;
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TFmCustomEdit::SetColor(TColor Value) {
  TCustomEdit::SetColor(Value);
  // PaintFrame wipes the border in the control's colour, so a new colour has to reach the frame
  // too.
  if (FFrameVisible) RepaintFrame();
}

void TFmCustomEdit::SetFrameColor(TColor Value) {
  if (FFrameColor == Value) return;
  FFrameColor = Value;
  RepaintFrame();
}

void TFmCustomEdit::SetFrameFlat(bool Value) {
  if (FFrameFlat == Value) return;
  FFrameFlat = Value;
  // Switching on brings all sides, the flat style and a visible frame. Switching off leaves these
  // as they are.
  if (Value) {
    FFrameSides = AllSides;
    FFrameStyle = FFrameFlatStyle;
    SetFrameVisible(true);
  }
  RepaintFrame();
}

void TFmCustomEdit::SetFrameFlatStyle(TFrameStyle Value) {
  if (FFrameFlatStyle == Value) return;
  FFrameFlatStyle = Value;
  RepaintFrame();
}

void TFmCustomEdit::SetFrameFocusStyle(TFrameStyle Value) {
  if (FFrameFocusStyle == Value) return;
  FFrameFocusStyle = Value;
  RepaintFrame();
}

void TFmCustomEdit::SetFrameSides(TSides Value) {
  if (FFrameSides == Value) return;
  FFrameSides = Value;
  RepaintFrame();
}

void TFmCustomEdit::SetFrameStyle(TFrameStyle Value) {
  if (FFrameStyle == Value) return;
  // In flat mode this lasts until the next UpdateFrame, which picks one of the two flat-mode
  // styles again.
  FFrameStyle = Value;
  RepaintFrame();
}

void TFmCustomEdit::SetFrameVisible(bool Value) {
  if (FFrameVisible == Value) return;
  FFrameVisible = Value;
  if (Value) SetCtl3D(true);
  // An existing window is made anew to take up the changed border; without one, the values simply
  // wait for its creation.
  if (HandleAllocated()) RecreateWnd();
}

void TFmCustomEdit::RepaintFrame() {
  if (!HandleAllocated()) return;
  // RDW_FRAME adds the non-client area, which plain invalidation leaves out, and takes effect only
  // together with RDW_INVALIDATE. RDW_UPDATENOW has it painted before the call returns.
  RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

void TFmCustomEdit::UpdateFrame(bool SetMouse, bool MouseInside) {
  if (SetMouse) FMouseInside = MouseInside;
  // Focus or the mouse alone is enough: when the mouse leaves a focused edit, the focus style
  // stays. Focus changes pass SetMouse as false to keep the remembered mouse state.
  if (FFrameFlat) FFrameStyle = Focused() || FMouseInside ? FFrameFocusStyle : FFrameFlatStyle;
  RepaintFrame();
}

RECT TFmCustomEdit::GetEditRect() {
  RECT r{0, 0, 0, 0};
  if (HandleAllocated()) ::GetClientRect(FHandle, &r);
  return r;
}

void TFmCustomEdit::DoEnter() {
  UpdateFrame(false, false);
  // Focus decides who paints the text, the edit control itself or PaintRightAligned, so the client
  // area must be drawn again.
  if (FAlignment != taLeftJustify) Invalidate();
  TCustomEdit::DoEnter();
}

void TFmCustomEdit::DoExit() {
  UpdateFrame(false, false);
  if (FAlignment != taLeftJustify) Invalidate();
  TCustomEdit::DoExit();
}

void TFmCustomEdit::PaintFrame() {
  // A window DC has its origin at the window's corner, border included, hence only width and
  // height are taken from the screen rectangle.
  HDC dc = GetWindowDC(FHandle);
  RECT w;
  GetWindowRect(FHandle, &w);
  TCanvas canvas;
  canvas.SetHandle(dc);
  PaintEditFrame(&canvas, w.right - w.left, w.bottom - w.top, FFrameSides, FFrameColor, GetColor(),
                 FFrameStyle);
  // The canvas lets go of the DC before it is released.
  canvas.SetHandle(nullptr);
  ReleaseDC(FHandle, dc);
}

// An unfocused right-aligned edit shows its text against the right edge of its edit rectangle.
void TFmCustomEdit::PaintRightAligned(TMessage& Message) {
  // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(FHandle, &ps);
  TCanvas canvas;
  canvas.SetHandle(dc);
  RECT client;
  ::GetClientRect(FHandle, &client);
  canvas.GetBrush()->SetColor(GetColor());
  canvas.FillRect(client);
  canvas.SetFont(GetFont());
  if (!GetEnabled()) canvas.GetFont()->SetColor(clGrayText);
  canvas.GetBrush()->SetStyle(bsClear);
  const std::string text = GetEditText();
  const RECT r = GetEditRect();
  // With a right edge of 100 and text 40 wide, drawing starts at 58. Text wider than the rectangle
  // starts left of it, so its end stays in view.
  canvas.TextRect(r, r.right - canvas.TextWidth(text) - 2, 2, text);
  canvas.SetHandle(nullptr);
  EndPaint(FHandle, &ps);
  Message.Result = 0;
}

void TFmCustomEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCPAINT:
      // The inherited painting comes first, or it would cover the frame. The message is then
      // finished and must not reach the call at the bottom a second time.
      TCustomEdit::WndProc(Message);
      if (FFrameVisible) {
        PaintFrame();
        Message.Result = 0;
      }
      return;
    case WM_PAINT:
      // While focused, the edit control paints itself, so caret and selection match the text.
      if (FAlignment == taLeftJustify || Focused()) break;
      return PaintRightAligned(Message);
    case WM_SIZE:
      TCustomEdit::WndProc(Message);
      if (FFrameVisible) RepaintFrame();
      return;
    case CM_MOUSEENTER:
      UpdateFrame(true, true);
      if (OnMouseEnter && EventsAllowed()) OnMouseEnter(this);
      break;
    case CM_MOUSELEAVE:
      UpdateFrame(true, false);
      if (OnMouseLeave && EventsAllowed()) OnMouseLeave(this);
      break;
    default: break;
  }
  TCustomEdit::WndProc(Message);
}

namespace {
// The names follow the order of TFrameStyle, since a name's position stands for its value. These
// objects are built from top to bottom, so the type descriptions must stay above the table that
// uses them.
const TTypeInfo FrameStyleInfo =
    EnumTypeInfo("TFrameStyle", {"fsNone", "fsFlat", "fsGroove", "fsBump", "fsLowered",
                                 "fsButtonDown", "fsRaised", "fsButtonUp", "fsStatus", "fsPopup"});
const TTypeInfo SideInfo = EnumTypeInfo("TSide", {"sdLeft", "sdTop", "sdRight", "sdBottom"});
const TTypeInfo SidesInfo = SetTypeInfo("TSides", SideInfo);
// Properties are written through their setters, so a value set by name has the same effects as one
// set in code.
const TPublish<TFmCustomEdit> PublishFmEdit =
    TPublish<TFmCustomEdit>("TFmCustomEdit", "TCustomEdit")
        .Ord("Alignment", &TypeInfoAlignment, &TFmCustomEdit::GetAlignment, &TFmCustomEdit::SetAlignment)
        .Ord("FrameColor", &TypeInfoColor, &TFmCustomEdit::GetFrameColor, &TFmCustomEdit::SetFrameColor)
        .Ord("FrameFlat", &TypeInfoBoolean, &TFmCustomEdit::GetFrameFlat, &TFmCustomEdit::SetFrameFlat)
        .Ord("FrameFlatStyle", &FrameStyleInfo, &TFmCustomEdit::GetFrameFlatStyle,
             &TFmCustomEdit::SetFrameFlatStyle)
        .Ord("FrameFocusStyle", &FrameStyleInfo, &TFmCustomEdit::GetFrameFocusStyle,
             &TFmCustomEdit::SetFrameFocusStyle)
        .Set("FrameSides", &SidesInfo, &TFmCustomEdit::GetFrameSides, &TFmCustomEdit::SetFrameSides)
        .Ord("FrameStyle", &FrameStyleInfo, &TFmCustomEdit::GetFrameStyle, &TFmCustomEdit::SetFrameStyle)
        .Ord("FrameVisible", &TypeInfoBoolean, &TFmCustomEdit::GetFrameVisible,
             &TFmCustomEdit::SetFrameVisible)
        .Ord("UseFrameController", &TypeInfoBoolean, &TFmCustomEdit::GetUseFrameController,
             &TFmCustomEdit::SetUseFrameController);
}  // namespace
