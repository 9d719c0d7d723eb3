// Common base behaviour of the shell tree and the shell list: custom drawing handed to events as
// font and brush objects, pop-up menus on right click and on the context-menu keys with a hook
// to choose the menu, images asked of the control, and window colours sent to the controls.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>

#include "framework/ListViews.h"
#include "framework/Menus.h"
#include "framework/TreeViews.h"

// One NM_CUSTOMDRAW notification as font and brush objects; Apply writes back what changed.
class TSCCustomDraw : public TObject {
public:
  TSCCustomDraw(NMCUSTOMDRAW* Notification, TFont* ControlFont, LRESULT* Result);
  ~TSCCustomDraw() override;
  TFont* GetFont() const { return FFont.get(); }
  TBrush* GetBrush() const { return FBrush.get(); }
  // 1 pre-paint, 2 post-paint, 4 item pre-paint, 5 item post-paint, 0 any other stage.
  int DrawStage() const;
  NMCUSTOMDRAW* GetNotification() const { return FNotification; }
  HDC GetDC() const { return FNotification->hdc; }
  virtual void Init(NMCUSTOMDRAW* Notification, LRESULT* Result);
  virtual void Apply() {}

  bool NotifyItemDraw = false;
  bool SkipDefault = false;
  bool KeepResult = false;

protected:
  virtual void CreateFont();
  virtual void CreateBrush();
  // Font and brush into the record for item pre-paint (shared by both controls).
  void ApplyFontAndBrush();

  TFont* FControlFont;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TBrush> FBrush;
  bool FFontChanged = false;
  bool FBrushChanged = false;
  NMCUSTOMDRAW* FNotification;
  LRESULT* FResult;
};

class TSCTvCustomDraw : public TSCCustomDraw {
public:
  using TSCCustomDraw::TSCCustomDraw;
  void Apply() override;
};

class TSCLvCustomDraw : public TSCCustomDraw {
public:
  using TSCCustomDraw::TSCCustomDraw;
  void Apply() override;
};

using TSCTvGetPopupMenuEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, POINT Point, TPopupMenu*& PopupMenu)>;
using TSCTvCustomDrawEvent = std::function<void(TObject* Sender, TSCCustomDraw* Draw, TTreeNode* Node)>;
using TSCLvGetPopupMenuEvent =
    std::function<void(TObject* Sender, TListItem* Item, POINT Point, TPopupMenu*& PopupMenu)>;
using TSCLvCustomDrawEvent = std::function<void(TObject* Sender, TSCCustomDraw* Draw, TListItem* Item)>;

// Shows a framework pop-up menu at a client point of Control (the control as its component).
void SCPopupAt(TControl* Control, TPopupMenu* Menu, POINT ClientPoint);

class TSCCustomTreeView : public TCustomTreeView {
public:
  explicit TSCCustomTreeView(TComponent* AOwner);
  ~TSCCustomTreeView() override;
  void WndProc(TMessage& Message) override;
  bool GetPopupShown() const { return FPopupShown; }

  TSCTvGetPopupMenuEvent OnGetPopupMenu;
  TSCTvCustomDrawEvent OnCustomDraw;
  TSCTvCustomDrawEvent OnCustomDrawEx;

protected:
  void CreateParams(TCreateParams& Params) override;
  // A colour set before the window exists reaches it, background and labels alike.
  void CreateWnd() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void NotifyHandler(TMessage& Message) override;
  void Delete(TTreeNode* Node) override;
  virtual TSCCustomDraw* CreateCustomDraw(NMCUSTOMDRAW* Notification, LRESULT* Result);
  virtual TSCCustomDraw* CustomDrawDispatch(NMCUSTOMDRAW* Notification, LRESULT* Result);
  virtual void NodeDeleting(TTreeNode* Node) {}
  virtual void PopupAtSelection();
  virtual void PopupAtNode(TTreeNode* Node, POINT Point);
  virtual void GetPopupMenu(TTreeNode* Node, POINT Point, TPopupMenu*& PopupMenu);
  // The node under the mouse for a right click: the menu for it (the base: PopupMenu).
  virtual void RightClick();
  void ApplyColors();

  std::unique_ptr<TSCCustomDraw> FCustomDraw;
  bool FPopupShown = false;
};

class TSCCustomListView : public TCustomListView {
public:
  explicit TSCCustomListView(TComponent* AOwner);
  ~TSCCustomListView() override;
  void WndProc(TMessage& Message) override;
  bool GetPopupShown() const { return FPopupShown; }

  TSCLvGetPopupMenuEvent OnGetPopupMenu;
  TSCLvCustomDrawEvent OnCustomDraw;
  TSCLvCustomDrawEvent OnCustomDrawEx;

protected:
  void CreateWnd() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void NotifyHandler(TMessage& Message) override;
  virtual TSCCustomDraw* CreateCustomDraw(NMCUSTOMDRAW* Notification, LRESULT* Result);
  virtual TSCCustomDraw* CustomDrawDispatch(NMCUSTOMDRAW* Notification, LRESULT* Result);
  virtual void PopupAtFocus(POINT Point);
  virtual void PopupAt(POINT Point);
  virtual void GetPopupMenu(TListItem* Item, POINT Point, TPopupMenu*& PopupMenu);
  void ApplyColors();

  std::unique_ptr<TSCCustomDraw> FCustomDraw;
  bool FPopupShown = false;
};
