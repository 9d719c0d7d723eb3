#include "browser/MainFrm.h"

#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "components/FormHelpers.h"
#include "components/IniOut.h"
#include "components/plcdlgS.h"
#include "components/plcformA.h"
#include "framework/Clipbrd.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "gif/GIFImage.h"
#include "gif/pggif.h"
#include "imaging/PGraphic.h"
#include "shell/FmCmboBx.h"
#include "shell/FmPanel.h"
#include "shell/FmStatus.h"
#include "shell/Plcsplta.h"
#include "shell/SCShellControls.h"
#include "components/plcnonvS.h"
#include "components/ToolGlyphs.h"
#include "shell/plcmsg.h"
#include "viewer/AllScr.h"
#include "framework/FormsVisual.h"

TTandrel* Tandrel = nullptr;
std::string TandrelRegistryKey = "SOFTWARE\\Pelmora\\Tandrel";
std::string TandrelViewerExe;

namespace {

class THourGlass {
public:
  THourGlass() { Screen->SetCursor(crHourGlass); }
  ~THourGlass() { Screen->SetCursor(crDefault); }
};

// The browser's key, opened (created when Create) for one value at a time: a failure with one
// value never touches the others.
bool OpenBrowserKey(TRegistry& Reg, bool Create) {
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  const std::string key = "\\" + TandrelRegistryKey;
  return Create ? Reg.OpenKey(key, true) : Reg.OpenKeyReadOnly(key);
}

template <class F>
bool Guarded(F Step) {
  try {
    Step();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Posted by FormCreate: the tree and the list fill once the window is on screen.
constexpr UINT kFillPanes = WM_APP + 1;

bool IsNavigationKey(WORD Key) {
  return Key == VK_LEFT || Key == VK_UP || Key == VK_RIGHT || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT;
}

}  // namespace

std::string ViewerCommandLine(const std::string& Exe, const std::string& File) {
  std::string line = "\"" + Exe + "\"";
  if (!File.empty()) line += " \"" + File + "\"";
  return line;
}

TTandrel::TTandrel(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Tandrel");
  SetBounds(40, 30, 820, 620);
  SetPosition(poDesigned);

  BuildToolbar();

  FmStatusBar1 = new TFmStatusBar(this);
  FmStatusBar1->SetName("FmStatusBar1");
  FmStatusBar1->SetParent(this);
  FmStatusBar1->SetAlign(alBottom);
  FmStatusPane1 = new TFmStatusPane(this);
  FmStatusPane1->SetName("FmStatusPane1");
  FmStatusPane1->SetParent(FmStatusBar1);
  FmStatusPane1->SetAlign(alClient);

  PLC3PaneSplitCtrl1 = new TPLC3PaneSplitCtrl(this);
  PLC3PaneSplitCtrl1->SetName("PLC3PaneSplitCtrl1");
  PLC3PaneSplitCtrl1->SetParent(this);
  PLC3PaneSplitCtrl1->SetAlign(alClient);
  PLC3PaneSplitCtrl1->SetBorderStyle(lsRaised);
  PLC3PaneSplitCtrl1->GetSplitterMain()->SetDirection(sdHorizontal);
  PLC3PaneSplitCtrl1->GetSplitterMain()->SetPosition(156);
  PLC3PaneSplitCtrl1->GetSplitter2()->SetPosition(160);
  PLC3PaneSplitCtrl1->SetSplitterPlace(ossOdd);
  // No bar, dragged or stored, leaves a pane too thin to see.
  for (int i = 0; i < 2; ++i) {
    TPLCCustomSplitter* bar = PLC3PaneSplitCtrl1->GetSplitter(i);
    bar->SetMin(TandrelMinPane);
    bar->SetMax(TandrelMinPane);
  }
  PLC3PaneSplitCtrl1->OnSplitChange = [this](TObject*, TPLCCustomSplitter*) { Refit(); };
  for (int i = 0; i < 3; ++i) PLC3PaneSplitCtrl1->GetPane(i)->SetAutoScroll(false);

  // The shell's work (its icon lists, the folders, the files) waits until the window shows:
  // the two controls load until then, and fill once, with the settings already applied.
  FmFileListBox1 = new TSCShellList(this);
  FmFileListBox1->SetLoading();
  DirTree1 = new TSCShellTree(this);
  DirTree1->SetLoading();
  DirTree1->SetName("DirTree1");
  DirTree1->SetParent(PLC3PaneSplitCtrl1->GetPaneWindow(0));
  DirTree1->SetAlign(alClient);
  DirTree1->SetShowRoot(false);
  // The folder whose files the list shows stays marked while the list has the focus.
  DirTree1->SetHideSelection(false);
  DirTree1->OnChange = [this](TObject* S, TTreeNode*) { TreeViewChange(S); };
  // A folder renamed in the tree is the same folder under its new name.
  DirTree1->OnEdited = [this](TObject*, TTreeNode*, std::string&) { ShowFolderInCaption(); };

  Panel2 = new TFmPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetParent(PLC3PaneSplitCtrl1->GetPaneWindow(1));
  Panel2->SetAlign(alClient);
  Panel2->SetBorderOuter(fsNone);
  Panel2->SetCaption("");
  Panel1 = new TFmPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(Panel2);
  Panel1->SetAlign(alTop);
  Panel1->SetHeight(26);
  Panel1->SetBorderOuter(fsNone);
  Panel1->SetCaption("");
  Panel1->OnResize = [this](TObject* S) { Panel1Resize(S); };
  Edit2 = new TFmComboBox(this);
  Edit2->SetName("Edit2");
  Edit2->SetParent(Panel1);
  Edit2->SetBounds(1, 2, 200, 22);
  Edit2->OnClick = [this](TObject* S) { Edit2Click(S); };
  Edit2->OnKeyDown = [this](TObject* S, WORD& K, TShiftState Sh) { Edit2KeyDown(S, K, Sh); };

  FmFileListBox1->SetName("FmFileListBox1");
  FmFileListBox1->SetParent(Panel2);
  FmFileListBox1->SetAlign(alClient);
  FmFileListBox1->SetReadOnly(false);
  FmFileListBox1->SetHideSelection(false);
  FmFileListBox1->SetAutoArrange(true);
  FmFileListBox1->SetMultiSelect(true);
  FmFileListBox1->SetViewStyle(vsReport);
  FmFileListBox1->OnClick = [this](TObject* S) { FmFileListBox1Click(S); };
  FmFileListBox1->OnKeyUp = [this](TObject* S, WORD& K, TShiftState Sh) { FmFileListBox1KeyUp(S, K, Sh); };
  // The current file lives as long as its row: it goes with a file deleted, and follows a rename.
  FmFileListBox1->OnDeleteItem = [this](TObject*, TListItem*, TSCShListData* Data) {
    if (!Data || Data != FPreviewData) return;
    FPreviewData = nullptr;
    // A refill drops the row of a file that is still there.
    if (!FileExists(FCurrentFile)) ClearPreview();
  };
  FmFileListBox1->OnItemRenamed = [this](TObject*, TListItem*, TSCShListData* Data) {
    if (Data && Data == FPreviewData) SetCurrentFile(Data->GetPath());
  };
  // The preview follows the selection however it moved (mouse, keys, program); the changes of one
  // move (the old item's deselection, a range) come together into one load.
  PreviewTimer = new TTimer(this);
  PreviewTimer->SetEnabled(false);
  PreviewTimer->SetInterval(15);
  PreviewTimer->OnTimer = [this](TObject*) {
    PreviewTimer->SetEnabled(false);
    PreviewSelected();
  };
  FmFileListBox1->OnSelectItem = [this](TObject*, TListItem*, bool Selected) {
    if (Selected && !FStepping) {
      PreviewTimer->SetEnabled(false);
      PreviewTimer->SetEnabled(true);
    }
  };
  DirTree1->SetShellList(FmFileListBox1);

  Image1 = new TPGImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(PLC3PaneSplitCtrl1->GetPaneWindow(2));
  Image1->SetAlign(alClient);
  Image1->SetPicBoxColor(clBtnFace);
  Image1->SetStretch(sZoomKAR);
  Image1->SetZoomFactor(1.0);
  // Stepping through files must not stop at a box for every damaged one.
  Image1->SetReadWarningAction(pgwaIgnore);
  Image1->OnResize = [this](TObject*) { Refit(); };

  BuildMenus();
  Image1->SetPicBoxPopupMenu(PopupMenu1);
  SetCurrentFile("");

  PLCIniCtrl1 = new TPLCIniCtrl(this);
  PLCIniCtrl1->SetName("PLCIniCtrl1");
  PLCIniCtrl1->SetRegPath(TandrelRegistryKey);
  PLCIniCtrl1->SetRegRoot(rpLocalMachine);
  PLCIniCtrl1->SetTarget(itRegistry);

  // The splitter placement, view style and filter, stored as their names and text.
  const std::string k = ";" + TandrelRegistryKey + ";";
  IniOut1 = NewIniOut(this, TRegRoots::LOCAL_MACHINE,
                      {"PLC3PaneSplitCtrl1;SplitterPlace;ossOdd" + k + "SplitterPlace;1;0",
                       "FmFileListBox1;ViewStyle;vsReport" + k + "ViewStyle;1;0",
                       "Edit2;Text;" + k + "FilterText;1;0"});

  PLCApplicationCtrl1 = new TPLCApplicationCtrl(this);
  PLCApplicationCtrl1->SetName("PLCApplicationCtrl1");
  PLCApplicationCtrl1->HintShortPause = 0;
  PLCApplicationCtrl1->OnHint = [this](TObject* S) { PLCApplicationCtrl1Hint(S); };
  // The settings path stays the one fixed at start-up, not one that follows the caption.
  PLCApplicationCtrl1->RegPath = PLCApplication->GetIniCtrl()->GetRegistryPath();
  PLCApplicationCtrl1->Loaded();
  PLCAboutDlg1 = NewAboutBox(this, "Tandrel");
  FmFrameController1 = new TFmFrameController(this);
  FmFrameController1->SetName("FmFrameController1");
  FmFrameController1->SetFrameFlat(true);
  FmFrameController1->SetFrameFlatStyle(fsStatus);

  // The program's message box settings, kept with the form.
  MessageDialog1 = new TPLCMessageBoxDlg(this);
  MessageDialog1->SetName("MessageDialog1");
  MessageDialog1->SetCaptionTitle("System Error");
  MessageDialog1->SetButtons({mbAbort, mbRetry});
  MessageDialog1->SetDlgType(mtError);
  for (TFont* f : {MessageDialog1->GetCaptionFont(), MessageDialog1->GetMessageFont(), MessageDialog1->GetButtonFont()}) {
    f->SetName("MS Sans Serif");
    f->SetHeight(-11);
    f->SetCharset(DEFAULT_CHARSET);
    f->SetColor(clWindowText);
  }

  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };

  PLCForm1 = new TPLCForm(this);
  PLCForm1->SetName("PLCForm1");
  PLCForm1->SetIniLink(PLCIniCtrl1);
  PLCForm1->IniUse = ioUseGlobal;
  PLCForm1->IniKey = "FrameForm";
  PLCForm1->Options = {foAutoCenter, foAutoShow, foTryAdaptRes, foRestoreOnce};
  PLCForm1->Loaded();
  FmFrameController1->Loaded();
}

TTandrel::~TTandrel() {
  BeforeDestruction();
  if (Tandrel == this) Tandrel = nullptr;
}

void TTandrel::BuildToolbar() {
  FmToolbar1 = new TFmToolbar(this);
  FmToolbar1->SetName("FmToolbar1");
  FmToolbar1->SetParent(this);
  FmToolbar1->SetToolbarAlign(alTop);
  FmToolbar1->SetTopMargin(4);
  FmToolbar1->SetBorderOuter(fsGroove);
  FmToolbar1->SetBorderSides({sdTop});
  FmToolbar1->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
    FmToolbar1MouseUp(S, B, Sh, X, Y);
  };
  auto button = [this](const char* Name, TToolGlyph Glyph, const char* Hint, int Group,
                       std::function<void(TObject*)> Click) {
    auto* b = new TSpeedButton(this);
    b->SetName(Name);
    b->SetParent(FmToolbar1);
    b->SetBounds(0, 0, 25, 25);
    b->SetGlyph(ToolGlyph(Glyph).get());
    b->SetHint(Hint);
    b->SetShowHint(true);
    b->SetFlat(true);
    if (Group) b->SetGroupIndex(Group);
    b->OnClick = std::move(Click);
    return b;
  };
  auto spacer = [this](const char* Name) {
    auto* s = new TFmSpacer(this);
    s->SetName(Name);
    s->SetParent(FmToolbar1);
    s->SetGrooved(true);
    return s;
  };
  SpeedButton1 = button("SpeedButton1", tgLargeIcons, "Large Icons", 2, [this](TObject* S) { LargeIcons1Click(S); });
  SpeedButton2 = button("SpeedButton2", tgSmallIcons, "Small Icons", 2, [this](TObject* S) { SmallIcons1Click(S); });
  SpeedButton3 = button("SpeedButton3", tgList, "List", 2, [this](TObject* S) { List1Click(S); });
  SpeedButton4 = button("SpeedButton4", tgDetails, "Details", 2, [this](TObject* S) { Detail1Click(S); });
  FmSpacer1 = spacer("FmSpacer1");
  SpeedButton6 = button("SpeedButton6", tgPrevious, "Previous", 0, [this](TObject* S) { SpeedButton6Click(S); });
  SpeedButton7 = button("SpeedButton7", tgNext, "Next", 0, [this](TObject* S) { SpeedButton7Click(S); });
  FmSpacer2 = spacer("FmSpacer2");
  SpeedButton9 = button("SpeedButton9", tgLensOut, "Zoom Out", 0, [this](TObject* S) { SpeedButton9Click(S); });
  SpeedButton10 = button("SpeedButton10", tgLensIn, "Zoom In", 0, [this](TObject* S) { SpeedButton10Click(S); });
  FmToolbar1->SetControlOrder({SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, FmSpacer1, SpeedButton6,
                               SpeedButton7, FmSpacer2, SpeedButton9, SpeedButton10});
}

void TTandrel::BuildMenus() {
  auto on = [this](void (TTandrel::*Handler)(TObject*)) {
    return [this, Handler](TObject* S) { (this->*Handler)(S); };
  };
  MainMenu1 = new TMainMenu(this);
  TMenuItem* root = MainMenu1->GetItems();
  File1 = NewMenuItem(this, root, "File1", "&File");
  Pelmora1 = NewMenuItem(this, File1, "Pelmora1", "Pelmora", VK_F9, "Open Pelmora...", on(&TTandrel::Pelmora1Click));
  NewMenuItem(this, File1, "N1", "-");
  Exit1 = NewMenuItem(this, File1, "Exit1", "&Exit", 0, "Exit Tandrel", on(&TTandrel::Exit1Click));
  Edit1 = NewMenuItem(this, root, "Edit1", "Edit");
  Copy3 = NewMenuItem(this, Edit1, "Copy3", "Copy", scCtrl | 'C', "Copy image to clipboard", on(&TTandrel::Copy3Click));
  View1 = NewMenuItem(this, root, "View1", "&View", 0, "", on(&TTandrel::View1Click));
  FullScreenPreview1 = NewMenuItem(this, View1, "FullScreenPreview1", "Full Screen Preview...", 0,
                                   "Show image in full screen", on(&TTandrel::FullScreenPreview1Click));
  NewMenuItem(this, View1, "N2", "-");

  // The zoom entries of a menu: the main menu's View and the preview's pop-up share them.
  auto zoomEntries = [this](TMenuItem* Parent, const std::string& Prefix, TMenuItem*& In, TMenuItem*& Out,
                            TMenuItem*& Actual) {
    In = NewMenuItem(this, Parent, Prefix + "ZoomIn1", Prefix.empty() ? "Zoom &In" : "Zoom In");
    for (int f = 2; f <= 10; ++f)
      NewMenuItem(this, In, "", IntToStr(f) + ":1", 0, "", [this, f](TObject*) { ZoomPercent(f * 100); });
    Out = NewMenuItem(this, Parent, Prefix + "ZoomOut1", Prefix.empty() ? "Zoom &Out" : "Zoom Out");
    const int outs[9] = {50, 33, 25, 20, 16, 14, 12, 11, 10};
    for (int i = 0; i < 9; ++i)
      NewMenuItem(this, Out, "", "1:" + IntToStr(i + 2), 0, "", [this, p = outs[i]](TObject*) { ZoomPercent(p); });
    Actual = NewMenuItem(this, Parent, Prefix + "ActualView1", Prefix.empty() ? "&Actual View (1:1)" : "Actual View (1:1)",
                         0, "", [this](TObject*) { ZoomPercent(100); });
  };
  zoomEntries(View1, "", ZoomIn1, ZoomOut1, ActualView1);
  FittoWindow1 = NewMenuItem(this, View1, "FittoWindow1", "Fit to Window", 0, "", on(&TTandrel::FittoWindow1Click));
  NewMenuItem(this, View1, "N3", "-");
  auto style = [&](const char* Name, const char* Caption, void (TTandrel::*Handler)(TObject*)) {
    TMenuItem* m = NewMenuItem(this, View1, Name, Caption, 0, "", on(Handler));
    m->SetRadioItem(true);
    m->SetGroupIndex(1);
    return m;
  };
  LargeIcons1 = style("LargeIcons1", "Large Icons", &TTandrel::LargeIcons1Click);
  SmallIcons1 = style("SmallIcons1", "Small Icons", &TTandrel::SmallIcons1Click);
  List1 = style("List1", "List", &TTandrel::List1Click);
  Detail1 = style("Detail1", "Details", &TTandrel::Detail1Click);
  Detail1->SetChecked(true);
  Help1 = NewMenuItem(this, root, "Help1", "&Help");
  UsingTandrel1 = NewMenuItem(this, Help1, "UsingTandrel1", "Using Tandrel", VK_F1, "", on(&TTandrel::UsingTandrel1Click));
  TandrelHomePage1 = NewMenuItem(this, Help1, "TandrelHomePage1", "Tandrel Home Page...", 0, "",
                                 on(&TTandrel::TandrelHomePage1Click));
  About1 = NewMenuItem(this, Help1, "About1", "&About...", 0, "", on(&TTandrel::About1Click));
  SetMenu(MainMenu1);

  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  zoomEntries(PopupMenu1->GetItems(), "Pop", FPopupZoom[0], FPopupZoom[1], FPopupZoom[2]);
}

// ---- start and end ----------------------------------------------------------------------------------

void TTandrel::FormCreate(TObject*) {
  ApplicationOnHint() = [this](TObject* S) { PLCApplicationCtrl1Hint(S); };
  LoadSettings();
  FLoaded = true;
  PostMessageA(GetHandle(), kFillPanes, 0, 0);
}

void TTandrel::FillPanes() {
  if (!DirTree1->GetComponentState().Contains(csLoading)) return;
  // The tree first: it selects the stored folder and hands it to the list, which then fills once.
  try {
    DirTree1->Loaded();
  } catch (...) {
    FmFileListBox1->Loaded();
    throw;
  }
  FmFileListBox1->Loaded();
}

void TTandrel::WndProc(TMessage& Message) {
  if (Message.Msg == kFillPanes) return FillPanes();
  TForm::WndProc(Message);
}

void TTandrel::LoadSettings() {
  // Each binding on its own: a read-only or damaged key costs that value only, never the start.
  Guarded([&] { IniOut1->Load(); });
  std::string text = Edit2->GetText();
  if (TrimControlChars(text).empty()) text = FDefaultFilter;
  Edit2->SetText(text);
  SetViewStyle(FmFileListBox1->GetViewStyle());
  Edit2->SetWidth(Panel1->GetWidth() - 2);
  Edit2->GetItems()->Add(FDefaultFilter);
  if (text != FDefaultFilter) Edit2->GetItems()->Add(text);
  Edit2->SetText(text);
  FCurrentZoom = 100;
  FmFileListBox1->SetFileFilter(text);

  TRegistry reg;
  const bool open = Guarded([&] { OpenBrowserKey(reg, false); }) && reg.GetCurrentKey();
  if (open) {
    Guarded([&] {
      if (reg.ValueExists("LastDir")) {
        const std::string dir = reg.ReadString("LastDir");
        if (!Trim(dir).empty()) DirTree1->SetSelectedPath(dir);
      }
    });
    Guarded([&] {
      if (reg.ValueExists("SplitterMain")) PLC3PaneSplitCtrl1->GetSplitterMain()->SetPosition(reg.ReadInteger("SplitterMain"));
    });
    Guarded([&] {
      if (reg.ValueExists("Splitter2")) PLC3PaneSplitCtrl1->GetSplitter2()->SetPosition(reg.ReadInteger("Splitter2"));
    });
  }
  Edit2->SetWidth(Panel1->GetWidth() - 7);
}

void TTandrel::FormDestroy(TObject*) {
  if (FLoaded) SaveSettings();
}

void TTandrel::SaveSettings() {
  Guarded([&] { IniOut1->Save(); });
  TRegistry reg;
  if (!Guarded([&] { OpenBrowserKey(reg, true); }) || !reg.GetCurrentKey()) return;
  // One value's failure never costs another; LastDir keeps its last good value when the
  // tree has no folder to give.
  Guarded([&] {
    const std::string dir = DirTree1->GetSelectedPath();
    if (!dir.empty()) reg.WriteString("LastDir", dir);
  });
  // What is saved is where the bars stand, within the range that keeps every pane visible.
  Guarded([&] { reg.WriteInteger("SplitterMain", PLC3PaneSplitCtrl1->GetSplitterMain()->GetDrawnPosition()); });
  Guarded([&] { reg.WriteInteger("Splitter2", PLC3PaneSplitCtrl1->GetSplitter2()->GetDrawnPosition()); });
}

// ---- preview ----------------------------------------------------------------------------------------

void TTandrel::LoadPreview(const std::string& Path) {
  ++FPreviewLoads;
  std::string failure;
  try {
    if (FileExists(Path)) {
      Image1->LoadFromFile(Path);
      SetCurrentFile(Path);
      ZoomPercent(FCurrentZoom);
    } else {
      Image1->LoadFromFile("");
      SetCurrentFile("");
    }
  } catch (const Exception& E) {
    failure = E.Message;
  } catch (const std::bad_alloc&) {
    failure = "Out of memory";
  }
  // The current file is the one the preview shows, or none.
  if (!failure.empty() && (Image1->GetImageWidth() <= 0 || Image1->GetImageHeight() <= 0)) SetCurrentFile("");
  // A bad file of any format shows nothing, says why in the status pane, and never stops a
  // step through the folder with a box.
  // The view keeps a bar it no longer needs, disabled; here pictures come and go, and a smaller
  // one after a large one shows no empty bars. Only a bar the new picture does not need is taken
  // off and put back (each resizes the view); every picture starts at its top left corner.
  const std::pair<TPGImageScrollBar*, LONG_PTR> bars[] = {{Image1->GetHorzScrollBar(), WS_HSCROLL},
                                                          {Image1->GetVertScrollBar(), WS_VSCROLL}};
  for (const auto& [bar, style] : bars) {
    const bool onScreen = !Image1->HandleAllocated() || (GetWindowLongPtrA(Image1->GetHandle(), GWL_STYLE) & style);
    if (!bar->GetShown() && onScreen) {
      bar->SetVisible(false);
      bar->SetVisible(true);
    } else {
      bar->SetPosition(0);
    }
  }
  // The new picture is painted before the list and the buttons the step changed as well.
  Image1->Update();
  FmStatusPane1->SetCaption(failure.empty() ? std::string() : ExtractFileName(Path) + ": " + failure);
}

void TTandrel::PreviewSelected() {
  TSCShListData* data = FmFileListBox1->GetSelectedData();
  if (!data) return;
  // The path comes from the item itself: the tree may already show another folder while the
  // list still holds the old one.
  const std::string path = data->GetPath();
  // The list read the attributes when it filled; asking the shell again costs a step 2 ms.
  if (path.empty() || (data->GetFillAttributes() & SFGAO_FOLDER)) return;
  LoadPreview(path);
  if (!FCurrentFile.empty()) FPreviewData = data;
}

void TTandrel::FmFileListBox1Click(TObject*) {
  // A click on the item already shown changes no selection: it loads the file again.
  PreviewTimer->SetEnabled(false);
  PreviewSelected();
}

void TTandrel::FmFileListBox1KeyUp(TObject*, WORD& Key, TShiftState) {
  // The selection change of the key loads the new item once; the key itself loads nothing.
  if (IsNavigationKey(Key) && PreviewTimer->GetEnabled()) {
    PreviewTimer->SetEnabled(false);
    PreviewSelected();
  }
}

void TTandrel::StepSelection(int Delta) {
  TListItems* items = FmFileListBox1->GetItems();
  const int count = items->GetCount();
  if (count == 0) return;
  TListItem* current = FmFileListBox1->GetSelected();
  if (!current) current = FmFileListBox1->GetItemFocused();
  int index = current ? current->GetIndex() + Delta : 0;
  index = std::clamp(index, 0, count - 1);
  TListItem* next = items->GetItem(index);
  if (next == current && current->GetSelected()) return;
  FStepping = true;
  for (int i = 0; i < count; ++i)
    if (items->GetItem(i)->GetSelected()) items->GetItem(i)->SetSelected(false);
  next->SetSelected(true);
  next->SetFocused(true);
  FStepping = false;
  next->MakeVisible(false);
  PreviewTimer->SetEnabled(false);
  PreviewSelected();
}

void TTandrel::SpeedButton6Click(TObject*) { StepSelection(-1); }
void TTandrel::SpeedButton7Click(TObject*) { StepSelection(1); }

// ---- zoom -----------------------------------------------------------------------------------------

void TTandrel::ZoomPercent(int Percent) {
  THourGlass hourGlass;
  FCurrentZoom = Percent;
  FittoWindow1->SetChecked(false);
  const bool large = Image1->GetImageWidth() > 1000 || Image1->GetImageHeight() > 1000;
  Image1->SetStretchMode(large ? smMedium : smFast);
  Image1->SetZoomFactor(Percent / 100.0);
}

void TTandrel::ZoomOut() {
  // Between two steps (after a fit), the next step below the current zoom.
  for (int i = 18; i >= 0; --i)
    if (TandrelZoomSteps[i] < FCurrentZoom) return ZoomPercent(TandrelZoomSteps[i]);
}

void TTandrel::ZoomIn() {
  for (int i = 0; i < 19; ++i)
    if (TandrelZoomSteps[i] > FCurrentZoom) return ZoomPercent(TandrelZoomSteps[i]);
}

void TTandrel::Refit() {
  if (!FittoWindow1 || !FittoWindow1->GetChecked()) return;
  const int iw = Image1->GetImageWidth(), ih = Image1->GetImageHeight();
  if (iw <= 0 || ih <= 0) return;
  const float rx = float(Image1->GetClientWidth()) / float(iw);
  const float ry = float(Image1->GetClientHeight()) / float(ih);
  Image1->SetZoomFactor(std::max(double(std::min(rx, ry)) - 0.08, TandrelMinFitFactor));
  Image1->GetHorzScrollBar()->SetPosition(0);
  Image1->GetVertScrollBar()->SetPosition(0);
}

void TTandrel::FittoWindow1Click(TObject*) {
  FittoWindow1->SetChecked(!FittoWindow1->GetChecked());
  if (FittoWindow1->GetChecked()) {
    Refit();
  } else {
    Image1->SetZoomFactor(FCurrentZoom / 100.0);
    Image1->GetHorzScrollBar()->SetPosition(0);
    Image1->GetVertScrollBar()->SetPosition(0);
  }
}

void TTandrel::View1Click(TObject*) { SetCurrentFile(FCurrentFile); }

// The current file goes with the preview; the commands that act on it wait for the next one
// (F9 too: without a file it would start the viewer on nothing the user chose).
void TTandrel::SetCurrentFile(const std::string& Path) {
  FCurrentFile = Path;
  if (Path.empty()) FPreviewData = nullptr;
  const bool file = !Path.empty();
  for (TMenuItem* item : {Pelmora1, FullScreenPreview1, ZoomIn1, ZoomOut1, ActualView1, FPopupZoom[0],
                          FPopupZoom[1], FPopupZoom[2]})
    if (item) item->SetEnabled(file);
  for (TSpeedButton* button : {SpeedButton9, SpeedButton10})
    if (button) button->SetEnabled(file);
}

// ---- view styles and filter ---------------------------------------------------------------------------

void TTandrel::SetViewStyle(int Style) {
  const bool stepping = Style == vsList || Style == vsReport;
  SpeedButton6->SetVisible(stepping);
  SpeedButton7->SetVisible(stepping);
  FmSpacer1->SetVisible(stepping);
  TSpeedButton* buttons[4] = {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4};
  TMenuItem* items[4] = {LargeIcons1, SmallIcons1, List1, Detail1};
  buttons[Style]->SetDown(true);
  for (int i = 0; i < 4; ++i) items[i]->SetChecked(i == Style);
  FmFileListBox1->SetViewStyle(TViewStyle(Style));
  FmToolbar1->PositionControls();
}

void TTandrel::LargeIcons1Click(TObject*) { SetViewStyle(vsIcon); }
void TTandrel::SmallIcons1Click(TObject*) { SetViewStyle(vsSmallIcon); }
void TTandrel::List1Click(TObject*) { SetViewStyle(vsList); }
void TTandrel::Detail1Click(TObject*) { SetViewStyle(vsReport); }

void TTandrel::ApplyFilter(const std::string& Text) { FmFileListBox1->SetFileFilter(Text); }

void TTandrel::Edit2Click(TObject*) { ApplyFilter(Edit2->GetText()); }

void TTandrel::Edit2KeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  const std::string text = Edit2->GetText();
  ApplyFilter(text);
  TStrings* items = Edit2->GetItems();
  for (int i = 0; i < items->GetCount(); ++i)
    if (items->Get(i) == text) return;
  items->Add(text);
  Edit2->SetText(text);
}

void TTandrel::Panel1Resize(TObject*) { Edit2->SetWidth(std::max(Panel1->GetWidth() - 7, 20)); }

void TTandrel::FmToolbar1MouseUp(TObject*, TMouseButton Button, TShiftState Shift, int, int) {
  if (Button != mbRight || !Shift.Contains(ssShift)) return;
  PLC3PaneSplitCtrl1->SetSplitterPlace(PLC3PaneSplitCtrl1->GetSplitterPlace() == ossOdd ? ossEven : ossOdd);
}

void TTandrel::TreeViewChange(TObject*) {
  // Only the caption: the settings path was fixed at start and must not follow the folder.
  ShowFolderInCaption();
  // Another folder's files are listed now: the old folder's picture goes, and its file with it.
  ClearPreview();
}

void TTandrel::ShowFolderInCaption() { SetCaption("Tandrel -[" + DirTree1->GetSelectedPath() + "]"); }

void TTandrel::ClearPreview() {
  try {
    Image1->LoadFromFile("");
  } catch (const Exception&) {
  }
  SetCurrentFile("");
}

void TTandrel::PLCApplicationCtrl1Hint(TObject*) { FmStatusPane1->SetCaption(GetApplicationHint()); }

// ---- commands -------------------------------------------------------------------------------------------

void TTandrel::Pelmora1Click(TObject*) {
  const std::string exe =
      TandrelViewerExe.empty() ? ExtractFilePath(Application->GetExeName()) + "pelmor.exe" : TandrelViewerExe;
  FViewerCommandLine = ViewerCommandLine(exe, FCurrentFile);
  std::string line = FViewerCommandLine;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION pi{};
  // The program by its full name: a blank in its folder never makes another program run.
  if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    const DWORD error = GetLastError();
    ProgramMessageBox("Pelmora could not be started:\n" + exe + "\n" + SysErrorMessage(error), "Tandrel",
                      MB_OK | MB_ICONWARNING);
    return;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

void TTandrel::Exit1Click(TObject*) { Close(); }

void TTandrel::Copy3Click(TObject*) {
  if (Image1->GetImageWidth() <= 0 || Image1->GetImageHeight() <= 0) return;
  TPixelGraphic* image = Image1->GetPixelGraphic();
  if (image) Clipboard()->Assign(image);
}

void TTandrel::FullScreenPreview1Click(TObject*) {
  if (!AllScrFrm) return;
  {
    THourGlass hourGlass;
    AllScrFrm->Image1->SetVisible(false);
    // A file deleted since shows nothing rather than the previous picture.
    AllScrFrm->Image1->SetPixelGraphic(nullptr);
    try {
      if (FileExists(FCurrentFile)) AllScrFrm->Image1->LoadFromFile(FCurrentFile);
    } catch (const EPixelGraphic&) {
    } catch (const EFOpenError&) {
    }
    AllScrFrm->SetCaption(FCurrentFile);
    AllScrFrm->Image1->SetVisible(true);
  }
  AllScrFrm->ShowModal();
}

void TTandrel::UsingTandrel1Click(TObject*) {
  const std::string help = ExtractFilePath(Application->GetExeName()) + "pelmor.hlp";
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteA(GetHandle(), "open", help.c_str(), nullptr, nullptr, SW_SHOW));
  if (result <= 32) ProgramMessageBox("The help file could not be opened:\n" + help, "Tandrel", MB_OK | MB_ICONWARNING);
}

void TTandrel::TandrelHomePage1Click(TObject*) {
  ShellExecuteA(GetHandle(), "open", "http://www.pelmora.example/tandrel/", nullptr, nullptr, SW_SHOW);
}

void TTandrel::About1Click(TObject*) { PLCAboutDlg1->ExecuteFor(this); }

// ---- program ----------------------------------------------------------------------------------------------

int TandreMain() {
  PGraphicInitialization();
  GIFImageInitialization();
  pggifInitialization();
  // COM and OLE before any window: the tree and the list register as drop targets when their
  // windows are made.
  ShellControlsInitialization();
  int rc = 0;
  try {
    Application->Initialize();
    Application->SetTitle("Tandrel");
    // The settings path follows the start-up title only: the caption changes with each folder.
    PLCApplication->GetIniCtrl()->SetRegPath(PLCApplication->GetRegistryPath());
    Tandrel = CreateForm<TTandrel>(GetApplication());
    // A second start activates the running copy and ends here.
    TPLCOneInstance* guard = new TPLCOneInstance(Tandrel);
    Tandrel->PLCOneInstance1 = guard;
    guard->SetName("PLCOneInstance1");
    guard->Loaded();
    AllScrFrm = CreateForm<TAllScrFrm>(GetApplication());
    Tandrel->Show();
    Application->Run();
  } catch (const Exception& E) {
    Application->ShowException(E);
    rc = 1;
  }
  FreeApplication();
  FreeScreen();
  ShellControlsFinalization();
  pggifFinalization();
  GIFImageFinalization();
  PGraphicFinalization();
  return rc;
}
