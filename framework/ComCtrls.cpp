// Track bar, status bar and page control over the common controls library.
#include "framework/ComCtrls.h"
#include "framework/FormsVisual.h"

#include <commctrl.h>

#include <algorithm>

namespace {
void InitCommonControlsOnce() {
  // The static initializer runs once per process. Each CreateParams below calls this before
  // CreateSubClass, so the system window class is registered by the time it is looked up.
  static const bool done = [] {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_WIN95_CLASSES};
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

// Orientation and ticks become window styles here and are read only at creation, which is why
// their setters recreate the window. A tick style other than tsNone and tsAuto adds no flag, and
// neither do tick marks on the default side.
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
  // Without these class styles a resize does not invalidate the whole window, which cuts flicker.
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

// A new window knows nothing of the fields, so all of them are sent again. The range goes before
// the position because the control clamps to its current range: with the default 0 to 100, a
// position of 150 sent first would end up as 100.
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
  // Keeps the user's last position, so that CreateWnd can restore it after RecreateWnd.
  if (FHandle) FPosition = int(SendMessageA(FHandle, TBM_GETPOS, 0, 0));
  TWinControl::DestroyWnd();
}

// While a window exists the control holds the true position, and FPosition is refreshed from it;
// without a window the field alone answers.
int TTrackBar::GetPosition() {
  if (FHandle) FPosition = int(SendMessageA(FHandle, TBM_GETPOS, 0, 0));
  return FPosition;
}

void TTrackBar::SetParams(int APosition, int AMin, int AMax) {
  // A maximum below the minimum is raised to it, then the position is clamped: SetParams(50, 10,
  // 5) gives range 10 to 10 and position 10.
  if (AMax < AMin) AMax = AMin;
  APosition = std::clamp(APosition, AMin, AMax);
  // Compared with the live position before anything is sent. A new range alone raises no event
  // unless it also moves the position.
  bool changed = APosition != GetPosition();
  FMin = AMin;
  FMax = AMax;
  FPosition = APosition;
  if (FHandle) {
    SendMessageA(FHandle, TBM_SETRANGEMIN, FALSE, AMin);
    SendMessageA(FHandle, TBM_SETRANGEMAX, TRUE, AMax);
    SendMessageA(FHandle, TBM_SETPOS, TRUE, APosition);
  }
  // Comes last, so that a handler already sees the new range and position in both the fields and
  // the control.
  if (changed) Changed();
}

void TTrackBar::SetFrequency(int Value) {
  FFrequency = Value;
  // The control uses the frequency only with automatic ticks; in the other styles the value just
  // waits in the field.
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
  // Both ends at 0 stand for no selection. Otherwise the two ends travel in one parameter, 16 bits
  // each.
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

// Handles the scroll notifications of the control. One drag can send several for the same
// position, including one when it ends, so the value is compared with FPosition and OnChange fires
// only on a real move.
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
  // The panel setters skip equal values, since each real change makes the bar rewrite all its
  // parts.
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
  // The list owns the panel. Each one is allocated separately, so the returned pointer survives
  // later additions and stays valid until Delete or Clear destroys the panel.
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
  // Destroys the panel, so pointers to it are dead afterwards, and the later panels move down by
  // one index.
  FItems.erase(FItems.begin() + Index);
  FOwner->UpdatePanels();
}

TStatusPanel* TStatusPanels::GetItem(int Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(ListIndexErrorText(Index));
  return FItems[size_t(Index)].get();
}

// Searches by address, not by content; two panels with the same text are still told apart.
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
  // Turns off the control's own placement at the parent's edge, so that the framework's alignment
  // alone sets the bounds.
  Params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
  TCustomForm* form = ::GetParentForm(this);
  // The grip needs a form that can be resized. This is tested only when the window is created.
  if (FSizeGrip && form && form->GetBorderStyle() == bsSizeable) Params.Style |= SBARS_SIZEGRIP;
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TStatusBar::CreateWnd() {
  TWinControl::CreateWnd();
  // The parts live in the window, so a newly created one has to be filled from FPanels or
  // FSimpleText.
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
  // Outside simple mode the text only waits in FSimpleText; UpdatePanels sends it once the mode is
  // switched on.
  if (FHandle && FSimplePanel) SendMessageA(FHandle, SB_SETTEXTA, 255, LPARAM(Value.c_str()));
}

void TStatusBar::SetSizeGrip(bool Value) {
  if (FSizeGrip == Value) return;
  FSizeGrip = Value;
  RecreateWnd();
}

// Rewrites the whole bar from the fields, in simple mode one text, otherwise the parts with their
// texts. Without a window it does nothing, since CreateWnd calls it again.
void TStatusBar::UpdatePanels() {
  if (!FHandle) return;
  if (FSimplePanel) {
    SendMessageA(FHandle, SB_SIMPLE, TRUE, 0);
    SendMessageA(FHandle, SB_SETTEXTA, 255, LPARAM(FSimpleText.c_str()));
    return;
  }
  SendMessageA(FHandle, SB_SIMPLE, FALSE, 0);
  // Panels after the 64th stay in the list but get no part on the bar.
  int n = std::min(FPanels.GetCount(), 64);
  // Has at least one entry, so an empty panel list still gives one part across the whole bar.
  std::vector<int> edges(size_t(std::max(n, 1)), -1);
  int x = 0;
  for (int i = 0; i < n; ++i) {
    x += FPanels[i]->GetWidth();
    // The control wants right edges, not widths, and -1 runs to the end of the bar. Widths 50, 80
    // and 100 give edges 50, 130 and -1, so the last panel's own width has no effect.
    edges[size_t(i)] = i == n - 1 ? -1 : x;
  }
  SendMessageA(FHandle, SB_SETPARTS, WPARAM(std::max(n, 1)), LPARAM(edges.data()));
  for (int i = 0; i < n; ++i) {
    TStatusPanel* p = FPanels[i];
    // The border kind is combined with the part index in one parameter; 0 is the normal sunken
    // border.
    WPARAM style = p->GetBevel() == pbNone ? SBT_NOBORDERS : p->GetBevel() == pbRaised ? SBT_POPOUT : 0;
    std::string text = p->GetText();
    // The control reads one leading tab as centered and two as right aligned. They go into a local
    // copy, so the panel's own text stays unchanged.
    if (p->GetAlignment() == taCenter) text = "\t" + text;
    else if (p->GetAlignment() == taRightJustify) text = "\t\t" + text;
    SendMessageA(FHandle, SB_SETTEXTA, WPARAM(i) | style, LPARAM(text.c_str()));
  }
}

void TStatusBar::WndProc(TMessage& Message) {
  if (Message.Msg == CM_FONTCHANGED) {
    // The base class deals with the new font first; the panels are written again after that.
    TWinControl::WndProc(Message);
    UpdatePanels();
    return;
  }
  TWinControl::WndProc(Message);
}

// ---- TTabSheet ---------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csAcceptsControls, csClickEvents, csSetCaption, csDoubleClicks};
  FColor = clBtnFace;
  FBrush->SetColor(clBtnFace);
  FVisible = false;  // the page control shows the active page only
}

TTabSheet::~TTabSheet() {
  // RemovePage picks another active page if needed. When the page control goes first it has
  // already cleared FPageControl, and this step is skipped.
  if (FPageControl) FPageControl->RemovePage(this);
}

// The order matters: the old control drops the page while the link to it still stands, then the
// parent changes, and only then does InsertPage list the page and perhaps show it. Passing nullptr
// leaves the page without parent and control.
void TTabSheet::SetPageControl(TPageControl* Value) {
  if (FPageControl == Value) return;
  if (FPageControl) FPageControl->RemovePage(this);
  SetParent(Value);
  if (Value) Value->InsertPage(this);
}

// Counts pages with hidden tabs too, unlike GetTabIndex; -1 without a page control.
int TTabSheet::GetPageIndex() const {
  if (!FPageControl) return -1;
  const auto& pages = FPageControl->FPages;
  return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int Value) {
  if (FPageControl) FPageControl->MovePage(this, Value);
}

void TTabSheet::SetTabVisible(bool Value) {
  if (FTabVisible == Value) return;
  // Set before FindNextPage runs, so that the search can no longer return this page. If no other
  // tab is visible, the result is nullptr and no page is shown.
  FTabVisible = Value;
  if (!FPageControl) return;
  if (!Value && FPageControl->FActivePage == this) FPageControl->ShowPage(FPageControl->FindNextPage(this, true));
  else if (Value && !FPageControl->FActivePage) FPageControl->ShowPage(this);
  FPageControl->UpdateTabs();
}

// The position among visible tabs, which is how the window numbers them. With pages A, B and C and
// B hidden, C has page index 2 but tab index 1, and B gets -1.
int TTabSheet::GetTabIndex() const {
  if (!FPageControl || !FTabVisible) return -1;
  int index = 0;
  for (TTabSheet* p : FPageControl->FPages) {
    if (p == this) return index;
    if (p->FTabVisible) ++index;
  }
  return -1;
}

void TTabSheet::WndProc(TMessage& Message) {
  TWinControl::WndProc(Message);
  // After the base class has handled the message, the tabs are rebuilt to show the new caption.
  if (Message.Msg == CM_TEXTCHANGED && FPageControl) FPageControl->UpdateTabs();
}

// ---- TPageControl ------------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csAcceptsControls, csDoubleClicks};
  SetTabStop(true);
  FWidth = 289;
  FHeight = 193;
  FColor = clBtnFace;
  FBrush->SetColor(clBtnFace);
}

// Clearing each back pointer makes the page destructors skip RemovePage, which would otherwise
// work on a destroyed list.
TPageControl::~TPageControl() {
  // The pages die with the base part of this control; by then our page list is gone.
  for (TTabSheet* p : FPages) p->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

void TPageControl::CreateParams(TCreateParams& Params) {
  InitCommonControlsOnce();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WC_TABCONTROLA);
  // Keeps the tab control from painting over its pages.
  Params.Style |= WS_CLIPCHILDREN;
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TPageControl::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateTabs();
}

TTabSheet* TPageControl::GetPage(int Index) const {
  if (Index < 0 || Index >= GetPageCount()) throw EListError(ListIndexErrorText(Index));
  return FPages[size_t(Index)];
}

// Pages of another control and pages with hidden tabs are ignored; nullptr hides all pages and
// deselects the tabs. Neither OnChanging nor OnChange fires from here, as TCM_SETCURSEL sends no
// change notifications.
void TPageControl::SetActivePage(TTabSheet* Page) {
  if (Page && (Page->FPageControl != this || !Page->FTabVisible)) return;
  ShowPage(Page);
  if (FHandle) SendMessageA(FHandle, TCM_SETCURSEL, WPARAM(Page ? Page->GetTabIndex() : -1), 0);
}

void TPageControl::SetActivePageIndex(int Index) {
  // An index out of range is no error here: it becomes nullptr and leaves no page active.
  SetActivePage(Index >= 0 && Index < GetPageCount() ? FPages[size_t(Index)] : nullptr);
}

// Walks around the list and wraps at the ends. The last of the n steps lands on Current again, so
// it is returned when it is the only visible page, and callers must check for that. With no
// visible tab the result is nullptr.
TTabSheet* TPageControl::FindNextPage(TTabSheet* Current, bool GoForward) const {
  const int n = GetPageCount();
  if (n == 0) return nullptr;
  int start = int(std::find(FPages.begin(), FPages.end(), Current) - FPages.begin());
  // For a page not in the list, the start is chosen so that the first step reaches an end: with 3
  // pages, forward starts at 2 and looks at 0 first, backward starts at 0 and looks at 2 first.
  if (start == n) start = GoForward ? n - 1 : 0;
  int i = start;
  for (int k = 0; k < n; ++k) {
    i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
    if (FPages[size_t(i)]->FTabVisible) return FPages[size_t(i)];
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward) {
  TTabSheet* next = FindNextPage(FActivePage, GoForward);
  // SetActivePage raises no events, so this method asks CanChange before the switch and calls
  // Change after it.
  if (!next || next == FActivePage || !CanChange()) return;
  SetActivePage(next);
  Change();
}

void TPageControl::InsertPage(TTabSheet* Page) {
  FPages.push_back(Page);
  Page->FPageControl = this;
  // The first page with a visible tab becomes active; later ones arrive hidden.
  if (!FActivePage && Page->FTabVisible) ShowPage(Page);
  else Page->SetVisible(false);
  UpdateTabs();
  // UpdateTabs returns early without a window, so the layout is requested here as well.
  Realign();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  auto it = std::find(FPages.begin(), FPages.end(), Page);
  if (it == FPages.end()) return;
  // Chosen before the erase, because the search starts from the page's place in the list. Of A, B
  // and C, removing an active B picks C, and removing an active C wraps to A.
  TTabSheet* next = FActivePage == Page ? FindNextPage(Page, true) : FActivePage;
  FPages.erase(it);
  Page->FPageControl = nullptr;
  // The search came back to the page itself, so no other visible tab is left.
  if (next == Page) next = nullptr;
  // Cleared so that ShowPage does not treat the leaving page, which may be in its destructor, as
  // the old page.
  if (FActivePage == Page) FActivePage = nullptr;
  // While the window around us goes, no page is shown or tab rewritten any more.
  for (TControl* c = this; c; c = c->GetParent())
    if (c->GetComponentState().Contains(csDestroying)) {
      FActivePage = next;
      return;
    }
  if (next != FActivePage) ShowPage(next);
  UpdateTabs();
}

void TPageControl::MovePage(TTabSheet* Page, int Index) {
  auto it = std::find(FPages.begin(), FPages.end(), Page);
  if (it == FPages.end()) return;
  FPages.erase(it);
  // The limit is taken after the erase. With A, B and C, moving A to 5 leaves two pages, clamps to
  // 2 and gives B, C, A; the index is thus the final place.
  Index = std::clamp(Index, 0, GetPageCount());
  FPages.insert(FPages.begin() + Index, Page);
  UpdateTabs();
}

// Builds the tabs anew from the list instead of patching them, so insertion, removal, moving,
// hiding and new captions all share this one path.
void TPageControl::UpdateTabs() {
  if (!FHandle) return;
  SendMessageA(FHandle, TCM_DELETEALLITEMS, 0, 0);
  int index = 0;
  for (TTabSheet* p : FPages) {
    if (!p->FTabVisible) continue;
    std::string text = p->GetText();
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    // The structure wants a writable pointer, hence the local copy. It only has to last through
    // the message, as the control keeps its own text.
    item.pszText = text.data();
    SendMessageA(FHandle, TCM_INSERTITEMA, WPARAM(index++), LPARAM(&item));
  }
  // Deleting the items lost the selection, so it is set again from FActivePage; -1 selects none.
  SendMessageA(FHandle, TCM_SETCURSEL, WPARAM(FActivePage ? FActivePage->GetTabIndex() : -1), 0);
  // A new row of tabs changes the page area.
  Realign();
}

// Switches the pages only: it raises no events and does not select a tab, which is left to the
// callers. The new page is shown before the others are hidden, and nullptr hides them all.
void TPageControl::ShowPage(TTabSheet* Page) {
  TTabSheet* old = FActivePage;
  FActivePage = Page;
  if (Page) {
    Page->BringToFront();
    Page->SetVisible(true);
  }
  for (TTabSheet* p : FPages)
    if (p != Page) p->SetVisible(false);
  // Focus left on a page that is now hidden goes to the tabs.
  if (old && old != Page && old->HandleAllocated()) {
    HWND focus = GetFocus();
    if (focus && (focus == old->GetHandle() || IsChild(old->GetHandle(), focus)) && CanFocus()) SetFocus();
  }
}

// The reverse of GetTabIndex. With B hidden among A, B and C, tab 1 counts down past A and matches
// C. An index of -1 never matches and gives nullptr.
TTabSheet* TPageControl::PageOfTab(int TabIndex) const {
  for (TTabSheet* p : FPages)
    if (p->FTabVisible && TabIndex-- == 0) return p;
  return nullptr;
}

bool TPageControl::CanChange() {
  // Starts as true, so a change is allowed when there is no handler or events are held back.
  bool allow = true;
  if (OnChanging && EventsAllowed()) OnChanging(this, allow);
  return allow;
}

void TPageControl::Change() {
  if (OnChange && EventsAllowed()) OnChange(this);
}

void TPageControl::AdjustClientRect(RECT& Rect) {
  if (FHandle) {
    // FALSE asks for the page area that lies inside the given window rectangle.
    SendMessageA(FHandle, TCM_ADJUSTRECT, FALSE, LPARAM(&Rect));
  } else {
    // Before the window exists: one row of tabs and the frame, corrected once it does.
    Rect.top += 24;
    // A rectangle of 289 by 193 at the origin ends up as left 4, top 28, right 285, bottom 189.
    InflateRect(&Rect, -4, -4);
  }
}

// Sizes are held at 0 or more, since a control smaller than its tabs and frame would give negative
// ones.
void TPageControl::AlignControls(TControl* AControl, RECT& Rect) {
  // Every page fills the page area, hidden ones too, so turning a page lays nothing out.
  for (TTabSheet* p : FPages)
    p->SetBounds(Rect.left, Rect.top, std::max(0, int(Rect.right - Rect.left)), std::max(0, int(Rect.bottom - Rect.top)));
  TWinControl::AlignControls(AControl, Rect);
}

void TPageControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CN_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(Message.LParam);
      if (hdr->code == UINT(TCN_SELCHANGING)) {
        // The answer is inverted for the control: TRUE forbids the change.
        Message.Result = CanChange() ? FALSE : TRUE;
        return;
      }
      if (hdr->code == UINT(TCN_SELCHANGE)) {
        // The control has already moved its selection, so ShowPage is called directly and no tab
        // needs selecting.
        ShowPage(PageOfTab(int(SendMessageA(FHandle, TCM_GETCURSEL, 0, 0))));
        Change();
        Message.Result = 0;
        return;
      }
      break;
    }
    case CM_DIALOGKEY:
      // Ctrl+Tab counts only when the focus is on the tabs or inside a page; otherwise the key
      // goes on to the base class.
      if (WORD(Message.WParam) == VK_TAB && KeyboardShiftState().Contains(ssCtrl) && FHandle) {
        HWND focus = GetFocus();
        if (focus && (focus == FHandle || IsChild(FHandle, focus))) {
          // With Shift held the search runs backward. The key counts as handled even if the page
          // stays the same.
          SelectNextPage(!KeyboardShiftState().Contains(ssShift));
          Message.Result = 1;
          return;
        }
      }
      break;
    default:
      break;
  }
  TWinControl::WndProc(Message);
}
