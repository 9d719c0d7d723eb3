/*
 * Connects components and controls to an image list of a container and decides what to repaint
 * when the list, the bounds or the background behind them changes. A change in the list passes
 * through the change link to the owner's virtual ListChanged, which in the controls leads to
 * ContentChanged and Invalidate. Owners must hand opRemove notices to their link, or it would keep
 * a pointer to a freed list. Background changes travel from parent to child as
 * CM_PLCBACKGROUNDCHANGED, and a graphic child reacts only while it really shows that background.
 */
#include "components/plcctrl.h"

// ---- image link ----

TPLCImageLink::TPLCImageLink(TComponent* Owner, std::function<void()> ListChanged)
    : owner_(Owner), listChanged_(std::move(ListChanged)) {
  link_.OnChange = [this](TObject*) { if (listChanged_) listChanged_(); };
}

// The list holds a plain pointer to link_, so a list that outlives this object must drop it here.
// After Removed list_ is null and nothing is touched.
TPLCImageLink::~TPLCImageLink() {
  if (list_) {
    list_->RemoveChangeLink(&link_);
    list_->RemoveFreeNotification(owner_);
  }
}

// The early return prevents a second registration with the same list. The callback also runs for
// nullptr, so the owner can repaint without images.
void TPLCImageLink::SetList(TPLCCustomImageList* Value) {
  if (list_ == Value) return;
  if (list_) {
    list_->RemoveChangeLink(&link_);
    list_->RemoveFreeNotification(owner_);
  }
  list_ = Value;
  if (list_) {
    list_->AddChangeLink(&link_);
    list_->FreeNotification(owner_);
  }
  if (listChanged_) listChanged_();
}

// Without a list the index is stored silently, and SetList runs the callback later. A negative
// value keeps the old index: 3 followed by -1 stays 3.
void TPLCImageLink::SetListIndex(int Value) {
  if (Value < 0 || Value == listIndex_) return;
  listIndex_ = Value;
  if (list_ && listChanged_) listChanged_();
}

void TPLCImageLink::SetImageIndex(int Value) {
  if (Value < 0 || Value == imageIndex_) return;
  imageIndex_ = Value;
  if (list_ && listChanged_) listChanged_();
}

void TPLCImageLink::Removed(TComponent* AComponent) {
  if (!list_ || AComponent != list_) return;
  list_ = nullptr;  // the list is going; its links are cleared by its destructor
  if (listChanged_) listChanged_();
}

// ---- container component ----

TPLCContainerComponent::TPLCContainerComponent(TComponent* AOwner)
    : TPLCComponent(AOwner), images_(this, [this] { ListChanged(); }) {}

void TPLCContainerComponent::Notification(TComponent* AComponent, TOperation Operation) {
  TPLCComponent::Notification(AComponent, Operation);
  if (Operation == opRemove) images_.Removed(AComponent);
}

// ---- base control ----

TPLCBaseControl::TPLCBaseControl(TComponent* AOwner)
    : TGraphicControl(AOwner), images_(this, [this] { ListChanged(); }) {}

void TPLCBaseControl::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove) images_.Removed(AComponent);
}

void TPLCBaseControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Compared before the base call, because afterwards the getters return the new bounds. Going
  // from 0, 0, 30, 30 to 5, 0, 30, 40 reports 2 | 1 = 3.
  const bool moved = ALeft != GetLeft() || ATop != GetTop();
  const bool sized = AWidth != GetWidth() || AHeight != GetHeight();
  TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (GetComponentState().Contains(csLoading) || (!moved && !sized)) return;
  DoChange((moved ? pcPosition : 0) | (sized ? pcSize : 0));
}

void TPLCBaseControl::DoChange(int Part) {
  if (OnChange) OnChange(this, Part);
}

void TPLCBaseControl::ContentChanged() {
  if (!GetComponentState().Contains(csLoading)) Invalidate();
}

void TPLCBaseControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TPLCBaseControl::MouseExit() {
  if (OnMouseExit) OnMouseExit(this);
}

void TPLCBaseControl::WndProc(TMessage& Message) {
  TGraphicControl::WndProc(Message);
  if (Message.Msg == CM_MOUSEENTER) MouseEnter();
  else if (Message.Msg == CM_MOUSELEAVE) MouseExit();
}

// ---- graphic control ----

TPLCBaseGraphicControl::TPLCBaseGraphicControl(TComponent* AOwner) : TPLCBaseControl(AOwner) {
  // Matches the initial transparent_ = true; SetTransparent(true) would return early and leave the
  // style as it was.
  SetControlStyle(GetControlStyle().Exclude(csOpaque));
  SetBounds(GetLeft(), GetTop(), 30, 30);
}

void TPLCBaseGraphicControl::SetTransparent(bool Value) {
  if (Value == transparent_) return;
  TControlStyle style = GetControlStyle();
  SetControlStyle(Value ? style.Exclude(csOpaque) : style.Include(csOpaque));
  transparent_ = Value;
  Perform(CM_PLCTRANSPARENTCHANGED);
}

// The Transparent property is only a wish. It takes effect under a TPLCCustomControl that has a
// window handle and supports transparency; under any other parent this is false.
bool TPLCBaseGraphicControl::GetTransparentState() {
  auto* parent = dynamic_cast<TPLCCustomControl*>(GetParent());
  return transparent_ && parent && parent->HandleAllocated() && parent->SupportsTransparency();
}

void TPLCBaseGraphicControl::ContentChanged() {
  if (GetComponentState().Contains(csLoading)) return;
  Invalidate();
}

void TPLCBaseGraphicControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_PLCTRANSPARENTCHANGED:
      Invalidate();
      return;
    case CM_PLCBACKGROUNDCHANGED:
      // Goes through the virtual ContentChanged, so a descendant can refresh what it derives from
      // the background before repainting.
      if (!GetComponentState().Contains(csLoading) && GetTransparentState()) ContentChanged();
      return;
    default:
      TPLCBaseControl::WndProc(Message);
  }
}

void TPLCBaseGraphicControl::Paint() {
  if (!GetComponentState().Contains(csDesigning)) return;
  TCanvas* c = GetCanvas();
  c->GetPen()->SetStyle(psDash);
  c->GetPen()->SetColor(clBlack);
  c->GetBrush()->SetStyle(bsClear);
  c->Rectangle(0, 0, GetWidth(), GetHeight());
}

// ---- custom control ----

TPLCCustomControl::TPLCCustomControl(TComponent* AOwner)
    : TCustomControl(AOwner), images_(this, [this] { ListChanged(); }) {
  SetBounds(GetLeft(), GetTop(), 100, 40);
}

void TPLCCustomControl::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove) images_.Removed(AComponent);
}

void TPLCCustomControl::SetTransparent(bool Value) {
  if (Value == transparent_) return;
  transparent_ = Value;
  Invalidate();
}

void TPLCCustomControl::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Without these class styles Windows does not invalidate the whole window on a resize; the
  // WM_SIZE case below does the repainting itself.
  Params.WindowClass.style &= ~(CS_VREDRAW | CS_HREDRAW);
}

void TPLCCustomControl::ContentChanged() {
  // SetPaintingEnabled only stores the flag, so changes made while it was off are not repainted
  // when it is turned on again.
  if (paintingEnabled_) Invalidate();
}

void TPLCCustomControl::PaintParentBackground() {
  const RECT r = GetClientRect();
  // The control's position in its parent is passed along so that the background can be drawn in
  // line with the parent. The base AdjustOrigin returns false, which leads to the plain fill.
  if (IsTransparent() && AdjustOrigin(GetCanvas(), r, 0, POINT{GetLeft(), GetTop()})) return;
  GetCanvas()->GetBrush()->SetStyle(bsSolid);
  GetCanvas()->GetBrush()->SetColor(GetColor());
  GetCanvas()->FillRect(r);
}

void TPLCCustomControl::Paint() {
  if (GetComponentState().Contains(csLoading)) return;
  PaintParentBackground();
  if (GetComponentState().Contains(csDesigning) && CanPaint()) {
    TCanvas* c = GetCanvas();
    c->GetPen()->SetStyle(psDash);
    c->GetBrush()->SetStyle(bsClear);
    c->Rectangle(0, 0, GetWidth(), GetHeight());
  }
}

void TPLCCustomControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      if (IsTransparent()) {
        Message.Result = 1;  // the parent's background shows through
        return;
      }
      break;
    case WM_SIZE:
      // The base class handles the message first, so the repaint works with the new size.
      TCustomControl::WndProc(Message);
      if (IsTransparent()) {
        Repaint();
        NotifyControls(WM_PAINT);
      } else {
        Invalidate();
      }
      return;
    case WM_MOVE:
      TCustomControl::WndProc(Message);
      // A moved transparent control lies over another part of the background, so it and its
      // children must be redrawn; an opaque one looks the same anywhere.
      if (IsTransparent()) {
        Invalidate();
        NotifyControls(CM_PLCBACKGROUNDCHANGED);
      }
      return;
    case WM_SYSCOLORCHANGE:
      if (!IsTransparent()) Invalidate();
      break;
    case CM_PLCBACKGROUNDCHANGED:
      Invalidate();
      // Passes the notice down through nested transparent controls; an opaque control ends the
      // chain, as its children see only its own fill.
      if (IsTransparent()) NotifyControls(CM_PLCBACKGROUNDCHANGED);
      return;
    default:
      break;
  }
  TCustomControl::WndProc(Message);
}
