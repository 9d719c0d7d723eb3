/*
 * Creates three buttons on a panel and places them again whenever its size, alignment or the set
 * of visible buttons changes. ArrangeButtons does all the placing from the panel's current state,
 * so the other methods just change that state and call it. The properties by index go through
 * ButtonOf, which answers null for an unknown index. A click runs from the button through a
 * virtual Click method to the panel's own event.
 */
#include "components/FmDlgBtn.h"

#include "components/FmCommon.h"

namespace {
constexpr int ButtonWidth = 75, ButtonHeight = 25;
// The steps are a button's size plus a gap of 8: 75 + 8 across and 25 + 8 down.
constexpr int RowStep = 83, RowTop = 6;
constexpr int ColumnLeft = 6, ColumnTop = 8, ColumnStep = 33;
}  // namespace

TFmDialogButtons::TFmDialogButtons(TComponent* AOwner) : TCustomPanel(AOwner) {
  SetCaption("");
  SetBevelOuter(bvNone);
  SetHeight(36);
  // The inherited method is called directly because this class's SetAlign reads FOk, which does
  // not exist until CreateButtons has run.
  TControl::SetAlign(alBottom);
  CreateButtons();
  ArrangeButtons();
}

void TFmDialogButtons::CreateButtons() {
  auto make = [this](const char* Caption, void (TFmDialogButtons::*Handler)()) {
    auto* b = new TButton(this);
    b->SetParent(this);
    b->SetBounds(0, 0, ButtonWidth, ButtonHeight);
    b->SetCaption(Caption);
    // The handlers are virtual, so the call through the member pointer reaches an override in a
    // derived class.
    b->OnClick = [this, Handler](TObject*) { (this->*Handler)(); };
    return b;
  };
  FOk = make("OK", &TFmDialogButtons::ClickOk);
  FOk->SetModalResult(mrOk);
  FOk->SetDefault(true);
  FCancel = make("Cancel", &TFmDialogButtons::ClickCancel);
  FCancel->SetModalResult(mrCancel);
  FCancel->SetCancel(true);
  FHelp = make("Help", &TFmDialogButtons::ClickHelp);
  FHelp->SetVisible(false);
}

TButton* TFmDialogButtons::ButtonOf(int Index) const {
  switch (Index) {
    case btnOk: return FOk;
    case btnCancel: return FCancel;
    case btnHelp: return FHelp;
    default: return nullptr;
  }
}

void TFmDialogButtons::ArrangeButtons() {
  // A change of size can lead here while the constructor is still at work, before the buttons
  // exist.
  if (!FOk || !FCancel || !FHelp) return;
  const bool ok = FOk->GetVisible(), cancel = FCancel->GetVisible(), help = FHelp->GetVisible();
  const int n = int(ok) + int(cancel), h = int(help);
  auto place = [](TButton* B, bool Visible, int L, int T) {
    if (Visible)
      B->SetBounds(L, T, ButtonWidth, ButtonHeight);
    else
      B->SetBounds(0, 0, 0, 0);
  };
  const TAlign align = GetAlign();
  if (align == alLeft || align == alRight) {
    place(FOk, ok, ColumnLeft, ColumnTop);
    place(FCancel, cancel, ColumnLeft, ok ? ColumnTop + ColumnStep : ColumnTop);
    place(FHelp, help, ColumnLeft, n * ColumnStep + ColumnTop);
  } else {
    // The row is measured from the right edge. With a width of 300 and OK and Cancel visible, d is
    // 166: OK starts at 134 and Cancel at 217, ending 8 pixels before the edge. Showing Help moves
    // both 83 to the left.
    const int w = GetWidth(), d = (n + h) * RowStep;
    place(FOk, ok, w - d, RowTop);
    place(FCancel, cancel, ok ? w - d + RowStep : w - d, RowTop);
    place(FHelp, help, w - RowStep, RowTop);
  }
}

void TFmDialogButtons::SetAlign(TAlign Value) {
  // A hidden OK button has been given size 0, so the constants stand in for it. Either way a
  // column becomes 83 wide and a row 36 high; other alignments keep the panel's size.
  if (Value == alLeft || Value == alRight)
    SetWidth(FOk->GetWidth() > 0 ? FOk->GetWidth() + 8 : ButtonWidth + 8);
  else if (Value == alTop || Value == alBottom)
    SetHeight(FOk->GetHeight() > 0 ? FOk->GetHeight() + 11 : ButtonHeight + 11);
  TControl::SetAlign(Value);
  ArrangeButtons();
  Invalidate();
}

std::string TFmDialogButtons::GetCaption(int Index) const {
  TButton* b = ButtonOf(Index);
  return b ? b->GetCaption() : std::string();
}

void TFmDialogButtons::SetCaption(int Index, const std::string& Text) {
  if (TButton* b = ButtonOf(Index)) b->SetCaption(Text);
}

bool TFmDialogButtons::GetEnable(int Index) const {
  TButton* b = ButtonOf(Index);
  return b && b->GetEnabled();
}

void TFmDialogButtons::SetEnable(int Index, bool Value) {
  if (TButton* b = ButtonOf(Index)) b->SetEnabled(Value);
}

void TFmDialogButtons::SetShowDivider(bool Value) {
  if (FShowDivider == Value) return;
  FShowDivider = Value;
  Invalidate();
}

bool TFmDialogButtons::GetShowButton(int Index) const {
  TButton* b = ButtonOf(Index);
  return b && b->GetVisible();
}

void TFmDialogButtons::SetShowButton(int Index, bool Value) {
  TButton* b = ButtonOf(Index);
  if (!b || b->GetVisible() == Value) return;
  b->SetVisible(Value);
  ArrangeButtons();
}

// Only raises the event; closing the dialog rests on the modal result given to the button in
// CreateButtons.
void TFmDialogButtons::ClickOk() {
  if (OnClickOk) OnClickOk(this);
}

void TFmDialogButtons::ClickCancel() {
  if (OnClickCancel) OnClickCancel(this);
}

void TFmDialogButtons::ClickHelp() {
  if (OnClickHelp) OnClickHelp(this);
}

void TFmDialogButtons::Loaded() {
  TCustomPanel::Loaded();
  ArrangeButtons();
}

// Alignment resizes the panel before it has a window (and so before any Resize).
void TFmDialogButtons::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Compared before the inherited call overwrites the old size. A mere move needs no new
  // arrangement, as the buttons' positions are relative to the panel.
  const bool sized = AWidth != GetWidth() || AHeight != GetHeight();
  TCustomPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (sized) ArrangeButtons();
}

void TFmDialogButtons::Resize() {
  TCustomPanel::Resize();
  ArrangeButtons();
}

void TFmDialogButtons::Paint() {
  TCustomPanel::Paint();
  if (!FShowDivider) return;
  // The groove lies on the side facing the rest of the dialog: the top for a panel at the bottom,
  // the right for one at the left.
  TSides side;
  switch (GetAlign()) {
    case alTop: side = {sdBottom}; break;
    case alLeft: side = {sdRight}; break;
    case alRight: side = {sdLeft}; break;
    default: side = {sdTop}; break;
  }
  PaintFrameByStyle(GetCanvas(), GetClientRect(), fsGroove, side);
}
