/*
 * Computes where a toolbar's children go and keeps them there. The functions in tbex are plain
 * arithmetic on item sizes, and TCustomToolbarEx feeds them: ArrangeControls turns the ordered
 * children into items, lays them out, and moves the controls to the resulting bounds. While a
 * floating border is dragged, SizingStarting builds a list of possible outline sizes,
 * SizingChanging picks one for each mouse position, and SizingEnded stores the chosen wrap width
 * in FFloatRightX, which later layouts read. Separators send changes of their size and mouse
 * presses back to the toolbar that holds them.
 */
#include "toolbars/TBExTlbr.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

// ---- layout rules -------------------------------------------------------------------------------

namespace tbex {

// The thickness runs across the bar, so a vertical bar takes the widest item and a horizontal one
// the highest. Buttons of 23 x 22 give 23 and 22.
int ToolbarThickness(const std::vector<TToolbarItem>& Items, bool Vertical) {
  int t = 8;
  for (const TToolbarItem& i : Items)
    if (!i.Separator) t = std::max(t, Vertical ? i.Width : i.Height);
  return t;
}

// Places whole groups first and splits a group only when it does not fit on a line of its own.
// With three 23 x 22 buttons, a separator of 6 and two more buttons, one floating line is 4 + 69 +
// 6 + 46 + 4 = 129 wide and 2 + 22 + 1 = 25 high. At limit 100 the second group would end at 129,
// so it starts a new line at 2 + 22 + 6 = 30, and the size becomes 77 x 53.
TToolbarLayout LayoutToolbar(const std::vector<TToolbarItem>& Items, BarOrientation Orientation,
                             int FloatRightX, int CrossSize) {
  const bool floating = Orientation == boFloating, vertical = Orientation == boVertical;
  const int lead = floating ? 4 : 0, trail = floating ? 4 : 0, top = floating ? 2 : 0, after = floating ? 1 : 0;
  int limit = INT_MAX;
  if (floating && FloatRightX != 0) {
    int widest = 0;
    for (const TToolbarItem& i : Items)
      if (!i.Separator) widest = std::max(widest, i.Width);
    // The 8 is lead plus trail. With this floor an item at the start of a line fits, so the wrap
    // in the item loop cannot leave an empty line behind.
    limit = std::max(FloatRightX, widest + 8);
  }
  const int T = ToolbarThickness(Items, vertical), S = CrossSize;
  TToolbarLayout out;
  out.Bounds.assign(Items.size(), RECT{});

  // Groups end after each separator.
  std::vector<std::pair<size_t, size_t>> groups;  // [first, last)
  for (size_t i = 0, first = 0; i < Items.size(); ++i)
    if (Items[i].Separator || i + 1 == Items.size()) {
      groups.emplace_back(first, i + 1);
      first = i + 1;
    }

  // cross and along are the current position; extent is the furthest end reached so far, and
  // extentBeforeLast is that value without the most recent item.
  int cross = top, along = lead, extent = lead, extentBeforeLast = lead;
  // Set when a group was split over lines, which makes the next group start on a new line even if
  // it would fit after the remainder.
  bool forced = false;
  long long pendingSep = -1;  // the separator that ended the previous group
  for (size_t g = 0; g < groups.size(); ++g) {
    auto [first, last] = groups[g];
    int groupLength = 0;
    // The closing separator is left out, because it takes no length if the line ends there.
    for (size_t i = first; i < last; ++i)
      if (!Items[i].Separator) groupLength += vertical ? Items[i].Height : Items[i].Width;
    // The sum is widened to long long so that large sizes cannot overflow before they are compared
    // with limit.
    if (floating && (forced || (long long)along + groupLength + trail > limit)) {
      along = lead;
      // The first group has no line before it, so it stays at the top and is only split by the
      // item loop below.
      if (g > 0) cross += T + 6;
      if (pendingSep >= 0) {
        // A separator that ends a line adds no length, and the line breaks after it.
        extent = extentBeforeLast;
        // The separator keeps its place but gets zero width. The toolbar's Paint draws the break
        // instead, in the 6 pixels added between the two lines.
        RECT& r = out.Bounds[size_t(pendingSep)];
        r.right = r.left;
        out.LineBreaks.push_back(TToolbarLineBreak{cross, Items[size_t(pendingSep)].Blank});
      }
      forced = false;
    }
    extent = std::max(extent, along);
    for (size_t i = first; i < last; ++i) {
      const TToolbarItem& it = Items[i];
      int length = it.Separator ? (vertical ? it.SizeVert : it.SizeHorz) : (vertical ? it.Height : it.Width);
      if (floating && !it.Separator && (long long)along + length + trail > limit) {
        along = lead;
        // A wrap inside a group adds no 6 pixel gap and records no line break.
        cross += T;
        forced = true;
      }
      if (it.Separator) {
        out.Bounds[i] = vertical ? RECT{cross, along, cross + S, along + it.SizeVert}
                                 : RECT{along, cross, along + it.SizeHorz, cross + S};
      } else if (vertical) {
        // Centres the item in CrossSize: a width of 23 in 30 leaves 7, and integer division puts 3
        // of it on the left.
        int left = cross + (S - it.Width) / 2;
        out.Bounds[i] = RECT{left, along, left + it.Width, along + it.Height};
      } else {
        int t = cross + (S - it.Height) / 2;
        out.Bounds[i] = RECT{along, t, along + it.Width, t + it.Height};
      }
      along += length;
      // If this item is a separator and the next group wraps, extent goes back to this value, so
      // the separator does not widen the toolbar.
      extentBeforeLast = extent;
      extent = std::max(extent, along);
    }
    pendingSep = Items[last - 1].Separator ? (long long)(last - 1) : -1;
  }
  // An empty toolbar still gets an area to show: 16 x 11 when floating, 8 x 8 when docked.
  if (Items.empty()) extent = lead + 8;
  // The cross size uses T, not S. Items centred in a thicker row do not make the toolbar itself
  // report that thickness.
  int alongSize = extent + trail, crossSize = cross + T + after;
  out.ClientSize = vertical ? SIZE{crossSize, alongSize} : SIZE{alongSize, crossSize};
  return out;
}

// Tries each useful wrap limit from just below the one-line width downwards. For the 129 wide
// example above, limit 128 yields a layout 77 wide, so the limits down to 78 are skipped and 77 is
// the next one laid out.
std::vector<TSnapCandidate> ToolbarSnapCandidates(const std::vector<TToolbarItem>& Items, SIZE Frame) {
  int T = ToolbarThickness(Items, false);
  auto withFrame = [&](SIZE s) { return SIZE{s.cx + Frame.cx, s.cy + Frame.cy}; };
  SIZE one = LayoutToolbar(Items, boFloating, 0, T).ClientSize;
  std::vector<TSnapCandidate> out{TSnapCandidate{withFrame(one), 0}};
  SIZE previous = one;
  int lastWidth = one.cx;
  for (int limit = one.cx - 1; limit >= T + 8; --limit) {
    // A layout that used lastWidth breaks in the same places for each limit between that width and
    // the one tried, so those need no layout.
    if (limit > lastWidth) continue;
    SIZE s = LayoutToolbar(Items, boFloating, limit, T).ClientSize;
    // Only a limit that the lines fill exactly is kept, which makes WrapWidth equal to the client
    // width of its candidate.
    if (s.cx != limit) {
      lastWidth = s.cx;
      continue;
    }
    if (s.cx == previous.cx && s.cy == previous.cy) continue;
    // For each height only the narrowest width remains.
    if (s.cy == previous.cy) out.pop_back();
    // A wrap adds at least T to the height, so the pop above never removes the one-line entry.
    out.push_back(TSnapCandidate{withFrame(s), limit});
    previous = s;
  }
  return out;
}

// Candidates must not be empty, since index 0 is read without a check. Current is an outer size,
// frame included, like the candidates.
TToolbarSnapper::TToolbarSnapper(std::vector<TSnapCandidate> Candidates, bool Vertical, SIZE Current)
    : FCandidates(std::move(Candidates)), FVertical(Vertical) {
  std::stable_sort(FCandidates.begin(), FCandidates.end(),
                   [&](const TSnapCandidate& a, const TSnapCandidate& b) { return Along(a) > Along(b); });
  int current = Vertical ? Current.cy : Current.cx;
  FCurrent = 0;
  // Starts from the candidate nearest to the real size; on a tie the larger one stays.
  for (size_t i = 1; i < FCandidates.size(); ++i)
    if (std::abs(Along(FCandidates[i]) - current) < std::abs(Along(FCandidates[size_t(FCurrent)]) - current))
      FCurrent = int(i);
  int here = Along(FCandidates[size_t(FCurrent)]);
  // The snap range ends one short of the nearest neighbour, so a small move never covers another
  // candidate. A neighbour 8 away reduces 12 to 7.
  if (FCurrent > 0) FSnap = std::min(FSnap, Along(FCandidates[size_t(FCurrent - 1)]) - here - 1);
  if (FCurrent + 1 < int(FCandidates.size()))
    FSnap = std::min(FSnap, here - Along(FCandidates[size_t(FCurrent + 1)]) - 1);
  // Two candidates of equal length would give -1.
  FSnap = std::max(FSnap, 0);
}

// Moving outwards selects the smallest candidate above Distance, moving inwards the largest one
// not above it. With sizes 129, 77 and 54 and 77 current, a first move to 90 gives 129, a first
// move to 60 gives 54, and one to 85 stays at 77 because it is within 12.
const TSnapCandidate& TToolbarSnapper::Choose(int Distance) {
  int current = Along(FCandidates[size_t(FCurrent)]);
  int direction = Distance > current ? 1 : Distance < current ? -1 : 0;
  // FDirection starts at 0, so the first real move counts as a change of direction. A Distance
  // equal to the current size does not.
  bool flipped = direction != 0 && direction != FDirection;
  if (flipped) {
    FDirection = direction;
    FChanged = false;
  }
  // Until the outline moves after a change of direction, a small move stays on the current size.
  if (!FChanged && std::abs(Distance - current) <= FSnap) Distance = current;
  int chosen = -1;
  if (Distance > current) {
    for (int i = int(FCandidates.size()) - 1; i >= 0; --i)
      if (Along(FCandidates[size_t(i)]) > Distance) {
        chosen = i;
        break;
      }
    if (chosen < 0) chosen = 0;
  } else {
    for (int i = 0; i < int(FCandidates.size()); ++i)
      if (Along(FCandidates[size_t(i)]) <= Distance) {
        chosen = i;
        break;
      }
    if (chosen < 0) chosen = int(FCandidates.size()) - 1;
  }
  if (chosen != FCurrent) FChanged = true;
  FCurrent = chosen;
  return FCandidates[size_t(chosen)];
}

}  // namespace tbex

// ---- TCustomToolbarEx ---------------------------------------------------------------------------

TCustomToolbarEx::TCustomToolbarEx(TComponent* AOwner) : TCustomToolWindowEx(AOwner) {
  // Inside a constructor this call reaches the version of this class, not an override in a
  // descendant.
  GetWindowOptions(FInheritedAlign, FCornerSizing, FClipCursor);
}

TCustomToolbarEx::~TCustomToolbarEx() { Destroying(); }

void TCustomToolbarEx::GetWindowOptions(bool& InheritedAlign, bool& CornerSizing, bool& ClipCursorWhileSizing) {
  InheritedAlign = CornerSizing = ClipCursorWhileSizing = false;
}

bool TCustomToolbarEx::ChildControlTransparent(TControl* Control) {
  return dynamic_cast<TToolbarSepEx*>(Control) != nullptr;
}

void TCustomToolbarEx::SetFloatRightX(int Value) {
  if (FFloatRightX == Value) return;
  FFloatRightX = Value;
  // A docked layout ignores the wrap width, so the value is just kept for the next time the
  // toolbar floats.
  if (!GetDocked()) Arrange();
}

void TCustomToolbarEx::ReadPositionData(const TPositionReadIntProc& ReadInteger, void* ExtraData) {
  // Sets the field without arranging. A missing value reads as 0, which means one line.
  FFloatRightX = ReadInteger(GetName(), "FloatRightX", 0, ExtraData);
}

void TCustomToolbarEx::WritePositionData(const TPositionWriteIntProc& WriteInteger, void* ExtraData) {
  WriteInteger(GetName(), "FloatRightX", FFloatRightX, ExtraData);
}

// Controls that remain keep their relative order; children not yet listed go to the end.
void TCustomToolbarEx::SyncOrderList() {
  FOrderList.erase(std::remove_if(FOrderList.begin(), FOrderList.end(),
                                  [&](TControl* c) { return c->GetParent() != this; }),
                   FOrderList.end());
  for (int i = 0; i < GetControlCount(); ++i)
    if (std::find(FOrderList.begin(), FOrderList.end(), GetControl(i)) == FOrderList.end())
      FOrderList.push_back(GetControl(i));
}

void TCustomToolbarEx::SortOrderByPosition() {
  SyncOrderList();
  bool vertical = GetOrientation() == boVertical;
  TList list;
  for (TControl* c : FOrderList) list.Add(c);
  // The comparison function captures nothing, so the orientation reaches it through the data
  // pointer.
  SortListWith(
      &list,
      [](void* a, void* b, void* data) {
        bool v = *static_cast<bool*>(data);
        auto* x = static_cast<TControl*>(a);
        auto* y = static_cast<TControl*>(b);
        return v ? x->GetTop() - y->GetTop() : x->GetLeft() - y->GetLeft();
      },
      &vertical);
  FOrderList.clear();
  for (int i = 0; i < list.GetCount(); ++i) FOrderList.push_back(static_cast<TControl*>(list.Get(i)));
}

void TCustomToolbarEx::InitializeOrdering() { SortOrderByPosition(); }

// At design time the positions decide the order and hidden children count too; at run time the
// stored order holds and hidden children take no space.
std::vector<TControl*> TCustomToolbarEx::CountingChildren() {
  if (IsDesigning())
    SortOrderByPosition();
  else
    SyncOrderList();
  std::vector<TControl*> out;
  for (TControl* c : FOrderList)
    if (c->GetVisible() || IsDesigning()) out.push_back(c);
  return out;
}

// Returns one item per control in the same order, so an index is valid for the controls, the items
// and the layout's Bounds alike.
std::vector<tbex::TToolbarItem> TCustomToolbarEx::Items(const std::vector<TControl*>& Controls, bool) {
  std::vector<tbex::TToolbarItem> items;
  for (TControl* c : Controls) {
    tbex::TToolbarItem it;
    if (auto* sep = dynamic_cast<TToolbarSepEx*>(c)) {
      it.Separator = true;
      it.SizeHorz = sep->GetSizeHorz();
      it.SizeVert = sep->GetSizeVert();
      it.Blank = sep->GetBlank();
    } else {
      it.Width = c->GetWidth();
      it.Height = c->GetHeight();
    }
    items.push_back(it);
  }
  return items;
}

void TCustomToolbarEx::MeasureBarSize(int& Size, BarOrientation Orientation) {
  Size = tbex::ToolbarThickness(Items(CountingChildren(), false), Orientation == boVertical);
}

void TCustomToolbarEx::GetMinClientSize(int& Width, int& Height) { Width = Height = 0; }

void TCustomToolbarEx::ArrangeControls(bool CanMoveControls, BarOrientation, SIZE& NewClientSize, TDockEx* Dock) {
  // The orientation comes from Dock, not from the current state, so a size can be computed for a
  // place the toolbar is not in yet.
  BarOrientation orientation = Dock ? Dock->GetOrientation() : boFloating;
  std::vector<TControl*> controls = CountingChildren();
  std::vector<tbex::TToolbarItem> items = Items(controls, orientation == boVertical);
  int cross = tbex::ToolbarThickness(items, orientation == boVertical);
  // In its present row the toolbar centres its items in the row's size instead of its own
  // thickness.
  if (Dock && GetDocked() && Dock == GetDockedTo()) cross = Dock->RowSize(GetDockRow(), this);
  tbex::TToolbarLayout layout = tbex::LayoutToolbar(items, orientation, FFloatRightX, cross);
  if (CanMoveControls) {
    // Alignment is held off until all children have moved. The catch block keeps the disable and
    // enable calls paired if a move throws.
    DisableAlign();
    try {
      for (size_t i = 0; i < controls.size(); ++i) controls[i]->SetBoundsRect(layout.Bounds[i]);
    } catch (...) {
      EnableAlign();
      throw;
    }
    // Stored only when the controls really move, so that Paint draws breaks that match their
    // positions.
    FLineBreaks = layout.LineBreaks;
    EnableAlign();
  }
  NewClientSize = layout.ClientSize;
  if (IsDesigning()) Invalidate();
}

void TCustomToolbarEx::SizingStarting(int HitCode) {
  FSizingHitCode = HitCode;
  SIZE frame{0, 0};
  AddFloatingFrame(frame, GetResizable());
  auto candidates = tbex::ToolbarSnapCandidates(Items(CountingChildren(), false), frame);
  bool vertical = HitCode == HTTOP || HitCode == HTBOTTOM;
  FSnapper = std::make_unique<tbex::TToolbarSnapper>(std::move(candidates), vertical, SIZE{GetWidth(), GetHeight()});
  // Accepting a drag that never changed the outline then keeps the present wrap width.
  FNotedWrapWidth = FFloatRightX;
}

void TCustomToolbarEx::SizingChanging(RECT& NewRect, const RECT& OldRect) {
  if (!FSnapper) return;
  // The distance runs from the opposite edge, which stays fixed, to the dragged one. Corner hit
  // codes leave NewRect as it is.
  int distance = 0;
  switch (FSizingHitCode) {
    case HTRIGHT: distance = NewRect.right - OldRect.left; break;
    case HTLEFT: distance = OldRect.right - NewRect.left; break;
    case HTBOTTOM: distance = NewRect.bottom - OldRect.top; break;
    case HTTOP: distance = OldRect.bottom - NewRect.top; break;
    default: return;
  }
  const tbex::TSnapCandidate& c = FSnapper->Choose(distance);
  SIZE frame = FloatingFrameSize(GetResizable());
  // Size includes the frame on both sides, so it is taken off twice. The one-line size stores 0
  // rather than its width, so the toolbar remains on one line if items are added later.
  FNotedWrapWidth = c.WrapWidth == 0 ? 0 : c.Size.cx - 2 * frame.cx;
  // Both dimensions come from the candidate: dragging a side also changes the height. The left and
  // top cases anchor the right and bottom edges.
  switch (FSizingHitCode) {
    case HTRIGHT: NewRect = RECT{OldRect.left, OldRect.top, OldRect.left + c.Size.cx, OldRect.top + c.Size.cy}; break;
    case HTLEFT: NewRect = RECT{OldRect.right - c.Size.cx, OldRect.top, OldRect.right, OldRect.top + c.Size.cy}; break;
    case HTBOTTOM: NewRect = RECT{OldRect.left, OldRect.top, OldRect.left + c.Size.cx, OldRect.top + c.Size.cy}; break;
    case HTTOP: NewRect = RECT{OldRect.left, OldRect.bottom - c.Size.cy, OldRect.left + c.Size.cx, OldRect.bottom}; break;
  }
}

void TCustomToolbarEx::SizingEnded(bool Accepted) {
  if (Accepted && FSnapper) FFloatRightX = FNotedWrapWidth;
  // Dropped whether accepted or not; SizingChanging does nothing without it.
  FSnapper.reset();
}

void TCustomToolbarEx::Paint() {
  TCustomToolWindowEx::Paint();
  if (GetDocked()) return;
  TCanvas* c = GetCanvas();
  int w = GetClientWidth();
  for (const tbex::TToolbarLineBreak& b : FLineBreaks) {
    if (b.Blank) continue;
    c->GetPen()->SetStyle(psSolid);
    c->GetPen()->SetColor(clBtnShadow);
    // The two lines fall in the middle of the 6 pixel gap: for a break at 30 the gap is 24 to 29
    // and they are drawn at 26 and 27.
    c->MoveTo(1, b.Top - 4);
    c->LineTo(w - 1, b.Top - 4);
    c->GetPen()->SetColor(clBtnHighlight);
    c->MoveTo(1, b.Top - 3);
    c->LineTo(w - 1, b.Top - 3);
  }
}

void TCustomToolbarEx::WndProc(TMessage& Message) {
  if (Message.Msg == CM_CONTROLLISTCHANGE) {
    auto* c = reinterpret_cast<TControl*>(Message.WParam);
    // Removing the control first, by pointer alone, prevents a second entry when it is being
    // added.
    FOrderList.erase(std::remove(FOrderList.begin(), FOrderList.end(), c), FOrderList.end());
    if (Message.LParam) FOrderList.push_back(c);
    Arrange();
    return;
  }
  TCustomToolWindowEx::WndProc(Message);
}

// ---- TToolbarSepEx ------------------------------------------------------------------------------

TToolbarSepEx::TToolbarSepEx(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetControlStyle(TControlStyle{});
  FWidth = 6;
  FHeight = 6;
}

void TToolbarSepEx::SetParent(TWinControl* AParent) {
  // A null parent is accepted, so a separator can be taken off its toolbar.
  if (AParent && !dynamic_cast<TCustomToolbarEx*>(AParent))
    throw EInvalidOperation("TToolbarSepEx can only be placed on a TToolbarEx");
  TGraphicControl::SetParent(AParent);
}

void TToolbarSepEx::SetBlank(bool Value) {
  if (FBlank == Value) return;
  FBlank = Value;
  Invalidate();
}

void TToolbarSepEx::SetSizeHorz(int Value) {
  if (FSizeHorz == Value) return;
  FSizeHorz = Value;
  if (auto* t = dynamic_cast<TCustomToolbarEx*>(GetParent())) t->Arrange();
}

void TToolbarSepEx::SetSizeVert(int Value) {
  if (FSizeVert == Value) return;
  FSizeVert = Value;
  if (auto* t = dynamic_cast<TCustomToolbarEx*>(GetParent())) t->Arrange();
}

void TToolbarSepEx::Paint() {
  TCanvas* c = GetCanvas();
  // The dotted frame makes even a blank separator visible in the designer.
  if (GetComponentState().Contains(csDesigning)) {
    c->GetPen()->SetStyle(psDot);
    c->GetPen()->SetColor(clBtnShadow);
    c->GetBrush()->SetStyle(bsClear);
    c->Rectangle(RECT{0, 0, FWidth, FHeight});
  }
  auto* t = dynamic_cast<TCustomToolbarEx*>(GetParent());
  if (FBlank || !t) return;
  c->GetPen()->SetStyle(psSolid);
  if (t->GetOrientation() == boVertical) {
    // On a vertical bar the line runs horizontally. With a height of 6 the shadow is at 2 and the
    // highlight at 3.
    int y = FHeight / 2;
    c->GetPen()->SetColor(clBtnShadow);
    c->MoveTo(0, y - 1);
    c->LineTo(FWidth, y - 1);
    c->GetPen()->SetColor(clBtnHighlight);
    c->MoveTo(0, y);
    c->LineTo(FWidth, y);
  } else {
    int x = FWidth / 2;
    c->GetPen()->SetColor(clBtnShadow);
    c->MoveTo(x - 1, 0);
    c->LineTo(x - 1, FHeight);
    c->GetPen()->SetColor(clBtnHighlight);
    c->MoveTo(x, 0);
    c->LineTo(x, FHeight);
  }
}

void TToolbarSepEx::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  // The toolbar gets the press in its own coordinates: X 2 on a separator at left 73 becomes 75.
  if (auto* t = dynamic_cast<TCustomToolbarEx*>(GetParent())) t->MouseDown(Button, Shift, X + FLeft, Y + FTop);
}
