// Filling the shell file list from a folder of 10 000 files, beside a bare loop of the shell's
// own enumeration and display names of the same folder; and stepping the selection through 100
// items. Run: tools/wine-run build/<arch>/bench/shell_list.exe [files]
#include <windows.h>

#include <cstdio>
#include <string>

#include "BenchCommon.h"
#include "shell/USCShellControls.h"
#include "framework/FormsVisual.h"

namespace {

std::string MakeFolder(int Files) {
  char tmp[MAX_PATH + 1];
  GetTempPathA(sizeof tmp, tmp);
  std::string dir = std::string(tmp) + "pelmor-bench-shell-" + std::to_string(Files);
  CreateDirectoryA(dir.c_str(), nullptr);
  for (int i = 0; i < Files; ++i) {
    std::string name = dir + "\\file" + std::to_string(100000 + i) + ".txt";
    if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  return dir;
}

size_t BareLoop(const std::string& Dir) {
  TSCPidl pidl;
  CheckShellResult(PathToPidl(Dir, *pidl.Put()));
  IShellFolder* f = nullptr;
  CheckShellResult(BindToFolder(pidl.Get(), f));
  TSCIntf<IShellFolder> folder(f);
  TSCIntf<IEnumIDList> e;
  CheckShellResult(f->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, e.Put()));
  size_t n = 0, chars = 0;
  LPITEMIDLIST item = nullptr;
  ULONG fetched = 0;
  while (e && e->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    chars += GetDisplayName(f, item, 1).size();
    ShellFree(item);
    ++n;
  }
  return n + chars * 0;
}

}  // namespace

int main(int argc, char** argv) {
  int files = argc > 1 ? std::atoi(argv[1]) : 10000;
  ShellControlsInitialization();
  std::string dir = MakeFolder(files);
  size_t count = 0;
  double bare = BestMs(3, [&] { count = BareLoop(dir); });

  TForm* form = new TForm(nullptr);
  form->SetBounds(0, 0, 640, 480);
  form->AfterConstruction();
  auto* list = new TSCShellList(form);
  list->SetBounds(0, 0, 620, 440);
  TSCShellListOptions options = list->GetOptions();
  options.Exclude(ptsloDynamicRefresh);
  list->SetOptions(options);
  list->SetParent(form);
  form->Show();
  list->GetFolder()->SetPath(dir);
  double fill = BestMs(3, [&] { list->Refill(); });
  int shown = list->GetItems()->GetCount();
  double step = BestMs(3, [&] {
    for (int i = 0; i < 100 && i < shown; ++i) {
      TListItem* item = list->GetItems()->GetItem(i);
      list->SetSelected(item);
      item->SetFocused(true);
      item->MakeVisible(false);
      list->Update();
    }
  });
  std::printf("folder of %zu items\n", count);
  std::printf("bare enumeration + display names: %8.1f ms\n", bare);
  std::printf("shell list fill (%d items):      %8.1f ms  (%.2fx)\n", shown, fill, fill / bare);
  std::printf("step selection through 100 items: %8.1f ms\n", step);
  delete form;
  ShellControlsFinalization();
  return 0;
}
