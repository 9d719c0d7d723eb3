// gui-test
// Files and folders named in any script, in the real browser: listed as named, previewed, opened
// in the viewer by F9, and the folder kept in the caption and the registry as named.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "browser_driver.h"

using namespace browsertest;
using testsupport::ScratchDir;

namespace {

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ScratchEnvironment);

std::wstring Wide(const std::string& S) {
  std::wstring w(S.size(), L'\0');
  w.resize(size_t(MultiByteToWideChar(CP_ACP, 0, S.data(), int(S.size()), w.data(), int(w.size()))));
  return w;
}

std::wstring WideText(HWND W) {
  wchar_t buf[1024] = {};
  GetWindowTextW(W, buf, 1024);
  return buf;
}

bool SameWide(const std::wstring& A, const std::wstring& B) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, A.c_str(), -1, B.c_str(), -1) == CSTR_EQUAL;
}

// A string value of the machine key, as the registry holds it.
std::wstring ReadWide(const wchar_t* Key, const wchar_t* Name) {
  wchar_t buf[1024] = {};
  DWORD size = sizeof buf - sizeof(wchar_t);
  RegGetValueW(HKEY_LOCAL_MACHINE, Key, Name, RRF_RT_REG_SZ, nullptr, buf, &size);
  return buf;
}

void WriteWide(const wchar_t* Key, const wchar_t* Name, const std::wstring& Value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
  RegSetValueExW(k, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()), DWORD((Value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

constexpr wchar_t kBrowserKey[] = L"SOFTWARE\\Pelmora\\Tandrel";
constexpr wchar_t kViewerKey[] = L"SOFTWARE\\Pelmora";

// The fixture's picture Width pixels wide, under a name the test's own code page may not hold.
void WriteImageNamed(const ScratchDir& Dir, const std::wstring& Path, int Width) {
  const std::string plain = Dir.File("plain.bmp");
  WriteImage(plain, Width, 20);
  ASSERT_TRUE(MoveFileExW(Wide(plain).c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING));
}

std::vector<std::wstring> ListNames(Browser& B, Remote& Mem) {
  std::vector<std::wstring> names;
  for (int i = 0; i < B.ListCount(); ++i) {
    LVITEMW lv{};
    lv.pszText = reinterpret_cast<wchar_t*>(Mem.At(1024));
    lv.cchTextMax = MAX_PATH;
    Mem.Put(lv);
    SendMessageW(B.List(), LVM_GETITEMTEXTW, WPARAM(i), LPARAM(Mem.At()));
    names.push_back(Mem.WideText(1024));
  }
  return names;
}

// Ends the viewer a test started through the browser, by its window.
void CloseViewer(HWND Viewer) {
  DWORD pid = 0;
  GetWindowThreadProcessId(Viewer, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  PostMessageA(Viewer, WM_CLOSE, 0, 0);
  if (!process) return;
  if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
  CloseHandle(process);
}

}  // namespace

TEST(UnicodeNames, ListedPreviewedAndOpenedInTheViewer) {
  ClearKeys();
  ScratchDir root;
  // Cyrillic and Greek beside names that always came through (an accent, the euro sign), in a
  // folder of Greek name.
  const std::wstring folder = Wide(root.Path()) + L"\\\u03A6\u03AC\u03BA\u03B5\u03BB\u03BF\u03C2";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring cat = L"\u041A\u043E\u0448\u043A\u0430.bmp", omega = L"\u03A9mega.bmp";
  const std::map<std::wstring, int> widths = {{cat, 33}, {omega, 41}, {L"caf\u00E9.bmp", 25}, {L"\u20ACuro.bmp", 19}};
  struct Cleanup {
    const std::wstring& Folder;
    const std::map<std::wstring, int>& Files;
    ~Cleanup() {
      for (const auto& f : Files) DeleteFileW((Folder + L"\\" + f.first).c_str());
      RemoveDirectoryW(Folder.c_str());
    }
  } cleanup{folder, widths};
  for (const auto& [name, width] : widths) WriteImageNamed(root, folder + L"\\" + name, width);
  WriteWide(kBrowserKey, L"LastDir", folder);
  // F9 starts the viewer beside the browser, as installed.
  ScratchDir apps;
  ASSERT_TRUE(CopyFileA(TANDRE_EXE, apps.File("Tandre.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(PELMOR_EXE, apps.File("pelmor.exe").c_str(), FALSE));

  {
    Browser b(apps.File("Tandre.exe"));
    ASSERT_TRUE(b.Frame());
    EXPECT_TRUE(WaitFor([&] { return SameWide(WideText(b.Frame()), L"Tandrel -[" + folder + L"]"); }, 10000));
    ASSERT_TRUE(b.ListShows(4)) << b.ListCount();
    Remote mem(b.Process().Id());
    std::vector<std::wstring> names = ListNames(b, mem);
    std::vector<std::wstring> sorted = names, expected;
    std::sort(sorted.begin(), sorted.end());
    for (const auto& w : widths) expected.push_back(w.first);
    EXPECT_EQ(sorted, expected);

    // Each previewed in turn, the Greek one last.
    const int at = int(std::find(names.begin(), names.end(), omega) - names.begin());
    ASSERT_LT(at, 4);
    auto step = [&](int Button) {
      const int before = b.Selected();
      b.Toolbar(Button);
      ASSERT_TRUE(WaitFor([&] { return b.Selected() >= 0 && b.Selected() != before; }, 5000)) << "no step";
      const std::wstring& name = names[size_t(b.Selected())];
      EXPECT_TRUE(WaitFor([&] { return b.Picture().cx == widths.at(name); }, 5000))
          << widths.at(name) << " shown " << b.Picture().cx;
    };
    while (b.Selected() < 3) step(Browser::kNext);
    while (b.Selected() > at) step(Browser::kPrevious);
    ASSERT_EQ(b.Selected(), at);
    EXPECT_TRUE(b.Boxes().empty());

    // F9: the viewer opens it, under its name, and keeps it among its recent files.
    b.Key(b.List(), VK_F9);
    HWND viewer = nullptr, doc = nullptr;
    const std::wstring path = folder + L"\\" + omega;
    EXPECT_TRUE(WaitFor([&] {
      viewer = FindWindowA(nullptr, "Pelmora");
      HWND client = viewer ? FindWindowExA(viewer, nullptr, "MDIClient", nullptr) : nullptr;
      doc = client ? GetWindow(client, GW_CHILD) : nullptr;
      return doc && SameWide(WideText(doc), path);
    }, 20000)) << (doc ? WindowText(doc) : "no document window");
    if (viewer) CloseViewer(viewer);
    EXPECT_TRUE(SameWide(ReadWide(kViewerKey, L"last1"), path));
    ASSERT_TRUE(b.Close());
  }
  EXPECT_TRUE(SameWide(ReadWide(kBrowserKey, L"LastDir"), folder));
  ClearKeys();
}

namespace {

// Types Text as the keyboard would for a layout that has its characters.
void TypeWide(Browser& B, const std::wstring& Text) {
  for (wchar_t c : Text) {
    testsupport::TypeText(std::wstring(1, c));
    B.Settled();
  }
}

}  // namespace

// The names that came through before (an accent, the euro sign) and those that did not, typed.
TEST(UnicodeNames, ANameTypedInTheListLandsOnDiskAsTyped) {
  ClearKeys();
  ScratchDir dir;
  WriteImage(dir.File("plain.bmp"), 12, 10);
  Key().WriteString("LastDir", dir.Path());
  Browser b;
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.ListShows(1)) << b.ListCount();
  Remote mem(b.Process().Id());
  std::wstring current = L"plain.bmp";
  struct Cleanup {
    const std::wstring Folder;
    const std::wstring& Name;
    ~Cleanup() { DeleteFileW((Folder + L"\\" + Name).c_str()); }
  } cleanup{Wide(dir.Path()), current};
  const std::wstring names[] = {L"caf\u00E9 \u20AC.bmp", L"\u041A\u043E\u0448\u043A\u0430 \u03A9.bmp"};
  for (const std::wstring& name : names) {
    RealClick(RowPoint(b.List(), mem, 0, 8));
    ASSERT_TRUE(b.Settled());
    testsupport::PressKey(VK_F2);
    ASSERT_TRUE(WaitFor([&] { return FindWindowExA(b.List(), nullptr, "Edit", nullptr) != nullptr; }, 5000));
    testsupport::PressKey('A', {VK_CONTROL});
    TypeWide(b, name);
    testsupport::PressKey(VK_RETURN);
    const std::wstring path = Wide(dir.Path()) + L"\\" + name;
    EXPECT_TRUE(WaitFor([&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, 5000))
        << "typed name not on disk";
    EXPECT_TRUE(WaitFor([&] {
      auto listed = ListNames(b, mem);
      return listed.size() == 1 && listed[0] == name;
    }, 5000));
    for (HWND box : b.Boxes()) ADD_FAILURE() << testsupport::BoxText(box);
    current = name;
  }
  ASSERT_TRUE(b.Close());
  ClearKeys();
}
