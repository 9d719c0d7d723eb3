// The reference programs of the program benchmarks, plain Win32 with nothing of the project:
//   ref_window              a minimal window ("RefWindow"): what starting any program here costs.
//   ref_window list W H     a window ("RefWindow list") with a report list view of W x H pixels.
//                           WM_APP with wParam 1 fills it from the folder named in the
//                           environment variable REF_LIST_MANY, wParam 0 from REF_LIST_FEW: the
//                           folder is enumerated, every file inserted, and the first screen painted
//                           with names and small system icons (asked for as the list shows them).
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND List = nullptr;

void Fill(const char* Variable) {
  char dir[MAX_PATH] = {};
  GetEnvironmentVariableA(Variable, dir, MAX_PATH);
  SendMessageA(List, WM_SETREDRAW, FALSE, 0);
  SendMessageA(List, LVM_DELETEALLITEMS, 0, 0);
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((std::string(dir) + "\\*").c_str(), &found);
  int n = 0;
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (found.cFileName[0] == '.') continue;
      LVITEMA item{};
      item.mask = LVIF_TEXT | LVIF_IMAGE;
      item.iItem = n++;
      item.pszText = found.cFileName;
      item.iImage = I_IMAGECALLBACK;
      SendMessageA(List, LVM_INSERTITEMA, 0, LPARAM(&item));
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  SendMessageA(List, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(List, nullptr, TRUE);
  UpdateWindow(List);
}

// The icon of a visible item, by its name in the folder the list shows.
void IconOf(NMLVDISPINFOA* Info, const char* Variable) {
  char dir[MAX_PATH] = {}, name[MAX_PATH] = {};
  GetEnvironmentVariableA(Variable, dir, MAX_PATH);
  ListView_GetItemText(List, Info->item.iItem, 0, name, MAX_PATH);
  SHFILEINFOA sfi{};
  SHGetFileInfoA((std::string(dir) + "\\" + name).c_str(), 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  Info->item.iImage = sfi.iIcon;
}

const char* Showing = "REF_LIST_FEW";

LRESULT CALLBACK WindowProc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_APP:
      Showing = WParam ? "REF_LIST_MANY" : "REF_LIST_FEW";
      Fill(Showing);
      return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(LParam);
      if (hdr->hwndFrom == List && hdr->code == LVN_GETDISPINFOA) {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(LParam);
        if (info->item.mask & LVIF_IMAGE) IconOf(info, Showing);
      }
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(W, Msg, WParam, LParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE, LPSTR, int Show) {
  const bool list = __argc >= 4 && std::strcmp(__argv[1], "list") == 0;
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = Instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
  wc.lpszClassName = "RefWindow";
  RegisterClassA(&wc);
  int w = 640, h = 480;
  if (list) w = std::atoi(__argv[2]), h = std::atoi(__argv[3]);
  // The list stands on top, in the lower half of the screen, where the bench reads its pixels
  // without covering the program it compares with.
  HWND main = CreateWindowExA(list ? WS_EX_TOPMOST : 0, "RefWindow", list ? "RefWindow list" : "RefWindow",
                              WS_OVERLAPPEDWINDOW, 0, list ? GetSystemMetrics(SM_CYSCREEN) / 2 : 0, w + 40, h + 60,
                              nullptr, nullptr, Instance, nullptr);
  if (list) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    List = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHAREIMAGELISTS,
                           0, 0, w, h, main, nullptr, Instance, nullptr);
    SHFILEINFOA sfi{};
    auto images = HIMAGELIST(SHGetFileInfoA("C:\\", 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    SendMessageA(List, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(images));
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 250;
    column.pszText = const_cast<char*>("Name");
    SendMessageA(List, LVM_INSERTCOLUMNA, 0, LPARAM(&column));
  }
  ShowWindow(main, Show);
  UpdateWindow(main);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
