// gui-test
// The shell folder tree on a scratch folder tree: filling, expanding and selecting, the linked
// list, refresh after changes on disk, rename and drops.
#include <windows.h>
#include <gtest/gtest.h>

#include "FakeShell.h"
#include "framework/FormsVisual.h"

using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::ScratchDir;

namespace {

struct TreeForm {
  ScratchDir Dir;
  TForm* Form = new TForm(nullptr);
  TSCShellTree* Tree;
  TSCShellList* List = nullptr;
  // ListOwned: the list belongs to the form, as the tree does; else to nobody (the form, its
  // parent, still frees it).
  explicit TreeForm(bool WithList = false, bool ListOwned = true) {
    for (const char* d : {"alpha", "beta", "beta\\inner", "beta\\inner\\deep"})
      CreateDirectoryA(Dir.File(d).c_str(), nullptr);
    TouchFile(Dir.File("beta\\file.txt"));
    Form->SetBounds(20, 20, 600, 400);
    Form->AfterConstruction();
    Tree = new TSCShellTree(Form);
    Tree->SetBounds(0, 0, 250, 360);
    Tree->SetParent(Form);
    if (WithList) {
      List = new TSCShellList(ListOwned ? Form : nullptr);
      List->SetBounds(260, 0, 320, 360);
      List->SetParent(Form);
    }
    TSCShellLocator base;
    base.SetPath(Dir.Path());
    Tree->SetBaseFolder(&base);
    Form->Show();
    if (List) Tree->SetShellList(List);
    PumpFor(20);
  }
  ~TreeForm() { delete Form; }
  TTreeNode* Root() { return Tree->GetItems()->GetFirstNode(); }
  TTreeNode* Child(TTreeNode* Node, const std::string& Text) {
    for (TTreeNode* c = Node->GetFirstChild(); c; c = c->GetNextSibling())
      if (c->GetText() == Text) return c;
    return nullptr;
  }
  std::vector<std::string> Children(TTreeNode* Node) {
    std::vector<std::string> r;
    for (TTreeNode* c = Node->GetFirstChild(); c; c = c->GetNextSibling()) r.push_back(c->GetText());
    return r;
  }
  TSCPidl Pidl(const std::string& Rel) { return PidlOfPath(Dir.File(Rel)); }
};

TEST(ShellTree, FillsFromItsBaseFolderWithExpandButtonsOnlyForSubfolders) {
  // Wine says every folder has subfolders: a fake folder answers as Windows does for "alpha".
  auto desktop = FakeDesktop();
  desktop->Hooks().OnGetAttributesOf = [](UINT n, LPCITEMIDLIST* p, SFGAOF* a) -> HRESULT {
    IShellFolder* real = FakeDesktopScope::Current()->Hooks().Real;
    HRESULT hr = real->GetAttributesOf(n, p, a);
    if (n == 1 && GetDisplayName(real, p[0], 1) == "alpha") *a &= ~SFGAOF(SFGAO_HASSUBFOLDER);
    return hr;
  };
  FakeDesktopScope scope(desktop.Get());
  TreeForm f;
  TTreeNode* root = f.Root();
  ASSERT_TRUE(root);
  EXPECT_EQ(ExtractFileName(f.Dir.Path()), root->GetText());
  EXPECT_EQ((std::vector<std::string>{"alpha", "beta"}), f.Children(root));
  EXPECT_FALSE(f.Child(root, "alpha")->GetHasChildren());
  EXPECT_TRUE(f.Child(root, "beta")->GetHasChildren());
  EXPECT_EQ(root, f.Tree->GetSelected());
  EXPECT_EQ(AnsiLowerCase(f.Dir.Path()), AnsiLowerCase(f.Tree->GetSelectedPath()));
  // Files come only with the option.
  f.Tree->SetOptions(f.Tree->GetOptions() + TSCShellTreeOptions{ptstoIncludeNonFolders});
  f.Tree->FillTree();
  f.Child(f.Root(), "beta")->Expand(false);
  EXPECT_EQ((std::vector<std::string>{"inner", "file.txt"}), f.Children(f.Child(f.Root(), "beta")));
}

TEST(ShellTree, SelectsByPathAndIdListExpandingOnTheWay) {
  TreeForm f;
  TSCPidl deep = f.Pidl("beta\\inner\\deep");
  f.Tree->SelectIdList(deep.Get());
  TTreeNode* sel = f.Tree->GetSelected();
  ASSERT_TRUE(sel);
  EXPECT_EQ("deep", sel->GetText());
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("beta\\inner\\deep")), AnsiLowerCase(f.Tree->GetSelectedPath()));
  f.Tree->SetSelectedPath(f.Dir.File("alpha"));
  EXPECT_EQ("alpha", f.Tree->GetSelected()->GetText());
  // A path of another depth.
  f.Tree->SetSelectedPath(f.Dir.File("beta\\inner"));
  EXPECT_EQ("inner", f.Tree->GetSelected()->GetText());
  f.Tree->GoUp(5);
  EXPECT_EQ(f.Root(), f.Tree->GetSelected());
}

TEST(ShellTree, LinkedListFollowsClicksAtOnceAndKeysAfterAPause) {
  TreeForm f(true);
  EXPECT_EQ(AnsiLowerCase(f.Dir.Path()), AnsiLowerCase(f.List->GetFolder()->GetPath()));
  EXPECT_EQ(2, f.List->GetItems()->GetCount());
  // A selection by code (as the arrow keys make it) waits for the timer.
  TTreeNode* beta = f.Child(f.Root(), "beta");
  SendMessageA(f.Tree->GetHandle(), TVM_SELECTITEM, TVGN_CARET, LPARAM(beta->GetItemId()));
  EXPECT_EQ(AnsiLowerCase(f.Dir.Path()), AnsiLowerCase(f.List->GetFolder()->GetPath()));
  ASSERT_TRUE(PumpUntil([&] { return AnsiLowerCase(f.List->GetFolder()->GetPath()) == AnsiLowerCase(f.Dir.File("beta")); }, 2000));
  EXPECT_EQ(2, f.List->GetItems()->GetCount());  // inner, file.txt
  // The list going into a folder selects it in the tree; Backspace selects the parent.
  f.List->OpenItem(f.List->GetItems()->GetItem(0));
  EXPECT_EQ("inner", f.Tree->GetSelected()->GetText());
  SendMessageA(f.List->GetHandle(), WM_CHAR, 8, 0);
  EXPECT_EQ("beta", f.Tree->GetSelected()->GetText());
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("beta")), AnsiLowerCase(f.List->GetFolder()->GetPath()));
}

TEST(ShellTree, ATreeAndListStillLoadingAskTheShellNothingAndFillOnceAtTheEnd) {
  // A program shows its window first and fills the panes after: while loading, the two controls
  // have windows but build no icon lists (the shell's first costs as much as a whole window),
  // register no drop target, read no folder, and a selection given meanwhile is where they open.
  ScratchDir dir;
  for (const char* d : {"alpha", "beta", "beta\\inner", "beta\\inner\\deep"})
    CreateDirectoryA(dir.File(d).c_str(), nullptr);
  TouchFile(dir.File("beta\\inner\\photo.jpg"));
  std::unique_ptr<TForm> form(new TForm(nullptr));
  form->SetBounds(20, 20, 600, 400);
  form->AfterConstruction();
  auto* list = new TSCShellList(form.get());
  list->SetLoading();
  auto* tree = new TSCShellTree(form.get());
  tree->SetLoading();
  int listFills = 0;
  list->OnFillComplete = [&](TObject*) { ++listFills; };
  tree->SetBounds(0, 0, 250, 360);
  tree->SetParent(form.get());
  list->SetBounds(260, 0, 320, 360);
  list->SetParent(form.get());
  tree->SetShellList(list);
  list->SetFileFilter("*.jpg");
  tree->SetSelectedPath(dir.File("beta\\inner"));
  form->Show();
  PumpFor(50);
  ASSERT_TRUE(tree->HandleAllocated() && list->HandleAllocated());
  EXPECT_EQ(nullptr, tree->GetItems()->GetFirstNode());
  EXPECT_EQ(nullptr, tree->GetImages());
  EXPECT_EQ(nullptr, list->GetSmallImages());
  EXPECT_EQ(0, listFills);
  // The system keeps a registered drop target as a property of its window.
  auto dropTarget = [](TWinControl* C) { return GetPropA(C->GetHandle(), "OleDropTargetInterface") != nullptr; };
  EXPECT_FALSE(dropTarget(tree));
  EXPECT_FALSE(dropTarget(list));

  tree->Loaded();
  list->Loaded();
  PumpFor(50);
  EXPECT_EQ(AnsiLowerCase(dir.File("beta\\inner")), AnsiLowerCase(tree->GetSelectedPath()));
  EXPECT_EQ(AnsiLowerCase(dir.File("beta\\inner")), AnsiLowerCase(list->GetFolder()->GetPath()));
  EXPECT_EQ(1, listFills) << "the list filled more than once for one folder";
  ASSERT_EQ(2, list->GetItems()->GetCount());  // deep, photo.jpg
  EXPECT_NE(nullptr, tree->GetImages());
  ASSERT_NE(nullptr, list->GetSmallImages());
  EXPECT_GT(list->GetSmallImages()->GetCount(), 0) << "the list shows no system icons";
  EXPECT_TRUE(dropTarget(tree)) << "the tree takes no drops once loaded";
  EXPECT_TRUE(dropTarget(list)) << "the list takes no drops once loaded";
}

TEST(ShellTree, TheLinkIsDroppedByWhicheverSideGoesFirst) {
  // The browser's panels free the list before the tree; a form may do it the other way, and the
  // two need not have one owner. The side left hears of the other's end and drops the link.
  for (bool sameOwner : {true, false}) {
    for (bool listFirst : {true, false}) {
      TreeForm f(true, sameOwner);
      ASSERT_EQ(f.List, f.Tree->GetShellList());
      if (listFirst) {
        delete f.List;
        EXPECT_EQ(nullptr, f.Tree->GetShellList()) << "the tree still points at the freed list, one owner " << sameOwner;
      } else {
        delete f.Tree;
        EXPECT_EQ(nullptr, f.List->GetShellTree()) << "the list still points at the freed tree, one owner " << sameOwner;
      }
    }
  }
}

TEST(ShellTree, OpeningAFolderTheTreeDoesNotShowYetFillsTheList) {
  struct Case {
    const char* name;
    bool hidden;  // and the tree leaves hidden folders out
  } cases[] = {{"fresh", false}, {".secret", true}};
  for (const Case& c : cases) {
    TreeForm f(true);
    if (c.hidden) {
      TSCShellTreeOptions o = f.Tree->GetOptions();
      o.Exclude(ptstoShowHidden);
      f.Tree->SetOptions(o);
      f.Tree->FillTree();
    }
    // Made after the tree was read, and no change notice has come.
    CreateDirectoryA(f.Dir.File(c.name).c_str(), nullptr);
    if (c.hidden) SetFileAttributesA(f.Dir.File(c.name).c_str(), FILE_ATTRIBUTE_HIDDEN);
    TouchFile(f.Dir.File(std::string(c.name) + "\\inside.txt"));
    f.List->RefreshDiff();
    int at = -1;
    for (int i = 0; i < f.List->GetItems()->GetCount(); ++i)
      if (SameText(f.List->GetItemData(f.List->GetItems()->GetItem(i))->GetFileName(), c.name)) at = i;
    ASSERT_GE(at, 0) << c.name;
    f.List->OpenItem(f.List->GetItems()->GetItem(at));
    EXPECT_EQ(AnsiLowerCase(f.Dir.File(c.name)), AnsiLowerCase(f.List->GetFolder()->GetPath())) << c.name;
    ASSERT_EQ(1, f.List->GetItems()->GetCount()) << c.name;
    EXPECT_EQ("inside.txt", f.List->GetItemData(f.List->GetItems()->GetItem(0))->GetFileName());
    // The tree learns of the new folder; the hidden one it does not show.
    EXPECT_EQ(c.hidden ? f.Root() : f.Child(f.Root(), c.name), f.Tree->GetSelected()) << c.name;
  }
}

TEST(ShellTree, AClickOnAnExpandButtonLetsTheNextKeyMoveWait) {
  TreeForm f(true);
  TTreeNode* beta = f.Child(f.Root(), "beta");
  RECT text = beta->DisplayRect(true);
  const int y = (text.top + text.bottom) / 2;
  int buttonX = -1;
  for (int x = 0; x < text.left && buttonX < 0; ++x) {
    TVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    SendMessageA(f.Tree->GetHandle(), TVM_HITTEST, 0, LPARAM(&hit));
    if (hit.flags & TVHT_ONITEMBUTTON) buttonX = x;
  }
  ASSERT_GE(buttonX, 0) << "no expand button";
  POINT p = f.Tree->ClientToScreen(POINT{buttonX + 1, y});
  ASSERT_TRUE(testsupport::ClickMouseAt(p.x, p.y));
  ASSERT_TRUE(PumpUntil([&] { return beta->GetExpanded(); }, 3000));
  EXPECT_EQ(AnsiLowerCase(f.Dir.Path()), AnsiLowerCase(f.List->GetFolder()->GetPath()));
  // A move as the arrow keys make it: the list waits for the pause.
  TTreeNode* alpha = f.Child(f.Root(), "alpha");
  SendMessageA(f.Tree->GetHandle(), TVM_SELECTITEM, TVGN_CARET, LPARAM(alpha->GetItemId()));
  EXPECT_EQ(AnsiLowerCase(f.Dir.Path()), AnsiLowerCase(f.List->GetFolder()->GetPath()))
      << "the list followed at once";
  EXPECT_TRUE(PumpUntil([&] { return AnsiLowerCase(f.List->GetFolder()->GetPath()) == AnsiLowerCase(f.Dir.File("alpha")); }, 2000));
}

TEST(ShellTree, RefreshRemovesVanishedFoldersAndAddsNewOnes) {
  TreeForm f;
  TSCPidl deep = f.Pidl("beta\\inner\\deep");
  f.Tree->SelectIdList(deep.Get());
  RemoveDirectoryA(f.Dir.File("beta\\inner\\deep").c_str());
  CreateDirectoryA(f.Dir.File("gamma").c_str(), nullptr);
  f.Tree->Refresh();
  EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "gamma"}), f.Children(f.Root()));
  TTreeNode* inner = f.Child(f.Child(f.Root(), "beta"), "inner");
  ASSERT_TRUE(inner);
  EXPECT_EQ(nullptr, inner->GetFirstChild());
  EXPECT_EQ(inner, f.Tree->GetSelected());  // the parent of the vanished selection
}

TEST(ShellTree, ARefreshThatKeepsTheSelectedFolderIsNoNewSelection) {
  // The tree refreshes after a folder is made anywhere on the drive: what follows its selection
  // (the list, the program's preview) hears of it only when the selected folder goes.
  TreeForm f(true);
  // The list watching the selected folder would keep it from being removed here.
  TSCShellListOptions options = f.List->GetOptions();
  options.Exclude(ptsloDynamicRefresh);
  f.List->SetOptions(options);
  int changes = 0, fills = 0;
  f.Tree->OnChange = [&](TObject*, TTreeNode*) { ++changes; };
  f.List->OnFillComplete = [&](TObject*) { ++fills; };
  TSCPidl inner = f.Pidl("beta\\inner");
  f.Tree->SelectIdList(inner.Get());
  ASSERT_EQ("inner", f.Tree->GetSelected()->GetText());
  changes = fills = 0;
  CreateDirectoryA(f.Dir.File("gamma").c_str(), nullptr);
  f.Tree->Refresh();
  ASSERT_NE(nullptr, f.Child(f.Root(), "gamma"));
  EXPECT_EQ("inner", f.Tree->GetSelected()->GetText());
  EXPECT_EQ(0, changes);
  EXPECT_EQ(0, fills);
  // The selected folder gone: its parent is a new selection, and the list follows it.
  ASSERT_TRUE(RemoveDirectoryA(f.Dir.File("beta\\inner\\deep").c_str()));
  ASSERT_TRUE(RemoveDirectoryA(f.Dir.File("beta\\inner").c_str()));
  f.Tree->Refresh();
  EXPECT_EQ("beta", f.Tree->GetSelected()->GetText());
  EXPECT_EQ(1, changes);
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("beta")), AnsiLowerCase(f.List->GetFolder()->GetPath()));
}

TEST(ShellTree, ChangeNoticeRefreshesAfterItsTimer) {
  TreeForm f;
  CreateDirectoryA(f.Dir.File("delta").c_str(), nullptr);
  PostMessageA(f.Tree->GetHandle(), SC_CHANGE_NOTICE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return f.Child(f.Root(), "delta") != nullptr; }, 3000));
}

TEST(ShellTree, PendingSelectionAndRefreshUseTheirOwnTimers) {
  TreeForm f(true);
  TTreeNode* alpha = f.Child(f.Root(), "alpha");
  SendMessageA(f.Tree->GetHandle(), TVM_SELECTITEM, TVGN_CARET, LPARAM(alpha->GetItemId()));
  CreateDirectoryA(f.Dir.File("epsilon").c_str(), nullptr);
  PostMessageA(f.Tree->GetHandle(), SC_CHANGE_NOTICE, 0, 0);
  // Both happen: the list follows the selection and the new folder appears.
  ASSERT_TRUE(PumpUntil([&] {
    return f.Child(f.Root(), "epsilon") != nullptr &&
           AnsiLowerCase(f.List->GetFolder()->GetPath()) == AnsiLowerCase(f.Dir.File("alpha"));
  }, 3000));
}

TEST(ShellTree, RenameAFolderInPlace) {
  TreeForm f(true);
  TTreeNode* alpha = f.Child(f.Root(), "alpha");
  f.Tree->SetSelected(alpha);
  ASSERT_TRUE(PumpUntil([&] { return AnsiLowerCase(f.List->GetFolder()->GetPath()) == AnsiLowerCase(f.Dir.File("alpha")); }, 2000));
  TVITEMA item{};
  item.hItem = alpha->GetItemId();
  item.lParam = LPARAM(alpha);
  char name[] = "omega";
  item.pszText = name;
  NMTVDISPINFOA nm{};
  nm.hdr.hwndFrom = f.Tree->GetHandle();
  nm.hdr.code = TVN_ENDLABELEDITA;
  nm.item = item;
  SendMessageA(f.Form->GetHandle(), WM_NOTIFY, 0, LPARAM(&nm));
  EXPECT_TRUE(DirectoryExists(f.Dir.File("omega")));
  EXPECT_FALSE(DirectoryExists(f.Dir.File("alpha")));
  EXPECT_EQ("omega", alpha->GetText());
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("omega")), AnsiLowerCase(f.Tree->GetSelectedPath()));
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("omega")), AnsiLowerCase(f.List->GetFolder()->GetPath()));
}

TEST(ShellTree, ARefusedFolderRenameSaysWhichNameAndWhy) {
  TreeForm f;
  TTreeNode* alpha = f.Child(f.Root(), "alpha");
  const struct {
    const char* name;
    const char* said;
  } cases[] = {{"BETA", "A folder named \"beta\" already exists"},
               {"a/b", "\"a/b\" is not a valid file name: it holds \"/\", which no file name may hold"},
               {"aux", "\"aux\" is not a valid file name: AUX is the name of a device"}};
  std::vector<std::string> shown;
  Application->OnException = [&](TObject*, const Exception& e) { shown.push_back(e.Message); };
  for (const auto& c : cases) {
    shown.clear();
    std::string name = c.name;
    NMTVDISPINFOA nm{};
    nm.hdr.hwndFrom = f.Tree->GetHandle();
    nm.hdr.code = TVN_ENDLABELEDITA;
    nm.item.hItem = alpha->GetItemId();
    nm.item.lParam = LPARAM(alpha);
    nm.item.pszText = name.data();
    SendMessageA(f.Form->GetHandle(), WM_NOTIFY, 0, LPARAM(&nm));
    ASSERT_EQ(1u, shown.size()) << c.name;
    EXPECT_EQ(c.said, shown[0]);
    EXPECT_TRUE(DirectoryExists(f.Dir.File("alpha"))) << c.name;
    EXPECT_EQ("alpha", alpha->GetText()) << c.name;
  }
  Application->OnException = nullptr;
}

// A drop target that records what reaches it.
class RecordingTarget : public TSCComObject<IDropTarget> {
public:
  std::vector<std::string>* Log;
  explicit RecordingTarget(std::vector<std::string>* L) : Log(L) {}
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* e) override { Log->push_back("enter"); *e &= DROPEFFECT_COPY; return S_OK; }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* e) override { Log->push_back("over"); *e &= DROPEFFECT_COPY; return S_OK; }
  HRESULT STDMETHODCALLTYPE DragLeave() override { Log->push_back("leave"); return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* e) override { Log->push_back("drop"); *e &= DROPEFFECT_COPY; return S_OK; }
};

TEST(ShellTree, DropsReachTheFolderButNeverTheRoot) {
  // Wine's folders take no drops: a fake folder hands out a recording target.
  std::vector<std::string> log;
  auto desktop =
      FakeDesktopHanding(IID_IDropTarget, [&]() -> IDropTarget* { return SCCreate<RecordingTarget>(&log).Detach(); });
  FakeDesktopScope scope(desktop.Get());
  TreeForm f;
  TouchFile(f.Dir.File("moved.txt"));
  TSCPidl folder = PidlOfPath(f.Dir.Path());
  TSCPidl file = f.Pidl("moved.txt");
  TSCIdListArray items(file.Get());
  auto data = SCCreate<TSCDataObject>(folder.Get(), std::vector<LPCITEMIDLIST>{items.GetItem(items.GetCount() - 1)},
                                      std::vector<std::string>{f.Dir.File("moved.txt")});
  auto centre = [&](TTreeNode* n) {
    RECT r = n->DisplayRect(true);
    return f.Tree->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  };
  POINT root = centre(f.Root());
  for (DragStep step : {DragStep::Enter, DragStep::Over, DragStep::Drop})
    EXPECT_EQ(0u, DragStepEffect(*f.Tree, step, data.Get(), root) & ~DWORD(DROPEFFECT_SCROLL)) << int(step);
  EXPECT_TRUE(log.empty());
  POINT beta = centre(f.Child(f.Root(), "beta"));
  EXPECT_EQ(DWORD(DROPEFFECT_COPY), DragStepEffect(*f.Tree, DragStep::Enter, data.Get(), beta));
  EXPECT_EQ(f.Child(f.Root(), "beta"), f.Tree->GetDropTarget());
  EXPECT_EQ(DWORD(DROPEFFECT_COPY), DragStepEffect(*f.Tree, DragStep::Drop, data.Get(), beta));
  EXPECT_EQ("drop", log.back());
  EXPECT_EQ(nullptr, f.Tree->GetDropTarget());
}

}  // namespace
