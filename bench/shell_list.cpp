// The browser's file list as a user meets it, driven from outside through its windows:
//   list-first-screen  a click on a folder of 10 000 files in the tree until the list's first
//                      screen is on screen, names and icons, against bench/ref_window's bare Win32
//                      list: enumerate the folder, insert every file into a report list view of
//                      the same size, paint its first screen with names and system icons.
// Run: tools/wine-run build/<arch>/bench/shell_list.exe [files]
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchCommon.h"
#include "bench/BenchPrograms.h"
#include "framework/Registry.h"

namespace {

constexpr int Pairs = 7;

void Stage(const char* What) {
  if (std::getenv("PELMOR_BENCH_DETAIL")) std::printf("  %s\n", What), std::fflush(stdout);
}

void MakeFiles(const std::string& Dir, int Files) {
  CreateDirectoryA(Dir.c_str(), nullptr);
  for (int i = 0; i < Files; ++i) {
    const std::string name = Dir + "\\file" + std::to_string(100000 + i) + ".jpg";
    if (FileExists(name)) continue;
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}

// The tree's item Item counted among the visible rows, or -1.
int VisibleRow(HWND Tree, HTREEITEM Item) {
  int row = 0;
  for (auto i = HTREEITEM(SendMessageA(Tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)); i;
       i = HTREEITEM(SendMessageA(Tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, LPARAM(i))), ++row)
    if (i == Item) return row;
  return -1;
}

// Clicks the label of a tree item, as a mouse does (a click moves the list at once, keys after a
// pause). The row comes from the row height; the first call finds where along it a click selects.
bool ClickItem(HWND Tree, HTREEITEM Item, int& LabelX) {
  const int height = int(SendMessageA(Tree, TVM_GETITEMHEIGHT, 0, 0));
  const int row = VisibleRow(Tree, Item);
  if (row < 0) return false;
  const int y = row * height + height / 2;
  RECT r{};
  GetClientRect(Tree, &r);
  std::vector<int> xs{LabelX};
  if (!LabelX)
    for (int x = 4; x < r.right; x += 6) xs.push_back(x);
  for (int x : xs) {
    Click(Tree, x, y);
    if (testsupport::WaitFor([&] { return HTREEITEM(SendMessageA(Tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) == Item; },
                             LabelX ? 3000 : 300)) {
      LabelX = x;
      return true;
    }
  }
  return false;
}

int Run(int Files) {
  // Near the top of the tree, so that both folders stand in its first rows.
  const std::string root = "C:\\pelmor-bench-list";
  const std::string few = root + "\\a-few", many = root + "\\b-many";
  CreateDirectoryA(root.c_str(), nullptr);
  MakeFiles(few, 1);
  MakeFiles(many, Files);
  SetBrowserFolder(root);

  testsupport::Program browser(TANDRE_EXE, "");
  HWND frame = nullptr;
  testsupport::WaitFor([&] { return (frame = testsupport::MainWindowOf(browser.Id(), "Tandrel")) != nullptr; }, 60000);
  auto child = [&](const char* Class) {
    auto all = testsupport::ChildWindowsOfClass(frame, Class);
    return all.empty() ? nullptr : all.front();
  };
  // The browser in the upper half of the screen, the reference in the lower: the pixels of both
  // lists are read from the screen, so neither may cover the other.
  ShowWindow(frame, SW_RESTORE);
  SetWindowPos(frame, HWND_TOP, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) / 2 - 8, 0);
  HWND tree = child("TSCShellTree"), list = child("TSCShellList");
  auto count = [&](HWND L) { return int(SendMessageA(L, LVM_GETITEMCOUNT, 0, 0)); };
  auto end = [&](int Code) {
    if (frame) PostMessageA(frame, WM_CLOSE, 0, 0);
    browser.WaitEnd(20000);
    return Code;
  };
  if (!tree || !list) return end(1);
  // The folder holding both is selected at the start; its two subfolders stand below it.
  auto top = HTREEITEM(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(top));
  auto fewItem = HTREEITEM(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(top)));
  auto manyItem = HTREEITEM(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(fewItem)));
  Stage("browser started");
  int labelX = 0;
  if (!manyItem || !ClickItem(tree, manyItem, labelX)) {
    std::printf("the folders were not found in the tree (%p %p %p, row %d)\n", (void*)top, (void*)fewItem,
                (void*)manyItem, manyItem ? VisibleRow(tree, manyItem) : -2);
    return end(1);
  }
  Stage("clicked the large folder");
  // A first round learns what each folder's first screen looks like once settled.
  testsupport::WaitFor([&] { return count(list) == Files; }, 60000);
  const TShot manyShown = SettledPixels(list, 1500);
  ClickItem(tree, fewItem, labelX);
  testsupport::WaitFor([&] { return count(list) == 1; }, 60000);
  const TShot fewShown = SettledPixels(list, 1500);

  Stage("learnt the list's screens");
  RECT r{};
  GetClientRect(list, &r);
  SetEnvironmentVariableA("REF_LIST_FEW", few.c_str());
  SetEnvironmentVariableA("REF_LIST_MANY", many.c_str());
  testsupport::Program reference(REF_WINDOW_EXE, "list " + std::to_string(r.right) + " " + std::to_string(r.bottom));
  HWND refMain = nullptr;
  testsupport::WaitFor([&] { return (refMain = testsupport::MainWindowOf(reference.Id(), "RefWindow list")) != nullptr; },
                       60000);
  HWND refList = refMain ? FindWindowExA(refMain, nullptr, WC_LISTVIEWA, nullptr) : nullptr;
  if (!refList) return end(1);
  PostMessageA(refMain, WM_APP, 1, 0);
  testsupport::WaitFor([&] { return count(refList) == Files; }, 60000);
  const TShot refMany = SettledPixels(refList, 1500);
  PostMessageA(refMain, WM_APP, 0, 0);
  testsupport::WaitFor([&] { return count(refList) == 1; }, 60000);
  const TShot refFew = SettledPixels(refList, 1500);

  Stage("learnt the reference's screens");
  std::vector<double> listMs, refMs;
  for (int pair = 0; pair < Pairs; ++pair) {
    auto t0 = std::chrono::steady_clock::now();
    ClickItem(tree, manyItem, labelX);
    listMs.push_back(WaitForPixels(list, manyShown, t0, 20000));
    if (std::getenv("PELMOR_BENCH_DETAIL")) std::printf("  list %.0f ms\n", listMs.back());
    ClickItem(tree, fewItem, labelX);
    WaitForPixels(list, fewShown, std::chrono::steady_clock::now(), 20000);

    t0 = std::chrono::steady_clock::now();
    PostMessageA(refMain, WM_APP, 1, 0);
    refMs.push_back(WaitForPixels(refList, refMany, t0, 20000));
    if (std::getenv("PELMOR_BENCH_DETAIL")) std::printf("  reference %.0f ms\n", refMs.back());
    PostMessageA(refMain, WM_APP, 0, 0);
    WaitForPixels(refList, refFew, std::chrono::steady_clock::now(), 20000);
  }
  PostMessageA(refMain, WM_CLOSE, 0, 0);
  reference.WaitEnd(20000);
  end(0);

  TTurns turns{listMs, refMs};
  std::printf("%d files\n", Files);
  turns.Print("list-first-screen", "Tandre list", "bare list");
  PrintRatioLines({{"list-first-screen", turns.MedianRatio()}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return RunBench([&] { return Run(argc > 1 ? std::atoi(argv[1]) : 10000); });
}
