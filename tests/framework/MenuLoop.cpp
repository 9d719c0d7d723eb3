// gui-test
// Menus changed while the system's menu loop shows them: the loop finds its way through the open
// menus by their highlighted entries, so a menu it shows keeps its entries until the loop ends.
#include <windows.h>
#include <gtest/gtest.h>

#include <memory>

#include "framework/Menus.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

struct MenuForm {
  std::unique_ptr<TForm> Form{new TForm(nullptr)};
  TMainMenu* Menu = new TMainMenu(Form.get());
  TMenuItem* File = new TMenuItem(Menu);
  TMenuItem* Open = new TMenuItem(Menu);
  TMenuItem* Paste = new TMenuItem(Menu);
  TMenuItem* Help = new TMenuItem(Menu);
  MenuForm() {
    File->SetCaption("&File");
    Open->SetCaption("&Open");
    Paste->SetCaption("&Paste");
    Help->SetCaption("&Help");
    Menu->GetItems()->Add(File);
    File->Add(Open);
    File->Add(Paste);
    Menu->GetItems()->Add(Help);
    Form->SetMenu(Menu);
    Form->SetBounds(40, 40, 300, 200);
    Form->Show();
  }
  HWND Window() { return Form->GetHandle(); }
  HMENU Bar() { return GetMenu(Window()); }
  // File highlighted on the bar and its submenu open, as the loop leaves them.
  void OpenFile() {
    SendMessageA(Window(), WM_ENTERMENULOOP, FALSE, 0);
    HiliteMenuItem(Window(), Bar(), 0, MF_BYPOSITION | MF_HILITE);
    SendMessageA(Window(), WM_INITMENUPOPUP, WPARAM(File->GetHandle()), 0);
  }
  void CloseMenus() { SendMessageA(Window(), WM_EXITMENULOOP, FALSE, 0); }
};

bool Highlighted(HMENU Menu, UINT Position) { return GetMenuState(Menu, Position, MF_BYPOSITION) & MF_HILITE; }
bool Grayed(HMENU Menu, UINT Position) { return GetMenuState(Menu, Position, MF_BYPOSITION) & MF_GRAYED; }

}  // namespace

TEST(MenuLoop, ChangesToShownMenusWaitForTheLoopsEnd) {
  struct Case {
    const char* name;
    void (*change)(MenuForm&);
    int barCount;       // entries of the bar after the change
    bool pasteGrayed;   // Paste after the change
  };
  const Case cases[] = {
      {"a bar entry hidden", [](MenuForm& m) { m.Help->SetVisible(false); }, 1, false},
      {"a bar entry added",
       [](MenuForm& m) {
         auto* view = new TMenuItem(m.Menu);
         view->SetCaption("&View");
         m.Menu->GetItems()->Insert(1, view);
       },
       3, false},
      {"an entry of the open submenu disabled", [](MenuForm& m) { m.Paste->SetEnabled(false); }, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuForm m;
    m.OpenFile();
    ASSERT_TRUE(MenuLoopActive());
    c.change(m);
    EXPECT_EQ(GetMenuItemCount(m.Bar()), 2);
    EXPECT_TRUE(Highlighted(m.Bar(), 0)) << "the bar was made anew under the loop";
    EXPECT_FALSE(Grayed(m.File->GetHandle(), 1));
    m.CloseMenus();
    EXPECT_FALSE(MenuLoopActive());
    EXPECT_EQ(GetMenuItemCount(m.Bar()), c.barCount);
    EXPECT_EQ(Grayed(m.File->GetHandle(), 1), c.pasteGrayed);
  }
}

TEST(MenuLoop, TheMenuBeingOpenedTakesItsOwnChangesAtOnce) {
  MenuForm m;
  // Its opening handler sets its entries, as File menus set what applies now.
  m.File->OnClick = [&](TObject*) { m.Paste->SetEnabled(false); };
  m.OpenFile();
  EXPECT_TRUE(Grayed(m.File->GetHandle(), 1));
  EXPECT_TRUE(Highlighted(m.Bar(), 0));
  m.CloseMenus();
}

TEST(MenuLoop, AMenuOwnerDestroyedDuringTheLoopLetsChangesThrough) {
  MenuForm other;
  {
    MenuForm gone;
    gone.OpenFile();
  }
  other.Paste->SetEnabled(false);
  EXPECT_FALSE(MenuLoopActive());
  EXPECT_TRUE(Grayed(other.File->GetHandle(), 1));
}
