/*
 * Implements the labels in two layers: a base that holds layout settings and a focus partner, and
 * a simple label that measures, paints and can act as a link. Layout setters call the virtual
 * AdjustSize, which the simple label overrides to measure its caption, and Invalidate to request a
 * repaint. Measuring and painting both take their flags from DrawFormat, which keeps the drawn
 * text in step with the computed bounds. Sizing and painting are held back while csLoading is set,
 * and Loaded settles the size afterwards. In link mode a mouse press recolours the text, and Click
 * hands the result of JumpTarget to ShellOpen.
 */
#include "components/plcstdcS.h"

#include <shellapi.h>

#include "components/plcnwgui.h"
#include "framework/Forms.h"
#include "framework/TypInfo.h"

// ---- TPLCBaseLabel ----

TPLCBaseLabel::TPLCBaseLabel(TComponent* AOwner) : TPLCBaseGraphicControl(AOwner) {
  FControlStyle.Include(csReplicatable);
}

// Withdraws the free notification, so the focus control does not keep a pointer to a destroyed
// label.
TPLCBaseLabel::~TPLCBaseLabel() { SetFocusControl(nullptr); }

void TPLCBaseLabel::SetAlignment(TPLCAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  AdjustSize();
  Invalidate();
}

void TPLCBaseLabel::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  AdjustSize();
}

void TPLCBaseLabel::SetShowAccelChar(bool Value) {
  if (FShowAccelChar == Value) return;
  FShowAccelChar = Value;
  Invalidate();
}

void TPLCBaseLabel::SetMultiLine(bool Value) {
  if (FMultiLine == Value) return;
  FMultiLine = Value;
  AdjustSize();
  Invalidate();
}

// The label does not own the control. The free notification keeps the pointer valid: when the
// control goes away, Notification clears the field.
void TPLCBaseLabel::SetFocusControl(TWinControl* Value) {
  if (FFocusControl == Value) return;
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (Value) Value->FreeNotification(this);
}

void TPLCBaseLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TPLCBaseGraphicControl::Notification(AComponent, Operation);
  // The field is cleared directly, because SetFocusControl would call back into a component that
  // is already being removed.
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TPLCBaseLabel::Loaded() {
  TPLCBaseGraphicControl::Loaded();
  // AdjustSize returns at once while csLoading is set, so the size is worked out here, after the
  // inherited call.
  AdjustSize();
}

// The framework has already turned ParentFont off when the label's own font changed.
void TPLCBaseLabel::FontChanged(TFont*) {
  // Loaded measures once when the properties are in, so font changes during loading need neither
  // sizing nor a repaint.
  if (GetComponentState().Contains(csLoading)) return;
  AdjustSize();
  Invalidate();
}

void TPLCBaseLabel::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_FONTCHANGED:
      // The inherited handling finishes before FontChanged, so measuring uses the font as that
      // handling leaves it.
      TPLCBaseGraphicControl::WndProc(Message);
      FontChanged(GetFont());
      return;
    case CM_TEXTCHANGED:
      AdjustSize();
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      // With the caption "&Save", the accelerator S moves the focus to the partner control.
      // Without a partner, or with accelerators switched off, the key goes on to the inherited
      // handler.
      if (FShowAccelChar && FFocusControl && FEnabled && IsAccel(char(Message.WParam), GetCaption())) {
        if (FFocusControl->CanFocus()) FFocusControl->SetFocus();
        // The key counts as handled even when the partner cannot take the focus at the moment.
        Message.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TPLCBaseGraphicControl::WndProc(Message);
}

// ---- TPLCCustomSimpleLabel ----

TPLCCustomSimpleLabel::TPLCCustomSimpleLabel(TComponent* AOwner)
    : TPLCBaseLabel(AOwner), FFont3D(std::make_unique<TPLC3DCaption>()) {
  FFont3D->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(GetLeft(), GetTop(), 65, 17);
}

// The style object outlives this destructor body, so its callback is cut to keep it from
// invalidating a label that is being torn down.
TPLCCustomSimpleLabel::~TPLCCustomSimpleLabel() { FFont3D->OnChange = nullptr; }

UINT TPLCCustomSimpleLabel::DrawFormat() const {
  // Indexed by TPLCAlignment, so the entries must follow the order of that enumeration: three rows
  // from top to bottom, each running left, centre, right. Value 5 gives DT_VCENTER | DT_RIGHT. The
  // 0 entry works for top left because DT_LEFT and DT_TOP are both 0.
  static const UINT align[] = {0,           DT_CENTER,  DT_RIGHT,
                               DT_VCENTER,  DT_VCENTER | DT_CENTER, DT_VCENTER | DT_RIGHT,
                               DT_BOTTOM,   DT_BOTTOM | DT_CENTER,  DT_BOTTOM | DT_RIGHT};
  UINT f = DT_EXPANDTABS | DT_WORDBREAK | align[GetAlignment()];
  if (!GetShowAccelChar()) f |= DT_NOPREFIX;
  if (!GetMultiLine()) f |= DT_SINGLELINE;
  return f;
}

// Measured on the screen, so that painting places the text where auto-size made room for it.
void TPLCCustomSimpleLabel::MeasureText(RECT& Rect) const {
  TCanvas canvas;
  HDC dc = GetDC(nullptr);
  canvas.SetHandle(dc);
  // The vertical flags are masked out because only the extent of the text is wanted here, not its
  // place within the height passed in.
  PLCCalc3DTextRect(&canvas, GetCaption(), FFont3D.get(), DrawFormat() & ~UINT(DT_VCENTER | DT_BOTTOM), 0,
                    GetMultiLine(), GetShowAccelChar(), GetFont(), Rect);
  // The canvas lets go of the screen context before it is released, so it never holds a handle
  // that is no longer valid.
  canvas.SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
}

void TPLCCustomSimpleLabel::AdjustSize() {
  if (!GetAutoSize() || GetComponentState().Contains(csLoading)) return;
  RECT r = GetClientRect();
  // Multi-line text wraps within the current width, so a label without any width is given one
  // pixel to wrap in.
  if (GetMultiLine() && r.right <= 0) r.right = 1;
  MeasureText(r);
  // The top left corner stays put and only the size follows the text: a caption measured as 80 by
  // 13 makes the label 80 by 13.
  SetBounds(FLeft, FTop, r.right - r.left, r.bottom - r.top);
}

void TPLCCustomSimpleLabel::Paint() {
  if (FPainting || GetComponentState().Contains(csLoading)) return;
  FPainting = true;
  // Resets the flag on every way out, including the early return below and an exception. Without
  // it the label would refuse to paint from then on.
  struct Done {
    bool& f;
    ~Done() { f = false; }
  } done{FPainting};
  const std::string text = GetCaption();
  TCanvas* c = GetCanvas();
  RECT r = GetClientRect();
  // With no background and no text there is nothing to draw, so the designer shows a dashed
  // outline to keep the label visible.
  if (GetTransparent() && text.empty()) {
    if (GetComponentState().Contains(csDesigning)) {
      c->GetPen()->SetStyle(psDash);
      c->GetBrush()->SetStyle(bsClear);
      c->Rectangle(r);
    }
    return;
  }
  if (!GetTransparent()) {
    c->GetBrush()->SetColor(FColor);
    c->GetBrush()->SetStyle(bsSolid);
    c->FillRect(r);
  }
  const UINT format = DrawFormat();
  // DrawText honours DT_VCENTER and DT_BOTTOM only together with DT_SINGLELINE. Multi-line text
  // below the top row is therefore measured first, and the rectangle itself is moved into place.
  if (GetMultiLine() && GetAlignment() >= agCenterLeft) {
    RECT calc{r.left, r.top, r.right - 1, r.bottom};
    MeasureText(calc);
    r = PLCAlignRect(GetAlignment(), r, calc.right - calc.left, calc.bottom - calc.top);
  }
  c->GetBrush()->SetColor(FColor);
  c->SetFont(GetFont());
  PLCDraw3DText(c, text, FFont3D.get(), nullptr, FEnabled ? tfEnabled : 0, format, r);
}

void TPLCCustomSimpleLabel::LinkLook() {
  GetFont()->SetColor(FInActiveColor);
  if (FJumpUnderline) GetFont()->SetStyle(GetFont()->GetStyle() + TFontStyles{fsUnderline});
  FClicks = 0;
  if (!GetComponentState().Contains(csDesigning)) SetCursor(crPLCHand);
}

void TPLCCustomSimpleLabel::SetJumpMode(TPLCJumpModes Value) {
  if (FJumpMode == Value) return;
  FJumpMode = Value;
  // Every mode except jmNone gets the link look, jmCustom included. Going back to jmNone sets
  // fixed defaults, black text and the default cursor, not the look from before; during loading
  // that step is skipped, so the font being read is kept.
  if (Value != jmNone) {
    LinkLook();
  } else if (!GetComponentState().Contains(csLoading)) {
    SetCursor(crDefault);
    GetFont()->SetColor(clBlack);
    if (FJumpUnderline) GetFont()->SetStyle(GetFont()->GetStyle() - TFontStyles{fsUnderline});
  }
}

void TPLCCustomSimpleLabel::SetInActiveColor(TColor Value) {
  FInActiveColor = Value;
  if (FUseAsJump) GetFont()->SetColor(Value);
}

void TPLCCustomSimpleLabel::SetJumpUnderline(bool Value) {
  FJumpUnderline = Value;
  if (!FUseAsJump) return;
  TFontStyles s = GetFont()->GetStyle();
  GetFont()->SetStyle(Value ? s + TFontStyles{fsUnderline} : s - TFontStyles{fsUnderline});
}

void TPLCCustomSimpleLabel::ReadUseAsJump(bool Value) {
  FUseAsJump = Value;
  // A stored False only sets the flag and leaves the jump mode as it is.
  if (Value) SetJumpMode(jmInternet);
}

void TPLCCustomSimpleLabel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TPLCBaseLabel::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || FJumpMode == jmNone) return;
  ++FClicks;
  GetFont()->SetColor(FActiveColor);
}

void TPLCCustomSimpleLabel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TPLCBaseLabel::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft && FJumpMode != jmNone && FUseAsJump) GetFont()->SetColor(FInActiveColor);
}

std::string TPLCCustomSimpleLabel::JumpTarget() const {
  // A Jump of only spaces and tabs counts as blank and the caption takes over. A Jump with other
  // text is returned untrimmed. Only in jmInternet mode does a caption containing '@' become a
  // mail target.
  const bool blank = FJump.find_first_not_of(" \t") == std::string::npos;
  if (!blank) return FJump;
  const std::string caption = GetCaption();
  if (FJumpMode == jmInternet && caption.find('@') != std::string::npos) return "mailto:" + caption;
  return caption;
}

INT_PTR TPLCCustomSimpleLabel::ShellOpen(const std::string& Target) {
  return INT_PTR(ShellExecuteA(Application->GetHandle(), nullptr, Target.c_str(), nullptr, nullptr,
                               SW_SHOWNORMAL));
}

void TPLCCustomSimpleLabel::Click() {
  // The inherited click runs first, so a change it makes to Jump, the caption or the mode already
  // counts for this click.
  TPLCBaseLabel::Click();
  if (FJumpMode == jmInternet) {
    // A link that cannot be opened is switched off for good.
    if (ShellOpen(JumpTarget()) <= 32) {
      SetJumpMode(jmNone);
      SetEnabled(false);
    }
  } else if (FJumpMode == jmApplication) {
    ShellOpen(JumpTarget());
  }
}

// ---- published properties ----------------------------------------------------------------------

namespace {
// The names must stay in the order of the TPLCJumpModes declaration, since each stands for the
// ordinal at its position.
const TTypeInfo TypeInfoJumpModes =
    EnumTypeInfo("TPLCJumpModes", {"jmInternet", "jmApplication", "jmNone", "jmCustom"});
// Pairs property names with the getters and setters used in code, so a value set by name gets the
// same resizing and repainting.
const TPublish<TPLCSimpleLabel> PublishPLCSimpleLabel =
    TPublish<TPLCSimpleLabel>("TPLCSimpleLabel", "TControl")
        .Ord("Alignment", &TypeInfoPLCAlignment, &TPLCSimpleLabel::GetAlignment, &TPLCSimpleLabel::SetAlignment)
        .Ord("AutoSize", &TypeInfoBoolean, &TPLCSimpleLabel::GetAutoSize, &TPLCSimpleLabel::SetAutoSize)
        .Obj("Font3D", &TPLCSimpleLabel::GetFont3D, &TPLCSimpleLabel::SetFont3D)
        .Obj("FocusControl", &TPLCSimpleLabel::GetFocusControl, &TPLCSimpleLabel::SetFocusControl)
        .Ord("MultiLine", &TypeInfoBoolean, &TPLCSimpleLabel::GetMultiLine, &TPLCSimpleLabel::SetMultiLine)
        .Ord("ShowAccelChar", &TypeInfoBoolean, &TPLCSimpleLabel::GetShowAccelChar,
             &TPLCSimpleLabel::SetShowAccelChar)
        .Ord("Transparent", &TypeInfoBoolean, &TPLCSimpleLabel::GetTransparent, &TPLCSimpleLabel::SetTransparent)
        .Str("Jump", &TPLCSimpleLabel::GetJump, &TPLCSimpleLabel::SetJump)
        .Ord("ActiveColor", &TypeInfoColor, &TPLCSimpleLabel::GetActiveColor, &TPLCSimpleLabel::SetActiveColor)
        .Ord("InActiveColor", &TypeInfoColor, &TPLCSimpleLabel::GetInActiveColor,
             &TPLCSimpleLabel::SetInActiveColor)
        .Ord("JumpUnderline", &TypeInfoBoolean, &TPLCSimpleLabel::GetJumpUnderline,
             &TPLCSimpleLabel::SetJumpUnderline)
        .Ord("JumpMode", &TypeInfoJumpModes, &TPLCSimpleLabel::GetJumpMode, &TPLCSimpleLabel::SetJumpMode)
        .Method("OnMouseEnter")
        .Method("OnMouseExit");
}  // namespace
