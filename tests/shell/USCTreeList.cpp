// gui-test
// Tree and list view bases: node and item objects, custom drawing results, pop-up menu hooks on
// clicks and keys, colours, and the display texts the list hands out.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "shell/USCTreeList.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

using testsupport::PumpFor;

namespace {

// Checks the tree and list view bases against live controls on a shown form. A test builds an
// OnForm, installs handlers that record into local variables, then drives the control through its
// methods or through raw window messages and compares what was recorded with the control's state.
// The custom drawing tests need no painting: they fill a notification record with DrawFixture and
// pass it straight to CustomDrawDispatch, which the derived classes expose. The pop-up tests
// follow a request from key or mouse message to handler, and then to the flag that GetPopupShown
// reports.
class Tree : public TSCCustomTreeView {
public:
  using TSCCustomTreeView::TSCCustomTreeView;
  using TSCCustomTreeView::CustomDrawDispatch;
};

// The inherited constructors let OnForm create this class or Tree with the form as the sole
// argument.
class List : public TSCCustomListView {
public:
  using TSCCustomListView::TSCCustomListView;
  using TSCCustomListView::CustomDrawDispatch;
};

// Control gets Form as both owner and parent, and the destructor deletes Form alone, so a test
// must not delete Control itself.
template <class C>
struct OnForm {
  TForm* Form = new TForm(nullptr);
  C* Control;
  OnForm() {
    Form->SetBounds(40, 40, 300, 260);
    Form->AfterConstruction();
    Control = new C(Form);
    Control->SetBounds(5, 5, 280, 220);
    Control->SetParent(Form);
    Form->Show();
    PumpFor(20);
  }
  ~OnForm() { delete Form; }
};

TEST(TreeViewBase, NodesLiveWithTheirItems) {
  OnForm<Tree> f;
  TTreeNodes* nodes = f.Control->GetItems();
  int deleted = 0;
  f.Control->OnDeletion = [&](TObject*, TTreeNode*) { ++deleted; };
  TTreeNode* root = nodes->AddChild(nullptr, "root");
  TTreeNode* b = nodes->AddChild(root, "b");
  // Added after "b" on purpose: the sort below then has to move it to index 0.
  nodes->AddChild(root, "a");
  nodes->AddChild(b, "b1");
  EXPECT_EQ(4, nodes->GetCount());
  EXPECT_EQ(2, root->GetCount());
  EXPECT_EQ(b, nodes->GetNode(b->GetItemId()));
  // Levels count from zero: root is 0, b is 1 and b1 is 2.
  EXPECT_EQ(2, b->GetFirstChild()->GetLevel());
  root->AlphaSort();
  EXPECT_EQ("a", root->GetItem(0)->GetText());
  // Deleting b takes its child b1 along, so OnDeletion runs twice and 4 - 2 = 2 nodes stay. Clear
  // then reports root and "a", which brings the total to 4.
  b->Delete();
  EXPECT_EQ(2, deleted);
  EXPECT_EQ(2, nodes->GetCount());
  nodes->Clear();
  EXPECT_EQ(4, deleted);
  EXPECT_EQ(nullptr, nodes->GetFirstNode());
}

TEST(TreeViewBase, StyleColoursAndImagesOnDemand) {
  OnForm<Tree> f;
  EXPECT_TRUE(GetWindowLongPtrA(f.Control->GetHandle(), GWL_STYLE) & TVS_NOTOOLTIPS);
  f.Control->SetColor(clYellow);
  // A COLORREF holds blue, green and red from the high byte down, so yellow, full red and green,
  // reads 0x00FFFF.
  EXPECT_EQ(COLORREF(0x00FFFF), COLORREF(SendMessageA(f.Control->GetHandle(), TVM_GETBKCOLOR, 0, 0)));
  TTreeNode* n = f.Control->GetItems()->AddChild(nullptr, "x");
  int asked = 0;
  f.Control->OnGetImageIndex = [&](TObject*, TTreeNode* node) { ++asked; node->SetImageIndex(7); };
  TVITEMA item{};
  item.mask = TVIF_IMAGE;
  item.hItem = n->GetItemId();
  SendMessageA(f.Control->GetHandle(), TVM_GETITEMA, 0, LPARAM(&item));
  EXPECT_EQ(7, item.iImage);
  // Just a lower bound, as the system control may ask for the image more than once.
  EXPECT_GE(asked, 1);
}

// A memory DC stands in for the one a paint would supply. Its text colour, RGB(1, 2, 3), differs
// from the zeroed clrText of the record, so copying the DC's colour without a handler's change
// would show up in the None case.
struct DrawFixture {
  HDC DC = CreateCompatibleDC(nullptr);
  NMTVCUSTOMDRAW Record{};
  DrawFixture(DWORD Stage) {
    Record.nmcd.hdc = DC;
    Record.nmcd.dwDrawStage = Stage;
    SetTextColor(DC, RGB(1, 2, 3));
    SetBkColor(DC, RGB(4, 5, 6));
  }
  ~DrawFixture() { DeleteDC(DC); }
};

TEST(CustomDraw, ResultsOfTheTreeByStage) {
  OnForm<Tree> f;
  enum Action { None, Skip, NewFont, SameFont, NewBrush };
  // The results are bit sets: skipping an item gives 0x4 | 0x20 = 0x24, a new font 0x2 | 0x20 =
  // 0x22. Skip has no effect on the result after painting, where 0 is expected.
  struct Case { DWORD stage; Action action; LRESULT result; } cases[] = {
      {CDDS_PREPAINT, None, CDRF_NOTIFYITEMDRAW},
      {CDDS_ITEMPREPAINT, None, CDRF_NOTIFYITEMDRAW},
      {CDDS_ITEMPREPAINT, Skip, CDRF_SKIPDEFAULT | CDRF_NOTIFYITEMDRAW},
      {CDDS_ITEMPREPAINT, NewFont, CDRF_NEWFONT | CDRF_NOTIFYITEMDRAW},
      {CDDS_ITEMPREPAINT, SameFont, CDRF_NOTIFYITEMDRAW},
      {CDDS_ITEMPREPAINT, NewBrush, CDRF_NOTIFYITEMDRAW},
      {CDDS_POSTPAINT, Skip, 0},
  };
  for (const Case& c : cases) {
    DrawFixture d(c.stage);
    // Set anew in each round because it captures that round's c and d by reference.
    f.Control->OnCustomDrawEx = [&](TObject*, TSCCustomDraw* draw, TTreeNode*) {
      if (c.action == Skip) draw->SkipDefault = true;
      if (c.action == NewFont) draw->GetFont()->SetSize(30);
      if (c.action == SameFont) {
        draw->GetFont()->SetColor(clRed);
        // The handler selects the font into the DC itself, unlike the NewFont case, and the table
        // expects no CDRF_NEWFONT; the colour must still reach clrText.
        SelectObject(d.DC, draw->GetFont()->GetHandle());
      }
      if (c.action == NewBrush) draw->GetBrush()->SetColor(clBlue);
    };
    // No case expects -1, so a dispatch that leaves the result unset fails.
    LRESULT result = -1;
    // The caller owns the returned object. Declared after d, it is destroyed before the DC is
    // deleted.
    std::unique_ptr<TSCCustomDraw> w(f.Control->CustomDrawDispatch(&d.Record.nmcd, &result));
    EXPECT_EQ(c.result, result) << c.stage << " " << c.action;
    if (c.action == SameFont) {
      EXPECT_EQ(COLORREF(0x0000FF), d.Record.clrText);
    }
    if (c.action == NewBrush) {
      // A brush change travels in the record's background colour alone and adds no bit to the
      // result.
      EXPECT_EQ(COLORREF(0xFF0000), d.Record.clrTextBk);
    }
    if (c.action == None) {
      EXPECT_EQ(COLORREF(0), d.Record.clrText);  // untouched
    }
  }
  // Without handlers the tree asks for no item notices.
  f.Control->OnCustomDrawEx = nullptr;
  DrawFixture d(CDDS_PREPAINT);
  LRESULT result = -1;
  std::unique_ptr<TSCCustomDraw> w(f.Control->CustomDrawDispatch(&d.Record.nmcd, &result));
  EXPECT_EQ(nullptr, w);
}

TEST(CustomDraw, ListSkipsAndAlwaysAsksForItems) {
  OnForm<List> f;
  // Asks to skip at whatever stage it is called, yet the skip bit is expected for the item and not
  // for the control's own pre-paint.
  f.Control->OnCustomDraw = [](TObject*, TSCCustomDraw* draw, TListItem*) { draw->SkipDefault = true; };
  DrawFixture pre(CDDS_PREPAINT), item(CDDS_ITEMPREPAINT);
  LRESULT r1 = 0, r2 = 0;
  std::unique_ptr<TSCCustomDraw> a(f.Control->CustomDrawDispatch(&pre.Record.nmcd, &r1));
  std::unique_ptr<TSCCustomDraw> b(f.Control->CustomDrawDispatch(&item.Record.nmcd, &r2));
  EXPECT_EQ(CDRF_NOTIFYITEMDRAW, r1);
  EXPECT_EQ(CDRF_SKIPDEFAULT | CDRF_NOTIFYITEMDRAW, r2);
}

TEST(PopupMenus, TreeKeysAndContextMessages) {
  OnForm<Tree> f;
  struct Call { TTreeNode* node; POINT pt; };
  std::vector<Call> calls;
  f.Control->OnGetPopupMenu = [&](TObject*, TTreeNode* n, POINT p, TPopupMenu*& menu) {
    calls.push_back({n, p});
    menu = nullptr;
  };
  // No selection: the context message asks with no node at the client point.
  f.Control->Perform(WM_CONTEXTMENU, WPARAM(f.Control->GetHandle()), MAKELPARAM(100, 100));
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(nullptr, calls[0].node);
  TTreeNode* a = f.Control->GetItems()->AddChild(nullptr, "alpha");
  f.Control->SetSelected(a);
  // Drops the call recorded above, so the next checks count from zero.
  calls.clear();
  // An lParam of -1 is how Windows marks a context message that came from the keyboard and has no
  // pointer position.
  f.Control->Perform(WM_CONTEXTMENU, WPARAM(f.Control->GetHandle()), -1);
  EXPECT_TRUE(calls.empty());  // a selected node's menu comes through the keys
  SendMessageA(f.Control->GetHandle(), WM_KEYDOWN, VK_APPS, 0);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(a, calls[0].node);
  RECT r = a->DisplayRect(true);
  // The menu point is the middle of the rectangle in whole pixels: edges 20 and 51 would give 35.
  EXPECT_EQ((r.left + r.right) / 2, calls[0].pt.x);
  EXPECT_EQ((r.top + r.bottom) / 2, calls[0].pt.y);
}

TEST(PopupMenus, ListAtTheFocusedSelectedItem) {
  OnForm<List> f;
  TListItem* a = f.Control->GetItems()->Add();
  a->SetCaption("a");
  TListItem* b = f.Control->GetItems()->Add();
  b->SetCaption("b");
  std::vector<std::pair<TListItem*, POINT>> calls;
  f.Control->OnGetPopupMenu = [&](TObject*, TListItem* i, POINT p, TPopupMenu*& menu) {
    calls.push_back({i, p});
    menu = nullptr;
  };
  f.Control->Perform(WM_CONTEXTMENU, 0, -1);
  EXPECT_TRUE(calls.empty());  // nothing selected
  // Picks the second item, so an answer that merely took the first one would fail.
  b->SetFocused(true);
  b->SetSelected(true);
  SendMessageA(f.Control->GetHandle(), WM_KEYDOWN, VK_APPS, 0);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(b, calls[0].first);
  RECT r = b->DisplayRect(drIcon);
  EXPECT_EQ((r.left + r.right) / 2, calls[0].second.x);
  // The flag is set even though the handler cleared the menu; it notes that the request was dealt
  // with.
  EXPECT_TRUE(f.Control->GetPopupShown());
}

// After a menu the control chose itself, the button-up must not open the framework's pop-up menu
// (in the shell controls that menu would stand in for the shell's).
template <class C>
int FrameworkMenusOnTheButtonUp() {
  OnForm<C> f;
  auto* menu = new TPopupMenu(f.Form);
  int shown = 0;
  menu->OnPopup = [&](TObject*) {
    ++shown;
    // Opening a menu blocks in its own message loop, so the closing must come from a timer that
    // this loop dispatches. With no window, SetTimer makes up the id, which the callback receives
    // and kills first so that it fires once.
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR Id, DWORD) {
      KillTimer(nullptr, Id);
      EndMenu();
    });
  };
  f.Control->SetPopupMenu(menu);
  // First the control shows a menu of its own, later it leaves the choice to its pop-up menu.
  bool own = true;
  // The handlers differ in their node or item parameter, hence the compile-time choice. Both
  // capture own by reference, so changing it later alters the installed handler.
  if constexpr (std::is_same_v<C, Tree>) {
    f.Control->OnGetPopupMenu = [&](TObject*, TTreeNode*, POINT, TPopupMenu*& m) { if (own) m = nullptr; };
    f.Control->SetSelected(f.Control->GetItems()->AddChild(nullptr, "alpha"));
  } else {
    f.Control->OnGetPopupMenu = [&](TObject*, TListItem*, POINT, TPopupMenu*& m) { if (own) m = nullptr; };
    TListItem* a = f.Control->GetItems()->Add();
    a->SetCaption("a");
    a->SetFocused(true);
    a->SetSelected(true);
  }
  SendMessageA(f.Control->GetHandle(), WM_KEYDOWN, VK_APPS, 0);
  EXPECT_TRUE(f.Control->GetPopupShown());
  // This button-up uses up the flag: it goes from true to false, shown stays 0, and the menu's
  // AutoPopup must still be on afterwards.
  SendMessageA(f.Control->GetHandle(), WM_RBUTTONUP, 0, MAKELPARAM(20, 10));
  EXPECT_FALSE(f.Control->GetPopupShown());
  EXPECT_TRUE(menu->GetAutoPopup());
  EXPECT_EQ(0, shown);
  // A later right click opens the pop-up menu once.
  own = false;
  // With the flag cleared and own false, the handler leaves m as passed. The call returns after
  // the timer ends the menu, with shown at 1.
  SendMessageA(f.Control->GetHandle(), WM_RBUTTONUP, 0, MAKELPARAM(20, 10));
  return shown;
}

TEST(PopupMenus, TheButtonUpAfterTheControlsOwnMenuOpensNoOther) {
  EXPECT_EQ(1, FrameworkMenusOnTheButtonUp<Tree>());
  EXPECT_EQ(1, FrameworkMenusOnTheButtonUp<List>());
}

TEST(ListViewBase, ItemsSortDeleteAndTextsCutToTheBuffer) {
  OnForm<List> f;
  f.Control->SetViewStyle(vsReport);
  f.Control->GetColumns()->Add("Name", 100);
  f.Control->GetColumns()->Add("Size", 50, taRightJustify);
  int deleted = 0;
  f.Control->OnDeletion = [&](TObject*, TListItem*) { ++deleted; };
  for (const char* s : {"delta", "alpha", "charlie"}) {
    TListItem* i = f.Control->GetItems()->Add();
    i->SetCaption(s);
    i->SubItems().push_back(std::string(s) + "-size");
  }
  f.Control->AlphaSort();
  EXPECT_EQ("alpha", f.Control->GetItems()->GetItem(0)->GetCaption());
  EXPECT_EQ(2, f.Control->GetItems()->GetItem(2)->GetIndex());
  char buf[4];
  // Filled with 'x' so that a missing terminator can't pass for one.
  std::memset(buf, 'x', sizeof buf);
  LVITEMA lv{};
  lv.iSubItem = 1;
  lv.pszText = buf;
  lv.cchTextMax = sizeof buf;
  SendMessageA(f.Control->GetHandle(), LVM_GETITEMTEXTA, 0, LPARAM(&lv));
  // Row 0 is "alpha" after the sort and subitem 1 is its first SubItems entry, "alpha-size". Four
  // bytes hold three characters and the terminator, hence "alp".
  EXPECT_STREQ("alp", buf);
  f.Control->GetItems()->Delete(0);
  EXPECT_EQ(1, deleted);
  // Clear reports the two remaining items one by one: 1 + 2 = 3.
  f.Control->GetItems()->Clear();
  EXPECT_EQ(3, deleted);
  EXPECT_EQ(0, f.Control->GetItems()->GetCount());
}

}  // namespace
