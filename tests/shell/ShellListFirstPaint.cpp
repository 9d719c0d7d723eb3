// gui-test
// The shell file list's first screen: each visible item costs one shell call for its name and
// icon together, a type is asked once per extension and no path is made from an absolute
// identifier list (a screen of thousands of files waits on these calls, several apiece).
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakeShell.h"
#include "framework/FormsVisual.h"

using testsupport::PumpFor;
using testsupport::ScratchDir;

namespace {

using TGetFileInfo = DWORD_PTR(WINAPI*)(LPCSTR, DWORD, SHFILEINFOA*, UINT, UINT);
TGetFileInfo RealGetFileInfo = nullptr;
int NameOrIconCalls = 0, TypeCalls = 0;

DWORD_PTR WINAPI CountingGetFileInfo(LPCSTR Path, DWORD Attributes, SHFILEINFOA* Info, UINT Size, UINT Flags) {
  if (Flags & (SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX)) ++NameOrIconCalls;
  if (Flags & SHGFI_TYPENAME) ++TypeCalls;
  return RealGetFileInfo(Path, Attributes, Info, Size, Flags);
}

using TPathFromIdList = BOOL(WINAPI*)(LPCITEMIDLIST, LPSTR);
TPathFromIdList RealPathFromIdList = nullptr;
int PathCalls = 0;

BOOL WINAPI CountingPathFromIdList(LPCITEMIDLIST Pidl, LPSTR Path) {
  ++PathCalls;
  return RealPathFromIdList(Pidl, Path);
}

// Points this program's import of SHGetFileInfoA at Hook; answers the function it replaced.
void* PatchImport(const char* Dll, const char* Name, void* Hook) {
  auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  void* target = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(Dll), Name));
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (_stricmp(reinterpret_cast<char*>(base + d->Name), Dll) != 0) continue;
    for (auto* t = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); t->u1.Function; ++t) {
      if (reinterpret_cast<void*>(t->u1.Function) != target) continue;
      DWORD old = 0;
      VirtualProtect(&t->u1.Function, sizeof t->u1.Function, PAGE_READWRITE, &old);
      t->u1.Function = reinterpret_cast<decltype(t->u1.Function)>(Hook);
      VirtualProtect(&t->u1.Function, sizeof t->u1.Function, old, &old);
      return target;
    }
  }
  return nullptr;
}

TEST(ShellListFirstPaint, OneShellCallForNameAndIconOneTypePerExtensionNoPathThroughTheNamespace) {
  ScratchDir dir;
  constexpr int Files = 12;
  for (int i = 0; i < Files; ++i) TouchFile(dir.File("file" + std::to_string(i) + ".txt"), 1);
  TForm* form = new TForm(nullptr);
  form->SetBounds(20, 20, 500, 600);
  form->AfterConstruction();
  auto* list = new TSCShellList(form);
  list->SetBounds(0, 0, 480, 560);
  list->SetViewStyle(vsReport);
  list->SetParent(form);
  form->Show();

  RealGetFileInfo = reinterpret_cast<TGetFileInfo>(
      PatchImport("shell32.dll", "SHGetFileInfoA", reinterpret_cast<void*>(&CountingGetFileInfo)));
  ASSERT_NE(RealGetFileInfo, nullptr);
  RealPathFromIdList = reinterpret_cast<TPathFromIdList>(
      PatchImport("shell32.dll", "SHGetPathFromIDListA", reinterpret_cast<void*>(&CountingPathFromIdList)));
  ASSERT_NE(RealPathFromIdList, nullptr);
  NameOrIconCalls = TypeCalls = PathCalls = 0;
  // The fill and the first screen it shows.
  list->GetFolder()->SetPath(dir.Path());
  UpdateWindow(list->GetHandle());
  PumpFor(50);
  PatchImport("shell32.dll", "SHGetFileInfoA", reinterpret_cast<void*>(RealGetFileInfo));
  PatchImport("shell32.dll", "SHGetPathFromIDListA", reinterpret_cast<void*>(RealPathFromIdList));
  ASSERT_EQ(list->GetItems()->GetCount(), Files);
  // Every file is on the first screen of a list this high.
  EXPECT_GT(NameOrIconCalls, 0);
  EXPECT_LE(NameOrIconCalls, Files);
  EXPECT_EQ(1, TypeCalls);
  // The folder's own path, a few times; none per item.
  EXPECT_LT(PathCalls, Files);
  delete form;
}

}  // namespace
