// gui-test
// The browser's main window in process: settings, preview, stepping, zoom and fit, copy, the
// full-screen preview and the start of the viewer.
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <memory>

#include "browser/MainFrm.h"
#include "components/FormHelpers.h"
#include "components/IniOut.h"
#include "components/plcclass.h"
#include "framework/Clipbrd.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "gif/QuietGIFLibrary.h"
#include "imaging/PGraphic.h"
#include "shell/FmCmboBx.h"
#include "shell/FmStatus.h"
#include "shell/Plcsplta.h"
#include "shell/SCShellControls.h"
#include "shell/plcmsg.h"
#include "hostile_files.h"
#include "support/about_probe.h"
#include "support/test_support.h"
#include "viewer/AllScr.h"
#include "viewer/ViewerSettings.h"

using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::ScratchDir;

namespace {

// Texts of the message boxes the program tried to show. The function installed by the environment
// fills it and each test starts with it empty, so a count such as one box refers to the running
// test alone.
std::vector<std::string> Boxes;
// Messages of the exceptions that reached the application's handler. An empty list means that
// nothing escaped to it during the test.
std::vector<std::string> Errors;

// Deletes whatever key TandrelRegistryKey names at that moment, so it may be called only after the
// environment has replaced that name with the test's own.
void DeleteScratchKey() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.DeleteKey("\\" + TandrelRegistryKey);
}

// One registry object serves the whole run and opens the key anew on each call. That is needed
// because DeleteScratchKey removes the key between tests, and a handle kept from before would
// refer to a deleted key.
TRegistry& Key() {
  static TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey("\\" + TandrelRegistryKey, true);
  return reg;
}

// Prepares the libraries and global hooks once for the whole run. Registry key and application
// title both carry the process id, so two runs at the same time do not read or delete each other's
// settings.
class BrowserEnvironment : public testing::Environment {
public:
  void SetUp() override {
    StartQuietGIFLibrary();
    ShellControlsInitialization();
    // Must come before DeleteScratchKey and before the first form, since both work on the key
    // named here.
    TandrelRegistryKey = "SOFTWARE\\PelmoraTest" + std::to_string(GetCurrentProcessId()) + "\\Tandrel";
    Application->SetTitle("TandrelTest" + std::to_string(GetCurrentProcessId()));
    DeleteScratchKey();
    // Answers at once with IDOK, so a message box cannot stop the run to wait for a user; the text
    // is kept for the test to check.
    ProgramMessageBoxFunc = [](const std::string& Text, const std::string&, UINT) {
      Boxes.push_back(Text);
      return IDOK;
    };
    Application->OnException = [](TObject*, const Exception& E) { Errors.push_back(E.Message); };
    // The full-screen form is made once and shared by all tests; the full-screen test reads its
    // picture and caption directly.
    AllScrFrm = CreateForm<TAllScrFrm>(GetApplication());
  }
  void TearDown() override {
    DeleteScratchKey();
    TRegistry user;
    user.SetRootKey(HKEY_CURRENT_USER);
    // The settings path is built from the application title and lies outside TandrelRegistryKey,
    // so this second key needs its own removal.
    user.DeleteKey("\\Software\\" + Application->GetTitle());
    ShellControlsFinalization();
    EndGIFLibrary();
  }
};
// Registered during static initialisation, which comes before the tests run. GoogleTest takes
// ownership of the environment, so it is not deleted here.
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new BrowserEnvironment);

// A 24-bit image W pixels wide: the images of one folder are told apart by their widths.
void WriteImage(const std::string& Path, int W, int H = 4) {
  TPixelGraphic g;
  g.SetSize(W, H, bc24Bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) g.SetPixelColor(x, y, PGRGB(x * 30, y * 50, 90));
  g.SaveToFile(Path);
}

// A main window of its own for each test, shown, with the registry as the test left it.
class Browser : public testing::Test {
protected:
  // The lists are cleared before the form is made, so a box or an error raised while it is created
  // or shown still counts for this test.
  void SetUp() override {
    Boxes.clear();
    Errors.clear();
    Form = CreateForm<TTandrel>(GetApplication());
    Form->Show();
    PumpFor(50);
  }
  // The form goes first because its destruction writes the settings. In the other order the close
  // would put the key back, and the next test would not start from the defaults.
  void TearDown() override {
    if (Form) Close();
    DeleteScratchKey();
  }
  // Deleting the form is what saves the settings, so tests call this before they read the key. The
  // pointer is reset so that TearDown does not delete the form a second time.
  void Close() {
    delete Form;
    Form = nullptr;
  }
  TSCShellList* List() { return Form->FmFileListBox1; }
  // Shows Folder in the tree and waits until the list holds Count items.
  void Open(const std::string& Folder, int Count) {
    // A folder made after the tree read its parent appears there after the change notice (which
    // on a busy machine may take a while).
    ASSERT_TRUE(PumpUntil([&] {
      // The selection is compared before it is set, so success is reported by a later poll, after
      // the tree has really taken the folder. Until then each poll tries again.
      if (SameText(Form->DirTree1->GetSelectedPath(), Folder)) return true;
      Form->DirTree1->SetSelectedPath(Folder);
      return false;
    }, 20000)) << Form->DirTree1->GetSelectedPath();
    ASSERT_TRUE(PumpUntil([&] { return List()->GetItems()->GetCount() == Count; }, 8000))
        << Folder << ": " << List()->GetItems()->GetCount() << " items, first "
        << (List()->GetItems()->GetCount() ? List()->GetItemData(List()->GetItems()->GetItem(0))->GetPath() : "");
  }
  // Compares whole paths without regard to case, and answers nullptr when the list holds no such
  // file.
  TListItem* Item(const std::string& Path) {
    for (int i = 0; i < List()->GetItems()->GetCount(); ++i) {
      TListItem* item = List()->GetItems()->GetItem(i);
      if (SameText(List()->GetItemData(item)->GetPath(), Path)) return item;
    }
    return nullptr;
  }
  // Leaves Item as the only selected row. Item must not be null, so the result of Item() has to
  // name a listed file. Tests that want the preview at once call FmFileListBox1Click afterwards;
  // otherwise it follows while messages are pumped.
  void Select(TListItem* Item) {
    for (int i = 0; i < List()->GetItems()->GetCount(); ++i) List()->GetItems()->GetItem(i)->SetSelected(false);
    Item->SetSelected(true);
    Item->SetFocused(true);
  }
  TTandrel* Form = nullptr;
};

// ---- settings ---------------------------------------------------------------------------------

TEST_F(Browser, AFirstStartUsesTheDefaultsAndTheCloseWritesEveryValue) {
  EXPECT_EQ(Form->PLC3PaneSplitCtrl1->GetSplitterMain()->GetPosition(), 156);
  EXPECT_EQ(Form->PLC3PaneSplitCtrl1->GetSplitter2()->GetPosition(), 160);
  EXPECT_EQ(Form->PLC3PaneSplitCtrl1->GetSplitterPlace(), ossOdd);
  EXPECT_EQ(List()->GetViewStyle(), vsReport);
  EXPECT_TRUE(Form->Detail1->GetChecked());
  EXPECT_EQ(Form->Edit2->GetText(), TandrelDefaultFilter);
  EXPECT_EQ(List()->GetFileFilter(), TandrelDefaultFilter);
  EXPECT_EQ(Form->GetCurrentZoom(), 100);
  // The form's message box settings are the program's.
  EXPECT_EQ(PLCApplication->MessageBoxDlg, Form->MessageDialog1);
  EXPECT_EQ(IniOutPropertyToText(Form->MessageDialog1, GetPropInfo(Form->MessageDialog1, "Buttons")), "[mbAbort,mbRetry]");
  EXPECT_EQ(Form->MessageDialog1->GetDlgType(), mtError);
  EXPECT_EQ(Form->MessageDialog1->GetButtonFont()->GetHeight(), -11);
  ScratchDir dir;
  Open(dir.Path(), 0);
  // The bar and the view style are moved off their defaults (156 to 170, vsReport to vsList),
  // while the second bar stays at 160. The checks below thus cover both changed and untouched
  // values.
  Form->PLC3PaneSplitCtrl1->GetSplitterMain()->SetPosition(170);
  Form->List1Click(nullptr);
  Close();
  EXPECT_TRUE(SameText(Key().ReadString("LastDir"), dir.Path())) << Key().ReadString("LastDir");
  EXPECT_EQ(Key().ReadInteger("SplitterMain"), 170);
  EXPECT_EQ(Key().ReadInteger("Splitter2"), 160);
  EXPECT_EQ(Key().ReadString("SplitterPlace"), "ossOdd");
  EXPECT_EQ(Key().ReadString("ViewStyle"), "vsList");
  EXPECT_EQ(Key().ReadString("FilterText"), TandrelDefaultFilter);
}

TEST_F(Browser, TheApplicationControlsSettingsReachTheApplication) {
  EXPECT_EQ(Application->HintShortPause, 0);
  SetApplicationHint("Zoom In");
  EXPECT_EQ(Form->FmStatusPane1->GetCaption(), "Zoom In");
  // The settings path stays where the start put it.
  EXPECT_EQ(PLCApplication->GetIniCtrl()->GetRegistryPath(), "Software\\" + Application->GetTitle() + "\\");
}

TEST_F(Browser, StoredValuesComeBackAndABadValueCostsOnlyItself) {
  ScratchDir dir;
  // The fixture's form has to be closed before the values are stored, because its close would
  // write its own settings over them.
  Close();
  Key().WriteString("LastDir", dir.Path());
  Key().WriteString("SplitterMain", "not a number");  // the read of this one fails
  Key().WriteInteger("Splitter2", 210);
  Key().WriteString("ViewStyle", "vsSmallIcon");
  Key().WriteString("FilterText", "*.png");
  Key().WriteString("SplitterPlace", "ossEven");
  Form = CreateForm<TTandrel>(GetApplication());
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return SameText(Form->DirTree1->GetSelectedPath(), dir.Path()); }, 8000));
  // The unreadable text gives the default 156, while the bar stored after it still gets its 210.
  EXPECT_EQ(Form->PLC3PaneSplitCtrl1->GetSplitterMain()->GetPosition(), 156);
  EXPECT_EQ(Form->PLC3PaneSplitCtrl1->GetSplitter2()->GetPosition(), 210);
  EXPECT_EQ(Form->PLC3PaneSplitCtrl1->GetSplitterPlace(), ossEven);
  EXPECT_EQ(List()->GetViewStyle(), vsSmallIcon);
  // The step buttons are hidden in the icon views, so this follows from the stored vsSmallIcon.
  EXPECT_FALSE(Form->SpeedButton7->GetVisible());
  EXPECT_EQ(Form->Edit2->GetText(), "*.png");
  EXPECT_EQ(List()->GetFileFilter(), "*.png");
  EXPECT_EQ(Form->Edit2->GetItems()->GetCount(), 2);
  Close();
  // The good folder stays: no failure elsewhere turns it into a blank.
  EXPECT_TRUE(SameText(Key().ReadString("LastDir"), dir.Path()));
  // The close replaces the unreadable text with the value in use, so the next start reads a proper
  // number.
  EXPECT_EQ(Key().ReadInteger("SplitterMain"), 156);
}

TEST_F(Browser, BoundValuesLoadAndSaveInTheirStoredFormats) {
  // Stored text -> what the window shows -> what the close writes back. Names are matched without
  // regard to case; an unknown name keeps the window's own value; a blank filter gives the default.
  struct Case {
    // The first three fields are the stored texts, the next three what the window must show, and
    // the last two the names written back. The filter has no saved field of its own because it is
    // saved as shown.
    const char *Place, *Style, *Filter;
    TPLCSplitterPlace WantPlace;
    TViewStyle WantStyle;
    const char *WantFilter, *SavedPlace, *SavedStyle;
  } cases[] = {
      {"ossEven", "vsIcon", "*.png", ossEven, vsIcon, "*.png", "ossEven", "vsIcon"},
      {"ossOdd", "vsSmallIcon", "*.gif;*.bmp", ossOdd, vsSmallIcon, "*.gif;*.bmp", "ossOdd", "vsSmallIcon"},
      {"OSSEVEN", "vslist", " \t ", ossEven, vsList, TandrelDefaultFilter, "ossEven", "vsList"},
      {"ossSideways", "vsHuge", "", ossOdd, vsReport, TandrelDefaultFilter, "ossOdd", "vsReport"},
  };
  Close();
  // Each row is a full start and close, so the texts written back come from the form that read
  // this row's values.
  for (const Case& c : cases) {
    Key().WriteString("SplitterPlace", c.Place);
    Key().WriteString("ViewStyle", c.Style);
    Key().WriteString("FilterText", c.Filter);
    Form = CreateForm<TTandrel>(GetApplication());
    EXPECT_EQ(Form->PLC3PaneSplitCtrl1->GetSplitterPlace(), c.WantPlace) << c.Place;
    EXPECT_EQ(List()->GetViewStyle(), c.WantStyle) << c.Style;
    EXPECT_EQ(Form->Edit2->GetText(), c.WantFilter) << c.Filter;
    EXPECT_EQ(List()->GetFileFilter(), c.WantFilter);
    Close();
    EXPECT_EQ(Key().ReadString("SplitterPlace"), c.SavedPlace);
    EXPECT_EQ(Key().ReadString("ViewStyle"), c.SavedStyle);
    EXPECT_EQ(Key().ReadString("FilterText"), c.WantFilter);
  }
  // A value of another type than text costs that value only.
  Key().WriteInteger("ViewStyle", 2);
  // The row before left ossOdd stored. Finding ossEven below therefore shows that this value was
  // read although the view style could not be.
  Key().WriteString("SplitterPlace", "ossEven");
  Form = CreateForm<TTandrel>(GetApplication());
  EXPECT_EQ(List()->GetViewStyle(), vsReport);
  EXPECT_EQ(Form->PLC3PaneSplitCtrl1->GetSplitterPlace(), ossEven);
}

TEST_F(Browser, TheFolderChangesTheCaptionButNotTheSettingsPath) {
  const std::string title = Application->GetTitle();
  // The settings path is derived from the application title. A folder name that reached the title
  // would move the settings, so both are noted before the folder changes and compared at the end.
  const std::string path = PLCApplication->GetIniCtrl()->GetRegPath();
  ScratchDir a, b;
  Open(a.Path(), 0);
  EXPECT_EQ(Form->GetCaption(), "Tandrel -[" + Form->DirTree1->GetSelectedPath() + "]");
  Open(b.Path(), 0);
  EXPECT_TRUE(SameText(Form->GetCaption(), "Tandrel -[" + b.Path() + "]")) << Form->GetCaption();
  EXPECT_EQ(Application->GetTitle(), title);
  EXPECT_EQ(PLCApplication->GetIniCtrl()->GetRegPath(), path);
}

// ---- preview and stepping ------------------------------------------------------------------------

class Folder : public Browser {
protected:
  void SetUp() override {
    Browser::SetUp();
    // The width names the file: img0.bmp is 3 pixels wide, img1.bmp 4, img2.bmp 5 and img3.bmp 6.
    // The tests below tell from Image1's width which file was loaded.
    for (int i = 0; i < 4; ++i) WriteImage(dir.File("img" + std::to_string(i) + ".bmp"), 3 + i);
    Open(dir.Path(), 4);
  }
  // A member of the fixture, so it is destroyed only after TearDown has closed the form that shows
  // this folder.
  ScratchDir dir;
};

TEST_F(Folder, WithoutASelectedItemNothingIsLoaded) {
  Form->FmFileListBox1Click(nullptr);
  EXPECT_EQ(Form->GetPreviewLoads(), 0);
  EXPECT_EQ(Form->GetCurrentFile(), "");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Folder, ThePathComesFromTheItemNotFromTheTreesNewFolder) {
  ScratchDir other;
  // The same file name in the other folder, but 40 pixels wide. A path put together from the
  // tree's folder and the row's name would load this picture instead of the 4-pixel one.
  WriteImage(other.File("img1.bmp"), 40);
  Select(Item(dir.File("img1.bmp")));
  // The tree moves on; the list has not followed yet.
  Form->DirTree1->SetSelectedPath(other.Path());
  Form->FmFileListBox1Click(nullptr);
  // Two outcomes are right: the preview was already cleared by the folder change, or it shows the
  // file the row stands for. The other folder's img1.bmp is not accepted.
  EXPECT_TRUE(Form->GetCurrentFile().empty() || SameText(Form->GetCurrentFile(), dir.File("img1.bmp")))
      << Form->GetCurrentFile();
  if (!Form->GetCurrentFile().empty()) {
    EXPECT_EQ(Form->Image1->GetImageWidth(), 4);
  }
}

TEST_F(Folder, SelectingAnotherFolderClearsThePreview) {
  ScratchDir other;
  Select(Item(dir.File("img1.bmp")));
  Form->FmFileListBox1Click(nullptr);
  ASSERT_EQ(Form->Image1->GetImageWidth(), 4);
  ASSERT_TRUE(Form->Pelmora1->GetEnabled());
  Open(other.Path(), 0);
  EXPECT_EQ(Form->Image1->GetImageWidth(), 0) << "the old folder's picture is still shown";
  // The picture's file goes with it, and so do the commands that would act on it.
  EXPECT_EQ(Form->GetCurrentFile(), "");
  for (TMenuItem* item : {Form->Pelmora1, Form->FullScreenPreview1, Form->ZoomIn1, Form->ZoomOut1, Form->ActualView1})
    EXPECT_FALSE(item->GetEnabled()) << item->GetName();
  EXPECT_FALSE(Form->SpeedButton10->GetEnabled());
}

TEST_F(Folder, AKeyPressInTheListLoadsTheNewItemOnce) {
  Select(Item(dir.File("img0.bmp")));
  List()->SetFocus();
  const HWND list = List()->GetHandle();
  SendMessageA(list, WM_KEYDOWN, VK_DOWN, 1);
  SendMessageA(list, WM_KEYUP, VK_DOWN, 0xC0000001);
  PumpFor(100);
  // The selection of img0.bmp, the move to img1.bmp and the release of the key come in one burst,
  // and together they may cause only one load, that of the final row.
  EXPECT_EQ(Form->GetPreviewLoads(), 1);
  EXPECT_TRUE(SameText(Form->GetCurrentFile(), dir.File("img1.bmp"))) << Form->GetCurrentFile();
  EXPECT_EQ(Form->Image1->GetImageWidth(), 4);
  // Other keys load nothing.
  SendMessageA(list, WM_KEYDOWN, VK_SHIFT, 1);
  SendMessageA(list, WM_KEYUP, VK_SHIFT, 0xC0000001);
  PumpFor(100);
  EXPECT_EQ(Form->GetPreviewLoads(), 1);
  // A selection the program makes shows too, once.
  Select(Item(dir.File("img3.bmp")));
  ASSERT_TRUE(PumpUntil([&] { return Form->GetPreviewLoads() == 2; }, 2000));
  // The extra wait gives a second, late load the time to show up in the count.
  PumpFor(100);
  EXPECT_EQ(Form->GetPreviewLoads(), 2);
  EXPECT_EQ(Form->Image1->GetImageWidth(), 6);
}

TEST_F(Browser, ASubfolderInTheListLoadsNoPreview) {
  ScratchDir other;
  WriteImage(other.File("img.bmp"), 7);
  ASSERT_TRUE(CreateDirectoryA(other.File("sub").c_str(), nullptr));
  Open(other.Path(), 2);
  Select(Item(other.File("img.bmp")));
  Form->FmFileListBox1Click(nullptr);
  ASSERT_EQ(Form->GetPreviewLoads(), 1);
  ASSERT_NE(Item(other.File("sub")), nullptr);
  Select(Item(other.File("sub")));
  Form->FmFileListBox1Click(nullptr);
  PumpFor(50);
  // A subfolder leaves the last preview and its file as they were. This differs from choosing
  // another folder in the tree, which clears both.
  EXPECT_EQ(Form->GetPreviewLoads(), 1);
  EXPECT_TRUE(SameText(Form->GetCurrentFile(), other.File("img.bmp"))) << Form->GetCurrentFile();
  EXPECT_EQ(Form->Image1->GetImageWidth(), 7);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Folder, NextAndPreviousMoveTheListsSelectionWhateverHasTheFocus) {
  Select(Item(dir.File("img0.bmp")));
  const std::string folder = Form->DirTree1->GetSelectedPath();
  Form->DirTree1->SetFocus();
  // Starting at img0.bmp, three steps forward show widths 4, 5 and 6, and the fourth stays at 6.
  // Going back gives 5, 4 and 3, and then stays at 3. The selection does not wrap round at either
  // end.
  struct Step {
    TSpeedButton* Button;
    int Width;
  } steps[] = {{Form->SpeedButton7, 4}, {Form->SpeedButton7, 5}, {Form->SpeedButton7, 6},
               {Form->SpeedButton7, 6}, {Form->SpeedButton6, 5}, {Form->SpeedButton6, 4},
               {Form->SpeedButton6, 3}, {Form->SpeedButton6, 3}};
  for (const Step& s : steps) {
    s.Button->Click();
    PumpFor(10);
    EXPECT_EQ(Form->Image1->GetImageWidth(), s.Width) << s.Button->GetHint();
    EXPECT_EQ(List()->GetSelCount(), 1);
  }
  EXPECT_EQ(Form->DirTree1->GetSelectedPath(), folder);
  EXPECT_TRUE(Form->DirTree1->Focused());
}

TEST_F(Folder, HostileFilesNeverEndTheBrowser) {
  ScratchDir bad;
  // The helper's count must be a multiple of three, since n * 3 is used as the number of files
  // below. With the 24 files that Looks.cpp expects from the same helper, n is 8.
  const int n = WriteHostileFiles(bad, "") / 3;
  ASSERT_GT(n, 4);
  Open(bad.Path(), n * 3);
  Select(List()->GetItems()->GetItem(0));
  Form->FmFileListBox1Click(nullptr);
  for (int i = 1; i < n * 3; ++i) {
    Form->SpeedButton7->Click();
    PumpFor(5);
  }
  // One click and n * 3 - 1 steps make n * 3 loads, so a refused file counts as a load too and no
  // step is skipped.
  EXPECT_EQ(Form->GetPreviewLoads(), n * 3);
  // What the imaging library raises is silent; anything else was shown, one box per file at most.
  EXPECT_LE(Errors.size(), size_t(n * 3));
  // The window still answers and shows a good file again.
  Open(dir.Path(), 4);
  Select(Item(dir.File("img2.bmp")));
  Form->FmFileListBox1Click(nullptr);
  EXPECT_EQ(Form->Image1->GetImageWidth(), 5);
}

TEST_F(Folder, EveryBadFileIsNamedInTheStatusPaneWithoutABox) {
  ScratchDir bad;
  const int n = WriteHostileFiles(bad, "");
  testsupport::WriteFileBytes(bad.File("zz-cut.gif"), "GIF89a\x02\x00\x02\x00\x80");
  Open(bad.Path(), n + 1);
  int named = 0;
  for (int i = 0; i < n + 1; ++i) {
    TListItem* item = List()->GetItems()->GetItem(i);
    const std::string path = List()->GetItemData(item)->GetPath();
    // The expected text comes from loading the same file directly with the imaging library. It
    // stays empty when that load succeeds, and then the pane must be empty as well.
    std::string why;
    try {
      TPixelGraphic g;
      g.LoadFromFile(path);
    } catch (const Exception& e) {
      why = e.Message;
    }
    Select(item);
    Form->FmFileListBox1Click(nullptr);
    EXPECT_EQ(Form->FmStatusPane1->GetCaption(), why.empty() ? "" : ExtractFileName(path) + ": " + why);
    named += !why.empty();
  }
  // Keeps the loop from passing without testing anything: of 24 files at least 16 must have been
  // refused.
  EXPECT_GE(named, n * 2 / 3);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  // A good file clears the text.
  Open(dir.Path(), 4);
  Select(Item(dir.File("img2.bmp")));
  Form->FmFileListBox1Click(nullptr);
  EXPECT_EQ(Form->FmStatusPane1->GetCaption(), "");
  EXPECT_EQ(Form->Image1->GetImageWidth(), 5);
}

// ---- zoom and fit ------------------------------------------------------------------------------------

TEST_F(Folder, ZoomStepsReachTheirEndsAndStay) {
  // A picture has to be loaded first, because the zoom commands are disabled without one.
  Select(Item(dir.File("img0.bmp")));
  Form->FmFileListBox1Click(nullptr);
  struct Case {
    int From;
    bool In;
    // The stops are not evenly spaced: 100 goes up to 200 but down to 50, and a value between
    // stops goes to the nearest one in that direction, as 35 does to 33 and 33 to 50. The ends are
    // 10 and 1000.
    int To;
  } cases[] = {{100, true, 200}, {900, true, 1000}, {1000, true, 1000}, {100, false, 50}, {11, false, 10},
               {10, false, 10},  {33, true, 50},    {35, false, 33}};
  for (const Case& c : cases) {
    Form->ZoomPercent(c.From);
    if (c.In) Form->SpeedButton10->Click();
    else Form->SpeedButton9->Click();
    EXPECT_EQ(Form->GetCurrentZoom(), c.To) << c.From << (c.In ? " in" : " out");
    EXPECT_DOUBLE_EQ(Form->Image1->GetZoomFactor(), c.To / 100.0);
  }
  Form->View1Click(nullptr);
  EXPECT_TRUE(Form->ZoomIn1->GetEnabled());
}

TEST_F(Browser, FitWithoutAnImageOrInATinyPaneStaysSane) {
  Form->FittoWindow1Click(nullptr);
  EXPECT_TRUE(Form->FittoWindow1->GetChecked());
  EXPECT_DOUBLE_EQ(Form->Image1->GetZoomFactor(), 1.0);
  // The second click switches the fit off again, so the click after the picture is loaded switches
  // it on.
  Form->FittoWindow1Click(nullptr);
  Form->View1Click(nullptr);
  EXPECT_FALSE(Form->ZoomIn1->GetEnabled());
  ScratchDir dir;
  WriteImage(dir.File("big.bmp"), 2000, 1500);
  Open(dir.Path(), 1);
  Select(List()->GetItems()->GetItem(0));
  Form->FmFileListBox1Click(nullptr);
  Form->FittoWindow1Click(nullptr);
  const double fitted = Form->Image1->GetZoomFactor();
  EXPECT_GE(fitted, TandrelMinFitFactor);
  // The preview pane is the lower one: moving the main bar up gives it room, and the fit follows.
  Form->PLC3PaneSplitCtrl1->GetSplitterMain()->SetPosition(60);
  PumpFor(20);
  EXPECT_GT(Form->Image1->GetZoomFactor(), fitted);
  // The fit takes the smaller of the two ratios less a margin of 0.08. A client area of 600 by 300
  // gives 0.3 and 0.2, so the factor would be 0.12, unless the minimum is larger.
  const float rx = float(Form->Image1->GetClientWidth()) / 2000.f, ry = float(Form->Image1->GetClientHeight()) / 1500.f;
  EXPECT_NEAR(Form->Image1->GetZoomFactor(), std::max(double(std::min(rx, ry)) - 0.08, TandrelMinFitFactor), 1e-6);
  // A pane smaller than the step's margin still keeps a factor above the minimum.
  Form->SetBounds(0, 0, 160, 120);
  PumpFor(20);
  EXPECT_GE(Form->Image1->GetZoomFactor(), TandrelMinFitFactor);
  // Choosing a fixed zoom ends the fit; otherwise the next resize would replace the chosen factor.
  Form->ZoomPercent(100);
  EXPECT_FALSE(Form->FittoWindow1->GetChecked());
}

// ---- copy, full screen, viewer ----------------------------------------------------------------------

TEST_F(Folder, CopyWithoutAnImageDoesNothingAndWithOneCopiesIt) {
  // Emptied first, so that a picture left by another program or test cannot be taken for a copy
  // made here.
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  Form->Copy3Click(nullptr);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_TRUE(Errors.empty());
  Select(Item(dir.File("img3.bmp")));
  Form->FmFileListBox1Click(nullptr);
  Form->Copy3Click(nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_BITMAP));
}

TEST_F(Folder, FullScreenOfAFileDeletedSinceShowsNoOldPicture) {
  // The modal form ends itself as soon as it is up; what it showed is read then.
  int shown = -1;
  // FullScreenPreview1Click returns only when the modal form closes, so the timer has to do the
  // reading and closing from inside the modal loop.
  TTimer closer(nullptr);
  closer.SetInterval(50);
  closer.OnTimer = [&](TObject*) {
    if (!AllScrFrm->IsModal()) return;
    shown = AllScrFrm->Image1->GetImageWidth();
    AllScrFrm->SetModalResult(mrCancel);
  };
  Select(Item(dir.File("img2.bmp")));
  Form->FmFileListBox1Click(nullptr);
  Form->FullScreenPreview1Click(nullptr);
  EXPECT_EQ(shown, 5);
  EXPECT_EQ(AllScrFrm->GetCaption(), Form->GetCurrentFile());
  ASSERT_TRUE(DeleteFileA(dir.File("img2.bmp").c_str()));
  // Set back so that the 0 below must come from the second showing; -1 would mean that the form
  // never came up.
  shown = -1;
  Form->FullScreenPreview1Click(nullptr);
  EXPECT_EQ(shown, 0);
}

TEST_F(Folder, TheViewerIsStartedByItsFullPathWithTheFileQuoted) {
  // A program folder with a blank, and a decoy where an unquoted line would look first.
  ScratchDir programs;
  CreateDirectoryA(programs.File("my apps").c_str(), nullptr);
  const std::string viewer = programs.File("my apps\\pelmor.exe");
  ASSERT_TRUE(CopyFileA(PROBE_EXE, viewer.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(PROBE_EXE, programs.File("my.exe").c_str(), FALSE));
  // Two blanks in a row, so the name arrives whole only if it is passed as one quoted argument.
  // Splitting it and joining it with single blanks would lose one.
  const std::string file = dir.File("two  blanks.bmp");
  WriteImage(file, 9);
  Open(dir.Path(), 5);
  Select(Item(file));
  Form->FmFileListBox1Click(nullptr);
  TandrelViewerExe = viewer;
  Form->Pelmora1Click(nullptr);
  const std::string record = programs.File("my apps\\started.txt");
  // A file can exist before its text is written, so the wait also asks for content.
  ASSERT_TRUE(PumpUntil([&] { return FileExists(record) && !testsupport::ReadFileBytes(record).empty(); }, 10000));
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(testsupport::ReadFileBytes(record), viewer + "\n" + file + "\n");
  // The copy named my.exe would leave its record here, beside itself, so the missing file shows
  // that it was not started.
  EXPECT_FALSE(FileExists(programs.File("started.txt")));
  DeleteFileA(record.c_str());
  // A viewer that is not there: a clear message, and the browser goes on.
  TandrelViewerExe = programs.File("gone\\pelmor.exe");
  Form->Pelmora1Click(nullptr);
  // The path is a global that outlives the test, so it is cleared for the tests after this one.
  TandrelViewerExe.clear();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].find("could not be started"), std::string::npos) << Boxes[0];
  EXPECT_NE(Boxes[0].find(programs.File("gone\\pelmor.exe")), std::string::npos);
  // Windows does not delete the file of a running program, so the started copy is given time to
  // end before the clean-up. The folder is removed last because it must be empty.
  PumpFor(200);
  DeleteFileA(viewer.c_str());
  DeleteFileA(programs.File("my.exe").c_str());
  RemoveDirectoryA(programs.File("my apps").c_str());
}

TEST_F(Browser, AMissingHelpFileIsToldClearly) {
  Form->UsingTandrel1Click(nullptr);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].find("pelmor.hlp"), std::string::npos) << Boxes[0];
}

TEST_F(Browser, AboutShowsTheProgramsBoxModallyOverTheMainWindow) {
  testsupport::ExpectProgramAbout(Form->PLCAboutDlg1, Form, Form->About1, "Tandrel", Boxes);
}

TEST_F(Browser, ViewStylesReachTheListButtonsAndMenu) {
  struct Case {
    void (TTandrel::*Handler)(TObject*);
    TViewStyle Style;
    bool Stepping;
  } cases[] = {{&TTandrel::LargeIcons1Click, vsIcon, false},
               {&TTandrel::SmallIcons1Click, vsSmallIcon, false},
               {&TTandrel::List1Click, vsList, true},
               {&TTandrel::Detail1Click, vsReport, true}};
  // Both arrays are indexed by the view style's value, as is want below. Their order must stay
  // icon, small icon, list, report to match the enumeration.
  TMenuItem* items[] = {Form->LargeIcons1, Form->SmallIcons1, Form->List1, Form->Detail1};
  TSpeedButton* buttons[] = {Form->SpeedButton1, Form->SpeedButton2, Form->SpeedButton3, Form->SpeedButton4};
  for (const Case& c : cases) {
    (Form->*c.Handler)(nullptr);
    EXPECT_EQ(List()->GetViewStyle(), c.Style);
    const LONG style = GetWindowLongA(List()->GetHandle(), GWL_STYLE) & LVS_TYPEMASK;
    const LONG want[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    EXPECT_EQ(style, want[c.Style]);
    // The step buttons are shown in the list and report views only.
    EXPECT_EQ(Form->SpeedButton6->GetVisible(), c.Stepping);
    EXPECT_EQ(Form->SpeedButton7->GetVisible(), c.Stepping);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(items[i]->GetChecked(), i == c.Style);
      EXPECT_EQ(buttons[i]->GetDown(), i == c.Style);
    }
  }
}

TEST_F(Folder, AFilterEnteredInTheComboFiltersTheListAndIsKept) {
  WriteImage(dir.File("other.png"), 7);
  PumpUntil([&] { return List()->GetItems()->GetCount() == 5; }, 5000);
  Form->Edit2->SetText("*.png");
  WORD key = VK_RETURN;
  Form->Edit2KeyDown(nullptr, key, {});
  ASSERT_TRUE(PumpUntil([&] { return List()->GetItems()->GetCount() == 1; }, 5000));
  EXPECT_EQ(Form->Edit2->GetItems()->GetCount(), 2);
  // Entering the same filter again must not add it to the combo a second time, so the count stays
  // at 2.
  Form->Edit2KeyDown(nullptr, key, {});
  EXPECT_EQ(Form->Edit2->GetItems()->GetCount(), 2);
  Close();
  EXPECT_EQ(Key().ReadString("FilterText"), "*.png");
}

}  // namespace
