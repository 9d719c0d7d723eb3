// gui-test
// The real program's dialogs at the keyboard: Enter and Escape in Resize's fields, the focus each
// dialog opens with (Resize, Rotate, File > Open, Save As), and Cancel leaving the undo alone.
#include "ViewerTest.h"
#include "ViewerProgram.h"
#include "support/program_driver.h"
#include "support/test_support.h"

using namespace viewerprogram;
using testsupport::PressKey;
using testsupport::ScratchDir;
using testsupport::ShownWindows;
const auto Text = testsupport::WindowText;
const auto Class = testsupport::WindowClass;

namespace {

uint32_t ScreenColor(TRGB C) { return (C & 0xFF) << 16 | (C & 0xFF00) | (C >> 16 & 0xFF); }

HWND ViewOf(HWND Document) { return Document ? FindWindowExA(Document, nullptr, "TPGImage", nullptr) : nullptr; }

// The process's visible top-level window of the class, or nullptr.
HWND ShownWindowOfClass(DWORD Pid, const std::string& WindowClassName) {
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == Pid && IsWindowVisible(w) && Class(w) == WindowClassName) return w;
  }
  return nullptr;
}

// The window that has the keyboard in the thread of W.
HWND FocusOf(HWND W) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(W, nullptr), &info) ? info.hwndFocus : nullptr;
}

// A point of the documents' area where no menu opens: its lower right corner.
POINT RestingPoint(HWND Frame) {
  RECT area{};
  GetWindowRect(FindWindowExA(Frame, nullptr, "MDIClient", nullptr), &area);
  return POINT{area.right - 20, area.bottom - 20};
}

// Without a window manager a closed dialog can leave the program without the keyboard: a click on
// the empty part of the documents' area brings the frame back, as a user would.
bool KeysToFrame(HWND Frame) {
  auto inDocument = [&] {
    HWND doc = ActiveDocument(Frame), focus = FocusOf(Frame);
    return GetForegroundWindow() == Frame && focus && (!doc || focus == doc || IsChild(doc, focus));
  };
  if (WaitFor(inDocument, 1000)) return true;
  const POINT at = RestingPoint(Frame);
  return testsupport::ClickMouseAt(at.x, at.y) && WaitFor(inDocument, 5000);
}

// Image > (Up times from the menu's end), from the keyboard: the Image menu has no letter, so View,
// then one to the right. A menu that opens under the pointer can take the item there as its
// selection (a click on a dialog leaves the pointer anywhere), so the pointer rests inside the
// frame where no menu opens.
bool ImageMenuCommand(HWND Frame, int Up) {
  DWORD pid = 0;
  GetWindowThreadProcessId(Frame, &pid);
  const POINT at = RestingPoint(Frame);
  if (!testsupport::MoveMouseTo(at.x, at.y) || !PressKey('V', {VK_MENU}) || !WaitFor([&] { return MenuShown(pid); }, 5000) ||
      !PressKey(VK_RIGHT))
    return false;
  for (int i = 0; i < Up; ++i)
    if (!PressKey(VK_UP)) return false;
  return PressKey(VK_RETURN);
}
constexpr int kResizeUp = 5, kNegativeUp = 8;  // from "Set as the Windows Wallpaper..." upwards

// The names in a folder, for a message.
std::string FileNames(const std::string& Folder) {
  std::string names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((Folder + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.cFileName[0] != '.') names += std::string(found.cFileName) + " ";
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}

// Cancels whatever system dialog the viewer still shows, so a failed step cannot leave it stuck.
void CancelDialogs(DWORD Pid) {
  for (HWND d : DialogsOf(Pid)) PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
}

// The Width field of Resize's "Pixel Size" group: its upper left spin edit.
HWND PixelWidthField(HWND Resize) {
  HWND best = nullptr;
  RECT bestRect{};
  for (HWND e : testsupport::ChildWindowsOfClass(Resize, "TFmSpinEdit")) {
    RECT r;
    GetWindowRect(e, &r);
    if (!best || r.top < bestRect.top || (r.top == bestRect.top && r.left < bestRect.left)) {
      best = e;
      bestRect = r;
    }
  }
  return best;
}

// What an edit of another process holds now (the window's title is not kept up with typing).
std::string EditText(HWND Edit) {
  char buf[256] = {};
  SendMessageA(Edit, WM_GETTEXT, sizeof buf, LPARAM(buf));
  return buf;
}

HWND ChildWithText(HWND Parent, const std::string& Caption) {
  for (HWND w : testsupport::ChildWindowsOfClass(Parent, ""))
    if (Text(w) == Caption) return w;
  return nullptr;
}

bool ClickCentre(HWND W) {
  RECT r;
  GetWindowRect(W, &r);
  return testsupport::ClickMouseAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A viewer showing a 60 x 40 pattern from a scratch file, the keyboard in its document.
struct Viewing {
  ScratchDir dir;
  std::string path = dir.File("pattern.bmp");
  std::unique_ptr<TPixelGraphic> image = viewertest::Pattern(60, 40);
  std::unique_ptr<Started> viewer;
  HWND view = nullptr;
  Viewing() {
    ClearKey();
    image->SaveToFile(path);
    viewer = std::make_unique<Started>("\"" + path + "\"");
    if (!viewer->frame || !WaitFor([&] { return (view = ViewOf(ActiveDocument(viewer->frame))) != nullptr; }, 5000))
      return;
    WaitFor([&] { return ScreenPixel(view, 45, 32) == Original(45, 32); }, 5000);
  }
  ~Viewing() {
    if (viewer->frame) {
      CancelDialogs(viewer->program.Id());
      CloseAnsweringNo(*viewer);
    }
    ClearKey();
  }
  uint32_t Original(int X, int Y) const { return ScreenColor(viewertest::Pixel(image.get(), X, Y)); }
  DWORD Pid() const { return viewer->program.Id(); }
  HWND Frame() const { return viewer->frame; }
  // Whether the screen shows the picture turned a quarter: 40 wide, so (45, 32) is off it.
  bool Turned() const { return ScreenPixel(view, 45, 32) == 0; }
  bool AsLoaded() const { return ScreenPixel(view, 45, 32) == Original(45, 32); }
};

}  // namespace

TEST(ProgramDialogKeys, EnterAndEscapeInResizesWidthFieldAreOKAndCancelAndDestroyNothing) {
  Viewing v;
  ASSERT_NE(v.view, nullptr);
  ASSERT_TRUE(v.AsLoaded()) << "the picture never showed";
  HWND resize = nullptr;
  auto open = [&] {
    return KeysToFrame(v.Frame()) && ImageMenuCommand(v.Frame(), kResizeUp) &&
           WaitFor([&] { return (resize = ShownWindowOfClass(v.Pid(), "TResizeForm")) != nullptr; }, 5000);
  };
  // Resize opens on "Pixel Size"; Tab takes the keyboard on to its Width field.
  auto toWidth = [&](HWND Width) {
    return WaitFor([&] { return FocusOf(resize) == ChildWithText(resize, "Pixel Size"); }, 5000) &&
           PressKey(VK_TAB) && WaitFor([&] { return FocusOf(resize) == Width; }, 5000);
  };
  ASSERT_TRUE(open()) << "no Resize dialog";
  HWND width = PixelWidthField(resize);
  ASSERT_NE(width, nullptr);
  ASSERT_TRUE(toWidth(width)) << "the keyboard is on " << Class(FocusOf(resize));

  ASSERT_TRUE(PressKey(VK_ESCAPE));
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(resize); }, 5000)) << "Escape did not cancel";
  CancelDialogs(v.Pid());
  PostMessageA(resize, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(resize); }, 5000));
  EXPECT_EQ(DocumentCaptions(v.Frame()).size(), 1u) << "a cancelled Resize made a picture";

  ASSERT_TRUE(open()) << "no Resize dialog the second time";
  EXPECT_NE(ChildWithText(resize, "Pixel Size"), nullptr) << "the Pixel Size group is gone";
  ASSERT_EQ(PixelWidthField(resize), width) << "the Width field is gone";
  ASSERT_TRUE(toWidth(width)) << "the keyboard is on " << Class(FocusOf(resize));
  // The field opens with its text selected: the typed width replaces it.
  ASSERT_TRUE(testsupport::TypeText("20"));
  ASSERT_TRUE(WaitFor([&] { return EditText(width) == "20"; }, 5000)) << EditText(width);
  ASSERT_TRUE(PressKey(VK_RETURN));
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(resize); }, 5000)) << "Enter did not press OK";
  HWND resized = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (resized = ActiveView(v.Frame())) && resized != v.view; }, 10000))
      << "no resized picture";
  // The new picture is 20 wide and 40 high: (25, 5) is off it, (5, 5) on it.
  EXPECT_TRUE(WaitFor([&] { return ScreenPixel(resized, 25, 5) == 0 && ScreenPixel(resized, 5, 5) != 0; }, 5000));
}

TEST(ProgramDialogKeys, RotateAndResizeReopenOnTheirFirstInputAfterACancelByMouse) {
  Viewing v;
  ASSERT_NE(v.view, nullptr);
  struct Dialog {
    const char* windowClass;
    std::function<bool()> open;
    std::function<HWND(HWND)> firstInput;
  } dialogs[] = {
      {"TRotateFrm", [&] { return PressKey('R', {VK_CONTROL}); },
       [](HWND D) { return ChildWithText(D, "&90"); }},
      {"TResizeForm", [&] { return ImageMenuCommand(v.Frame(), kResizeUp); },
       [](HWND D) { return ChildWithText(D, "Pixel Size"); }},
  };
  for (auto& d : dialogs) {
    HWND dialog = nullptr;
    // Which step failed, for the message.
    std::string failed;
    auto open = [&] {
      failed = !KeysToFrame(v.Frame())  ? "the keyboard never came back to the viewer"
               : !d.open()              ? "no menu came, or a key did not go out"
               : !WaitFor([&] { return (dialog = ShownWindowOfClass(v.Pid(), d.windowClass)) != nullptr; }, 5000)
                   ? "no dialog came; shown: " + ShownWindows(v.Pid())
                   : "";
      return failed.empty();
    };
    ASSERT_TRUE(open()) << d.windowClass << ": " << failed;
    HWND first = d.firstInput(dialog), cancel = ChildWithText(dialog, "&Cancel");
    ASSERT_TRUE(first && cancel) << d.windowClass;
    ASSERT_TRUE(WaitFor([&] { return FocusOf(dialog) == first; }, 5000)) << d.windowClass;
    ASSERT_TRUE(ClickCentre(cancel));
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(dialog); }, 5000)) << d.windowClass;
    ASSERT_TRUE(open()) << d.windowClass << " the second time: " << failed;
    EXPECT_TRUE(WaitFor([&] { return FocusOf(dialog) == first; }, 5000))
        << d.windowClass << " reopened on " << Text(FocusOf(dialog));
    ASSERT_TRUE(PressKey(VK_ESCAPE));
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(dialog); }, 5000)) << d.windowClass;
  }
}

TEST(ProgramDialogKeys, CancelInRotateOrAFilterKeepsTheUndoOfTheEditBefore) {
  struct {
    const char* what;
    const char* windowClass;
    bool (*open)(HWND Frame);
  } dialogs[] = {
      {"Rotate", "TRotateFrm", [](HWND) { return PressKey('R', {VK_CONTROL}); }},
      {"Negative Image", "TFilterDialogForm", [](HWND Frame) { return ImageMenuCommand(Frame, kNegativeUp); }},
  };
  for (auto& d : dialogs) {
    Viewing v;
    ASSERT_NE(v.view, nullptr);
    ASSERT_TRUE(v.AsLoaded()) << "the picture never showed";
    // The edit to undo: a quarter turn, OK taken with Enter.
    HWND rotate = nullptr;
    ASSERT_TRUE(KeysToFrame(v.Frame()) && PressKey('R', {VK_CONTROL}));
    ASSERT_TRUE(WaitFor([&] { return (rotate = ShownWindowOfClass(v.Pid(), "TRotateFrm")) != nullptr; }, 5000));
    ASSERT_TRUE(PressKey(VK_RETURN));
    ASSERT_TRUE(WaitFor([&] { return v.Turned(); }, 5000)) << "no quarter turn";

    HWND dialog = nullptr;
    ASSERT_TRUE(KeysToFrame(v.Frame()) && d.open(v.Frame())) << d.what;
    ASSERT_TRUE(WaitFor([&] { return (dialog = ShownWindowOfClass(v.Pid(), d.windowClass)) != nullptr; }, 5000))
        << d.what << "; shown: " << ShownWindows(v.Pid());
    ASSERT_TRUE(PressKey(VK_ESCAPE));
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(dialog); }, 5000)) << d.what;
    ASSERT_TRUE(v.Turned()) << d.what << ": Cancel changed the picture";

    ASSERT_TRUE(KeysToFrame(v.Frame()) && PressKey('Z', {VK_CONTROL}));
    EXPECT_TRUE(WaitFor([&] { return v.AsLoaded(); }, 5000)) << d.what << ": Ctrl+Z did not undo the turn";
  }
}

TEST(ProgramDialogKeys, OpenAndSaveAsTakeANameTypedAtOnce) {
  Viewing v;
  ASSERT_NE(v.view, nullptr);
  const std::string other = v.dir.File("other.bmp"), saved = v.dir.File("saved.bmp");
  viewertest::Pattern(8, 6)->SaveToFile(other);
  struct {
    const char* what;
    WORD key;
    const std::string& name;
    std::function<bool()> done;
  } dialogs[] = {
      {"File > Open", 'O', other, [&] {
         auto c = DocumentCaptions(v.Frame());
         return std::find(c.begin(), c.end(), other) != c.end();
       }},
      {"Save As", 'S', saved, [&] { return FileExists(saved); }},
  };
  for (auto& d : dialogs) {
    ASSERT_TRUE(KeysToFrame(v.Frame()) && PressKey(d.key, {VK_CONTROL})) << d.what;
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      auto shown = DialogsOf(v.Pid());
      return (dialog = shown.empty() ? nullptr : shown[0]) != nullptr;
    }, 10000)) << d.what;
    // Typed straight away, over whatever name the field shows.
    EXPECT_TRUE(testsupport::TypeText(d.name) && PressKey(VK_RETURN)) << d.what;
    if (!WaitFor(d.done, 10000)) {
      const HWND field = IsWindow(dialog) ? FileNameField(dialog) : nullptr;
      ADD_FAILURE() << d.what << ": the typed name was not taken; the name field holds '"
                    << (field ? EditText(field) : std::string("(no dialog)")) << "', the focus is on "
                    << Text(FocusOf(v.Frame())) << "; shown: " << ShownWindows(v.Pid())
                    << "; the folder holds: " << FileNames(v.dir.Path());
    }
    CancelDialogs(v.Pid());
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(dialog); }, 5000)) << d.what;
  }
}
