// What the tests of the real browser share: the scratch home their Wine prefix was made with
// (the desktop, so the tree's root), the browser's registry key, and image files to list.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"

namespace programfixture {

inline const char kKey[] = "\\SOFTWARE\\Pelmora\\Tandrel";

// The scratch home the test's Wine prefix was made with, as a Windows path.
inline std::string ScratchHome() {
  std::string home = SCRATCH_HOME;
  for (char& c : home)
    if (c == '/') c = '\\';
  return home;
}

inline std::string DesktopPath() {
  char path[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// True when the desktop is the scratch home: the test then runs in a prefix of its own and
// the registry keys it clears are nobody else's.
inline bool InScratchHome() {
  const std::string marker = ScratchHome() + "\\scratch-marker.txt";
  testsupport::WriteFileBytes(marker, "scratch");
  const bool same = testsupport::ReadFileBytes(DesktopPath() + "\\scratch-marker.txt") == "scratch";
  DeleteFileA(marker.c_str());
  return same;
}

inline void ClearKeys() {
  static const bool scratch = InScratchHome();
  if (!scratch) return;
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.DeleteKey("\\SOFTWARE\\Pelmora");
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  user.DeleteKey("\\Software\\Tandrel");
  user.DeleteKey("\\Software\\Pelmora");
}

inline TRegistry& Key() {
  static TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(kKey, true);
  return reg;
}

inline void WriteImage(const std::string& Path, int W, int H) {
  TPixelGraphic g;
  g.SetSize(W, H, bc24Bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) g.SetPixelColor(x, y, x < W / 2 ? PGRGB(250, 10, 10) : PGRGB(10, 10, 250));
  g.SaveToFile(Path);
}

}  // namespace programfixture
