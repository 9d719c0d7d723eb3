/*
 * Checks the base classes of the visual controls: how a control follows its image list, which part
 * of a change it reports, and how transparency and system messages travel between parent and
 * child. Small subclasses count the calls that reach them, so the tests can tell one notification
 * from none or two. The window tests need a shown form, since they send real messages and read
 * pixels and update regions.
 */
#include <gtest/gtest.h>

#include "components/plcctrl.h"
#include "framework/FormsVisual.h"

namespace {

// Counts the notification and then passes it to the base class, so the control still behaves as
// usual.
class Control : public TPLCBaseGraphicControl {
public:
  using TPLCBaseGraphicControl::TPLCBaseGraphicControl;
  int contentChanges = 0;
  void ContentChanged() override { ++contentChanges; TPLCBaseGraphicControl::ContentChanged(); }
};

// Answers that it supports transparency, which a child needs from its parent before it can be
// transparent itself.
class Panel : public TPLCCustomControl {
public:
  using TPLCCustomControl::TPLCCustomControl;
  bool SupportsTransparency() override { return true; }
};

}  // namespace

TEST(ControlBases, ImageListLinkAndIndexes) {
  auto list = std::make_unique<TPLCImageList>(nullptr);
  Control c(nullptr);
  c.SetImageList(list.get());
  EXPECT_EQ(c.contentChanges, 1);
  c.Images().SetImageIndex(3);
  c.Images().SetImageIndex(-1);  // keeps the previous index
  EXPECT_EQ(c.Images().GetImageIndex(), 3);
  c.Images().SetListIndex(2);
  // The list counted 1, image index 3 made it 2, the refused -1 added nothing and the list index
  // makes it 3.
  EXPECT_EQ(c.contentChanges, 3);
  list->Add();  // the list's change reaches the control
  EXPECT_EQ(c.contentChanges, 4);
  list.reset();  // freeing the list leaves no reference and repaints
  EXPECT_EQ(c.GetImageList(), nullptr);
  EXPECT_EQ(c.contentChanges, 5);
  EXPECT_FALSE(c.Images().StoredAsMarker());
  c.SetImageList(PLCGlobalContainer()->GetImageList());
  EXPECT_TRUE(c.Images().StoredAsMarker());
  // The global list outlives this test, so the control is detached before it goes out of scope.
  c.SetImageList(nullptr);
}

TEST(ControlBases, ChangePartsAndDefaults) {
  Control c(nullptr);
  EXPECT_EQ(c.GetWidth(), 30);
  EXPECT_TRUE(c.GetTransparent());
  std::vector<int> parts;
  c.OnChange = [&](TObject*, int part) { parts.push_back(part); };
  c.SetBounds(5, 5, 30, 30);
  c.SetBounds(5, 5, 40, 30);
  c.SetBounds(6, 7, 41, 30);
  c.SetBounds(6, 7, 41, 30);
  // Moving alone reports 2, a new width alone 1, both together 3, and setting the same bounds
  // again reports nothing.
  EXPECT_EQ(parts, (std::vector<int>{2, 1, 3}));
  int entered = 0, left = 0;
  c.OnMouseEnter = [&](TObject*) { ++entered; };
  c.OnMouseExit = [&](TObject*) { ++left; };
  c.Perform(CM_MOUSEENTER);
  c.Perform(CM_MOUSELEAVE);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
  c.SetTransparent(false);
  EXPECT_TRUE(c.GetControlStyle().Contains(csOpaque));
  EXPECT_FALSE(c.GetTransparentState());  // no parent that supports it
}

TEST(ControlBases, TransparentCustomControlNeverErases) {
  TForm form(nullptr);
  auto* panel = new Panel(&form);
  panel->SetParent(&form);
  EXPECT_EQ(panel->GetWidth(), 100);
  EXPECT_EQ(panel->GetHeight(), 40);
  auto* child = new Control(&form);
  child->SetParent(panel);
  form.Show();
  HDC dc = GetDC(panel->GetHandle());
  EXPECT_EQ(panel->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), 1);  // opaque: erases
  panel->SetTransparent(true);
  EXPECT_TRUE(panel->IsTransparent());
  // The message answers 1 in both modes, so only a marked pixel can show whether the background
  // was really painted.
  SetPixel(dc, 3, 3, RGB(1, 2, 3));
  EXPECT_EQ(panel->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), 1);
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(1, 2, 3));
  ReleaseDC(panel->GetHandle(), dc);
  EXPECT_TRUE(child->GetTransparentState());
  // Earlier steps may have raised the count already, so only the difference is checked.
  const int before = child->contentChanges;
  panel->Perform(CM_PLCBACKGROUNDCHANGED);  // passed on to the children of a transparent control
  EXPECT_EQ(child->contentChanges, before + 1);
  // With these class styles Windows would repaint the whole control at every change of size.
  EXPECT_EQ(GetClassLongA(panel->GetHandle(), GCL_STYLE) & (CS_HREDRAW | CS_VREDRAW), 0u);
}

namespace {

class CountingPanel : public TPLCCustomControl {
public:
  using TPLCCustomControl::TPLCCustomControl;
  int colourNews = 0;
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_SYSCOLORCHANGE) ++colourNews;
    TPLCCustomControl::WndProc(Message);
  }
};

}  // namespace

TEST(ControlBases, SystemColourChangeReachesNestedControls) {
  TForm form(nullptr);
  auto* outer = new CountingPanel(&form);
  outer->SetParent(&form);
  auto* inner = new CountingPanel(&form);
  inner->SetParent(outer);
  inner->SetBounds(5, 5, 30, 20);
  form.Show();
  UpdateWindow(form.GetHandle());
  // Clears the pending paint area, so that the update region found at the end can only come from
  // the colour change.
  ValidateRect(outer->GetHandle(), nullptr);
  // The system sends the news to the form, a top-level window, only.
  SendMessageA(form.GetHandle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(outer->colourNews, 1);
  EXPECT_EQ(inner->colourNews, 1);
  RECT r;
  EXPECT_TRUE(GetUpdateRect(outer->GetHandle(), &r, FALSE));  // an opaque control repaints
}
