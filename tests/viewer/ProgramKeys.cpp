// gui-test
// The real program at the keyboard: Ctrl+Z after a crop, and the keys of the document windows
// (Ctrl+F6, Ctrl+Tab, Ctrl+F4). A program of its own: earlier starts and forced ends of the
// viewer in the same run leave Wine's activation in states that cost a later start its mouse.
#include "ViewerTest.h"
#include "ViewerProgram.h"
#include "support/program_driver.h"
#include "support/test_support.h"

using namespace viewerprogram;
using testsupport::ScratchDir;
const auto Text = testsupport::WindowText;

namespace {

// Whether the keyboard is in the frame's active document (activation settles after the switch).
bool KeysGoToActiveDocument(HWND Frame) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  HWND document = ActiveDocument(Frame);
  return document && GetGUIThreadInfo(GetWindowThreadProcessId(Frame, nullptr), &info) && info.hwndFocus &&
         (info.hwndFocus == document || IsChild(document, info.hwndFocus));
}

// Moves the pointer and waits until the system has it there, so a button pressed next is pressed there.
bool PointerTo(POINT P) {
  POINT now{};
  return testsupport::MoveMouseTo(P.x, P.y) &&
         WaitFor([&] { return GetCursorPos(&now) && now.x == P.x && now.y == P.y; }, 5000);
}


}  // namespace

TEST(Program, CtrlZAfterACropRestoresThePictureWhateverTheEditMenuShowedBefore) {
  ClearKey();
  // Data this test program put on the clipboard is asked for through this program, which does not
  // answer while it waits: the viewer's every look at the clipboard would wait for it.
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  ScratchDir dir;
  const std::string path = dir.File("crop.bmp");
  auto image = viewertest::Pattern(60, 40);
  image->SaveToFile(path);
  Started viewer("\"" + path + "\"");
  ASSERT_NE(viewer.frame, nullptr);
  HWND view = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (view = ActiveView(viewer.frame)) != nullptr; }, 5000)) << "no document shown";
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == viewer.frame; }, 5000));
  // A point of the picture outside the part the crop keeps: no pixel of the pattern is black, the
  // view around a picture is.
  const int x = 45, y = 32;
  const TRGB c = viewertest::Pixel(image.get(), x, y);
  const uint32_t original = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  ASSERT_NE(original, 0u);
  ASSERT_TRUE(WaitFor([&] { return ScreenPixel(view, x, y) == original; }, 5000)) << "the picture never showed";

  // The Edit menu opened and closed with nothing to undo: it showed Undo disabled.
  using testsupport::PressKey;
  const DWORD pid = viewer.program.Id();
  ASSERT_TRUE(PressKey('E', {VK_MENU}));
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pid); }, 5000)) << "no Edit menu";
  ASSERT_TRUE(PressKey(VK_ESCAPE));
  ASSERT_TRUE(PressKey(VK_ESCAPE));
  ASSERT_TRUE(WaitFor([&] { return !MenuShown(pid); }, 5000));
  // Image > Crop from the keyboard (the Image menu has no letter: View, then one to the right, and
  // up from its end), then a selection dragged over the picture.
  ASSERT_TRUE(PressKey('V', {VK_MENU}));
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pid); }, 5000)) << "no View menu";
  ASSERT_TRUE(PressKey(VK_RIGHT));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PressKey(VK_UP));
  ASSERT_TRUE(PressKey(VK_RETURN));
  ASSERT_TRUE(WaitFor([&] { return !MenuShown(pid); }, 5000));
  ASSERT_TRUE(TakeForeground(viewer.frame));
  POINT from{5, 5}, to{35, 25};
  ClientToScreen(view, &from);
  ClientToScreen(view, &to);
  ASSERT_TRUE(PointerTo(from));
  ASSERT_TRUE(testsupport::MouseButtonAt(from.x, from.y, MOUSEEVENTF_LEFTDOWN));
  ASSERT_TRUE(PointerTo(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}));
  ASSERT_TRUE(PointerTo(to));
  ASSERT_TRUE(testsupport::MouseButtonAt(to.x, to.y, MOUSEEVENTF_LEFTUP));
  ASSERT_TRUE(WaitFor([&] { return ScreenPixel(view, x, y) == 0; }, 10000)) << "no crop";

  ASSERT_TRUE(PressKey('Z', {VK_CONTROL}));
  EXPECT_TRUE(WaitFor([&] { return ScreenPixel(view, x, y) == original; }, 5000))
      << "Ctrl+Z restored nothing";
  CloseAnsweringNo(viewer);
  EXPECT_TRUE(viewer.program.WaitEnd(0));
  ClearKey();
}

TEST(Program, CtrlF6AndCtrlTabMoveToTheNextDocumentAndCtrlF4ClosesIt) {
  ClearKey();
  ScratchDir dir;
  const std::string first = dir.File("first.bmp"), second = dir.File("second.bmp");
  viewertest::Pattern(8, 6)->SaveToFile(first);
  viewertest::Pattern(6, 8)->SaveToFile(second);
  Started viewer("\"" + first + "\"");
  ASSERT_NE(viewer.frame, nullptr);
  ASSERT_TRUE(WaitFor([&] { return ShownDocuments(viewer.frame).size() == 1; }, 5000));
  {
    Program handOver("\"" + second + "\"");
    ASSERT_TRUE(handOver.WaitEnd(15000));
  }
  ASSERT_TRUE(WaitFor([&] { return ShownDocuments(viewer.frame).size() == 2; }, 5000));
  auto active = [&] { return Text(ActiveDocument(viewer.frame)); };
  ASSERT_TRUE(WaitFor([&] { return active() == second; }, 5000)) << active();

  // Each key once the keyboard is in the active document (see TakeForeground).
  auto press = [&](WORD Key) {
    return TakeForeground(viewer.frame) && WaitFor([&] { return KeysGoToActiveDocument(viewer.frame); }, 5000) &&
           testsupport::PressKey(Key, {VK_CONTROL});
  };
  ASSERT_TRUE(press(VK_F6));
  EXPECT_TRUE(WaitFor([&] { return active() == first; }, 5000)) << "Ctrl+F6 left " << active();
  ASSERT_TRUE(press(VK_TAB));
  EXPECT_TRUE(WaitFor([&] { return active() == second; }, 5000)) << "Ctrl+Tab left " << active();
  ASSERT_TRUE(press(VK_F4));
  EXPECT_TRUE(WaitFor([&] { return DocumentCaptions(viewer.frame) == std::vector<std::string>{first}; }, 5000))
      << "Ctrl+F4 closed nothing";
  EXPECT_EQ(active(), first);
  ClearKey();
}
