/*
 * Runs the viewer's MDI main window and the program around it: start, message loop and shutdown.
 * Pictures reach a document window by two routes. Files from the dialog, the recent list, a drop,
 * the command line or a later start go through OpenDocument, while pasted, captured and scanned
 * pictures are written to the new window's temporary file by NewDocument. A second start is found
 * in FormCreate, hands its file to the running copy and closes; FSecondInstance then keeps its
 * handlers away from the shared settings. Work that must wait for a visible window, a closed menu
 * or an ended dialog is posted or retried by timer, under flags such as FCommandLinePending and
 * FClosing.
 */
#include "viewer/MDIFrame.h"

#include <shellapi.h>

#include <algorithm>

#include "components/FormHelpers.h"
#include "components/plcdlgS.h"
#include "components/plcformA.h"
#include "components/plcnwgui.h"
#include "components/ToolGlyphs.h"
#include "framework/Clipbrd.h"
#include "framework/Dialogs.h"
#include "framework/SysUtils.h"
#include "gif/GIFImage.h"
#include "gif/pggif.h"
#include "imaging/PGraphic.h"
#include "toolbars/TBEx.h"
#include "toolbars/TBExCtls.h"
#include "toolbars/TBExTlbr.h"
#include "twain/EnhTwain.h"
#include "twain/scan.h"
#include "viewer/AllScr.h"
#include "viewer/Assoc.h"
#include "viewer/HandOver.h"
#include "viewer/MDIEdit.h"
#include "viewer/Pref.h"
#include "viewer/QualityU.h"
#include "viewer/Rotate.h"
#include "viewer/ViewerSettings.h"
#include "viewer/resize.h"
#include "framework/FormsVisual.h"

// Assigned only when CreateForm has returned in CreateMainForm, so code that runs while the frame
// is being created must not rely on it. The destructor clears it again.
TFrameForm* FrameForm = nullptr;

namespace {

// Posted by FormShow: the command line's file opens after the window has shown.
constexpr UINT kOpenCommandLine = WM_APP + 1;
// Posted by the hand-over's reader: a later start's file came in.
constexpr UINT kHandedOver = WM_APP + 2;

// How long a later start waits for the running copy to take its file.
constexpr DWORD kHandOverTimeoutMs = 10000;

// How long a capture lets the windows under a hidden frame repaint.
constexpr unsigned kCaptureDelayMs = 400;

// Pairs of label and pattern list, parted by bars. A new format needs its pattern in the combined
// first entry as well as an entry of its own.
const char kOpenFilter[] =
    "Image files|*.bmp; *.dib; *.gif; *.jif; *.jpeg; *.jpg; *.pbm; *.pcx; *.pgm; *.png; *.ppm; *.rle; *.tga; *.tif; "
    "*.tiff|BMP - Bitmap|*.bmp|DIB - Bitmap|*.dib|GIF - GIF|*.gif|JIF - JPEG (JFIF compliant)|*.jif|"
    "JPEG - JPEG (JFIF compliant)|*.jpeg|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable Bitmap|*.pbm|"
    "PCX - Paintbrush|*.pcx|PGM - Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|"
    "PPM - Portable Pixelmap|*.ppm|RLE - Bitmap|*.rle|TGA - Truevision Targa|*.tga|"
    "TIF - Tagged Image File Format|*.tif|TIFF - Tagged Image File Format|*.tiff|All files|*.*";

// The command line as one file name: the arguments joined by single blanks, made whole against
// this start's folder. Another folder may become current later (an Open dialog makes its folder
// current), and the running copy that takes a name over has its own: a relative name would then
// stand for a different file of the same name.
std::string CommandLineFileName() {
  std::string s;
  // A path with blanks that arrives unquoted is put together again: the arguments C:\My and
  // Pictures\a.bmp become C:\My Pictures\a.bmp. A run of several blanks comes back as one, and the
  // loop ends at the first empty argument.
  for (int i = 1; !ParamStr(i).empty(); ++i) s += (s.empty() ? "" : " ") + ParamStr(i);
  return ExpandFileName(Trim(s));
}

}  // namespace

// Asks for the formats without opening the clipboard, so the one-second timer can call it without
// getting in the way of other programs.
bool ClipboardHasBitmap() { return IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_DIB); }

// Builds the whole frame in code. The components must exist before the events at the end are
// connected, since handlers such as FormCreate use the timers, LimitMe1 and PLCForm1 without
// testing them.
TFrameForm::TFrameForm(TComponent* AOwner) : TForm(AOwner) {
  SetFormStyle(fsMDIForm);
  SetCaption("Pelmora");
  SetHint("Pelmora");
  SetBounds(60, 40, 900, 680);
  SetPosition(poDesigned);

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->SetAlign(alBottom);
  // SetStatus and GetStatus address the panels by the order they are added here; panel 0 takes the
  // hints and the loading message.
  StatusBar1->GetPanels()->Add()->SetWidth(300);
  StatusBar1->GetPanels()->Add()->SetWidth(100);

  BuildToolbar();
  BuildMenus();

  // Two steady timers: Timer1 brings button states up to date every second, Timer2 looks for
  // handed-over files every 750 ms.
  Timer1 = new TTimer(this);
  Timer1->SetInterval(1000);
  Timer1->OnTimer = [this](TObject* S) { Timer1Timer(S); };
  Timer2 = new TTimer(this);
  Timer2->SetInterval(750);
  Timer2->OnTimer = [this](TObject* S) { Timer2Timer(S); };
  // Works as a one-shot delay. StartCapture enables it, and its handler switches it off before
  // capturing, so a capture that fails or shows a message is not started again by the next tick.
  CaptureTimer = new TTimer(this);
  CaptureTimer->SetEnabled(false);
  CaptureTimer->SetInterval(kCaptureDelayMs);
  CaptureTimer->OnTimer = [this](TObject*) {
    CaptureTimer->SetEnabled(false);
    try {
      CaptureNow();
    } catch (...) {
      Application->HandleException(this);
    }
  };

  // The keys are F9 to F12, as VK_F9 + i runs from i = 0 to 3. They stay inactive until
  // CaptureScreen1Click arms one, because an active global key is taken from other programs too.
  for (int i = 0; i < 4; ++i) {
    auto* key = new TPLCGlobalHotKey(this);
    key->SetName("PLCGlobalHotKey" + std::to_string(i + 1));
    key->SetActive(false);
    key->SetHotKey(TShortCut(VK_F9 + i));
    key->OnKeyDown = [this](TObject* S, WORD& K, TShiftState Sh) { PLCGlobalHotKey1KeyDown(S, K, Sh); };
    PLCGlobalHotKeys[i] = key;
  }

  // Only set up here; the check itself is DoIExist in FormCreate. BeforeTerminate has to be
  // connected by then, as it is what hands the command line over.
  LimitMe1 = new TLimitMe(this);
  LimitMe1->SetBija(ViewerSemaphoreName);
  LimitMe1->SetTerminate(true);
  LimitMe1->BeforeTerminate = [this](TObject* S) { PLCOneInstance1Custom(S); };

  PLCAboutDlg1 = NewAboutBox(this, "Pelmora");

  OpenFileDialog = new TPGOpenDialog(this);
  OpenFileDialog->SetOptions({ofHideReadOnly, ofAllowMultiSelect, ofShareAware});
  OpenFileDialog->SetFilter(kOpenFilter);
  // The chosen file starts decoding while the dialog goes away.
  OpenFileDialog->OnFileOK = [this](const std::string& FileName) {
    // A read left from an earlier choice goes first, so the dialog cannot pass on the wrong file.
    // If no read can be started the pointer stays null, and any error is reported later, when
    // OpenDocument reads the name again.
    FChosenLoad.reset();
    try {
      if (FileExists(FileName) && !DirectoryExists(FileName)) FChosenLoad = std::make_unique<TPGImageLoad>(FileName, 0);
    } catch (const Exception&) {
      // The document window reads the file itself.
    }
  };

  PLCIniCtrl1 = new TPLCIniCtrl(this);
  PLCIniCtrl1->SetName("PLCIniCtrl1");
  PLCIniCtrl1->SetRegPath("SOFTWARE\\Pelmora");
  PLCIniCtrl1->SetRegRoot(rpLocalMachine);
  PLCIniCtrl1->SetTarget(itRegistry);

  // Connected before PLCForm1 is loaded: assigning OnShow or OnDestroy afterwards would replace
  // the handlers the enhancer has chained.
  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnShow = [this](TObject* S) { FormShow(S); };
  OnActivate = [this](TObject* S) { FormActivate(S); };
  OnClose = [this](TObject* S, TCloseAction& A) { FormClose(S, A); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };

  // The enhancer chains the form's show and destroy events: it restores the placement when the
  // window is first shown and saves it when the window goes.
  PLCForm1 = new TPLCForm(this);
  PLCForm1->SetName("PLCForm1");
  PLCForm1->SetIniLink(PLCIniCtrl1);
  PLCForm1->IniUse = ioUseGlobal;
  PLCForm1->IniKey = "FrameForm";
  PLCForm1->Options = {foAutoCenter, foAutoShow, foTryAdaptRes, foRestoreOnce};
  PLCForm1->Loaded();
}

TFrameForm::~TFrameForm() {
  // Called while the object is still a TFrameForm with its members alive; by the time the base
  // class destructor runs they are gone.
  BeforeDestruction();
  if (FrameForm == this) FrameForm = nullptr;
}

void TFrameForm::BuildMenus() {
  MainMenu1 = new TMainMenu(this);
  TMenuItem* root = MainMenu1->GetItems();
  // Turns a member function into a menu event bound to this frame.
  auto on = [this](void (TFrameForm::*Handler)(TObject*)) {
    return [this, Handler](TObject* S) { (this->*Handler)(S); };
  };
  File1 = NewMenuItem(this, root, "File1", "&File", 0, "", on(&TFrameForm::File1Click));
  Open1 = NewMenuItem(this, File1, "Open1", "&Open...", scCtrl | 'O', "Open an Image File", on(&TFrameForm::OpenChild));
  Tandrel1 = NewMenuItem(this, File1, "Tandrel1", "Tandrel...", VK_F9, "", on(&TFrameForm::Tandrel1Click));
  AcquireImage1 = NewMenuItem(this, File1, "AcquireImage1", "Acquire Image...", 0,
                              "Acquire Image from TWAIN Compatible Device...", on(&TFrameForm::AcquireImage1Click));
  SelectSource1 = NewMenuItem(this, File1, "SelectSource1", "Select Source...", 0, "Select TWAIN Source...",
                              on(&TFrameForm::SelectSource1Click));
  Preferences1 = NewMenuItem(this, File1, "Preferences1", "Preferences...", 0, "Select Preferences...",
                             on(&TFrameForm::Preferences1Click));
  N9 = NewMenuItem(this, File1, "N9", "-");
  // Five hidden slots, N2 to N6, for the recent files. LoadRecentMenu fills them and N2Click gets
  // the slot's index, which is captured by value.
  for (int i = 0; i < 5; ++i) {
    N2_6[i] = NewMenuItem(this, File1, "N" + IntToStr(2 + i), "", 0, "", [this, i](TObject*) { N2Click(i); });
    N2_6[i]->SetVisible(false);
  }
  NewMenuItem(this, File1, "N1", "-");
  Exit1 = NewMenuItem(this, File1, "Exit1", "E&xit", 0, "Exit Pelmora", on(&TFrameForm::Exit1Click));

  Edit1 = NewMenuItem(this, root, "Edit1", "&Edit", 0, "", on(&TFrameForm::Edit1Click));
  // Group indexes decide where a document window's menus go when they are merged into this bar. As
  // in VCL menus they must not fall from left to right: 1 here, 3 for Image, 8 for Window and
  // Help.
  Edit1->SetGroupIndex(1);
  Paste1 = NewMenuItem(this, Edit1, "Paste1", "&Paste", scCtrl | 'V', "Paste from Clipboard...", on(&TFrameForm::Paste1Click));
  Toolbar1 = NewMenuItem(this, Edit1, "Toolbar1", "Toolbar", 0, "", on(&TFrameForm::Toolbar1Click));
  // This check mark is the frame's record of whether the toolbar shows: FormShow applies it and
  // FormClose stores it.
  Toolbar1->SetChecked(true);

  Image1 = NewMenuItem(this, root, "Image1", "Image");
  Image1->SetGroupIndex(3);
  CaptureScreen1 = NewMenuItem(this, Image1, "CaptureScreen1", "Capture Screen...", 0, "Do a Screen Shot...",
                               on(&TFrameForm::CaptureScreen1Click));

  Window1 = NewMenuItem(this, root, "Window1", "&Window");
  Window1->SetGroupIndex(8);
  Tile1 = NewMenuItem(this, Window1, "Tile1", "&Tile", 0, "Tile Windows", [this](TObject*) { Tile(); });
  Cascade1 = NewMenuItem(this, Window1, "Cascade1", "&Cascade", 0, "Cascade Windows", [this](TObject*) { Cascade(); });
  ArrangeIcons1 = NewMenuItem(this, Window1, "ArrangeIcons1", "&Arrange Icons", 0, "", [this](TObject*) { ArrangeIcons(); });

  Help1 = NewMenuItem(this, root, "Help1", "Help");
  Help1->SetGroupIndex(8);
  UsingHarwendImageViewer1 = NewMenuItem(this, Help1, "UsingHarwendImageViewer1", "Using Pelmora...", VK_F1,
                                         "Help Using Pelmora", on(&TFrameForm::UsingHarwendImageViewer1Click));
  PelmoraHomePage1 = NewMenuItem(this, Help1, "PelmoraHomePage1", "Pelmora Home Page...", 0,
                                 "Pelmora Home Page on the Internet...", on(&TFrameForm::PelmoraHomePage1Click));
  About1 = NewMenuItem(this, Help1, "About1", "About...", 0, "About Pelmora", on(&TFrameForm::About1Click));
  SetMenu(MainMenu1);
  SetWindowMenu(Window1);
}

// ---- toolbar --------------------------------------------------------------------------------------

void TFrameForm::BuildToolbar() {
  // The order gives the stored DockTo numbers their meaning: index plus one, so 1 is top, 2 left,
  // 3 right and 4 bottom. Changing it would move the toolbar of existing users.
  const TDockPosition where[4] = {dpTop, dpLeft, dpRight, dpBottom};
  // Each dock draws its bound line on the side that faces the window's middle.
  const TDockBoundLinesValues inner[4] = {blBottom, blRight, blLeft, blTop};
  TDockEx** docks[4] = {&DockEx1, &DockEx2, &DockEx3, &DockEx4};
  for (int i = 0; i < 4; ++i) {
    auto* d = new TDockEx(this);
    d->SetName("DockEx" + IntToStr(i + 1));
    d->SetPosition(where[i]);
    d->SetBoundLines({inner[i]});
    if (i == 0) d->SetFixAlign(true);
    d->SetParent(this);
    *docks[i] = d;
  }
  ToolbarEx1 = new TToolbarEx(this);
  ToolbarEx1->SetName("ToolbarEx1");
  ToolbarEx1->SetCaption("Toolbar");
  ToolbarEx1->SetParent(DockEx1);
  // Connected after the bar has its first parent, so that this initial docking cannot overwrite
  // the stored DockTo value.
  ToolbarEx1->OnClose = [this](TObject* S) { ToolbarEx1Close(S); };
  ToolbarEx1->OnDockChanging = [this](TObject* S) { ToolbarEx1DockChanging(S); };
  ToolbarEx1->OnDockChanged = [this](TObject* S) { ToolbarEx1DockChanged(S); };

  // Looks the document up at the click, not when the button is made. The test is needed because
  // button states are refreshed only once a second, so a button can still be enabled just after
  // the last document has closed.
  auto onDoc = [this](void (TEditForm::*Handler)(TObject*)) {
    return [this, Handler](TObject* S) {
      if (TEditForm* d = ActiveDocument()) (d->*Handler)(S);
    };
  };
  struct Def {
    // Address of the frame's member that receives the button, which lets one loop create them all.
    TToolbarButtonEx** field;
    const char* name;
    // A bar splits the hint as in the VCL: the first part is the tooltip, the second goes to the
    // status line.
    const char* hint;
    TToolGlyph glyph;
    bool enabled;
    TNotifyEvent click;
    bool separatorAfter;
  };
  const Def defs[] = {
      {&CMBtn1, "CMBtn1", "Open Image File...", tgOpen, true, [this](TObject* S) { OpenChild(S); }, false},
      {&Cmbtn7, "Cmbtn7", "Save Image File...", tgSave, false, onDoc(&TEditForm::Save1Click), true},
      {&CMBtn2, "CMBtn2", "Print Image File...", tgPrint, false, onDoc(&TEditForm::Print1Click), true},
      {&CMBtn3, "CMBtn3", "Delete Image File...", tgDelete, false, onDoc(&TEditForm::Delete1Click), true},
      {&CMBtn4, "CMBtn4", "Copy to Clipboard...", tgCopy, false, onDoc(&TEditForm::Copy1Click), false},
      {&CMBtn6, "CMBtn6", "Paste from Clipboard", tgPaste, true, [this](TObject* S) { Paste1Click(S); }, true},
      {&CMBtn5, "CMBtn5", "Zoom Out", tgZoomOut, false,
       [this](TObject*) {
         if (TEditForm* d = ActiveDocument()) d->ZoomOut();
       },
       false},
      {&ToolbarButtonEx4, "ToolbarButtonEx4", "Zoom In", tgZoomIn, false,
       [this](TObject*) {
         if (TEditForm* d = ActiveDocument()) d->ZoomIn();
       },
       true},
      {&CMBtn9, "CMBtn9", "Acquire Image from TWAIN Device...|Acquire an Image from a TWAIN Compatible Device...",
       tgAcquire, true, [this](TObject* S) { AcquireImage1Click(S); }, true},
      {&ToolbarButtonEx1, "ToolbarButtonEx1", "Unselect area", tgUnselect, false,
       [this](TObject* S) { ToolbarButtonEx1Click(S); }, false},
      {&CMBtn8, "CMBtn8", "Select Area...", tgSelect, false, [this](TObject* S) { CMBtn8Click(S); }, false},
      {&ToolbarButtonEx2, "ToolbarButtonEx2", "Move selection", tgMove, false,
       [this](TObject* S) { ToolbarButtonEx2Click(S); }, true},
      {&ToolbarButtonEx3, "ToolbarButtonEx3", "Crop area", tgCrop, false, onDoc(&TEditForm::Crop1Click), false},
  };
  int sep = 0;
  for (const Def& d : defs) {
    auto* b = new TToolbarButtonEx(this);
    b->SetName(d.name);
    b->SetHint(d.hint);
    b->SetShowHint(true);
    auto glyph = ToolGlyph(d.glyph);
    b->SetGlyph(glyph.get());
    b->SetEnabled(d.enabled);
    b->OnClick = d.click;
    b->SetParent(ToolbarEx1);
    *d.field = b;
    // Separators are numbered on their own, apart from the buttons; the table above yields
    // ToolbarSepEx1 to ToolbarSepEx7.
    if (d.separatorAfter) {
      auto* s = new TToolbarSepEx(this);
      s->SetName("ToolbarSepEx" + IntToStr(++sep));
      s->SetParent(ToolbarEx1);
    }
  }
  // Each of the three toggles has a group to itself, so pressing one does not release the others;
  // the click handlers do that by hand. Unselect starts down, matching a frame in which no area is
  // being selected.
  ToolbarButtonEx1->SetGroupIndex(1);
  ToolbarButtonEx1->SetAllowAllUp(true);
  ToolbarButtonEx1->SetDown(true);
  CMBtn8->SetGroupIndex(2);
  CMBtn8->SetAllowAllUp(true);
  CMBtn8->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) { CMBtn8MouseDown(S, B, Sh, X, Y); };
  ToolbarButtonEx2->SetGroupIndex(3);
  ToolbarButtonEx2->SetAllowAllUp(true);
  ToolbarButtonEx3->SetAllowAllUp(true);
}

// Where runs from 1 to 4 and other values leave the bar alone. That covers the 0 stored for a
// floating bar. A bar already in the wanted dock is not docked again, which spares needless dock
// events and registry writes.
void TFrameForm::DockToolbar(int Where) {
  TDockEx* docks[4] = {DockEx1, DockEx2, DockEx3, DockEx4};
  if (Where >= 1 && Where <= 4 && ToolbarEx1->GetDockedTo() != docks[Where - 1])
    ToolbarEx1->SetDockedTo(docks[Where - 1]);
}

void TFrameForm::ToolbarEx1Close(TObject*) { Toolbar1->SetChecked(false); }

// Stores 0 before each move, and ToolbarEx1DockChanged then stores the number of the dock reached.
// A bar dragged from the top to the left goes from 1 over 0 to 2; one left floating matches no
// dock and keeps 0. A failed write is ignored, since only the remembered place is lost.
void TFrameForm::ToolbarEx1DockChanging(TObject*) {
  if (FSecondInstance) return;
  try {
    WriteViewerInteger("DockTo", 0);
  } catch (const Exception&) {
  }
}

void TFrameForm::ToolbarEx1DockChanged(TObject*) {
  if (FSecondInstance) return;
  TDockEx* docks[4] = {DockEx1, DockEx2, DockEx3, DockEx4};
  for (int i = 0; i < 4; ++i)
    if (ToolbarEx1->GetDockedTo() == docks[i]) {
      try {
        WriteViewerInteger("DockTo", i + 1);
      } catch (const Exception&) {
      }
    }
}

void TFrameForm::CMBtn8MouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
  if (Button != mbLeft) return;
  if (TEditForm* d = ActiveDocument()) d->SetSelectMode(!d->GetSelectMode());
}

void TFrameForm::CMBtn8Click(TObject*) {
  TEditForm* d = ActiveDocument();
  if (!d) return;
  // Unselect is in another button group, so it has to be released here.
  ToolbarButtonEx1->SetDown(false);
  d->SetSelectMode(!d->GetSelectMode());
  CMBtn8->SetDown(d->GetSelectMode());
  d->SelectArea1Click(CMBtn8);
}

// Returns to plain image dragging without a selection. The button is set down by hand because its
// group allows all up, so a second click would otherwise release it.
void TFrameForm::ToolbarButtonEx1Click(TObject*) {
  ToolbarButtonEx2->SetDown(false);
  ToolbarButtonEx1->SetDown(true);
  if (TEditForm* d = ActiveDocument()) {
    d->Image1->SetActionMode(amMoveImage);
    d->Image1->SetSelection(false);
    d->SetSelectMode(false);
  }
  CMBtn8->SetDown(false);
}

void TFrameForm::ToolbarButtonEx2Click(TObject*) {
  TEditForm* d = ActiveDocument();
  if (!d) return;
  // The image's action mode is the state that is toggled, and the button only follows it. The mode
  // belongs to each document, whereas the button is shared by all of them.
  if (d->Image1->GetActionMode() == amMoveSelectionMoveImage) {
    d->Image1->SetActionMode(amMoveImage);
    ToolbarButtonEx2->SetDown(false);
  } else {
    d->Image1->SetActionMode(amMoveSelectionMoveImage);
    ToolbarButtonEx2->SetDown(true);
  }
}

// ---- start and end ----------------------------------------------------------------------------------

void TFrameForm::FormCreate(TObject*) {
  // Must come first: everything below, from the hand-over reader to the stored settings, belongs
  // to the running copy. In a second start the check also runs PLCOneInstance1Custom.
  if (LimitMe1->DoIExist()) {
    // A second start has handed its command line over and ends: it writes and opens nothing.
    FSecondInstance = true;
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    PLCForm1->SetEnabled(false);
    return;
  }
  ApplicationOnHint() = [this](TObject* S) { DispHint(S); };
  // Taken from the start: a later start that comes while this one is still starting waits for it.
  FHandOver = std::make_unique<THandOverReader>(ViewerRegistryKey, GetHandle(), kHandedOver);
  try {
    LoadRecentMenu();
    DragAcceptFiles(GetHandle(), TRUE);
    CMBtn2->SetEnabled(false);
    CMBtn5->SetEnabled(false);
    // On a first start the value is missing, and the exception leads to the handler below, which
    // stores 1 and shows the bar in the top dock. Any other Exception raised in this block ends in
    // the same defaults.
    if (!ViewerIntegerExists("Toolbar")) throw ERegistryException("no toolbar value");
    const bool shown = ReadViewerInteger("Toolbar", 1) != 0;
    ToolbarEx1->SetVisible(shown);
    Toolbar1->SetChecked(shown);
  } catch (const Exception&) {
    try {
      WriteViewerInteger("Toolbar", 1);
    } catch (const Exception&) {
    }
    ToolbarEx1->SetVisible(true);
    Toolbar1->SetChecked(true);
    DockToolbar(1);
  }
}

// Does nothing on a second call. Twain1 stays null until CreateDialogForms has called this, so its
// users test the pointer.
void TFrameForm::CreateScanner() {
  if (Twain1) return;
  Twain1 = new TEnhTwain(this);
  Twain1->SetName("Twain1");
  Twain1->SetProductFamily("Pelmora");
  Twain1->SetProductName("Pelmora");
  Twain1->SetManufacturer("Harwend");
  Twain1->SetXRes(600);
  Twain1->SetYRes(600);
  Twain1->OnCaptureCancel = [this](TObject* S) { Twain1CaptureCancel(S); };
  Twain1->OnCaptureFailure = [this](TObject* S) { Twain1CaptureFailure(S); };
  // Comes after the properties are set, as it would for a component read from a form file.
  Twain1->Loaded();
}

void TFrameForm::FormShow(TObject*) {
  if (FSecondInstance) return;
  Paste1->SetEnabled(ClipboardHasBitmap());
  CMBtn6->SetEnabled(ClipboardHasBitmap());
  // Applies what FormCreate read from the settings into the menu's check mark.
  ToolbarEx1->SetVisible(Toolbar1->GetChecked());
  // The file opens once the main window is on screen, so a message about it has a window to
  // stand over.
  FCommandLinePending = true;
  // Posted rather than called, so it is handled by the message loop, which ViewerMain starts only
  // after the dialogs have been created.
  PostMessageA(GetHandle(), kOpenCommandLine, 0, 0);
}

// Until the flag drops, OpenHandedOver opens nothing, so this copy's own file is begun before any
// from later starts. The last call then fetches what arrived in the meantime.
void TFrameForm::OpenCommandLine() {
  if (!FCommandLinePending) return;
  FCommandLinePending = false;
  const std::string name = CommandLineFileName();
  if (!name.empty()) OpenDocument(GetApplication(), name);
  OpenHandedOver();
}

void TFrameForm::FormActivate(TObject*) {
  if (FSecondInstance) return;
  LoadRecentMenu();
  // Without a stored value the bar goes to dock 1, the top, and that choice is stored.
  if (ViewerIntegerExists("DockTo")) {
    DockToolbar(ReadViewerInteger("DockTo", 1));
  } else {
    try {
      WriteViewerInteger("DockTo", 1);
    } catch (const Exception&) {
    }
    DockToolbar(1);
  }
}

void TFrameForm::LoadRecentMenu() {
  // ReadMRU must return at least five entries, with empty strings for unused ones, because the
  // loop reads indexes 0 to 4 unchecked.
  const std::vector<std::string> list = ReadMRU();
  for (int i = 0; i < 5; ++i) {
    N2_6[i]->SetCaption(list[size_t(i)]);
    N2_6[i]->SetVisible(!list[size_t(i)].empty());
  }
  // The separator depends on the first slot alone, so the list has to be filled from the front.
  // With three names N2 to N4 and the separator show, while N5 and N6 stay hidden.
  N9->SetVisible(N2_6[0]->GetVisible());
}

void TFrameForm::FormClose(TObject*, TCloseAction&) {
  if (FSecondInstance) return;
  // From here OpenHandedOver leaves names with the reader, and FormDestroy gives them back.
  FClosing = true;
  try {
    WriteViewerInteger("Toolbar", Toolbar1->GetChecked());
  } catch (const Exception&) {
  }
}

void TFrameForm::FormDestroy(TObject*) {
  if (FSecondInstance) return;
  // Files handed over and not opened yet are the next copy's to open, never dropped.
  try {
    if (FHandOver) FHandOver->GiveBack();
  } catch (const Exception&) {
  }
  // The reader posts to this window's handle, so it has to end before the window does, and after
  // GiveBack has used it.
  FHandOver.reset();
  if (GetHandle()) DragAcceptFiles(GetHandle(), FALSE);
}

void TFrameForm::DispHint(TObject*) { SetStatus(0, GetApplicationHint()); }

// A panel past the end is ignored, and GetStatus returns an empty string for one. The index must
// not be negative.
void TFrameForm::SetStatus(int Panel, const std::string& Text) {
  if (Panel < StatusBar1->GetPanels()->GetCount()) StatusBar1->GetPanels()->GetItem(Panel)->SetText(Text);
}

std::string TFrameForm::GetStatus(int Panel) {
  if (Panel >= StatusBar1->GetPanels()->GetCount()) return std::string();
  return StatusBar1->GetPanels()->GetItem(Panel)->GetText();
}

// ---- hand-over ----------------------------------------------------------------------------------------

void TFrameForm::PLCOneInstance1Custom(TObject*) {
  // Set before Close at the end, since FormClose would otherwise write this start's toolbar state
  // over the running copy's.
  FSecondInstance = true;
  PLCForm1->SetEnabled(false);
  const std::string name = CommandLineFileName();
  if (!name.empty()) {
    // Starts take turns at the one value; a start that cannot hand over says so, never drops the
    // file silently.
    bool handed = false;
    // An exception counts as a file not taken, just like a false result, and leads to the same
    // message.
    try {
      handed = HandOverToRunningCopy(ViewerRegistryKey, name, kHandOverTimeoutMs);
    } catch (const Exception&) {
    }
    if (!handed)
      ProgramMessageBox(ExtractFileName(name) + ": The running Pelmora did not take the file; it was not opened.",
                        "Pelmora", MB_OK | MB_ICONSTOP);
  }
  Close();
}

bool TFrameForm::ModalRunning() {
  // A modal dialog (ours or the system's) disables the frame.
  return HandleAllocated() && !IsWindowEnabled(GetHandle());
}

void TFrameForm::Timer2Timer(TObject*) {
  if (FSecondInstance || !FHandOver) return;
  // The reader takes each file as it comes; this read only covers a change notice that went astray.
  FHandOver->Poll();
  // Also opens what was held back while a modal dialog was up: the end of a dialog posts no
  // message here, so such files wait for the next tick, at most about 750 ms.
  OpenHandedOver();
}

void TFrameForm::OpenHandedOver() {
  // A document opening under an open menu would change the menu bar the menu loop is walking;
  // once the program is closing, a name left is given back at the end rather than opened.
  if (!FHandOver || FOpeningHandedOver || FCommandLinePending || FClosing || ModalRunning() || MenuLoopActive())
    return;
  // A box of one file lets the next hand-over in: it waits for this loop, so the order holds.
  FOpeningHandedOver = true;
  // Clears the flag on every way out, including an exception; left set, it would block all later
  // hand-overs.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FOpeningHandedOver};
  std::string name;
  while (FHandOver->Next(name)) OpenDocument(GetApplication(), name);
}

// ---- timer --------------------------------------------------------------------------------------------

void TFrameForm::Timer1Timer(TObject*) {
  // Polls because documents and clipboard contents come and go without telling the frame. The
  // buttons may therefore be up to a second behind.
  const bool document = ActiveDocument() != nullptr;
  for (TToolbarButtonEx* b : {CMBtn2, CMBtn3, CMBtn5, CMBtn4, Cmbtn7, ToolbarButtonEx3, ToolbarButtonEx1,
                              ToolbarButtonEx4, CMBtn8})
    b->SetEnabled(document);
  Paste1->SetEnabled(ClipboardHasBitmap());
  CMBtn6->SetEnabled(ClipboardHasBitmap());
  // Gives the program the frame's caption as its title, which may name the current document.
  Application->SetTitle(GetCaption());
}

TEditForm* TFrameForm::ActiveDocument() {
  // Avoids asking for the active child before the frame has a window. The result is null as well
  // when no child is open or the active one is not a TEditForm.
  if (!HandleAllocated()) return nullptr;
  return dynamic_cast<TEditForm*>(GetActiveMDIChild());
}

TEditForm* TFrameForm::NewDocument() {
  TEditForm* window = CreateForm<TEditForm>(GetApplication());
  window->Show();
  return window;
}

// Write receives the new window's temporary file name and must leave a readable image there. It
// runs before this method returns, so callers can capture local pictures by reference. Show comes
// last: if writing or loading fails, the window is deleted unseen and the exception goes on to the
// caller. A returned pointer is therefore not null.
TEditForm* TFrameForm::NewDocument(const std::function<void(const std::string& TempFile)>& Write) {
  TEditForm* window = CreateForm<TEditForm>(GetApplication());
  try {
    if (window->GetTempFile().empty()) throw EFCreateError("No temporary file is free for a new window");
    Write(window->GetTempFile());
    window->LoadTempFile();
    window->Show();
  } catch (...) {
    delete window;
    throw;
  }
  return window;
}

// ---- open ---------------------------------------------------------------------------------------------

void TFrameForm::OpenChild(TObject*) {
  OpenFileDialog->SetInitialDir(ReadViewerString("LastDir"));
  const bool chosen = OpenFileDialog->Execute();
  // Taken out of the member before the cancel test, so a read begun for a dialog that was then
  // cancelled is dropped on return instead of lingering.
  std::unique_ptr<TPGImageLoad> load = std::move(FChosenLoad);
  if (!chosen) return;
  std::vector<std::string> files;
  for (int i = 0; i < OpenFileDialog->GetFiles()->GetCount(); ++i) files.push_back(OpenFileDialog->GetFiles()->Get(i));
  if (files.empty()) return;
  try {
    // Remembers the first file's folder for the next dialog; failing to store it does not stop the
    // opening.
    WriteViewerString("LastDir", ExtractFilePath(files.front()));
  } catch (const Exception&) {
  }
  OpenFiles(files, std::move(load));
}

void TFrameForm::OpenFiles(const std::vector<std::string>& Files, std::unique_ptr<TPGImageLoad> First) {
  Screen->SetCursor(crHourGlass);
  SetStatus(0, "Loading...Please Wait");
  // Only the first file gets the read already begun. The move leaves the pointer null, so with
  // three files the second and third are read by their own windows.
  for (const std::string& name : Files) OpenDocument(this, name, std::move(First));
  SetStatus(0, "");
  Screen->SetCursor(crDefault);
}

// Opens one file and reports failure itself: callers get the window or null, with the library's
// and the standard exceptions handled here. Owner frees the window if it is still open when the
// owner goes.
TEditForm* TFrameForm::OpenDocument(TComponent* Owner, const std::string& Name, std::unique_ptr<TPGImageLoad> Load) {
  std::string error;
  TEditForm* window = CreateForm<TEditForm>(Owner);
  try {
    window->OpenAndShow(Name, std::move(Load));
    return window;
  } catch (const EPGCancelled&) {
    // Cancel at the reader's own warning about the file: the user has been told.
    delete window;
    return nullptr;
  } catch (const Exception& E) {
    error = E.Message;
  } catch (const std::exception& E) {
    error = E.what();
  }
  // The failed window goes before the box appears, so no empty document stands behind the message.
  // The error text was copied beforehand.
  delete window;
  ProgramMessageBox(ExtractFileName(Name) + ": " + error, "Pelmora", MB_OK | MB_ICONSTOP);
  return nullptr;
}

void TFrameForm::N2Click(int Index) {
  // The menu caption is the file name itself, so LoadRecentMenu must store it there unshortened.
  const std::string name = N2_6[Index]->GetCaption();
  if (!name.empty()) OpenDocument(this, name);
}

void TFrameForm::DropFiles(const std::vector<std::string>& Files) {
  // Names without a reader are left out silently, so a mixed drop opens the pictures it contains
  // without an error for each other file.
  std::vector<std::string> known;
  for (const std::string& f : Files)
    if (HasReaderForFile(f)) known.push_back(f);
  if (!known.empty()) OpenFiles(known);
}

void TFrameForm::WMDropFiles(TMessage& Message) {
  HDROP drop = HDROP(Message.WParam);
  std::vector<std::string> files;
  // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The first call returns the length without the closing zero, so one is added for the buffer.
    // For C:\a.bmp it returns 8, the buffer holds 9, and the second call's 8 trims the zero off
    // again.
    std::string name(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
    name.resize(DragQueryFileA(drop, i, name.data(), UINT(name.size())));
    files.push_back(name);
  }
  // The names are copied by now, and the handle is released before opening starts, since opening
  // can stop at a message box.
  DragFinish(drop);
  Message.Result = 0;
  DropFiles(files);
}

// Runs again whenever the window is recreated. The client window is then a new one, so its style
// and key hook have to be applied afresh, with the old hook let go first.
void TFrameForm::CreateWnd() {
  TForm::CreateWnd();
  // Without it the MDI client shows every document window as it is made: a window made while its
  // file decodes is to show only with the picture in.
  HWND client = GetClientHandle();
  SetWindowLongPtrA(client, GWL_STYLE, GetWindowLongPtrA(client, GWL_STYLE) | MDIS_ALLCHILDSTYLES);
  FClientKeys.Unhook();
  // Keys that go to the client area are tried as the frame's shortcuts first; one that matches is
  // used up here, and the rest pass on unchanged.
  FClientKeys.Hook(GetClientHandle(), [this](TMessage& M) {
    if ((M.Msg == WM_KEYDOWN || M.Msg == WM_SYSKEYDOWN) &&
        IsShortCutKey(this, WORD(M.WParam), KeyboardShiftState())) {
      M.Result = 0;
      return;
    }
    TWindowSubclass::CallPrevious(M);
  });
}

void TFrameForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_DROPFILES) return WMDropFiles(Message);
  if (Message.Msg == kOpenCommandLine) return OpenCommandLine();
  if (Message.Msg == kHandedOver) return OpenHandedOver();
  // The form handles the end of the menu loop before the hand-over message is posted. Posting lets
  // the loop finish, because OpenHandedOver opens nothing while a menu is active.
  TForm::WndProc(Message);
  // Files that came while a menu was open open now.
  if (Message.Msg == WM_EXITMENULOOP) PostMessageA(GetHandle(), kHandedOver, 0, 0);
}

// ---- paste and capture --------------------------------------------------------------------------------

void TFrameForm::Paste1Click(TObject*) {
  // Tested again because the menu state can be a second old and another program may have emptied
  // the clipboard since.
  if (!ClipboardHasBitmap()) return;
  TPixelGraphic pasted;
  pasted.Assign(Clipboard());
  // Marked as modified because the picture exists only in the window's temporary file.
  NewDocument([&](const std::string& F) { pasted.SaveToFile(F); })->SetModified(true);
}

void TFrameForm::CaptureScreen1Click(TObject*) {
  if (PrefFrm && PrefFrm->ActivateUsing() == 1) {
    // The capture waits for the chosen key.
    const int index = PrefFrm->HotKey();
    // An index outside 0 to 3 arms no key, and the command then ends without a capture.
    if (index >= 0 && index < 4) PLCGlobalHotKeys[index]->SetActive(true);
    return;
  }
  StartCapture();
}

void TFrameForm::PLCGlobalHotKey1KeyDown(TObject*, WORD&, TShiftState) {
  // All four are released, whichever was pressed, so one arming gives one capture and the keys
  // return to other programs.
  for (TPLCGlobalHotKey* key : PLCGlobalHotKeys) key->SetActive(false);
  StartCapture();
}

// Returns the index of the armed key, 0 for F9 up to 3 for F12, or -1 when none is waiting.
int TFrameForm::ArmedHotKey() const {
  for (int i = 0; i < 4; ++i)
    if (PLCGlobalHotKeys[i]->GetActive()) return i;
  return -1;
}

void TFrameForm::StartCapture() {
  // A request made while a capture is already waiting is dropped.
  if (FCapturePending) return;
  FCapturePending = true;
  if (PrefFrm && PrefFrm->CheckBox3->GetChecked()) {
    ShowWindow(GetHandle(), SW_HIDE);
    FMainHidden = true;
  }
  // Switching off and on restarts the interval, so the windows behind get the full delay after the
  // frame has been hidden.
  CaptureTimer->SetEnabled(false);
  CaptureTimer->SetEnabled(true);
}

TEditForm* TFrameForm::CaptureNow() {
  // Brings the frame back on every way out. On success that happens after the new document has
  // been made, as the return expression is evaluated first; on failure it happens before the
  // timer's handler reports the error.
  struct TShowFrame {
    TFrameForm* Frame;
    ~TShowFrame() {
      Frame->FCapturePending = false;
      if (Frame->FMainHidden) ShowWindow(Frame->GetHandle(), SW_SHOW);
      Frame->FMainHidden = false;
    }
  } showFrame{this};
  // These metrics cover the primary monitor only, so other monitors are not captured.
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  TPixelGraphic shot;
  shot.SetSize(w, h, bc24Bit);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A positive height makes the bitmap bottom-up: its first row in memory is the lowest line of
  // the screen.
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (dib && mem) {
    HGDIOBJ old = SelectObject(mem, dib);
    // CAPTUREBLT includes layered windows, which a plain copy may leave out.
    ok = BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY | CAPTUREBLT);
    // GDI may still hold the copy in its batch; it has to be finished before the bits are read
    // directly.
    GdiFlush();
    // The bitmap must be out of the device context before DeleteObject can free it.
    SelectObject(mem, old);
    if (ok) {
      const int stride = ((w * 3 + 3) / 4) * 4;
      for (int y = 0; y < h; ++y)
        std::copy_n(static_cast<uint8_t*>(bits) + size_t(h - 1 - y) * size_t(stride), size_t(w) * 3, shot.GetScanLine(y));
    }
  }
  if (dib) DeleteObject(dib);
  if (mem) DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  // Thrown after the handles are released, so a failed capture leaves none behind.
  if (!ok) throw EOutOfResources("The screen could not be copied");
  return NewDocument([&](const std::string& F) { shot.SaveToFile(F); });
}

// ---- other commands ---------------------------------------------------------------------------------------

void TFrameForm::AcquireImage1Click(TObject*) {
  if (!Acquire) return;
  Acquire->ShowModal();
  if (!Acquire->GetAccepted()) return;
  OpenScanned();
}

void TFrameForm::OpenScanned() {
  // Reached both from the accepted dialog and from a scan that ends after it closed. A missing or
  // empty picture opens no window.
  TBitmap* picture = Acquire ? Acquire->GetScanned() : nullptr;
  if (!picture || picture->GetEmpty()) return;
  NewDocument([&](const std::string& F) { picture->SaveToFile(F); });
}

void TFrameForm::Twain1CaptureFailure(TObject*) { ProgramMessageBox("TWAIN error", "Error", MB_OK | MB_ICONWARNING); }
void TFrameForm::Twain1CaptureCancel(TObject*) { ProgramMessageBox("Scanning canceled", "Error", MB_OK | MB_ICONWARNING); }

void TFrameForm::SelectSource1Click(TObject*) {
  if (Twain1 && Twain1->TwainAvailable()) Twain1->SelectSource();
}

void TFrameForm::File1Click(TObject*) {
  // Worked out as the menu opens. Twain1 is null until the dialogs exist, which counts as no
  // scanner.
  const bool twain = Twain1 && Twain1->TwainAvailable();
  AcquireImage1->SetEnabled(twain);
  SelectSource1->SetEnabled(twain);
}

void TFrameForm::Edit1Click(TObject*) { Paste1->SetEnabled(ClipboardHasBitmap()); }

void TFrameForm::Preferences1Click(TObject*) {
  if (PrefFrm) PrefFrm->ShowModal();
}

void TFrameForm::Toolbar1Click(TObject*) {
  // Changes only the current state; FormClose writes it to the settings.
  Toolbar1->SetChecked(!Toolbar1->GetChecked());
  ToolbarEx1->SetVisible(Toolbar1->GetChecked());
}

void TFrameForm::Tandrel1Click(TObject*) {
  // Built from the program's own folder, since the current folder changes with the open dialog.
  const std::string exe = ExtractFilePath(Application->GetExeName()) + "tandre.exe";
  ShellExecuteA(GetHandle(), "open", exe.c_str(), nullptr, nullptr, SW_SHOW);
}

void TFrameForm::UsingHarwendImageViewer1Click(TObject*) {
  const std::string help = ExtractFilePath(Application->GetExeName()) + "pelmor.hlp";
  ShellExecuteA(GetHandle(), "open", help.c_str(), nullptr, nullptr, SW_SHOW);
}

void TFrameForm::PelmoraHomePage1Click(TObject*) {
  ShellExecuteA(GetHandle(), "open", "http://www.pelmora.example/", nullptr, nullptr, SW_SHOW);
}

void TFrameForm::About1Click(TObject*) { PLCAboutDlg1->ExecuteFor(this); }

void TFrameForm::Exit1Click(TObject*) { Close(); }

// ---- program ----------------------------------------------------------------------------------------------

void CreateViewerForms() {
  CreateMainForm();
  // A second start gets no dialogs, so their global pointers stay null there.
  if (!FrameForm->IsSecondInstance()) CreateDialogForms();
}

void CreateMainForm() {
  // The settings path follows the title only here: a title that later carries a document's
  // caption must not move the settings to a key named after the file.
  PLCApplication->GetIniCtrl()->SetRegPath(PLCApplication->GetRegistryPath());
  FrameForm = CreateForm<TFrameForm>(GetApplication());
}

void CreateDialogForms() {
  // The scanner component loads the TWAIN manager: it comes with the dialogs, as the acquire
  // dialog's does.
  FrameForm->CreateScanner();
  // The forms belong to the application object, which frees them in FreeApplication. Until these
  // lines have run, PrefFrm and Acquire are null, hence the tests in the command handlers.
  AllScrFrm = CreateForm<TAllScrFrm>(GetApplication());
  PrefFrm = CreateForm<TPrefFrm>(GetApplication());
  QualityFrm = CreateForm<TQualityFrm>(GetApplication());
  RotateFrm = CreateForm<TRotateFrm>(GetApplication());
  AssocDialog = CreateForm<TAssocDialog>(GetApplication());
  ResizeForm = CreateForm<TResizeForm>(GetApplication());
  Acquire = CreateForm<TAcquire>(GetApplication());
  // A scan still under way when the dialog closed is kept all the same.
  Acquire->OnScanAfterClose = [](TObject*) { FrameForm->OpenScanned(); };
}

int ViewerMain() {
  // The picture formats are set up before any form exists, because a form may load or show images
  // as soon as it is made.
  PGraphicInitialization();
  GIFImageInitialization();
  pggifInitialization();
  int rc = 0;
  try {
    Application->Initialize();
    Application->SetTitle("Pelmora");
    CreateMainForm();
    // A second start skips showing and the message loop, but still passes through the clean-up
    // below and returns 0.
    if (!FrameForm->IsSecondInstance()) {
      // The dialogs are made while the main window is first on screen: they all exist before
      // the first message (a command, the command line's file, a hand-over) is handled.
      FrameForm->Show();
      CreateDialogForms();
      Application->Run();
    }
  } catch (const Exception& E) {
    // An exception that leaves the start or the message loop is shown and turns the return value
    // into 1; the clean-up still follows.
    Application->ShowException(E);
    rc = 1;
  }
  // The application goes first because its forms hold pictures that still need the graphics units.
  // Those then end in the reverse of the order in which they were started.
  FreeApplication();
  FreeScreen();
  pggifFinalization();
  GIFImageFinalization();
  PGraphicFinalization();
  return rc;
}
