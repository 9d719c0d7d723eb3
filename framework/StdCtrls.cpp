// The standard controls.
#include "framework/StdCtrls.h"
#include "framework/AnsiText.h"
#include "framework/FormsVisual.h"

#include <algorithm>
#include <commctrl.h>

// ---- TCustomLabel ------------------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csReplicatable, csDoubleClicks};
  FColor = clBtnFace;
  FWidth = 65;
  FHeight = 17;
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  AdjustBounds();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  if (GetTransparent() == Value) return;
  if (Value) FControlStyle.Exclude(csOpaque);
  else FControlStyle.Include(csOpaque);
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (FShowAccelChar == Value) return;
  FShowAccelChar = Value;
  Invalidate();
}

void TCustomLabel::DoDrawText(RECT& Rect, UINT Flags) {
  std::string text = GetText();
  if ((Flags & DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == "&"))) text += " ";
  if (!FShowAccelChar) Flags |= DT_NOPREFIX;
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(GetFont());
  HDC dc = canvas->GetHandle();
  if (!FEnabled) {
    OffsetRect(&Rect, 1, 1);
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawTextW(dc, WideFromAnsi(text).c_str(), -1, &Rect, Flags);
    OffsetRect(&Rect, -1, -1);
    SetTextColor(dc, ColorToRGB(clBtnShadow));
  }
  DrawTextW(dc, WideFromAnsi(text).c_str(), -1, &Rect, Flags);
}

void TCustomLabel::Paint() {
  TCanvas* canvas = GetCanvas();
  RECT r = GetClientRect();
  if (!GetTransparent()) {
    canvas->GetBrush()->SetColor(FColor);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->FillRect(r);
  }
  canvas->GetBrush()->SetStyle(bsClear);
  UINT align = FAlignment == taRightJustify ? DT_RIGHT : FAlignment == taCenter ? DT_CENTER : DT_LEFT;
  UINT flags = DT_EXPANDTABS | align | (FWordWrap ? DT_WORDBREAK : 0);
  if (FLayout != tlTop) {
    RECT calc = r;
    DoDrawText(calc, flags | DT_CALCRECT);
    int h = calc.bottom - calc.top;
    OffsetRect(&r, 0, FLayout == tlBottom ? (r.bottom - r.top) - h : ((r.bottom - r.top) - h) / 2);
  }
  SetBkMode(canvas->GetHandle(), TRANSPARENT);
  DoDrawText(r, flags);
}

void TCustomLabel::AdjustBounds() {
  if (!FAutoSize || GetComponentState().Contains(csLoading)) return;
  HDC dc = GetDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
  RECT r{0, 0, FWordWrap ? FWidth : 0, 0};
  std::string text = GetText();
  if (text.empty()) text.push_back(' ');  // one blank gives the line height
  UINT flags = DT_CALCRECT | DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0) | (FShowAccelChar ? 0 : DT_NOPREFIX);
  DrawTextW(dc, WideFromAnsi(text).c_str(), -1, &r, flags);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  int x = FLeft;
  if (FAlignment == taRightJustify) x += FWidth - r.right;
  SetBounds(x, FTop, r.right, r.bottom);
}

void TCustomLabel::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      AdjustBounds();
      Invalidate();
      return;
    default:
      TGraphicControl::WndProc(Message);
  }
}

// ---- TButtonControl ----------------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
  FColor = clBtnFace;
  FBrush->SetColor(clBtnFace);
}

// ---- TButton -----------------------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
  FControlStyle = {csSetCaption, csDoubleClicks};
  SetTabStop(true);
  FWidth = 75;
  FHeight = 25;
}

void TButton::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  Params.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool Value) {
  if (FDefault == Value) return;
  FDefault = Value;
  if (FHandle) SendMessageA(FHandle, BM_SETSTYLE, Value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
  if (TCustomForm* form = ::GetParentForm(this); form && FModalResult != mrNone)
    form->SetModalResult(FModalResult);
  TButtonControl::Click();
}

void TButton::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == BN_CLICKED) Click();
      return;
    case CM_DIALOGKEY: {
      WORD key = WORD(Message.WParam);
      bool focused = Focused();
      bool otherButtonFocused = !focused && dynamic_cast<TButton*>(FindControl(GetFocus()));
      bool active = focused || (FDefault && !otherButtonFocused);
      if (((key == VK_RETURN && active) || (key == VK_ESCAPE && FCancel)) && CanFocus()) {
        Click();
        Message.Result = 1;
      } else {
        Message.Result = 0;
      }
      return;
    }
    default:
      TButtonControl::WndProc(Message);
  }
}

// ---- TCheckBox ---------------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
  FControlStyle = {csSetCaption, csDoubleClicks};
  SetTabStop(true);
  FWidth = 97;
  FHeight = 17;
}

void TCheckBox::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  Params.Style |= BS_3STATE | (FAlignment == taLeftSide ? BS_LEFTTEXT : 0);
}

void TCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  SendMessageA(FHandle, BM_SETCHECK, WPARAM(FState), 0);
}

void TCheckBox::SetState(TCheckBoxState Value) {
  if (FState == Value) return;
  FState = Value;
  if (FHandle) SendMessageA(FHandle, BM_SETCHECK, WPARAM(Value), 0);
  Click();
}

void TCheckBox::SetAlignment(TLeftRight Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  RecreateWnd();
}

void TCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCheckBox::WndProc(TMessage& Message) {
  if (Message.Msg == CN_COMMAND) {
    if (HIWORD(Message.WParam) == BN_CLICKED) Toggle();
    return;
  }
  TButtonControl::WndProc(Message);
}

// ---- TRadioButton ------------------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
  FControlStyle = {csSetCaption, csDoubleClicks};
  FWidth = 113;
  FHeight = 17;
}

void TRadioButton::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  Params.Style |= BS_RADIOBUTTON | (FAlignment == taLeftSide ? BS_LEFTTEXT : 0);
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  SendMessageA(FHandle, BM_SETCHECK, FChecked, 0);
}

void TRadioButton::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  SetTabStop(Value);
  if (FHandle) SendMessageA(FHandle, BM_SETCHECK, Value, 0);
  if (!Value) return;
  if (FParent)
    for (int i = 0; i < FParent->GetControlCount(); ++i)
      if (auto* r = dynamic_cast<TRadioButton*>(FParent->GetControl(i)); r && r != this) r->SetChecked(false);
  Click();
}

void TRadioButton::SetAlignment(TLeftRight Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  RecreateWnd();
}

void TRadioButton::WndProc(TMessage& Message) {
  if (Message.Msg == CN_COMMAND) {
    if (HIWORD(Message.WParam) == BN_CLICKED) SetChecked(true);
    else if (HIWORD(Message.WParam) == BN_DOUBLECLICKED) DblClick();
    return;
  }
  TButtonControl::WndProc(Message);
}

// ---- TCustomGroupBox ---------------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks,
                   csReplicatable};
  FColor = clBtnFace;
  FBrush->SetColor(clBtnFace);
  FWidth = 185;
  FHeight = 105;
}

void TCustomGroupBox::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TCustomGroupBox::AdjustClientRect(RECT& Rect) {
  // Measured on a screen context: the window may not exist yet.
  int h = 0;
  if (HDC dc = GetDC(nullptr)) {
    HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
    SIZE sz{};
    GetTextExtentPoint32A(dc, "0", 1, &sz);
    h = sz.cy;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
  }
  Rect.top += h;
  InflateRect(&Rect, -1, -1);
  if (GetCtl3D()) InflateRect(&Rect, -1, -1);
}

void TCustomGroupBox::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(GetFont());
  int h = canvas->TextHeight("0");
  RECT r{0, h / 2 - 1, FWidth, FHeight};
  canvas->GetBrush()->SetStyle(bsSolid);
  if (GetCtl3D()) {
    ++r.left;
    ++r.top;
    canvas->GetBrush()->SetColor(clBtnHighlight);
    canvas->FrameRect(r);
    OffsetRect(&r, -1, -1);
    canvas->GetBrush()->SetColor(clBtnShadow);
  } else {
    canvas->GetBrush()->SetColor(clWindowFrame);
  }
  canvas->FrameRect(r);
  std::string text = GetText();
  if (text.empty()) return;
  RECT t{8, 0, 0, h};
  HDC dc = canvas->GetHandle();
  DrawTextW(dc, WideFromAnsi(text).c_str(), -1, &t, DT_CALCRECT | DT_SINGLELINE);
  canvas->GetBrush()->SetColor(FColor);
  canvas->GetBrush()->SetStyle(bsSolid);
  dc = canvas->GetHandle();
  SetBkColor(dc, ColorToRGB(FColor));
  SetBkMode(dc, OPAQUE);
  DrawTextW(dc, WideFromAnsi(text).c_str(), -1, &t, DT_SINGLELINE);
}

void TCustomGroupBox::WndProc(TMessage& Message) {
  if (Message.Msg == CM_TEXTCHANGED || Message.Msg == CM_FONTCHANGED) {
    Realign();
    Invalidate();
    if (Message.Msg == CM_FONTCHANGED) TCustomControl::WndProc(Message);
    return;
  }
  TCustomControl::WndProc(Message);
}

// ---- TCustomEdit -------------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csClickEvents, csSetCaption, csDoubleClicks};
  SetTabStop(true);
  FWidth = 121;
  FHeight = 21;
  FColor = clWindow;
  FBrush->SetColor(clWindow);
}

void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "EDIT");
  Params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  if (FReadOnly) Params.Style |= ES_READONLY;
  if (FPasswordChar) Params.Style |= ES_PASSWORD;
  if (FBorderStyle == bsSingle) {
    if (GetCtl3D()) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
}

void TCustomEdit::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessageA(FHandle, EM_LIMITTEXT, WPARAM(FMaxLength), 0);
  if (FPasswordChar) SendMessageA(FHandle, EM_SETPASSWORDCHAR, WPARAM(uint8_t(FPasswordChar)), 0);
}

void TCustomEdit::SetMaxLength(int Value) {
  FMaxLength = std::max(Value, 0);
  if (FHandle) SendMessageA(FHandle, EM_LIMITTEXT, WPARAM(FMaxLength), 0);
}

void TCustomEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  if (FHandle) SendMessageA(FHandle, EM_SETREADONLY, Value, 0);
}

void TCustomEdit::SetPasswordChar(char Value) {
  if (FPasswordChar == Value) return;
  FPasswordChar = Value;
  RecreateWnd();
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

int TCustomEdit::GetSelStart() {
  DWORD start = 0;
  SendMessageA(GetHandle(), EM_GETSEL, WPARAM(&start), 0);
  return int(start);
}

void TCustomEdit::SetSelStart(int Value) { SendMessageA(GetHandle(), EM_SETSEL, Value, Value); }

int TCustomEdit::GetSelLength() {
  DWORD start = 0, end = 0;
  SendMessageA(GetHandle(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  return int(end - start);
}

void TCustomEdit::SetSelLength(int Value) {
  int start = GetSelStart();
  SendMessageA(GetHandle(), EM_SETSEL, start, start + Value);
}

void TCustomEdit::SelectAll() { SendMessageA(GetHandle(), EM_SETSEL, 0, -1); }

bool TCustomEdit::GetModified() { return FHandle && SendMessageA(FHandle, EM_GETMODIFY, 0, 0); }

void TCustomEdit::SetModified(bool Value) {
  if (FHandle) SendMessageA(FHandle, EM_SETMODIFY, Value, 0);
}

void TCustomEdit::Change() {
  if (OnChange && EventsAllowed()) OnChange(this);
}

void TCustomEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == EN_CHANGE) Change();
      return;
    case CM_TEXTCHANGED:
      Change();
      return;
    case WM_SETFOCUS:
      TWinControl::WndProc(Message);
      if (FAutoSelect && !(GetKeyState(VK_LBUTTON) < 0)) SelectAll();
      return;
    case WM_GETDLGCODE:
      // Enter and Escape belong to the form's default and cancel buttons, as in any dialog.
      TWinControl::WndProc(Message);
      Message.Result &= ~LRESULT(DLGC_WANTALLKEYS);
      return;
    default:
      TWinControl::WndProc(Message);
  }
}

// Our edits hold one line; a spin edit takes the multi-line style only for its edit rectangle.
// The system's multi-line edit would close its parent window on Escape and break the line on Enter.
void TCustomEdit::DefaultHandler(TMessage& Message) {
  const WPARAM k = Message.WParam;
  const bool lineKey = (Message.Msg == WM_KEYDOWN && k == VK_ESCAPE) ||
                       (Message.Msg == WM_CHAR && (k == VK_ESCAPE || k == '\r' || k == '\n'));
  if (lineKey && FHandle && (GetWindowLongA(FHandle, GWL_STYLE) & ES_MULTILINE)) {
    Message.Result = 0;
    return;
  }
  TWinControl::DefaultHandler(Message);
}

// ---- TComboBox ---------------------------------------------------------------------------------

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner), FItems(std::make_unique<TStringList>()) {
  FControlStyle = {csCaptureMouse, csSetCaption, csDoubleClicks};
  SetTabStop(true);
  FWidth = 145;
  FHeight = 21;
  FColor = clWindow;
  FBrush->SetColor(clWindow);
  FItems->OnChange = [this](TObject*) { ItemsChanged(); };
}

TComboBox::~TComboBox() {
  Destroying();
  // The edit part's messages must stop reaching this object before its window goes.
  if (FEditHandle) RemoveWindowSubclass(FEditHandle, EditSubclassProc, 1);
  FEditHandle = nullptr;
  FItems->OnChange = nullptr;
}

void TComboBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "COMBOBOX");
  Params.Style |= WS_VSCROLL | CBS_AUTOHSCROLL;
  Params.Style |= FStyle == csDropDownList ? CBS_DROPDOWNLIST : FStyle == csSimple ? CBS_SIMPLE : CBS_DROPDOWN;
  if (FSorted) Params.Style |= CBS_SORT;
  // The window height includes the dropped-down list.
  Params.Height = FHeight + FDropDownCount * 16;
}

void TComboBox::CreateWnd() {
  std::string text = FText;
  TWinControl::CreateWnd();
  SendMessageA(FHandle, CB_LIMITTEXT, WPARAM(FMaxLength), 0);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (GetComboBoxInfo(FHandle, &info) && info.hwndItem && info.hwndItem != FHandle &&
      SetWindowSubclass(info.hwndItem, EditSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this)))
    FEditHandle = info.hwndItem;
  FillList();
  if (FItemIndex >= 0) SendMessageA(FHandle, CB_SETCURSEL, WPARAM(FItemIndex), 0);
  else if (FStyle != csDropDownList) SetWindowTextA(FHandle, text.c_str());
}

void TComboBox::DestroyWnd() {
  if (FHandle) FItemIndex = int(SendMessageA(FHandle, CB_GETCURSEL, 0, 0));
  if (FEditHandle) RemoveWindowSubclass(FEditHandle, EditSubclassProc, 1);
  FEditHandle = nullptr;
  TWinControl::DestroyWnd();
}

void TComboBox::FillList() {
  if (!FHandle) return;
  FFilling = true;
  SendMessageA(FHandle, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < FItems->GetCount(); ++i)
    SendMessageA(FHandle, CB_ADDSTRING, 0, LPARAM(FItems->Get(i).c_str()));
  FFilling = false;
}

void TComboBox::ItemsChanged() {
  if (FSorted && !FItems->GetSorted()) {
    FItems->SetSorted(true);
    return;
  }
  std::string text = GetText();
  FillList();
  if (FHandle && FStyle != csDropDownList) SetWindowTextA(FHandle, text.c_str());
}

int TComboBox::GetItemIndex() {
  if (!FHandle) return FItemIndex;
  return int(SendMessageA(FHandle, CB_GETCURSEL, 0, 0));
}

void TComboBox::SetItemIndex(int Value) {
  if (Value < -1 || Value >= FItems->GetCount()) Value = -1;
  FItemIndex = Value;
  if (FHandle) SendMessageA(FHandle, CB_SETCURSEL, WPARAM(Value), 0);
  else FText = Value >= 0 ? FItems->Get(Value) : std::string();
}

void TComboBox::SetStyle(TComboBoxStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  RecreateWnd();
}

void TComboBox::SetDropDownCount(int Value) { FDropDownCount = std::max(Value, 1); }

void TComboBox::SetSorted(bool Value) {
  if (FSorted == Value) return;
  FSorted = Value;
  FItems->SetSorted(Value);
  RecreateWnd();
}

void TComboBox::SetMaxLength(int Value) {
  FMaxLength = std::max(Value, 0);
  if (FHandle) SendMessageA(FHandle, CB_LIMITTEXT, WPARAM(FMaxLength), 0);
}

bool TComboBox::GetDroppedDown() { return FHandle && SendMessageA(FHandle, CB_GETDROPPEDSTATE, 0, 0); }

void TComboBox::SetDroppedDown(bool Value) { SendMessageA(GetHandle(), CB_SHOWDROPDOWN, Value, 0); }

void TComboBox::Change() {
  if (OnChange && EventsAllowed()) OnChange(this);
}

void TComboBox::WndProc(TMessage& Message) {
  if (Message.Msg == CN_COMMAND) {
    if (FFilling) return;
    switch (HIWORD(Message.WParam)) {
      case CBN_EDITCHANGE: Change(); break;
      case CBN_SELCHANGE: {
        FItemIndex = int(SendMessageA(FHandle, CB_GETCURSEL, 0, 0));
        // The edit shows the chosen item only after this notice: let the events see it now.
        if (FStyle != csDropDownList && FItemIndex >= 0 && FItemIndex < FItems->GetCount())
          SetWindowTextA(FHandle, FItems->Get(FItemIndex).c_str());
        Click();
        Change();
        break;
      }
      case CBN_DROPDOWN:
        if (OnDropDown && EventsAllowed()) OnDropDown(this);
        break;
      default: break;
    }
    return;
  }
  TWinControl::WndProc(Message);
}

void TComboBox::EditWndProc(TMessage& Message, bool& Handled) {
  switch (Message.Msg) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: {
      WORD key = WORD(Message.WParam);
      KeyDown(key, KeyboardShiftState());
      Handled = key == 0;
      break;
    }
    case WM_KEYUP: case WM_SYSKEYUP: {
      WORD key = WORD(Message.WParam);
      KeyUp(key, KeyboardShiftState());
      Handled = key == 0;
      break;
    }
    case WM_CHAR: {
      char ch = char(Message.WParam);
      KeyPress(ch);
      if (ch == 0) Handled = true;
      else Message.WParam = WPARAM(static_cast<unsigned char>(ch));
      break;
    }
    default: break;
  }
}

LRESULT CALLBACK TComboBox::EditSubclassProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam,
                                             UINT_PTR Id, DWORD_PTR Ref) {
  auto* self = reinterpret_cast<TComboBox*>(Ref);
  if (Msg == WM_NCDESTROY) {
    RemoveWindowSubclass(Wnd, EditSubclassProc, Id);
    if (self->FEditHandle == Wnd) self->FEditHandle = nullptr;
    return DefSubclassProc(Wnd, Msg, WParam, LParam);
  }
  TMessage m{Msg, WParam, LParam, 0};
  try {
    bool handled = false;
    self->EditWndProc(m, handled);
    if (handled) return m.Result;
    m.Result = DefSubclassProc(Wnd, Msg, m.WParam, m.LParam);
    self->AfterEditMessage(m);
  } catch (...) {
    Application->HandleException(self);
  }
  return m.Result;
}
