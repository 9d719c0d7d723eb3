/*
 * Turns keystrokes, pastes and text changes into searches through the items of a combo box, and
 * paints a flat frame over the finished control. In the list style keys reach WndProc and go to
 * ListKey; with an edit field they reach EditWndProc, which asks EditKeyDown and EditChar before
 * the edit acts on them. Both ways share searchText_, the part that counts as typed, as opposed to
 * a completed tail that is merely selected. AfterEditMessage catches up once the edit has pasted
 * or cut. Focus and mouse messages go through UpdateFrame, whose redraw returns as WM_PAINT and
 * ends in PaintFrame.
 */
#include "shell/FmCmboBx.h"

#include <algorithm>

#include "framework/TypInfo.h"
#include "shell/FmStatus.h"

namespace {

bool IsPrintable(unsigned ch) { return ch >= 32 && ch <= 255; }

const TPublish<TFmCustomComboBox> PublishFmComboBox =
    TPublish<TFmCustomComboBox>("TFmCustomComboBox", "TComboBox")
        .Ord("FlatButtons", &TypeInfoBoolean, &TFmCustomComboBox::GetFlatButtons,
             &TFmCustomComboBox::SetFlatButtons)
        .Ord("FrameColor", &TypeInfoColor, &TFmCustomComboBox::GetFrameColor,
             &TFmCustomComboBox::SetFrameColor)
        .Ord("FrameFlat", &TypeInfoBoolean, &TFmCustomComboBox::GetFrameFlat,
             &TFmCustomComboBox::SetFrameFlat)
        .Ord("FrameFlatStyle", &TypeInfoFrameStyle, &TFmCustomComboBox::GetFrameFlatStyle,
             &TFmCustomComboBox::SetFrameFlatStyle)
        .Ord("FrameFocusStyle", &TypeInfoFrameStyle, &TFmCustomComboBox::GetFrameFocusStyle,
             &TFmCustomComboBox::SetFrameFocusStyle)
        .Set("FrameSides", &TypeInfoSides, &TFmCustomComboBox::GetFrameSides,
             &TFmCustomComboBox::SetFrameSides)
        .Ord("FrameStyle", &TypeInfoFrameStyle, &TFmCustomComboBox::GetFrameStyle,
             &TFmCustomComboBox::SetFrameStyle)
        .Ord("FrameVisible", &TypeInfoBoolean, &TFmCustomComboBox::GetFrameVisible,
             &TFmCustomComboBox::SetFrameVisible)
        .Ord("UseFrameController", &TypeInfoBoolean, &TFmCustomComboBox::GetUseFrameController,
             &TFmCustomComboBox::SetUseFrameController);

}  // namespace

TFmCustomComboBox::TFmCustomComboBox(TComponent* AOwner)
    : TComboBox(AOwner), searchTimer_(std::make_unique<TTimer>(nullptr)) {
  searchTimer_->SetEnabled(false);
  searchTimer_->SetInterval(1500);
  // A pause in list-style typing starts a new search.
  searchTimer_->OnTimer = [this](TObject*) {
    // A Click or Change handler may pump messages in the middle of a key; a tick must not wipe the
    // text that key is still being added to.
    if (typing_) return;
    searchTimer_->SetEnabled(false);
    searchText_.clear();
  };
}

TFmCustomComboBox::~TFmCustomComboBox() { searchTimer_->SetEnabled(false); }

void TFmCustomComboBox::CreateWnd() {
  TComboBox::CreateWnd();
  // The width belongs to the window, so it is sent again whenever the window is created anew. With
  // 0 nothing is sent and the list keeps its default width.
  if (dropDownWidth_ > 0) SendMessageA(FHandle, CB_SETDROPPEDWIDTH, WPARAM(dropDownWidth_), 0);
}

void TFmCustomComboBox::SetDropDownWidth(int Value) {
  if (dropDownWidth_ == Value) return;
  dropDownWidth_ = Value;
  if (HandleAllocated()) SendMessageA(FHandle, CB_SETDROPPEDWIDTH, WPARAM(std::max(Value, 0)), 0);
}

void TFmCustomComboBox::SetFlatButtons(bool Value) { Store(flatButtons_, Value); }
void TFmCustomComboBox::SetFrameColor(TColor Value) { Store(frameColor_, Value); }
void TFmCustomComboBox::SetFrameFlatStyle(TFrameStyle Value) { Store(frameFlatStyle_, Value); }
void TFmCustomComboBox::SetFrameFocusStyle(TFrameStyle Value) { Store(frameFocusStyle_, Value); }
void TFmCustomComboBox::SetFrameSides(TSides Value) { Store(frameSides_, Value); }
void TFmCustomComboBox::SetFrameStyle(TFrameStyle Value) { Store(frameStyle_, Value); }

void TFmCustomComboBox::SetFrameFlat(bool Value) {
  // Flat mode needs a visible frame on all sides and starts from the idle style; from then on
  // UpdateFrame picks the style. Switching it off leaves the frame as it is.
  if (Value) {
    SetFrameVisible(true);
    frameSides_ = AllSides;
    frameStyle_ = frameFlatStyle_;
  }
  Store(frameFlat_, Value);
}

void TFmCustomComboBox::SetFrameVisible(bool Value) {
  if (frameVisible_ == Value) return;
  frameVisible_ = Value;
  if (Value) SetParentCtl3D(false);
  SetCtl3D(!Value);
  Invalidate();
}

int TFmCustomComboBox::GetSelStart() {
  DWORD start = 0;
  SendMessageA(GetHandle(), CB_GETEDITSEL, WPARAM(&start), 0);
  return int(start);
}

int TFmCustomComboBox::GetSelLength() {
  DWORD start = 0, end = 0;
  SendMessageA(GetHandle(), CB_GETEDITSEL, WPARAM(&start), LPARAM(&end));
  return int(end) - int(start);
}

void TFmCustomComboBox::SetSelStart(int Value) {
  SendMessageA(GetHandle(), CB_SETEDITSEL, 0, MAKELPARAM(Value, Value));
}

void TFmCustomComboBox::SetSelLength(int Value) {
  const int start = GetSelStart();
  SendMessageA(GetHandle(), CB_SETEDITSEL, 0, MAKELPARAM(start, start + Value));
}

// Begins at the first item, ignores case and takes an item that starts with Text. Without one it
// returns CB_ERR, which is -1, so callers test for a negative index.
int TFmCustomComboBox::FindItem(const std::string& Text) {
  return int(SendMessageA(GetHandle(), CB_FINDSTRING, WPARAM(-1), LPARAM(Text.c_str())));
}

void TFmCustomComboBox::InvalidKey() {
  if (beepOnInvalidKey_) MessageBeep(0);
}

void TFmCustomComboBox::Match() {
  if (OnMatch && EventsAllowed()) OnMatch(this);
}

void TFmCustomComboBox::CloseUp() {
  if (OnCloseUp && EventsAllowed()) OnCloseUp(this);
}

// WndProc does not call MatchText while updatingText_ is set; otherwise the text put in here would
// be completed again at once.
void TFmCustomComboBox::SetEditTextQuietly(const std::string& Text) {
  updatingText_ = true;
  SetWindowTextA(GetHandle(), Text.c_str());
  updatingText_ = false;
}

// Serves the list style. A miss leaves the selected item and searchText_ alone, so after "ab" a
// wrong third letter is dropped and the next key still extends "ab".
bool TFmCustomComboBox::SearchList(const std::string& Text) {
  const int i = FindItem(Text);
  if (i < 0) {
    InvalidKey();
    return false;
  }
  SetItemIndex(i);
  searchText_ = Text;
  Click();
  Change();
  return true;
}

bool TFmCustomComboBox::AutoComplete(const std::string& Text) {
  if (Text.empty()) return false;
  const int i = FindItem(Text);
  if (i < 0) return false;
  updatingText_ = true;
  SetItemIndex(i);
  updatingText_ = false;
  Click();
  Change();
  const int typed = int(Text.size());
  // Selecting the item has replaced the whole text, so the selection is set only now. For "ap" and
  // the item "apple" the caret goes to 2 and 3 characters are selected, and the next key
  // overwrites "ple". The item is read by index after Click and Change, so their handlers must
  // leave it in place.
  SetSelStart(typed);
  SetSelLength(int(GetItems()->Get(i).size()) - typed);
  Match();
  return true;
}

void TFmCustomComboBox::ResetBox() {
  updatingText_ = true;
  SetItemIndex(-1);
  updatingText_ = false;
  searchText_.clear();
  Click();
  Change();
}

// The silent counterpart of AutoComplete: it takes the text from the box itself and does not call
// Click, Change or Match. Without a match the text stays and counts as typed.
void TFmCustomComboBox::MatchText() {
  if (GetStyle() != csDropDown) return;
  searchText_ = GetText();
  if (searchText_.empty()) return;
  const int i = FindItem(searchText_);
  if (i < 0) return;
  const int typed = int(searchText_.size());
  updatingText_ = true;
  SetItemIndex(i);
  updatingText_ = false;
  SetSelStart(typed);
  SetSelLength(int(GetItems()->Get(i).size()) - typed);
}

// Typing in the list style: letters typed in quick succession search together.
bool TFmCustomComboBox::ListKey(TMessage& Message) {
  // Virtual key codes and characters overlap, VK_LEFT being the code of '%', so the two messages
  // are told apart before any code is compared. Moving keys end the search but still go on to the
  // list.
  if (Message.Msg == WM_KEYDOWN) {
    switch (Message.WParam) {
      case VK_ESCAPE: case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
      case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
        searchText_.clear();
        break;
    }
    return false;
  }
  const unsigned ch = unsigned(Message.WParam) & 0xFF;
  if (ch == VK_BACK) {
    if (searchText_.empty()) {
      InvalidKey();
      return true;
    }
    // "app" shrinks to "ap" and is searched again; with nothing left the first item is selected.
    searchText_.pop_back();
    if (searchText_.empty()) {
      SetItemIndex(0);
      Click();
      Change();
    } else {
      SearchList(searchText_);
    }
    return true;
  }
  if (ch == VK_ESCAPE) {
    SetItemIndex(0);
    Click();
    Change();
    return true;
  }
  if (IsPrintable(ch)) {
    typing_ = true;
    SearchList(searchText_ + char(ch));
    // Off and on restarts the interval, so the pause counts from the end of this key, whether or
    // not it found an item.
    searchTimer_->SetEnabled(false);
    searchTimer_->SetEnabled(true);
    typing_ = false;
    return true;
  }
  return false;
}

bool TFmCustomComboBox::EditKeyDown(TMessage& Message) {
  const std::string text = GetText();
  switch (Message.WParam) {
    case VK_PRIOR: case VK_NEXT: case VK_UP: case VK_DOWN:
      searchText_.clear();
      return false;
    case VK_END: case VK_HOME: case VK_LEFT: case VK_RIGHT:
      searchText_ = text;
      return false;
    case VK_INSERT:
      if (KeyboardShiftState().Contains(ssShift)) rematchPending_ = true;
      return !allowEdit_;
    case VK_DELETE: {
      const int start = GetSelStart(), len = GetSelLength();
      // Without free editing a deletion may only empty the box, since a smaller one could leave
      // text that begins no item.
      if (!allowEdit_ && !(start == 0 && len >= int(text.size()))) return true;
      searchText_ = text;
      // Mirrors what the edit is about to do: in "apple" with start 2, a selection of 3 leaves
      // "ap" and a bare caret leaves "aple".
      if (start < int(searchText_.size())) searchText_.erase(size_t(start), size_t(std::max(len, 1)));
      return false;
    }
  }
  return false;
}

bool TFmCustomComboBox::EditChar(TMessage& Message) {
  unsigned ch = unsigned(Message.WParam) & 0xFF;
  if (ch == VK_BACK) {
    if (searchText_.empty()) {
      InvalidKey();
      return true;
    }
    std::string t = searchText_;
    const int n = int(t.size());
    const int start = std::min(GetSelStart(), n), len = GetSelLength();
    // Typed "app" shown as "apple" has its selection at 3, the end of the typed text, so Backspace
    // takes the last typed letter and not just the tail: "ap" is completed afresh. A caret inside
    // the typed text deletes there, and only if free editing is allowed.
    if (start < n) {
      if (allowEdit_) {
        if (len > 0) t.erase(size_t(start), size_t(std::min(len, n - start)));
        else if (start > 0) t.erase(size_t(start - 1), 1);
      }
    } else {
      t.erase(size_t(n - 1), 1);
    }
    Change();
    if (t.empty()) {
      ResetBox();
      return false;
    }
    searchText_ = t;
    return AutoComplete(t);
  }
  if (ch == 22 || ch == 24) {  // Ctrl+V, Ctrl+X
    if (!allowEdit_) return true;
    rematchPending_ = true;
    return false;
  }
  if (ch == VK_ESCAPE) {
    ResetBox();
    return true;
  }
  if (!IsPrintable(ch)) return false;
  char key = char(ch);
  // WM_CHAR does not go on to the inherited EditWndProc, so KeyPress is called from here. It may
  // swap the key, or set it to 0 to swallow it.
  KeyPress(key);
  // Goes through unsigned char because a plain char may be signed: 0xE9 would become -23 and fall
  // outside the printable range.
  ch = static_cast<unsigned char>(key);
  if (!IsPrintable(ch)) return ch == 0;
  Message.WParam = ch;
  const std::string text = GetText();
  const int start = GetSelStart(), len = GetSelLength();
  if (GetStyle() == csDropDown && GetMaxLength() > 0 && int(text.size()) >= GetMaxLength() && len == 0) {
    MessageBeep(0);
    return true;
  }
  const std::string before = searchText_;
  std::string t = searchText_;
  // The selection may start beyond the typed text, hence the clamps. With "ap" typed and "ple"
  // selected, at is 2, nothing is erased, and the key p gives "app".
  const int at = std::min(start, int(t.size()));
  // The key replaces what is selected of the typed text.
  if (len > 0) t.erase(size_t(at), size_t(std::min(len, int(t.size()) - at)));
  const std::string old = t;
  t.insert(size_t(at), 1, char(ch));
  searchText_ = t;
  Change();
  // The item's text is in the edit by now and contains the key, so the edit must not insert it
  // again.
  if (AutoComplete(t)) return true;
  if (allowEdit_) {
    // The edit inserts the key into what was typed, without the selection and the completed tail.
    SetEditTextQuietly(old);
    SetSelStart(at);
    return false;
  }
  InvalidKey();
  searchText_ = before;
  return true;
}

bool TFmCustomComboBox::MouseWheel(TMessage& Message) {
  const int delta = GET_WHEEL_DELTA_WPARAM(Message.WParam);
  if (GetDroppedDown()) {
    UINT lines = 3;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const int top = int(SendMessageA(GetHandle(), CB_GETTOPINDEX, 0, 0));
    const int step = delta > 0 ? -int(lines) : int(lines);
    SendMessageA(GetHandle(), CB_SETTOPINDEX, WPARAM(std::max(0, top + step)), 0);
  } else {
    const int count = GetItems()->GetCount();
    // The upper bound is held at 0 for an empty list because std::clamp needs ordered bounds. With
    // no item selected, index -1, either direction lands on the first item.
    const int i = std::clamp(GetItemIndex() + (delta > 0 ? -1 : 1), 0, std::max(count - 1, 0));
    if (count > 0 && i != GetItemIndex()) {
      SetItemIndex(i);
      Click();
      Change();
    }
  }
  Message.Result = 0;
  return true;
}

void TFmCustomComboBox::EditWndProc(TMessage& Message, bool& Handled) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
      TComboBox::EditWndProc(Message, Handled);
      if (!Handled) Handled = EditKeyDown(Message);
      return;
    case WM_CHAR:
      Handled = EditChar(Message);
      return;
    case WM_CUT:
      if (!allowEdit_) { Handled = true; return; }
      MatchText();
      return;
    case WM_PASTE:
      if (!allowEdit_) Handled = true;
      return;
    case WM_SETFOCUS:
      // What the box shows is what was typed: editing goes on from there.
      searchText_ = GetText();
      UpdateFrame(false, true);
      return;
    case WM_KILLFOCUS:
      searchText_.clear();
      // The edit of a combo box shows its selection always; without the focus it shows none.
      SendMessageA(GetEditHandle(), EM_SETSEL, WPARAM(-1), 0);
      UpdateFrame(false, false);
      return;
    case WM_LBUTTONDOWN:
      if (GetStyle() == csDropDown) searchText_ = GetText();
      return;
    case WM_MOUSEWHEEL:
      Handled = MouseWheel(Message);
      return;
  }
  TComboBox::EditWndProc(Message, Handled);
}

// Works on the text as the edit left it. WM_PASTE is matched without events, while a key marked by
// rematchPending_ goes through AutoComplete, which raises them.
void TFmCustomComboBox::AfterEditMessage(const TMessage& Message) {
  if (Message.Msg == WM_PASTE) {
    MatchText();
    return;
  }
  if (!rematchPending_ || (Message.Msg != WM_CHAR && Message.Msg != WM_KEYDOWN)) return;
  rematchPending_ = false;
  if (!allowEdit_) return;
  searchText_ = GetText();
  AutoComplete(searchText_);
}

void TFmCustomComboBox::UpdateFrame(bool ForMouse, bool Value) {
  if (GetDroppedDown()) return;
  (ForMouse ? hovered_ : focused_) = Value;
  if (!HandleAllocated()) return;
  if (frameFlat_) {
    frameStyle_ = (focused_ || hovered_) ? frameFocusStyle_ : frameFlatStyle_;
    RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
  } else if (flatButtons_) {
    RECT r;
    ::GetClientRect(FHandle, &r);
    // Only the button depends on the flags here, so just its strip is redrawn: a width of 120 and
    // a scroll bar of 17 give 101 to 120.
    r.left = r.right - GetSystemMetrics(SM_CXVSCROLL) - 2;
    RedrawWindow(FHandle, &r, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
  }
}

void TFmCustomComboBox::PaintFrame() {
  HDC dc = GetDC(FHandle);
  if (!dc) return;
  TCanvas c;
  c.SetHandle(dc);
  RECT r;
  ::GetClientRect(FHandle, &r);
  const TColor color = GetColor();
  PaintEditFrame(&c, r.right, r.bottom, frameSides_, frameColor_, color, frameStyle_);
  if (flatButtons_ && !focused_ && !hovered_) {
    const int sb = GetSystemMetrics(SM_CXVSCROLL);
    // At rest the system's button is covered with the box colour and a plain arrow. In a box 120
    // by 21 with a scroll bar of 17, the strip runs from 101 to 118 and the arrow's tip is at 108,
    // 12.
    RECT b{r.right - sb - 2, 2, r.right - 2, r.bottom - 2};
    c.GetBrush()->SetColor(color);
    c.GetBrush()->SetStyle(bsSolid);
    c.FillRect(b);
    const int cx = b.left + sb / 2 - 1, cy = 2 + r.bottom / 2;
    c.GetPen()->SetColor(clBlack);
    c.GetBrush()->SetColor(clBlack);
    c.Polygon({POINT{cx, cy}, POINT{cx - 5, cy - 5}, POINT{cx + 5, cy - 5}});
  }
  c.SetHandle(nullptr);
  ReleaseDC(FHandle, dc);
}

void TFmCustomComboBox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN: case WM_CHAR:
      if (GetStyle() == csDropDownList && ListKey(Message)) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_MOUSEWHEEL:
      MouseWheel(Message);
      return;
    case WM_SETFOCUS:
      UpdateFrame(false, true);
      break;
    case WM_KILLFOCUS:
      searchText_.clear();
      UpdateFrame(false, false);
      break;
    case CM_MOUSEENTER:
      UpdateFrame(true, true);
      if (OnMouseEnter && EventsAllowed()) OnMouseEnter(this);
      break;
    case CM_MOUSELEAVE:
      UpdateFrame(true, false);
      if (OnMouseLeave && EventsAllowed()) OnMouseLeave(this);
      break;
    case CM_TEXTCHANGED:
      // Text set by program code is completed too, once the inherited handling is done; the box's
      // own changes and the designer are left out.
      if (!updatingText_ && !GetComponentState().Contains(csDesigning)) {
        TComboBox::WndProc(Message);
        MatchText();
        return;
      }
      break;
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == CBN_CLOSEUP) CloseUp();
      break;
    case WM_SIZE:
      TComboBox::WndProc(Message);
      if (frameVisible_) Invalidate();
      return;
    case WM_PAINT:
      TComboBox::WndProc(Message);
      if (frameVisible_) PaintFrame();
      return;
  }
  TComboBox::WndProc(Message);
}
