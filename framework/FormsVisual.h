// Forms: top-level windows with borders, positions, modal runs, close handling, default and
// cancel buttons, key preview, menus, and MDI frames with their child windows. Also the
// application-wide main form and hint.
#pragma once
#include "framework/Controls.h"
#include "framework/Forms.h"

class TMainMenu;
class TMenuItem;
class TButton;

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
  poMainFormCenter, poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A top-level window. A form built in C++ creates its components and binds its events in its
// constructor; OnCreate fires from AfterConstruction, which CreateForm calls (a form made with
// new calls it itself). OnDestroy fires from BeforeDestruction, which delete runs while the
// derived form is still whole; its window goes right after.
class TCustomForm : public TScrollingWinControl {
public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  void AfterConstruction();
  void BeforeDestruction() override;

  TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons GetBorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TPosition GetPosition() const { return FPosition; }
  void SetPosition(TPosition Value);
  TWindowState GetWindowState();
  void SetWindowState(TWindowState Value);
  TFormStyle GetFormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  bool GetKeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  TMainMenu* GetMenu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);
  // The menu entry under which an MDI frame lists its child windows.
  TMenuItem* GetWindowMenu() const { return FWindowMenu; }
  void SetWindowMenu(TMenuItem* Value);
  TWinControl* GetActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  bool GetActive() const { return FActive; }
  TCanvas* GetCanvas() const { return FCanvas.get(); }

  void Show();
  void Hide() { SetVisible(false); }
  void SetVisible(bool Value) override;
  bool GetShowing() const override;
  // Shows the form modally: the other windows of the thread are disabled until ModalResult is
  // set (a button with a ModalResult, Close, or code). Answers the result.
  virtual int ShowModal();
  bool IsModal() const { return FModal; }
  // Asks OnCloseQuery, then OnClose decides what closing means (hide, free, minimise, nothing).
  void Close();
  virtual bool CloseQuery();
  // Frees the form once the messages now waiting have been handled.
  void Release();
  void SetFocus() override;
  void BringToFront();
  bool IsShortCut(WORD Key, TShiftState Shift);

  // MDI frame operations and children.
  HWND GetClientHandle() const { return FClientHandle; }
  TCustomForm* GetActiveMDIChild();
  int GetMDIChildCount();
  TCustomForm* GetMDIChildren(int Index);
  void Tile();
  void Cascade();
  void ArrangeIcons();
  void Next();
  void Previous();

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;

  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;
  // The active control's palette leads (an MDI frame's: that of its active child); in the
  // background every control realises its own.
  bool PaletteChanged(bool Foreground) override;

  // Used by the controls and menus of the form.
  void FocusChanged(TWinControl* Control);
  void ControlRemoved(TWinControl* Control);
  void MenuChanged();

protected:
  void CreateParams(TCreateParams& Params) override;
  void AlignControls(TControl* AControl, RECT& Rect) override;
  void CreateWnd() override;
  void CreateWindowHandle(const TCreateParams& Params) override;
  void DestroyWnd() override;
  void PaintWindow(HDC DC) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  virtual void Activate();
  virtual void Deactivate();

private:
  void HandleCommand(TMessage& Message);
  void HandleActivate(TMessage& Message);
  void HandleClose(TMessage& Message);
  void HandleDialogKey(TMessage& Message);
  void HandleMenuMessages(TMessage& Message);
  void HandlePaletteMessage(TMessage& Message);
  void ApplyPosition();
  // Gives the MDI client window the area the edge-aligned controls leave.
  void PlaceMDIClient();
  void ApplyMenu();
  void MergeMenuInto(bool Active);
  void CloseModal();
  void SetWindowToMonitor();

  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  TFormStyle FFormStyle = fsNormal;
  bool FKeyPreview = false;
  TModalResult FModalResult = mrNone;
  TMainMenu* FMenu = nullptr;
  TMenuItem* FWindowMenu = nullptr;
  TWinControl* FActiveControl = nullptr;
  bool FActive = false;
  bool FModal = false;
  bool FCreated = false;
  bool FDestroyed = false;
  bool FShown = false;
  bool FPositioned = false;
  HWND FClientHandle = nullptr;
  WNDPROC FClientDefProc = nullptr;
  std::unique_ptr<TControlCanvas> FCanvas;
};

class TForm : public TCustomForm {
public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// The program's main form: closing it ends the message loop. The first form made by
// CreateForm becomes it.
TCustomForm* GetMainForm();
void SetMainForm(TCustomForm* Form);

// Makes a form, fires its OnCreate and answers it (the first becomes the main form).
template <class F, class... Args>
F* CreateForm(Args&&... args) {
  F* form = new F(std::forward<Args>(args)...);
  try {
    form->AfterConstruction();
  } catch (...) {
    delete form;
    throw;
  }
  if (!GetMainForm()) SetMainForm(form);
  return form;
}

// The application's hint: the hint of the control under the mouse or of the menu entry being
// selected. OnHint fires when it changes.
const std::string& GetApplicationHint();
void SetApplicationHint(const std::string& Value);
TNotifyEvent& ApplicationOnHint();
// Takes the hint of the control the mouse moves over (the first non-empty one up its parents).
void ApplicationHintFromControl(TControl* Control);
