// gui-test
// The real program receiving files from later starts while the user is elsewhere: a menu of the
// menu bar open, a start from another folder with a relative name, the exit prompt up.
#include <algorithm>
#include <chrono>

#include "ViewerProgram.h"
#include "ViewerTest.h"
#include "support/program_driver.h"
#include "support/test_support.h"

using namespace viewerprogram;
using testsupport::BoxText;
using testsupport::PressKey;
using testsupport::ScratchDir;

namespace {

// A picture of one colour (0x00RRGGBB as the screen reads it).
void WriteSolid(const std::string& Path, int W, int H, uint32_t Color) {
  TPixelGraphic g;
  g.SetSize(W, H, bc24Bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) g.SetPixelColor(x, y, PGRGB(Color >> 16 & 0xFF, Color >> 8 & 0xFF, Color & 0xFF));
  g.SaveToFile(Path);
}

std::string Hex(uint32_t Color) {
  char s[16];
  snprintf(s, sizeof s, "%06X", unsigned(Color));
  return s;
}

// Whether the viewer's window thread answers a message within a second.
bool Answers(HWND Frame) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(Frame, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0;
}

// The working folder of this test while it lives; started programs inherit it.
class InFolder {
public:
  explicit InFolder(const std::string& Dir) {
    char old[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, old);
    FOld = old;
    SetCurrentDirectoryA(Dir.c_str());
  }
  ~InFolder() { SetCurrentDirectoryA(FOld.c_str()); }

private:
  std::string FOld;
};

}  // namespace

TEST(ProgramHandOver, AFileHandedOverWhileAMenuIsDownOpensOnceItClosesAndTheViewerKeepsAnswering) {
  struct Case {
    const char* name;
    WORD altKey;  // the menu's letter; 0: a click on File
  };
  const Case cases[] = {{"File by Alt+F", 'F'}, {"Window by Alt+W", 'W'}, {"File by a click", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearKey();
    ScratchDir dir;
    const std::string file = dir.File("handed.bmp");
    viewertest::Pattern(6, 4)->SaveToFile(file);
    Started viewer("");
    ASSERT_NE(viewer.frame, nullptr);
    const DWORD pid = viewer.program.Id();
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == viewer.frame; }, 5000));
    if (c.altKey) {
      ASSERT_TRUE(PressKey(c.altKey, {VK_MENU}));
    } else {
      // File is the menu bar's first entry, right above the client area's left end.
      POINT at{12, -GetSystemMetrics(SM_CYMENU) / 2};
      ClientToScreen(viewer.frame, &at);
      ASSERT_TRUE(testsupport::ClickMouseAt(at.x, at.y));
    }
    ASSERT_TRUE(WaitFor([&] { return MenuShown(pid); }, 5000)) << "no menu";
    {
      Program start("\"" + file + "\"");
      ASSERT_TRUE(start.WaitEnd(15000));
      EXPECT_EQ(start.ExitCode(), 0u);
    }
    ASSERT_TRUE(PressKey(VK_ESCAPE));
    ASSERT_TRUE(PressKey(VK_ESCAPE));
    ASSERT_TRUE(WaitFor([&] { return !MenuShown(pid); }, 5000));
    ASSERT_TRUE(Answers(viewer.frame)) << "the viewer stopped answering";
    EXPECT_TRUE(WaitFor([&] { return DocumentCaptions(viewer.frame) == std::vector<std::string>{file}; }, 5000));
    EXPECT_TRUE(Answers(viewer.frame));
  }
  ClearKey();
}

TEST(ProgramHandOver, ARelativeNameOpensTheFileOfTheFolderTheStartWasMadeIn) {
  const uint32_t kRunning = 0xC00000, kStart = 0x0000C0;
  struct Case {
    const char* name;
    bool inRunningFolder;  // the running copy's folder has a file of the same name
    const char* arg;
    const char* file;  // below the start's folder
    bool alone;        // no copy runs: the start opens the file itself
  };
  const Case cases[] = {
      {"same name in both folders", true, "q6.bmp", "q6.bmp", false},
      {"only in the start's folder", false, "q6.bmp", "q6.bmp", false},
      {"below the start's folder", true, "sub\\q6.bmp", "sub\\q6.bmp", false},
      // Its name stays whole when the folder changes (a Save goes where the file came from).
      {"the first start", false, "q6.bmp", "q6.bmp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearKey();
    ScratchDir running, start;
    CreateDirectoryA(start.File("sub").c_str(), nullptr);
    CreateDirectoryA(running.File("sub").c_str(), nullptr);
    if (c.inRunningFolder) WriteSolid(running.File(c.file), 77, 33, kRunning);
    WriteSolid(start.File(c.file), 26, 16, kStart);
    std::unique_ptr<Started> viewer;
    {
      InFolder here(c.alone ? start.Path() : running.Path());
      viewer = std::make_unique<Started>(c.alone ? c.arg : "");
    }
    ASSERT_NE(viewer->frame, nullptr);
    if (!c.alone) {
      InFolder here(start.Path());
      Program second(c.arg);
      ASSERT_TRUE(second.WaitEnd(15000));
    }
    const std::string whole = start.File(c.file);
    ASSERT_TRUE(WaitFor([&] { return !DocumentCaptions(viewer->frame).empty(); }, 5000))
        << (DialogsOf(viewer->program.Id()).empty() ? "no document" : BoxText(DialogsOf(viewer->program.Id()).front()));
    EXPECT_EQ(DocumentCaptions(viewer->frame), std::vector<std::string>{whole});
    // The picture shown is the start's: its colour at a point both pictures cover.
    HWND view = nullptr;
    const auto shown = [&] {
      view = ActiveView(viewer->frame);
      return view && ScreenPixel(view, 3, 3) == kStart;
    };
    if (!WaitFor(shown, 5000)) {
      std::string what = view ? "the screen shows " + Hex(ScreenPixel(view, 3, 3)) + "; " +
                                    testsupport::WindowAt(view, 3, 3) + "; " + testsupport::ThreadState(view)
                              : std::string("no shown document");
      what += Answers(viewer->frame) ? "; the viewer answers" : "; the viewer does not answer within 1 s";
      // Late or never: which it is tells a slow step from a picture that never reaches the screen.
      const auto from = std::chrono::steady_clock::now();
      const bool came = WaitFor(shown, 20000);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
      what += came ? "; the colour came " + std::to_string(ms.count()) + " ms later" : "; nor in 20 s more";
      if (!came && view) {
        // Not drawn, or drawn and lost: what is left to paint, what the window around it shows,
        // and whether a new paint brings the picture.
        RECT doc{};
        GetWindowRect(GetParent(view), &doc);
        const HWND desk = GetDesktopWindow();
        RECT inner{};
        GetClientRect(view, &inner);
        what += "; " + testsupport::PaintState(view) + "; the document's caption shows " +
                Hex(ScreenPixel(desk, doc.left + 40, doc.top + 8)) + ", the view's middle " +
                Hex(ScreenPixel(view, 12, 8)) + ", the view beside the picture " +
                Hex(ScreenPixel(view, inner.right - 4, inner.bottom - 4)) + ", the frame's client beside it " +
                Hex(ScreenPixel(desk, doc.right + 20, doc.top + 20)) +
                (IsHungAppWindow(viewer->frame) ? "; the viewer has not looked for messages for 5 s" : "");
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        const std::string shot = std::string(temp) + "pelmor-handover-" + std::to_string(GetTickCount()) + ".bmp";
        if (testsupport::SaveScreen(shot)) what += "; the screen is in " + shot;
        RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE);
        // A paint still pending then is a thread that no longer dispatches paints.
        what += WaitFor(shown, 3000) ? "; a new paint brings it" : "; nor after a new paint: " + testsupport::PaintState(view);
        // Whether the system lets the view draw there at all, and what else stands there.
        what += "; " + testsupport::CoverState(view, 3, 3);
      }
      ADD_FAILURE() << "the start's picture is not on the screen: " << what;
    }
    CloseAnsweringNo(*viewer);
  }
  ClearKey();
}

TEST(ProgramHandOver, FilesHandedOverDuringTheExitPromptOpenAfterCancelAndInTheNextCopyAfterNo) {
  ClearKey();
  ScratchDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) {
    files.push_back(dir.File("later " + std::to_string(i + 1) + ".bmp"));
    viewertest::Pattern(4 + i, 3)->SaveToFile(files.back());
  }
  // An untitled picture makes the prompt: pasted from the clipboard.
  auto image = viewertest::Pattern(5, 4);
  ASSERT_TRUE(ClipboardOwner::Get().Put(image.get()));
  Started viewer("");
  ASSERT_NE(viewer.frame, nullptr);
  const DWORD pid = viewer.program.Id();
  ASSERT_TRUE(TakeForeground(viewer.frame));
  ASSERT_TRUE(PressKey('V', {VK_CONTROL}));
  ASSERT_TRUE(WaitFor([&] { return DocumentCaptions(viewer.frame).size() == 1; }, 5000)) << "nothing pasted";
  const std::string untitled = DocumentCaptions(viewer.frame).front();

  // Closes the viewer, starts it with three files while it asks about the untitled picture, and
  // answers Answer.
  auto handOverDuringPrompt = [&](const std::vector<std::string>& Handed, int Answer) {
    PostMessageA(viewer.frame, WM_CLOSE, 0, 0);
    HWND prompt = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      auto boxes = DialogsOf(pid);
      prompt = boxes.empty() ? nullptr : boxes.front();
      return prompt != nullptr;
    }, 5000)) << "no exit prompt";
    ASSERT_NE(BoxText(prompt).find("Save Changes"), std::string::npos) << BoxText(prompt);
    for (const std::string& f : Handed) {
      Program start("\"" + f + "\"");
      ASSERT_TRUE(start.WaitEnd(15000));
      // A start that could not hand over would have named its file in a box of its own.
      EXPECT_EQ(start.ExitCode(), 0u);
    }
    PostMessageA(prompt, WM_COMMAND, Answer, 0);
  };

  const std::vector<std::string> first(files.begin(), files.begin() + 3), second(files.begin() + 3, files.end());
  handOverDuringPrompt(first, IDCANCEL);
  // A document's window exists before it is loaded and shown, and only a shown one is listed.
  const std::vector<std::string> afterCancel{untitled, first[0], first[1], first[2]};
  WaitFor([&] { return WindowMenuDocuments(viewer.frame) == afterCancel; }, 5000);
  EXPECT_EQ(WindowMenuDocuments(viewer.frame), afterCancel);

  handOverDuringPrompt(second, IDNO);
  ASSERT_TRUE(viewer.program.WaitEnd(10000)) << "the viewer did not exit";
  Started next("");
  ASSERT_NE(next.frame, nullptr);
  WaitFor([&] { return WindowMenuDocuments(next.frame) == second; }, 5000);
  EXPECT_EQ(WindowMenuDocuments(next.frame), second);
  CloseAnsweringNo(next);
  ClearKey();
}
