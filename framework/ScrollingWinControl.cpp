// Scrolling containers: TControlScrollBar, TScrollingWinControl and TScrollBox.
#include <algorithm>

#include "framework/Controls.h"

// ---- TControlScrollBar -------------------------------------------------------------------------

TControlScrollBar::TControlScrollBar(TScrollingWinControl* Control, TScrollBarKind Kind)
    : FControl(Control), FKind(Kind) {}

int TControlScrollBar::ControlSize() {
  RECT r = FControl->GetClientRect();
  return FKind == sbHorizontal ? r.right - r.left : r.bottom - r.top;
}

bool TControlScrollBar::IsScrollBarVisible() {
  return FVisible && FRange > ControlSize();
}

int TControlScrollBar::GetMaxPosition() { return std::max(0, FRange - ControlSize()); }

void TControlScrollBar::SetMargin(int Value) {
  FMargin = std::max(0, Value);
  FControl->Realign();
}

void TControlScrollBar::SetRange(int Value) {
  FControl->FAutoScroll = false;
  DoSetRange(Value);
}

void TControlScrollBar::DoSetRange(int Value) {
  FRange = std::max(0, Value);
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool Value) {
  FVisible = Value;
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetPosition(int Value) {
  Value = std::clamp(Value, 0, GetMaxPosition());
  if (Value == FPosition) return;
  int delta = FPosition - Value;
  FPosition = Value;
  if (FKind == sbHorizontal) FControl->ScrollBy(delta, 0);
  else FControl->ScrollBy(0, delta);
  if (FControl->HandleAllocated())
    SetScrollPos(FControl->GetHandle(), FKind == sbHorizontal ? SB_HORZ : SB_VERT, FPosition, TRUE);
}

void TControlScrollBar::Update(bool) {
  if (!FControl->HandleAllocated()) return;
  int bar = FKind == sbHorizontal ? SB_HORZ : SB_VERT;
  bool show = IsScrollBarVisible();
  if (!show && FPosition != 0) SetPosition(0);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  if (show) {
    si.nMax = FRange - 1;
    si.nPage = UINT(ControlSize());
    si.nPos = FPosition;
  }
  ShowScrollBar(FControl->GetHandle(), bar, show);
  SetScrollInfo(FControl->GetHandle(), bar, &si, TRUE);
  SetPosition(FPosition);
}

void TControlScrollBar::ScrollMessage(UINT Code, int TrackPos) {
  int page = ControlSize();
  switch (Code) {
    case SB_LINEUP: SetPosition(FPosition - FIncrement); break;
    case SB_LINEDOWN: SetPosition(FPosition + FIncrement); break;
    case SB_PAGEUP: SetPosition(FPosition - page); break;
    case SB_PAGEDOWN: SetPosition(FPosition + page); break;
    case SB_THUMBTRACK: if (FTracking) SetPosition(TrackPos); break;
    case SB_THUMBPOSITION: SetPosition(TrackPos); break;
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(GetMaxPosition()); break;
    default: break;
  }
}

// ---- TScrollingWinControl ----------------------------------------------------------------------

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner)
    : TWinControl(AOwner),
      FHorzScrollBar(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      FVertScrollBar(std::make_unique<TControlScrollBar>(this, sbVertical)) {}

TScrollingWinControl::~TScrollingWinControl() { Destroying(); }

void TScrollingWinControl::SetAutoScroll(bool Value) {
  if (FAutoScroll == Value) return;
  FAutoScroll = Value;
  if (Value) CalcAutoRange();
  else {
    FHorzScrollBar->DoSetRange(0);
    FVertScrollBar->DoSetRange(0);
  }
}

void TScrollingWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateScrollBars();
}

void TScrollingWinControl::CalcAutoRange() {
  if (!FAutoScroll) return;
  int h = 0, v = 0;
  for (int i = 0; i < GetControlCount(); ++i) {
    TControl* c = GetControl(i);
    if (!c->GetVisible()) continue;
    if (c->GetAlign() != alLeft && c->GetAlign() != alRight && c->GetAlign() != alClient &&
        c->GetAlign() != alTop && c->GetAlign() != alBottom) {
      h = std::max(h, c->GetLeft() + c->GetWidth() + FHorzScrollBar->FPosition);
      v = std::max(v, c->GetTop() + c->GetHeight() + FVertScrollBar->FPosition);
    }
  }
  FHorzScrollBar->FRange = h > 0 ? h + FHorzScrollBar->FMargin : 0;
  FVertScrollBar->FRange = v > 0 ? v + FVertScrollBar->FMargin : 0;
  UpdateScrollBars();
}

void TScrollingWinControl::UpdateScrollBars() {
  if (FUpdatingScrollBars || !HandleAllocated()) return;
  FUpdatingScrollBars = true;
  try {
    // Showing one bar narrows the other direction; two rounds settle it.
    for (int i = 0; i < 2; ++i) {
      FHorzScrollBar->Update(false);
      FVertScrollBar->Update(true);
    }
  } catch (...) {
    FUpdatingScrollBars = false;
    throw;
  }
  FUpdatingScrollBars = false;
}

void TScrollingWinControl::AlignControls(TControl* AControl, RECT& Rect) {
  CalcAutoRange();
  RECT r = Rect;
  r.left = -FHorzScrollBar->ScrollPos();
  r.top = -FVertScrollBar->ScrollPos();
  r.right = r.left + std::max(FHorzScrollBar->FRange, int(Rect.right - Rect.left));
  r.bottom = r.top + std::max(FVertScrollBar->FRange, int(Rect.bottom - Rect.top));
  TWinControl::AlignControls(AControl, r);
}

void TScrollingWinControl::ScrollInView(TControl* AControl) {
  if (!AControl || !ContainsControl(AControl)) return;
  RECT r = AControl->GetBoundsRect();
  RECT client = GetClientRect();
  if (r.left < 0) FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition + r.left);
  else if (r.right > client.right)
    FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition + std::min(r.right - client.right, r.left));
  if (r.top < 0) FVertScrollBar->SetPosition(FVertScrollBar->FPosition + r.top);
  else if (r.bottom > client.bottom)
    FVertScrollBar->SetPosition(FVertScrollBar->FPosition + std::min(r.bottom - client.bottom, r.top));
}

namespace {
// The 32-bit thumb position; the message carries only 16 bits of it.
int TrackPosition(HWND Wnd, int Bar) {
  SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(Wnd, Bar, &si);
  return si.nTrackPos;
}
}  // namespace

void TScrollingWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (Message.LParam == 0) {
        bool horz = Message.Msg == WM_HSCROLL;
        int pos = TrackPosition(GetHandle(), horz ? SB_HORZ : SB_VERT);
        (horz ? FHorzScrollBar : FVertScrollBar)->ScrollMessage(LOWORD(Message.WParam), pos);
        Message.Result = 0;
        return;
      }
      break;
    case WM_SIZE:
      TWinControl::WndProc(Message);
      UpdateScrollBars();
      return;
    default:
      break;
  }
  TWinControl::WndProc(Message);
}

// ---- TScrollBox --------------------------------------------------------------------------------

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& Params) {
  TScrollingWinControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) {
    if (GetCtl3D()) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
}
