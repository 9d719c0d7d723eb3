/*
 * Paints and lays out panels with nested borders, and builds a toolbar, a status bar and a dock
 * caption painter around them. A panel works out its borders once for layout, in BorderedRect, and
 * once for drawing, in Paint, and the two must take off the same widths. The toolbar arranges its
 * children in PositionControls, which property changes, size messages and alignment all lead to
 * and which is guarded against itself. The status bar keeps its automatic style until
 * BordersChanged reports a change it did not make, and draws its size grip after everything else.
 */
#include "shell/FmPanel.h"

#include <algorithm>

#include "framework/FormsVisual.h"
#include "shell/FmStatus.h"

// ---- framed panel ---------------------------------------------------------------------------

TFmCustomPanel::TFmCustomPanel(TComponent* AOwner) : TCustomPanel(AOwner) {
  SetBevelOuter(bvNone);
  SetBevelInner(bvNone);
  // The caption is not taken from the component's name.
  TControlStyle st = GetControlStyle();
  st.Exclude(csSetCaption);
  SetControlStyle(st);
}

// The last argument is true for the settings that BorderedRect counts, which move the client area,
// and false for those that only change the painting.
void TFmCustomPanel::SetBorderSides(TSides Value) { Store(borderSides_, Value, true); }
void TFmCustomPanel::SetBorderColor(TColor Value) { Store(borderColor_, Value, false); }
void TFmCustomPanel::SetBorderHighlight(TColor Value) { Store(borderHighlight_, Value, false); }
void TFmCustomPanel::SetBorderShadow(TColor Value) { Store(borderShadow_, Value, false); }
void TFmCustomPanel::SetBorderOuter(TFrameStyle Value) { Store(borderOuter_, Value, true); }
void TFmCustomPanel::SetBorderInner(TFrameStyle Value) { Store(borderInner_, Value, true); }
void TFmCustomPanel::SetFlatColor(TColor Value) { Store(flatColor_, Value, false); }
void TFmCustomPanel::SetVerticalAlignment(TFmVerticalAlignment Value) { Store(verticalAlignment_, Value, false); }
void TFmCustomPanel::SetFrameSides(TSides Value) { Store(frameSides_, Value, true); }

void TFmCustomPanel::BordersChanged() { Realign(); }

int TFmCustomPanel::StyleWidth(TFrameStyle Style) const {
  switch (Style) {
    case fsNone: return 0;
    case fsFlat: return 1;
    case fsStatus: case fsPopup: return GetBevelWidth();
    default: return 2;
  }
}

// Works from the outside in. With all sides on, a flat outer border, a border width of 3 and a
// flat inner border, 1 + 1 + 3 + 1 takes 6 off each edge, so 100 by 40 leaves 6, 6, 94, 34. The
// border width applies to all four edges, whatever borderSides_ says.
RECT TFmCustomPanel::BorderedRect(RECT R) const {
  auto shrink = [&R](TSides sides, int by) {
    if (sides.Contains(sdLeft)) R.left += by;
    if (sides.Contains(sdTop)) R.top += by;
    if (sides.Contains(sdRight)) R.right -= by;
    if (sides.Contains(sdBottom)) R.bottom -= by;
  };
  shrink(frameSides_, 1);
  shrink(borderSides_, StyleWidth(borderOuter_));
  InflateRect(&R, -GetBorderWidth(), -GetBorderWidth());
  shrink(borderSides_, StyleWidth(borderInner_));
  return R;
}

void TFmCustomPanel::AdjustClientRect(RECT& Rect) { Rect = BorderedRect(Rect); }

void TFmCustomPanel::Paint() {
  TCanvas* c = GetCanvas();
  RECT r = GetClientRect();
  // Each call returns the rectangle left inside what it drew, so the order of these steps is the
  // order of the borders.
  r = PaintSideLines(c, r, clBlack, frameSides_, clBlack);
  auto border = [&](TFrameStyle style) {
    if (style == fsFlat) r = PaintSideLines(c, r, flatColor_, borderSides_, flatColor_);
    else if (style != fsNone) r = PaintFrameByStyle(c, r, style, borderSides_);
  };
  border(borderOuter_);
  if (GetBorderWidth() > 0) {
    c->GetBrush()->SetColor(borderColor_);
    c->GetBrush()->SetStyle(bsSolid);
    RECT band = r;
    for (int i = 0; i < GetBorderWidth(); ++i) {
      c->FrameRect(band);
      InflateRect(&band, -1, -1);
    }
    r = band;
  }
  border(borderInner_);
  c->GetBrush()->SetColor(GetColor());
  c->GetBrush()->SetStyle(bsSolid);
  c->FillRect(r);
  const std::string text = GetText();
  if (text.empty()) return;
  c->SetFont(GetFont());
  HDC dc = c->GetHandle();
  SetBkMode(dc, TRANSPARENT);
  RECT area = r;
  area.left += 1;
  RECT calc = area;
  const UINT align = GetAlignment() == taLeftJustify ? DT_LEFT
                     : GetAlignment() == taRightJustify ? DT_RIGHT : DT_CENTER;
  // A dry run on a copy: DT_CALCRECT draws nothing and only finds the wrapped height, which the
  // vertical placing needs. An area 40 high with text of 26 is moved down by 7 when centred.
  DrawTextA(dc, text.c_str(), int(text.size()), &calc, DT_WORDBREAK | DT_EXPANDTABS | DT_CALCRECT | align);
  const int h = calc.bottom - calc.top;
  if (verticalAlignment_ == vaCenter) area.top += ((area.bottom - area.top) - h) / 2;
  else if (verticalAlignment_ == vaBottom) area.top = area.bottom - 1 - h;
  area.bottom = area.top + h;
  if (!GetEnabled()) {
    // Disabled text looks engraved: a light copy one pixel down and right goes first, the grey
    // text over it.
    RECT shadow = area;
    OffsetRect(&shadow, 1, 1);
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawTextA(dc, text.c_str(), int(text.size()), &shadow, DT_WORDBREAK | DT_EXPANDTABS | align);
    SetTextColor(dc, ColorToRGB(clGrayText));
  } else {
    SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
  }
  DrawTextA(dc, text.c_str(), int(text.size()), &area, DT_WORDBREAK | DT_EXPANDTABS | align);
}

// When the top is unchanged, it is moved to hold the bottom edge: top 100 and height 20 grown to
// 32 give top 88, and the edge stays at 120. A caller that passes a new top is placing the panel
// itself and is not corrected. Right alignment works the same way with left and width.
void TFmCustomPanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (GetAlign() == alBottom && ATop == GetTop()) ATop += GetHeight() - AHeight;
  if (GetAlign() == alRight && ALeft == GetLeft()) ALeft += GetWidth() - AWidth;
  TCustomPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TFmCustomPanel::WndProc(TMessage& Message) {
  if (Message.Msg == CM_MOUSEENTER && OnMouseEnter) OnMouseEnter(this);
  if (Message.Msg == CM_MOUSELEAVE && OnMouseLeave) OnMouseLeave(this);
  TCustomPanel::WndProc(Message);
  if (Message.Msg != WM_WINDOWPOSCHANGED || !HandleAllocated()) return;
  RECT r;
  ::GetClientRect(GetHandle(), &r);
  const SIZE old = paintedSize_;
  paintedSize_ = SIZE{r.right, r.bottom};
  if (old.cx == r.right && old.cy == r.bottom) return;
  // A caption moves with the size; otherwise only the right and bottom borders, where they
  // stood and where they stand now, need painting again.
  if (fullRepaint_ || !GetText().empty() || old.cx < 0) {
    InvalidateRect(GetHandle(), nullptr, FALSE);
    return;
  }
  const RECT inner = BorderedRect(r);
  const int right = std::max<int>(r.right - inner.right, 1), bottom = std::max<int>(r.bottom - inner.bottom, 1);
  // Growing from 100 to 150 with a right border of 3 repaints from 97 on, which takes in the
  // border where it stood and the new ground. The smaller of the two widths is used so that
  // shrinking covers the new border as well.
  RECT strip{std::min<int>(old.cx, r.right) - right, 0, r.right, r.bottom};
  InvalidateRect(GetHandle(), &strip, FALSE);
  strip = RECT{0, std::min<int>(old.cy, r.bottom) - bottom, r.right, r.bottom};
  InvalidateRect(GetHandle(), &strip, FALSE);
}

std::unique_ptr<TDockTree> TFmCustomPanel::CreateDockManager() {
  SetDoubleBuffered(true);
  return std::make_unique<TFmPanelDockManager>(this);
}

// ---- dock manager ---------------------------------------------------------------------------

TFmPanelDockManager::TFmPanelDockManager(TFmCustomPanel* Panel)
    : TDockTree(Panel), panel_(Panel), font_(std::make_unique<TFont>()) {
  font_->SetName("Arial");
  font_->SetSize(8);
  font_->SetColor(clCaptionText);
}

void TFmPanelDockManager::PaintDockFrame(TCanvas* Canvas, TControl* Control, const RECT& G) {
  if (!panel_->GetShowDockClientCaptions()) return TDockTree::PaintDockFrame(Canvas, Control, G);
  HDC dc = Canvas->GetHandle();
  Canvas->GetBrush()->SetColor(clActiveCaption);
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->FillRect(G);
  RECT close = CloseRectIn(G);
  const std::string text = Control->GetText();
  if (!text.empty()) {
    const bool left = GrabbersOnLeft();
    // Reads upwards along a left bar, ending below the close button.
    HFONT font = left ? CreateRotatedFont(font_.get(), 90) : nullptr;
    HGDIOBJ old = SelectObject(dc, font ? HGDIOBJ(font) : HGDIOBJ(font_->GetHandle()));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(font_->GetColor()));
    // Saved after the font is selected, so RestoreDC takes back the clipping alone. The clipping
    // must be gone before the close button is drawn, since it leaves that area out.
    const int saved = SaveDC(dc);
    RECT clip = left ? RECT{G.left, close.bottom + 1, G.right, G.bottom - 1}
                     : RECT{G.left + 1, G.top, close.left - 1, G.bottom};
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    SIZE ext{};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &ext);
    // The extent is measured as if the text were level, so for turned text ext.cy is its size
    // across the bar: a bar 18 wide and a height of 14 give an offset of 2. The text starts at the
    // bottom and runs up.
    if (left) TextOutA(dc, G.left + (G.right - G.left - ext.cy) / 2, G.bottom - 2, text.c_str(), int(text.size()));
    else TextOutA(dc, G.left + 2, G.top + (G.bottom - G.top - ext.cy) / 2, text.c_str(), int(text.size()));
    RestoreDC(dc, saved);
    SelectObject(dc, old);
    // A font has to be out of the DC before it is deleted. Only the rotated one is made here; the
    // other handle stays with font_.
    if (font) DeleteObject(font);
  }
  DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
}

// ---- spacer ---------------------------------------------------------------------------------

TFmSpacer::TFmSpacer(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(GetLeft(), GetTop(), 8, 25); }

void TFmSpacer::SetGrooved(bool Value) {
  if (grooved_ == Value) return;
  grooved_ = Value;
  Invalidate();
}

void TFmSpacer::SetOrientation(TOrientation Value) {
  if (orientation_ == Value) return;
  orientation_ = Value;
  // Width and height change places, so 8 by 25 becomes 25 by 8. Paint takes the direction of the
  // groove from these and not from orientation_.
  SetBounds(GetLeft(), GetTop(), GetHeight(), GetWidth());
}

void TFmSpacer::Paint() {
  TCanvas* c = GetCanvas();
  const int w = GetWidth(), h = GetHeight();
  if (!grooved_) {
    if (GetComponentState().Contains(csDesigning)) {
      c->GetPen()->SetColor(clBlack);
      c->GetPen()->SetStyle(psDot);
      c->GetBrush()->SetStyle(bsClear);
      c->Rectangle(0, 0, w, h);
    }
    return;
  }
  c->GetPen()->SetStyle(psSolid);
  if (w > h) {
    // A dark line with a light one beside it reads as a groove. For 25 by 8 the lines lie at 4 and
    // 5 and run from 1 to 23, as LineTo leaves out its end point.
    const int y = h / 2;
    c->GetPen()->SetColor(clBtnShadow);
    c->MoveTo(1, y);
    c->LineTo(w - 1, y);
    c->GetPen()->SetColor(clBtnHighlight);
    c->MoveTo(1, y + 1);
    c->LineTo(w - 1, y + 1);
  } else {
    const int x = w / 2;
    c->GetPen()->SetColor(clBtnShadow);
    c->MoveTo(x, 1);
    c->LineTo(x, h - 1);
    c->GetPen()->SetColor(clBtnHighlight);
    c->MoveTo(x + 1, 1);
    c->LineTo(x + 1, h - 1);
  }
}

// ---- toolbar --------------------------------------------------------------------------------

TFmToolbar::TFmToolbar(TComponent* AOwner)
    : TFmCustomPanel(AOwner), background_(std::make_unique<TBitmap>()) {
  background_->OnChange = [this](TObject*) { Invalidate(); };
  SetShowHint(true);
  SetShowDockClientCaptions(false);
  SetFullRepaint(false);
  SetBorderWidth(0);
  SetToolbarAlign(alTop);
}

// The callback holds this, so it is taken off before the bitmap goes.
TFmToolbar::~TFmToolbar() { background_->OnChange = nullptr; }

void TFmToolbar::ApplyAutoStyle() { ApplyAutoStyleFor(GetAlign()); }

void TFmToolbar::ApplyAutoStyleFor(TAlign a) {
  if (!autoStyle_) return;
  SetBorderInner(fsNone);
  SetFrameSides({});
  if (NewStyleControls) {
    // In the new look the divider is a groove on the side the toolbar is docked to. The old look
    // has a border all round and a black line on the opposite side.
    SetBorderOuter(showDivider_ ? fsGroove : fsNone);
    if (a == alLeft) SetBorderSides({sdLeft});
    else if (a == alRight) SetBorderSides({sdRight});
    else if (a == alBottom) SetBorderSides({sdBottom});
    else SetBorderSides({sdTop});
  } else {
    SetBorderOuter(fsPopup);
    SetBorderSides(AllSides);
    if (a == alLeft) SetFrameSides({sdRight});
    else if (a == alRight) SetFrameSides({sdLeft});
    else if (a == alBottom) SetFrameSides({sdTop});
    else SetFrameSides({sdBottom});
  }
}

void TFmToolbar::SetToolbarAlign(TAlign Value) {
  // The style follows the new side before the toolbar moves there.
  ApplyAutoStyleFor(Value);
  // Set before SetAlign, since a SetBounds call coming from there would otherwise see a new side
  // and style it again.
  styledAlign_ = Value;
  SetAlign(Value);
  if (Value == alLeft || Value == alRight) SetWidth(32);
  else SetHeight(32);
}

void TFmToolbar::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (GetAlign() != styledAlign_ && !positioning_) {
    // Aligned anew with SetAlign: the parent is placing it on its new side.
    styledAlign_ = GetAlign();
    ApplyAutoStyle();
    if (styledAlign_ == alLeft || styledAlign_ == alRight) AWidth = 32;
    else AHeight = 32;
  }
  TFmCustomPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TFmToolbar::SetShowDivider(bool Value) {
  if (showDivider_ == Value) return;
  showDivider_ = Value;
  if (NewStyleControls && autoStyle_) SetBorderOuter(Value ? fsGroove : fsNone);
}

void TFmToolbar::SetAutoResize(bool Value) {
  if (autoResize_ == Value) return;
  autoResize_ = Value;
  PositionControls();
}

void TFmToolbar::SetAutoStyle(bool Value) {
  if (autoStyle_ == Value) return;
  autoStyle_ = Value;
  ApplyAutoStyle();
}

void TFmToolbar::SetWrapControls(bool Value) {
  if (wrapControls_ == Value) return;
  wrapControls_ = Value;
  PositionControls();
}

void TFmToolbar::SetOrientation(TOrientation Value) {
  if (orientation_ == Value) return;
  orientation_ = Value;
  // Spacers turn with the toolbar so that their grooves stay across the row.
  for (TControl* c : GetControlList())
    if (auto* s = dynamic_cast<TFmSpacer*>(c)) s->SetOrientation(Value);
  PositionControls();
}

void TFmToolbar::SetRowHeight(int Value) {
  if (rowHeight_ == Value || Value < 1) return;
  rowHeight_ = Value;
  PositionControls();
}

void TFmToolbar::SetMargin(int Value) {
  if (margin_ == Value) return;
  margin_ = Value;
  PositionControls();
}

void TFmToolbar::SetTopMargin(int Value) {
  if (topMargin_ == Value) return;
  topMargin_ = Value;
  PositionControls();
}

// Brings list_ in line with the children without losing a set order: controls that left go out,
// new ones are added at the end. It reads through the stored pointers, so they must be alive;
// Notification takes out the ones being removed.
void TFmToolbar::SyncList() {
  list_.erase(std::remove_if(list_.begin(), list_.end(),
                             [this](TControl* c) { return c->GetParent() != this; }),
              list_.end());
  for (int i = 0; i < GetControlCount(); ++i) {
    TControl* c = GetControl(i);
    if (std::find(list_.begin(), list_.end(), c) == list_.end()) list_.push_back(c);
  }
}

const std::vector<TControl*>& TFmToolbar::GetControlList() {
  SyncList();
  return list_;
}

// Nulls, duplicates and controls of other parents are passed over, and children not named are
// added at the end by SyncList: with children A, B and C, an order of C, C gives C, A, B.
void TFmToolbar::SetControlOrder(const std::vector<TControl*>& Order) {
  list_.clear();
  for (TControl* c : Order)
    if (c && c->GetParent() == this && std::find(list_.begin(), list_.end(), c) == list_.end())
      list_.push_back(c);
  PositionControls();
}

void TFmToolbar::Loaded() {
  TFmCustomPanel::Loaded();
  ApplyAutoStyle();
  // PositionControls does nothing while csLoading is set, so the layout is caught up here, after
  // the inherited call.
  PositionControls();
}

void TFmToolbar::AlignControls(TControl* AControl, RECT& Rect) {
  TFmCustomPanel::AlignControls(AControl, Rect);
  PositionControls();
}

void TFmToolbar::Notification(TComponent* AComponent, TOperation Operation) {
  TFmCustomPanel::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    auto it = std::find(list_.begin(), list_.end(), AComponent);
    if (it != list_.end()) {
      list_.erase(it);
      if (!GetComponentState().Contains(csDestroying)) PositionControls();
    }
  }
}

void TFmToolbar::PositionControls() {
  if (positioning_ || GetComponentState().Contains(csLoading) ||
      GetComponentState().Contains(csDestroying))
    return;
  // Moving children and resizing the toolbar can lead back here through WM_SIZE and AlignControls;
  // the flag cuts those calls off.
  positioning_ = true;
  SyncList();
  const bool horz = orientation_ == orHorizontal;
  const int extent = horz ? GetWidth() : GetHeight();
  int pos = margin_, row = 1, widest = 0;
  bool first = true;
  for (TControl* c : list_) {
    if (!c->GetVisible()) continue;
    const int along = horz ? c->GetWidth() : c->GetHeight();
    const int across = horz ? c->GetHeight() : c->GetWidth();
    // With extent 100, margin 4 and controls 40 long, the third would end at 124, past 96, so it
    // opens row 2. The very first control never wraps, or one longer than the toolbar would leave
    // row 1 empty.
    if (wrapControls_ && !first && pos + along > extent - margin_) {
      widest = std::max(widest, pos);
      pos = margin_;
      ++row;
    }
    first = false;
    // Centres the control in its row: in row 2 with rowHeight_ 28, topMargin_ 3 and a height of
    // 22, 28 + 3 + 14 - 11 gives 34.
    const int cross = (row - 1) * rowHeight_ + (horz ? topMargin_ : margin_) + rowHeight_ / 2 - across / 2;
    if (horz) c->SetBounds(pos, cross, c->GetWidth(), c->GetHeight());
    else c->SetBounds(cross, pos, c->GetWidth(), c->GetHeight());
    pos += along;
  }
  // When the rows run along the docked side, their number sets the thickness: two rows of 28 with
  // a top margin of 3 give 61. When they run across it, widest decides, which is gathered at each
  // wrap, so with a single row such a toolbar keeps its size.
  if (autoResize_) {
    const TAlign a = GetAlign();
    const bool sideways = a == alLeft || a == alRight;
    const int rows = rowHeight_ * row + topMargin_ + 2;
    if (horz) {
      if (sideways && row > 1) SetWidth(margin_ + widest);
      else if (a == alTop || a == alBottom) SetHeight(rows);
    } else {
      if ((a == alTop || a == alBottom) && row > 1) SetHeight(margin_ + widest);
      else if (sideways) SetWidth(rows);
    }
  }
  positioning_ = false;
  // The parent lays itself out again around the new size.
  TWinControl* parent = GetParent();
  if (parent && parent->HandleAllocated()) {
    HWND p = parent->GetHandle();
    // The message repeats the parent's present size and state, so a maximised window is not told
    // that it was restored. It is posted so that it comes after the layout now running.
    const WPARAM kind = IsZoomed(p) ? SIZE_MAXIMIZED : IsIconic(p) ? SIZE_MINIMIZED : SIZE_RESTORED;
    RECT cr;
    ::GetClientRect(p, &cr);
    PostMessageA(p, WM_SIZE, kind, MAKELPARAM(cr.right, cr.bottom));
  }
}

void TFmToolbar::WndProc(TMessage& Message) {
  TFmCustomPanel::WndProc(Message);
  if (Message.Msg == WM_SIZE) PositionControls();
}

void TFmToolbar::Paint() {
  TFmCustomPanel::Paint();
  // Both loops step by the bitmap's size, so an empty one would keep them from ending.
  if (background_->GetEmpty()) return;
  TCanvas* c = GetCanvas();
  RECT r = GetClientRect();
  HDC dc = c->GetHandle();
  const int save = SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  const int bw = background_->GetWidth(), bh = background_->GetHeight();
  for (int y = r.top; y < r.bottom; y += bh)
    for (int x = r.left; x < r.right; x += bw) c->Draw(x, y, background_.get());
  RestoreDC(dc, save);
}

// ---- status bar -----------------------------------------------------------------------------

TFmStatusBar::TFmStatusBar(TComponent* AOwner) : TFmCustomPanel(AOwner) {
  SetAlign(alBottom);
  ApplyAutoStyle();
}

void TFmStatusBar::ApplyAutoStyle() {
  if (!autoStyle_) return;
  applyingStyle_ = true;
  if (NewStyleControls) {
    SetBorderInner(fsNone);
    SetBorderOuter(fsNone);
    SetBorderSides(AllSides);
    SetFrameSides({});
    SetHeight(19);
  } else {
    SetBorderOuter(fsPopup);
    SetBorderSides(AllSides);
    SetFrameSides({sdTop});
    SetHeight(24);
  }
  SetBorderWidth(0);
  applyingStyle_ = false;
}

// A border change made outside ApplyAutoStyle ends the automatic style, so that a later call does
// not undo it. applyingStyle_ marks the bar's own changes.
void TFmStatusBar::BordersChanged() {
  if (!applyingStyle_) autoStyle_ = false;
  TFmCustomPanel::BordersChanged();
}

void TFmStatusBar::SetAutoStyle(bool Value) {
  if (autoStyle_ == Value) return;
  autoStyle_ = Value;
  ApplyAutoStyle();
}

void TFmStatusBar::SetShowSizeGrip(bool Value) {
  if (showSizeGrip_ == Value) return;
  showSizeGrip_ = Value;
  Invalidate();
}

void TFmStatusBar::SetSimpleStatus(bool Value) {
  if (simpleStatus_ == Value) return;
  simpleStatus_ = Value;
  // Hidden at run time so that the caption has the bar to itself; in the designer the controls are
  // left alone. Switching back shows every child, even one that was hidden before.
  if (!GetComponentState().Contains(csDesigning))
    for (int i = 0; i < GetControlCount(); ++i) GetControl(i)->SetVisible(!Value);
  Realign();
  Invalidate();
}

void TFmStatusBar::SetSimpleCaption(const std::string& Value) {
  if (simpleCaption_ == Value) return;
  simpleCaption_ = Value;
  if (simpleStatus_) Invalidate();
}

void TFmStatusBar::AdjustClientRect(RECT& Rect) {
  TFmCustomPanel::AdjustClientRect(Rect);
  if (NewStyleControls) Rect.bottom += 1;
  // Both branches set the top outright, whatever the borders took off.
  if (simpleStatus_) {
    Rect.top = 2;
  } else {
    Rect.top = 1;
    Rect.left -= 1;
    Rect.right += 1;
  }
}

RECT TFmStatusBar::GetGripRect() {
  TCustomForm* form = GetParentForm();
  // An empty rectangle turns off both the drawing and the mouse handling of the grip, as for a
  // maximised form, which has no corner to drag.
  if (!showSizeGrip_ || (form && form->HandleAllocated() && IsZoomed(form->GetHandle())))
    return RECT{};
  // A bar of 300 by 19 without border width gives 287, 6, 300, 19.
  const int w = GetWidth() - GetBorderWidth(), h = GetHeight() - GetBorderWidth();
  return RECT{w - 13, h - 13, w, h};
}

void TFmStatusBar::Paint() {
  TFmCustomPanel::Paint();
  TCanvas* c = GetCanvas();
  if (simpleStatus_) {
    RECT r = GetClientRect();
    RECT inner = PaintFrameByStyle(c, r, fsStatus, AllSides);
    c->SetFont(GetFont());
    c->GetBrush()->SetColor(GetColor());
    c->GetBrush()->SetStyle(bsSolid);
    // Measured on "Pp", which has a tall letter and a descender, so the line stays put whatever
    // the caption says.
    const int y = inner.top + ((inner.bottom - inner.top) - c->TextHeight("Pp")) / 2;
    c->TextRect(inner, inner.left + 2, y, simpleCaption_);
  }
}

void TFmStatusBar::PaintGrip(HDC DC) {
  RECT g = GetGripRect();
  if (IsRectEmpty(&g)) return;
  HBRUSH face = CreateSolidBrush(ColorToRGB(GetColor()));
  FillRect(DC, &g, face);
  DeleteObject(face);
  HPEN light = CreatePen(PS_SOLID, 1, ColorToRGB(clBtnHighlight));
  HPEN shadow = CreatePen(PS_SOLID, 1, ColorToRGB(clBtnShadow));
  HGDIOBJ old = SelectObject(DC, light);
  // Diagonals from the bottom-right corner: one highlight then two shadow lines, three times.
  for (int i = 0; i < 3; ++i) {
    const int d = 4 * i;
    SelectObject(DC, light);
    MoveToEx(DC, g.right - 1, g.top + d, nullptr);
    // For a grip of 287, 6, 300, 19 the first line goes from 299, 6 towards 286, 19; LineTo leaves
    // out the end, so its last pixel is 287, 18.
    LineTo(DC, g.left + d - 1, g.bottom);
    SelectObject(DC, shadow);
    for (int k = 1; k <= 2; ++k) {
      MoveToEx(DC, g.right - 1, g.top + d + k, nullptr);
      LineTo(DC, g.left + d + k - 1, g.bottom);
    }
  }
  // The pens have to be out of the DC before they are deleted.
  SelectObject(DC, old);
  DeleteObject(light);
  DeleteObject(shadow);
}

void TFmStatusBar::WndProc(TMessage& Message) {
  // The grip comes before the controls lying over it, on the screen and under the mouse.
  switch (Message.Msg) {
    case WM_PAINT: {
      // A DC in WParam means the painting was begun elsewhere, so BeginPaint and EndPaint are left
      // to the sender.
      if (Message.WParam) {
        TFmCustomPanel::WndProc(Message);
        PaintGrip(reinterpret_cast<HDC>(Message.WParam));
        return;
      }
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(GetHandle(), &ps);
      // The DC is handed down, so that the panel paints first and the grip can follow on the same
      // DC before EndPaint.
      TMessage inner{WM_PAINT, WPARAM(dc), 0, 0};
      try {
        TFmCustomPanel::WndProc(inner);
      } catch (...) {
        // EndPaint has to match BeginPaint even when the painting throws.
        EndPaint(GetHandle(), &ps);
        throw;
      }
      PaintGrip(dc);
      EndPaint(GetHandle(), &ps);
      Message.Result = 0;
      return;
    }
    case WM_SETCURSOR:
    case WM_LBUTTONDOWN: {
      POINT pt;
      if (Message.Msg == WM_SETCURSOR) {
        // WM_SETCURSOR carries no position, so the cursor is asked for it.
        GetCursorPos(&pt);
        pt = ScreenToClient(pt);
      } else {
        pt = POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      }
      RECT g = GetGripRect();
      if (!PtInRect(&g, pt)) break;
      if (Message.Msg == WM_SETCURSOR) {
        ::SetCursor(LoadCursor(nullptr, IDC_SIZENWSE));
        // A result of 1 ends the cursor handling; otherwise the default could put another cursor
        // back.
        Message.Result = 1;
        return;
      }
      // The form's sizing loop needs the mouse, so the capture is given up first.
      ReleaseCapture();
      if (TCustomForm* form = GetParentForm())
        SendMessageA(form->GetHandle(), WM_SYSCOMMAND, SC_SIZE + 8, 0);
      Message.Result = 0;
      return;
    }
  }
  TFmCustomPanel::WndProc(Message);
}
