// Track bar and status bar over the common controls library.
#include "framework/ComCtrls.h"
#include "framework/FormsVisual.h"

#include <commctrl.h>

#include <algorithm>

namespace {
void InitCommonControlsOnce() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    return InitCommonControlsEx(&icc) != FALSE;
  }();
  (void)done;
}
}  // namespace

// ---- TTrackBar ---------------------------------------------------------------------------------

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  SetTabStop(true);
  FWidth = 150;
  FHeight = 45;
  FColor = clBtnFace;
  FBrush->SetColor(clBtnFace);
}

void TTrackBar::CreateParams(TCreateParams& Params) {
  InitCommonControlsOnce();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, TRACKBAR_CLASSA);
  Params.Style |= TBS_ENABLESELRANGE;
  Params.Style |= FOrientation == trVertical ? TBS_VERT : TBS_HORZ;
  if (FTickStyle == tsNone) Params.Style |= TBS_NOTICKS;
  else if (FTickStyle == tsAuto) Params.Style |= TBS_AUTOTICKS;
  if (FTickMarks == tmBoth) Params.Style |= TBS_BOTH;
  else if (FTickMarks == tmTopLeft) Params.Style |= TBS_TOP;
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TTrackBar::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessageA(FHandle, TBM_SETRANGEMIN, FALSE, FMin);
  SendMessageA(FHandle, TBM_SETRANGEMAX, FALSE, FMax);
  SendMessageA(FHandle, TBM_SETTICFREQ, WPARAM(FFrequency), 0);
  SendMessageA(FHandle, TBM_SETLINESIZE, 0, FLineSize);
  SendMessageA(FHandle, TBM_SETPAGESIZE, 0, FPageSize);
  SendMessageA(FHandle, TBM_SETPOS, TRUE, FPosition);
  UpdateSelection();
}

void TTrackBar::DestroyWnd() {
  if (FHandle) FPosition = int(SendMessageA(FHandle, TBM_GETPOS, 0, 0));
  TWinControl::DestroyWnd();
}

int TTrackBar::GetPosition() {
  if (FHandle) FPosition = int(SendMessageA(FHandle, TBM_GETPOS, 0, 0));
  return FPosition;
}

void TTrackBar::SetParams(int APosition, int AMin, int AMax) {
  if (AMax < AMin) AMax = AMin;
  APosition = std::clamp(APosition, AMin, AMax);
  bool changed = APosition != GetPosition();
  FMin = AMin;
  FMax = AMax;
  FPosition = APosition;
  if (FHandle) {
    SendMessageA(FHandle, TBM_SETRANGEMIN, FALSE, AMin);
    SendMessageA(FHandle, TBM_SETRANGEMAX, TRUE, AMax);
    SendMessageA(FHandle, TBM_SETPOS, TRUE, APosition);
  }
  if (changed) Changed();
}

void TTrackBar::SetFrequency(int Value) {
  FFrequency = Value;
  if (FHandle) SendMessageA(FHandle, TBM_SETTICFREQ, WPARAM(Value), 0);
}

void TTrackBar::SetLineSize(int Value) {
  FLineSize = Value;
  if (FHandle) SendMessageA(FHandle, TBM_SETLINESIZE, 0, Value);
}

void TTrackBar::SetPageSize(int Value) {
  FPageSize = Value;
  if (FHandle) SendMessageA(FHandle, TBM_SETPAGESIZE, 0, Value);
}

void TTrackBar::SetSelStart(int Value) {
  FSelStart = Value;
  UpdateSelection();
}

void TTrackBar::SetSelEnd(int Value) {
  FSelEnd = Value;
  UpdateSelection();
}

void TTrackBar::UpdateSelection() {
  if (!FHandle) return;
  if (FSelStart == 0 && FSelEnd == 0) SendMessageA(FHandle, TBM_CLEARSEL, TRUE, 0);
  else SendMessageA(FHandle, TBM_SETSEL, TRUE, MAKELPARAM(FSelStart, FSelEnd));
}

void TTrackBar::SetOrientation(TTrackBarOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  RecreateWnd();
}

void TTrackBar::SetTickMarks(TTickMark Value) {
  if (FTickMarks == Value) return;
  FTickMarks = Value;
  RecreateWnd();
}

void TTrackBar::SetTickStyle(TTickStyle Value) {
  if (FTickStyle == Value) return;
  FTickStyle = Value;
  RecreateWnd();
}

void TTrackBar::Changed() {
  if (OnChange && EventsAllowed()) OnChange(this);
}

void TTrackBar::WndProc(TMessage& Message) {
  if (Message.Msg == CN_HSCROLL || Message.Msg == CN_VSCROLL) {
    int pos = int(SendMessageA(FHandle, TBM_GETPOS, 0, 0));
    if (pos != FPosition) {
      FPosition = pos;
      Changed();
    }
    Message.Result = 0;
    return;
  }
  TWinControl::WndProc(Message);
}

// ---- status panels ----------------------------------------------------------------------------

void TStatusPanel::SetText(const std::string& Value) {
  if (FText == Value) return;
  FText = Value;
  FOwner->UpdatePanels();
}

void TStatusPanel::SetWidth(int Value) {
  if (FWidth == Value) return;
  FWidth = Value;
  FOwner->UpdatePanels();
}

void TStatusPanel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  FOwner->UpdatePanels();
}

void TStatusPanel::SetBevel(TStatusPanelBevel Value) {
  if (FBevel == Value) return;
  FBevel = Value;
  FOwner->UpdatePanels();
}

int TStatusPanel::GetIndex() const { return FOwner->GetPanels()->IndexOf(this); }

TStatusPanel* TStatusPanels::Add() {
  FItems.push_back(std::make_unique<TStatusPanel>(FOwner));
  FOwner->UpdatePanels();
  return FItems.back().get();
}

void TStatusPanels::Clear() {
  FItems.clear();
  FOwner->UpdatePanels();
}

void TStatusPanels::Delete(int Index) {
  if (Index < 0 || Index >= GetCount()) throw EListError(ListIndexErrorText(Index));
  FItems.erase(FItems.begin() + Index);
  FOwner->UpdatePanels();
}

TStatusPanel* TStatusPanels::GetItem(int Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(ListIndexErrorText(Index));
  return FItems[size_t(Index)].get();
}

int TStatusPanels::IndexOf(const TStatusPanel* Panel) const {
  for (int i = 0; i < GetCount(); ++i)
    if (FItems[size_t(i)].get() == Panel) return i;
  return -1;
}

// ---- TStatusBar --------------------------------------------------------------------------------

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  FColor = clBtnFace;
  FBrush->SetColor(clBtnFace);
  FHeight = 19;
  FWidth = 200;
  SetAlign(alBottom);
}

void TStatusBar::CreateParams(TCreateParams& Params) {
  InitCommonControlsOnce();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, STATUSCLASSNAMEA);
  Params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
  TCustomForm* form = ::GetParentForm(this);
  if (FSizeGrip && form && form->GetBorderStyle() == bsSizeable) Params.Style |= SBARS_SIZEGRIP;
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TStatusBar::CreateWnd() {
  TWinControl::CreateWnd();
  UpdatePanels();
}

void TStatusBar::SetSimplePanel(bool Value) {
  if (FSimplePanel == Value) return;
  FSimplePanel = Value;
  if (FHandle) SendMessageA(FHandle, SB_SIMPLE, Value, 0);
  UpdatePanels();
}

void TStatusBar::SetSimpleText(const std::string& Value) {
  if (FSimpleText == Value) return;
  FSimpleText = Value;
  if (FHandle && FSimplePanel) SendMessageA(FHandle, SB_SETTEXTA, 255, LPARAM(Value.c_str()));
}

void TStatusBar::SetSizeGrip(bool Value) {
  if (FSizeGrip == Value) return;
  FSizeGrip = Value;
  RecreateWnd();
}

void TStatusBar::UpdatePanels() {
  if (!FHandle) return;
  if (FSimplePanel) {
    SendMessageA(FHandle, SB_SIMPLE, TRUE, 0);
    SendMessageA(FHandle, SB_SETTEXTA, 255, LPARAM(FSimpleText.c_str()));
    return;
  }
  SendMessageA(FHandle, SB_SIMPLE, FALSE, 0);
  int n = std::min(FPanels.GetCount(), 64);
  std::vector<int> edges(size_t(std::max(n, 1)), -1);
  int x = 0;
  for (int i = 0; i < n; ++i) {
    x += FPanels[i]->GetWidth();
    edges[size_t(i)] = i == n - 1 ? -1 : x;
  }
  SendMessageA(FHandle, SB_SETPARTS, WPARAM(std::max(n, 1)), LPARAM(edges.data()));
  for (int i = 0; i < n; ++i) {
    TStatusPanel* p = FPanels[i];
    WPARAM style = p->GetBevel() == pbNone ? SBT_NOBORDERS : p->GetBevel() == pbRaised ? SBT_POPOUT : 0;
    std::string text = p->GetText();
    if (p->GetAlignment() == taCenter) text = "\t" + text;
    else if (p->GetAlignment() == taRightJustify) text = "\t\t" + text;
    SendMessageA(FHandle, SB_SETTEXTA, WPARAM(i) | style, LPARAM(text.c_str()));
  }
}

void TStatusBar::WndProc(TMessage& Message) {
  if (Message.Msg == CM_FONTCHANGED) {
    TWinControl::WndProc(Message);
    UpdatePanels();
    return;
  }
  TWinControl::WndProc(Message);
}
