/*
 * Runs one image window of the viewer, from reading a file through editing to saving and closing.
 * The picture lives in Image1; commands change it in place or swap in a new one, after SaveUndo
 * has kept a single copy and before FModified is set. The caption doubles as state: a window
 * counts as untitled by its caption, which decides how it saves, closes and sets wallpaper. Layout
 * waits for a window handle, so opening only marks it as pending until the form shows. Toolbar and
 * status bar belong to the shared frame, so the active window writes its own state there.
 */
#include "viewer/MDIEdit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "components/FormHelpers.h"
#include "framework/Clipbrd.h"
#include "framework/Dialogs.h"
#include "framework/ExtCtrls.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "toolbars/TBExCtls.h"
#include "viewer/AllScr.h"
#include "viewer/MDIFrame.h"
#include "viewer/Pref.h"
#include "viewer/Printing.h"
#include "viewer/RecentDocs.h"
#include "viewer/Rotate.h"
#include "viewer/ViewerSettings.h"
#include "viewer/resize.h"
#include "framework/FormsVisual.h"

namespace {

// Percentages in rising order: ZoomIn takes the first entry above the current zoom and ZoomOut the
// last one below it, so an entry out of order would be skipped or taken too early. The count 19 is
// repeated in both loops.
constexpr int kZoomSteps[19] = {10, 11, 12, 14, 16, 20, 25, 33, 50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
// Fit to Window never goes below this factor, however small the window.
constexpr double kMinFitFactor = 0.01;
// Timer of Open: the shell's recent documents learn of the file after its first paint (a
// timer's message comes after the paint, a posted one before).
constexpr UINT_PTR kRecentDocumentTimer = 0x5244;

// compare stops at the end of S, so a text shorter than Prefix is simply unequal and no length
// check is needed.
bool StartsWith(const std::string& S, const std::string& Prefix) { return S.compare(0, Prefix.size(), Prefix) == 0; }

// The hourglass for the length of a scope.
class THourGlass {
public:
  // The end of the scope sets the default cursor, not the one found at the start, so an inner
  // scope also ends the hourglass of an outer one.
  THourGlass() { Screen->SetCursor(crHourGlass); }
  ~THourGlass() { Screen->SetCursor(crDefault); }
};

}  // namespace

TEditForm::TEditForm(TComponent* AOwner) : TForm(AOwner) {
  SetFormStyle(fsMDIChild);
  SetPosition(poDefault);
  SetCaption("Untitled");
  SetBounds(0, 0, 400, 300);

  Image1 = new TPGImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetAlign(alClient);
  Image1->SetColor(clBlack);
  Image1->SetPicBoxColor(clBlack);
  Image1->SetPalette8BitSys8BitGraphic(pSpecial252);
  Image1->SetPalette8BitSys24BitGraphic(pSpecial252);
  Image1->SetStretch(sZoomKAR);
  Image1->SetStretchMode(smMedium);
  Image1->SetZoomFactor(1.0);
  // The view and the picture box inside it report mouse moves separately; both go to one handler,
  // so the coordinates show wherever the pointer is.
  Image1->OnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) { Image1MouseMove(S, Sh, X, Y); };
  Image1->PicBoxOnMouseMove() = [this](TObject* S, TShiftState Sh, int X, int Y) { Image1MouseMove(S, Sh, X, Y); };
  Image1->OnSelectionMade = [this](TObject* S) { Image1SelectionMade(S); };

  BuildMenus();
  BuildPopupMenus();
  Image1->SetPopupMenu(PopupMenu1);
  Image1->SetPicBoxPopupMenu(PopupMenu1);

  Timer1 = new TTimer(this);
  // The command states that depend on the clipboard and on the selection may lag by up to this
  // interval.
  Timer1->SetInterval(700);
  Timer1->OnTimer = [this](TObject* S) { Timer1Timer(S); };

  SavePictureDialog1 = new TPGSaveDialog(this);
  SavePictureDialog1->SetFilter(
      "BMP - Bitmap|*.bmp|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable Bitmap|*.pbm|PGM - Portable Graymap|*.pgm|"
      "PNG - Portable Network Graphics|*.png|PPM - Portable Pixelmap|*.ppm|TGA - Truevision Targa|*.tga|"
      "TIF - Tagged Image File Format|*.tif|");
  SavePictureDialog1->SetOptions({ofHideReadOnly, ofOverwritePrompt, ofPathMustExist, ofShareAware});
  NegativeFilterDialog1 = new TNegativeFilterDialog(this);
  NegativeFilterDialog1->SetPalette8BitSys8BitGraphic(pSpecial252);
  NegativeFilterDialog1->SetPalette8BitSys24BitGraphic(pSpecial252);
  GrayScaleFilterDialog1 = new TGrayScaleFilterDialog(this);
  BCGFilterDialog1 = new TBCGFilterDialog(this);

  OnCloseQuery = [this](TObject* S, bool& C) { FormCloseQuery(S, C); };
  OnClose = [this](TObject* S, TCloseAction& A) { FormClose(S, A); };
  OnActivate = [this](TObject* S) { FormActivate(S); };
  OnShow = [this](TObject* S) { FormShow(S); };

  // FormCreate
  FCurrentZoom = 100;
  FUndoAvailable = false;
  if (FrameForm) FrameForm->ToolbarButtonEx1->SetDown(true);
  FSelectMode = false;
  // The name may come back empty when none could be reserved. LoadTempFile turns that into an
  // error and the destructor then has nothing to delete.
  FTempFile = ReserveTempBitmapFile(GetTempPath());
  // This window counts itself: it is not among the frame's children before its window exists.
  int untitled = 1;
  // With two other windows captioned Untitled1 and Untitled2 the count starts at 1, rises twice
  // and gives Untitled3. It is a count, not an identifier: a number can return once a window is
  // closed.
  if (FrameForm)
    for (int i = 0; i < FrameForm->GetMDIChildCount(); ++i)
      if (StartsWith(FrameForm->GetMDIChildren(i)->GetCaption(), "Untitled")) ++untitled;
  SetCaption("Untitled" + IntToStr(untitled));
  std::copy(std::begin(kZoomSteps), std::end(kZoomSteps), FZoomSteps);
}

TEditForm::~TEditForm() {
  // Called first, while the members that the form's handlers use still exist.
  BeforeDestruction();
  // Closed before its first paint, the file was still opened.
  if (!FRecentDocument.empty()) AddToRecentDocuments(FRecentDocument);
  // The reserved file belongs to this window and goes with it.
  if (!FTempFile.empty()) DeleteFile(FTempFile);
}

// Fills the main menu that merges with the frame's while this window is active; the group indexes
// 0 to 3 set the place of the four top entries in that merge. Entries that act on the whole
// program call FrameForm, which is looked up at the click and not when the menu is built.
void TEditForm::BuildMenus() {
  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetAutoMerge(true);
  TMenuItem* root = MainMenu1->GetItems();
  // Binds a member function to this window, so that one line per entry is enough. The handlers
  // hold a bare this and must not outlive the form.
  auto on = [this](void (TEditForm::*Handler)(TObject*)) {
    return [this, Handler](TObject* S) { (this->*Handler)(S); };
  };
  File1 = NewMenuItem(this, root, "File1", "&File");
  File1->SetGroupIndex(0);
  Open1 = NewMenuItem(this, File1, "Open1", "&Open", scCtrl | 'O', "Open Image File", on(&TEditForm::Open1Click));
  NewMenuItem(this, File1, "Tandrel1", "Tandrel", VK_F9, "", [](TObject* S) { FrameForm->Tandrel1Click(S); });
  Save1 = NewMenuItem(this, File1, "Save1", "Save", 0, "", on(&TEditForm::Save1Click));
  SaveAs1 = NewMenuItem(this, File1, "SaveAs1", "Save As...", scCtrl | 'S', "", on(&TEditForm::SaveAs1Click));
  Close1 = NewMenuItem(this, File1, "Close1", "&Close", 0, "Close Image File", on(&TEditForm::Close1Click));
  Delete1 = NewMenuItem(this, File1, "Delete1", "Delete...", scCtrl | 'D', "Delete Current Image File from Disk",
                        on(&TEditForm::Delete1Click));
  NewMenuItem(this, File1, "N1", "-");
  NewMenuItem(this, File1, "AcquireImage1", "Acquire Image...", 0, "",
              [](TObject* S) { FrameForm->AcquireImage1Click(S); });
  NewMenuItem(this, File1, "SelectSource1", "Select Source...", 0, "",
              [](TObject* S) { FrameForm->SelectSource1Click(S); });
  NewMenuItem(this, File1, "N3", "-");
  Print1 = NewMenuItem(this, File1, "Print1", "&Print", scCtrl | 'P', "Print Image", on(&TEditForm::Print1Click));
  PrintSetup1 = NewMenuItem(this, File1, "PrintSetup1", "Prin&t Setup...", 0, "", on(&TEditForm::PrinterSetup1Click));
  NewMenuItem(this, File1, "N4", "-");
  NewMenuItem(this, File1, "Preferences1", "Preferences...", 0, "",
              [](TObject* S) { FrameForm->Preferences1Click(S); });
  // The five places for recent files start hidden and without text; FormActivate fills them. Each
  // handler carries its index by value, since the loop variable is gone by the time of the click.
  for (int i = 0; i < 5; ++i) {
    N6_10[i] = NewMenuItem(this, File1, "N" + IntToStr(6 + i), "", 0, "", [i](TObject*) { FrameForm->N2Click(i); });
    N6_10[i]->SetVisible(false);
  }
  N5 = NewMenuItem(this, File1, "N5", "-");
  Exit1 = NewMenuItem(this, File1, "Exit1", "E&xit", 0, "Exit Image Viewer", [](TObject* S) { FrameForm->Exit1Click(S); });

  Edit1 = NewMenuItem(this, root, "Edit1", "&Edit");
  Edit1->SetGroupIndex(1);
  // Clicking the top entry opens its menu, so the states are brought up to date just before the
  // user sees them.
  Edit1->OnClick = on(&TEditForm::Edit1Click);
  Undo1 = NewMenuItem(this, Edit1, "Undo1", "Undo", scCtrl | 'Z', "", on(&TEditForm::Undo1Click));
  Copy1 = NewMenuItem(this, Edit1, "Copy1", "&Copy", scCtrl | 'C', "", on(&TEditForm::Copy1Click));
  Paste1 = NewMenuItem(this, Edit1, "Paste1", "&Paste");
  AsNewImage1 = NewMenuItem(this, Paste1, "AsNewImage1", "As New Image", scCtrl | 'V', "", on(&TEditForm::AsNewImage1Click));
  IntoSelection1 =
      NewMenuItem(this, Paste1, "IntoSelection1", "Into Selection", scCtrl | 'I', "", on(&TEditForm::IntoSelection1Click));
  Toolbar1 = NewMenuItem(this, Edit1, "Toolbar1", "Toolbar", 0, "", on(&TEditForm::Toolbar1Click));
  Toolbar1->SetChecked(true);

  View1 = NewMenuItem(this, root, "View1", "&View");
  View1->SetGroupIndex(2);
  FullScreenPreview1 =
      NewMenuItem(this, View1, "FullScreenPreview1", "Full Screen Preview...", 0, "", on(&TEditForm::FullScreenPreview1Click));
  TMenuItem* zoomIn = NewMenuItem(this, View1, "ZoomIn1", "Zoom In");
  // The factor becomes a percentage: 2:1 asks for 200 and 10:1 for 1000.
  for (int f = 2; f <= 10; ++f)
    NewMenuItem(this, zoomIn, "", IntToStr(f) + ":1", 0, "", [this, f](TObject*) { ZoomPercent(f * 100); });
  TMenuItem* zoomOut = NewMenuItem(this, View1, "ZoomOut1", "Zoom Out");
  // Whole percentages for 1:2 to 1:10, matched to the label by position: index 6 is labelled 1:8
  // and gives 13, for 12.5. That value is not among the zoom steps, so zooming out from it goes to
  // 12 and zooming in to 14.
  const int outs[9] = {50, 33, 25, 20, 16, 14, 13, 11, 10};
  for (int i = 0; i < 9; ++i)
    NewMenuItem(this, zoomOut, "", "1:" + IntToStr(i + 2), 0, "", [this, p = outs[i]](TObject*) { ZoomPercent(p); });
  ActualView1 = NewMenuItem(this, View1, "ActualView1", "Actual View (1:1)...", 0, "", [this](TObject*) { ZoomPercent(100); });
  FittoWindow1 = NewMenuItem(this, View1, "FittoWindow1", "&Fit to Window", scCtrl | 'F', "Fit Image to Window",
                             on(&TEditForm::FittoWindow1Click));

  Image2 = NewMenuItem(this, root, "Image2", "Image");
  Image2->SetGroupIndex(3);
  Image2->OnClick = on(&TEditForm::Image2Click);
  Flip1 = NewMenuItem(this, Image2, "Flip1", "Flip...", 0, "", on(&TEditForm::Flip1Click));
  Mirror1 = NewMenuItem(this, Image2, "Mirror1", "Mirror...", 0, "", on(&TEditForm::Mirror1Click));
  Rotate1 = NewMenuItem(this, Image2, "Rotate1", "Rotate...", scCtrl | 'R', "", on(&TEditForm::Rotate1Click));
  NegativeImage1 = NewMenuItem(this, Image2, "NegativeImage1", "Negative Image...", 0, "", on(&TEditForm::NegativeImage1Click));
  Grayscale1 = NewMenuItem(this, Image2, "Grayscale1", "Grayscale...", 0, "", on(&TEditForm::Grayscale1Click));
  BCG1 = NewMenuItem(this, Image2, "AdjustBrightnessContratsSaturation1", "Adjust Brightness/Contrast...", 0, "",
                     on(&TEditForm::AdjustBrightnessContratsSaturation1Click));
  Resize1 = NewMenuItem(this, Image2, "Resize1", "Resize...", 0, "", on(&TEditForm::Resize1Click));
  SelectArea1 = NewMenuItem(this, Image2, "SelectArea1", "Select Area...", 0, "", on(&TEditForm::SelectArea1Click));
  Crop1 = NewMenuItem(this, Image2, "Crop1", "Crop", 0, "", on(&TEditForm::Crop1Click));
  Screen1 = NewMenuItem(this, Image2, "Screen1", "&Capture Screen...", 0, "Do Screen Shot...", on(&TEditForm::Screen1Click));
  Wallpaper1 = NewMenuItem(this, Image2, "Setasthewindowswallpaper1", "Set as the Windows Wallpaper...");
  NewMenuItem(this, Wallpaper1, "Tile1", "Tile", 0, "", on(&TEditForm::Tile1Click));
  NewMenuItem(this, Wallpaper1, "Center1", "Center", 0, "", on(&TEditForm::Center1Click));
  SetMenu(MainMenu1);
}

// The pop-up entries are separate objects from those in the main menu but share their handlers.
// Enabling one does not enable its twin, so the code that updates states has to set both.
void TEditForm::BuildPopupMenus() {
  auto on = [this](void (TEditForm::*Handler)(TObject*)) {
    return [this, Handler](TObject* S) { (this->*Handler)(S); };
  };
  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->OnPopup = on(&TEditForm::PopupMenu1Popup);
  TMenuItem* root = PopupMenu1->GetItems();
  PopCopy1 = NewMenuItem(this, root, "Copy2", "Copy", scCtrl | 'C', "", on(&TEditForm::Copy1Click));
  PopPaste1 = NewMenuItem(this, root, "Paste2", "&Paste");
  PopAsNewImage1 = NewMenuItem(this, PopPaste1, "AsNewImage2", "As New Image", scCtrl | 'V', "", on(&TEditForm::AsNewImage1Click));
  // Ctrl+I as in the main menu: pop-up menus see a key first, and Ctrl+S belongs to Save As.
  PopIntoSelection1 =
      NewMenuItem(this, PopPaste1, "IntoSelection2", "Into Selection", scCtrl | 'I', "", on(&TEditForm::IntoSelection1Click));
  PopScreen1 = NewMenuItem(this, root, "CaptureScreen2", "Capture Screen...", 0, "", on(&TEditForm::Screen1Click));
  PopWallpaper1 = NewMenuItem(this, root, "Setasthewindowswallpaper2", "Set as the Windows Wallpaper...");
  NewMenuItem(this, PopWallpaper1, "Tile2", "Tile", 0, "", on(&TEditForm::Tile1Click));
  NewMenuItem(this, PopWallpaper1, "Center2", "Center", 0, "", on(&TEditForm::Center1Click));

  PopupMenu2 = new TPopupMenu(this);
  NewMenuItem(this, PopupMenu2->GetItems(), "Copy3", "Copy", 0, "", on(&TEditForm::Copy1Click));
  NewMenuItem(this, PopupMenu2->GetItems(), "UnselectArea1", "Unselect Area...", 0, "", on(&TEditForm::SelectArea1Click));
}

// Goes by the caption's beginning alone, so setting a caption can change how the window saves. A
// successful open or Save As puts the file name there and so ends the untitled state.
bool TEditForm::IsUntitled() const { return StartsWith(GetCaption(), "Untitled"); }

// ---- open ---------------------------------------------------------------------------------------

void TEditForm::Open(const std::string& FileName) { OpenFile(FileName, false); }

// If reading fails, the exception leaves before Show, so a new window whose file cannot be read is
// not shown.
void TEditForm::OpenAndShow(const std::string& FileName, std::unique_ptr<TPGImageLoad> Load) {
  OpenFile(FileName, true, std::move(Load));
  Show();
}

// Reads by one of two routes. A window without a handle, whose file header gives a usable size, is
// created at that size while decoding goes on; anything else loads in one blocking call. Both meet
// at the check for pixels, and the document's name and pending layout are set only after it.
void TEditForm::OpenFile(const std::string& FileName, bool ShowWhileReading, std::unique_ptr<TPGImageLoad> Load) {
  // A name that gives no image is an error for the caller to name: an empty window would only
  // ask to be saved.
  if (DirectoryExists(FileName)) throw EFOpenError("This is a folder, not an image file");
  if (!FileExists(FileName)) throw EFOpenError("The file does not exist");
  THourGlass hourGlass;
  // A window not yet made is made and takes the picture's size while the file decodes in the
  // background; it shows once the picture is in, so a box about the file has no empty window
  // behind it.
  int pages = 0, bits = 0, width = 0, height = 0;
  std::string colors, remark, details, format;
  // The background route needs a size before the pixels exist, and it is for windows still to be
  // created. A header that cannot be read is no error here: the plain load below then decides
  // whether the file is usable.
  const bool showing = ShowWhileReading && !HandleAllocated() &&
                       GetFileFormatInfoFromFile(FileName, 0, pages, bits, colors, height, width, remark, details,
                                                 format) &&
                       width > 0 && height > 0;
  // A load begun earlier is of use only to the background route; on the other one it is dropped
  // before the file is read again.
  if (!showing) Load.reset();
  Image1->Hide();
  // The hidden view is left out of the window's layout. It takes the client area while it is
  // still hidden: resizing it once it shows lays out and draws the large image a second time.
  struct TShowAgain {
    // A destructor does this so that the view also comes back when the load throws. Being declared
    // after the hourglass, it runs first, and the view is laid out while the wait cursor still
    // shows.
    TEditForm* Form;
    ~TShowAgain() {
      Form->Image1->SetBounds(0, 0, Form->GetClientWidth(), Form->GetClientHeight());
      Form->Image1->Show();
    }
  } showAgain{this};
  try {
    if (showing) {
      // The load handed in is used only if it is for exactly this name; otherwise a new one is
      // begun, so a stale load cannot put another picture under this caption.
      if (Load && Load->GetFileName() == FileName) Image1->BeginLoadFromFile(std::move(Load));
      else Image1->BeginLoadFromFile(FileName);
      // Named from the start: no caption or Window menu entry ever calls it Untitled.
      SetCaption(FileName);
      // Set before the handle is created, so that creating it does not bring up the window.
      SetVisible(false);
      FReadingSize = SIZE{width, height};
      HandleNeeded();
      SizeToImage();
      FReadingSize = SIZE{0, 0};
      // The picture is complete only from here on; the size check below must come after it.
      Image1->EndLoad();
    } else {
      Image1->LoadFromFile(FileName);
    }
    if (Image1->GetImageWidth() <= 0 || Image1->GetImageHeight() <= 0)
      throw EFOpenError("The image holds no pixels");
  } catch (...) {
    // A file that fails leaves the window empty, never half shown.
    FReadingSize = SIZE{0, 0};
    // Drops whatever part of the picture had arrived before the error goes on to the caller.
    Image1->SetPixelGraphic(nullptr);
    throw;
  }
  // Noted only after a successful load and only with the preference set. Telling the shell is left
  // to the timer, or to the destructor if the timer never gets to it.
  if (PrefFrm && PrefFrm->CheckBox4->GetChecked()) FRecentDocument = FileName;
  SetCaption(FileName);
  // Assigned after the load, so a failed open does not make Save or Delete act on the file that
  // failed.
  FDocumentName = FileName;
  // A window opened before it is shown takes the image's size when it shows.
  FLayoutPending = FFitPending = true;
  // Without a handle the pending flags stay set, and FormShow does the layout.
  if (HandleAllocated()) LayOutImage();
}

// Does the work that needs a window handle: it starts the timer for the recent document, sizes the
// window, and then fits a large picture. Sizing comes before fitting because the fit factor is
// computed from the size of the view.
void TEditForm::LayOutImage() {
  FLayoutPending = false;
  if (!FRecentDocument.empty()) ::SetTimer(GetHandle(), kRecentDocumentTimer, 0, nullptr);
  SizeToImage();
  // The fit is considered once per opened file. LoadTempFile does not set this flag, so a picture
  // arriving that way is sized but not fitted by it.
  if (!std::exchange(FFitPending, false)) return;
  // One side above 2000 is enough: 2400 x 1000 is fitted, 2000 x 2000 is not. The command is a
  // toggle, so the test for an unchecked item is needed, or opening a second file would switch
  // fitting off.
  if (PrefFrm && PrefFrm->CheckBox1->GetChecked() &&
      (Image1->GetImageWidth() > 2000 || Image1->GetImageHeight() > 2000) && !FittoWindow1->GetChecked())
    FittoWindow1Click(this);
}

void TEditForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_TIMER && Message.WParam == kRecentDocumentTimer) {
    ::KillTimer(GetHandle(), kRecentDocumentTimer);
    // The name is cleared once it has been passed on, so the destructor does not report the same
    // file again.
    if (!FRecentDocument.empty()) AddToRecentDocuments(FRecentDocument);
    FRecentDocument.clear();
    return;
  }
  // The base class goes first, so the new caption or visibility is in place when the menu is
  // rebuilt from it.
  TForm::WndProc(Message);
  // The MDI client lists the shown document windows in the Window menu under the captions they
  // had when it last made the list: a new caption or a window shown later needs the list anew.
  if (Message.Msg == WM_SETTEXT ||
      (Message.Msg == WM_WINDOWPOSCHANGED &&
       (reinterpret_cast<const WINDOWPOS*>(Message.LParam)->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))))
    if (HWND client = ::GetParent(GetHandle())) SendMessageA(client, WM_MDIREFRESHMENU, 0, 0);
}

void TEditForm::SizeToImage() {
  // The window takes the image's size, as far as the frame's client area allows.
  const bool read = Image1->GetImageWidth() > 0 && Image1->GetImageHeight() > 0;
  const int w = read ? Image1->GetImageWidth() : FReadingSize.cx, h = read ? Image1->GetImageHeight() : FReadingSize.cy;
  // Without a size, a frame or a handle there is nothing to measure against, and the window keeps
  // its bounds.
  if (w <= 0 || h <= 0 || !FrameForm || !HandleAllocated()) return;
  RECT area{};
  ::GetClientRect(FrameForm->GetClientHandle(), &area);
  // What the window needs beyond the picture: its own border and caption, plus the view's border
  // on both sides.
  const int extraW = GetWidth() - GetClientWidth() + Image1->BorderWidth() * 2;
  const int extraH = GetHeight() - GetClientHeight() + Image1->BorderWidth() * 2;
  // The room from the window's corner to the frame's edge. The floors 200 and 150 stay above the
  // minimums 160 and 120 used below, because std::clamp requires its lower bound not to exceed the
  // upper. With an area 1000 wide and the window at 100, a 1200 wide picture gets a window 900
  // wide.
  const int maxW = std::max<int>(area.right - GetLeft(), 200), maxH = std::max<int>(area.bottom - GetTop(), 150);
  SetBounds(GetLeft(), GetTop(), std::clamp(w + extraW, 160, maxW), std::clamp(h + extraH, 120, maxH));
}

// Loads the picture from this window's reserved file. Caption and FDocumentName are left alone, so
// the window stays untitled and the temporary name never becomes the target of a save.
void TEditForm::LoadTempFile() {
  if (FTempFile.empty()) throw EFOpenError("No temporary file is free for this window");
  Image1->LoadFromFile(FTempFile);
  FLayoutPending = true;
  if (HandleAllocated()) LayOutImage();
}

// ---- zoom ---------------------------------------------------------------------------------------

void TEditForm::ApplyZoomFactor(double Factor) {
  Image1->SetZoomFactor(Factor);
  // Back to the top left corner, since a position kept from another factor would point at a
  // different part of the picture. ZoomPercent leaves the scroll bars alone.
  Image1->GetHorzScrollBar()->SetPosition(0);
  Image1->GetVertScrollBar()->SetPosition(0);
}

void TEditForm::ZoomPercent(int Percent) {
  THourGlass hourGlass;
  // Remembered as the zoom to return to when fitting is switched off.
  FCurrentZoom = Percent;
  // Only the mark is removed. Calling the command instead would also apply the old factor first.
  if (FittoWindow1->GetChecked()) FittoWindow1->SetChecked(false);
  // From 1000 pixels on either side the view uses the medium stretch mode: 1000 x 50 counts as
  // large, 999 x 999 does not.
  const bool large = Image1->GetImageWidth() >= 1000 || Image1->GetImageHeight() >= 1000;
  Image1->SetStretchMode(large ? smMedium : smFast);
  Image1->SetZoomFactor(Percent / 100.0);
}

// Searches from the largest step down: from 100 it finds 50. At the lowest step, 10, nothing is
// smaller and the zoom stays. Fitting does not change FCurrentZoom, so after a fit the search
// starts from the zoom chosen before it.
void TEditForm::ZoomOut() {
  // Between two steps (after 1:8 or a fit), the next step below the current zoom.
  for (int i = 18; i >= 0; --i)
    if (FZoomSteps[i] < FCurrentZoom) return ZoomPercent(FZoomSteps[i]);
}

// The mirror of ZoomOut, searching upwards: from 100 it finds 200, and at 1000 it does nothing.
void TEditForm::ZoomIn() {
  for (int i = 0; i < 19; ++i)
    if (FZoomSteps[i] > FCurrentZoom) return ZoomPercent(FZoomSteps[i]);
}

// Toggles fitting. Switched off, or without a picture, it applies the last chosen percentage
// again.
void TEditForm::FittoWindow1Click(TObject*) {
  FittoWindow1->SetChecked(!FittoWindow1->GetChecked());
  const int iw = Image1->GetImageWidth(), ih = Image1->GetImageHeight();
  double factor = FCurrentZoom / 100.0;
  if (FittoWindow1->GetChecked() && iw > 0 && ih > 0) {
    // The whole area inside the border: a fitted picture needs no scroll bars, so the bars a
    // larger zoom showed take nothing from it.
    const int border = Image1->BorderWidth();
    // The tighter direction decides. A 1600 x 1000 picture in an inner area of 800 x 600 gives 0.5
    // and 0.6; the smaller, less the margin of 0.08, makes 0.42. A ratio of 0.05 would turn
    // negative and is raised to the lower limit. A small picture is enlarged by the same rule.
    const float rx = float(Image1->GetWidth() - 2 * border) / float(iw);
    const float ry = float(Image1->GetHeight() - 2 * border) / float(ih);
    factor = std::max(double(std::min(rx, ry)) - 0.08, kMinFitFactor);
  }
  ApplyZoomFactor(factor);
}

// ---- timer and menus ------------------------------------------------------------------------------

void TEditForm::Timer1Timer(TObject*) {
  // No message pumping here: a handler that pumps can see its own window released under it.
  const bool bitmap = ClipboardHasBitmap();
  // The clipboard can change through other programs, so its state is polled here.
  Paste1->SetEnabled(bitmap);
  AsNewImage1->SetEnabled(bitmap);
  PopPaste1->SetEnabled(bitmap);
  IntoSelection1->SetEnabled(FSelectMode);
  PopIntoSelection1->SetEnabled(FSelectMode);
  // The timers of inactive windows run too. Without this test they would overwrite the active
  // window's size and button states in the shared frame.
  if (FrameForm && FrameForm->ActiveDocument() == this) {
    FrameForm->SetStatus(1, IntToStr(Image1->GetImageWidth()) + " x " + IntToStr(Image1->GetImageHeight()));
    FrameForm->CMBtn8->SetDown(FSelectMode);
    FrameForm->ToolbarButtonEx1->SetEnabled(true);
    // Fitting is unavailable while an area is being selected.
    FittoWindow1->SetEnabled(!FSelectMode);
    FrameForm->ToolbarButtonEx2->SetEnabled(FSelectMode);
    FrameForm->ToolbarButtonEx2->SetDown(Image1->GetActionMode() == amMoveSelectionMoveImage);
  }
  PopWallpaper1->SetEnabled(!IsUntitled());
}

// The wallpaper is set by file name, which an untitled picture does not have.
void TEditForm::Image2Click(TObject*) { Wallpaper1->SetEnabled(!IsUntitled()); }

// Undo has its state set here and not by the timer, so this handler is what keeps the entry in
// step with FUndoAvailable.
void TEditForm::Edit1Click(TObject*) {
  Undo1->SetEnabled(FUndoAvailable);
  const bool bitmap = ClipboardHasBitmap();
  Paste1->SetEnabled(bitmap);
  AsNewImage1->SetEnabled(bitmap);
  IntoSelection1->SetEnabled(FSelectMode);
}

void TEditForm::PopupMenu1Popup(TObject*) { PopPaste1->SetEnabled(ClipboardHasBitmap()); }

void TEditForm::Image1MouseMove(TObject*, TShiftState, int X, int Y) {
  if (FrameForm) FrameForm->SetStatus(0, "(" + IntToStr(X) + ", " + IntToStr(Y) + ")");
}

void TEditForm::FormShow(TObject*) {
  // Catches up on a layout left pending because the file was opened before the window had a
  // handle.
  if (FLayoutPending) LayOutImage();
  Image1->Invalidate();
}

void TEditForm::FormActivate(TObject*) {
  if (FrameForm) {
    // The frame's buttons still show the state of the window that was active before; this replaces
    // it with the mode of this one.
    if (FSelectMode) {
      FrameForm->ToolbarButtonEx1->SetDown(false);
    } else {
      FrameForm->CMBtn8->SetDown(false);
      FrameForm->ToolbarButtonEx2->SetDown(false);
    }
  }
  // The list is read again at each activation, because other windows add to it when they close.
  // The loop takes places 0 to 4 without a check, so the list must have at least five entries,
  // empty ones included.
  const std::vector<std::string> list = ReadMRU();
  for (int i = 0; i < 5; ++i) {
    N6_10[i]->SetCaption(list[size_t(i)]);
    N6_10[i]->SetVisible(!list[size_t(i)].empty());
  }
  // The separator follows the first place, so an empty list leaves no stray line in the menu.
  N5->SetVisible(N6_10[0]->GetVisible());
  if (FrameForm) Toolbar1->SetChecked(FrameForm->Toolbar1->GetChecked());
}

void TEditForm::Toolbar1Click(TObject* Sender) {
  if (FrameForm) FrameForm->Toolbar1Click(Sender);
  // The frame holds the real state, so the mark is read back from it after the click. Without a
  // frame the mark just flips.
  Toolbar1->SetChecked(FrameForm ? FrameForm->Toolbar1->GetChecked() : !Toolbar1->GetChecked());
}

void TEditForm::Open1Click(TObject* Sender) { FrameForm->OpenChild(Sender); }

// ---- undo -----------------------------------------------------------------------------------------

void TEditForm::SaveUndo() {
  // Keeps a full copy of the pixels, because the commands go on to change the picture in place.
  // There is one level: the next edit replaces the copy.
  TPixelGraphic* image = Picture();
  if (!image) return;
  auto copy = std::make_unique<TPixelGraphic>();
  copy->Assign(image);
  // The former undo is replaced only once the copy is complete, so a copy that fails leaves it
  // usable.
  FUndo = std::move(copy);
  FUndoAvailable = true;
}

void TEditForm::Undo1Click(TObject*) {
  if (!FUndoAvailable || !FUndo) return;
  // The view takes over the saved copy itself, which empties FUndo; a second Undo finds nothing
  // and returns.
  Image1->SetPixelGraphic(FUndo.release());
  FUndoAvailable = false;
}

// ---- image commands ---------------------------------------------------------------------------------

void TEditForm::Flip1Click(TObject*) {
  TPixelGraphic* image = Picture();
  if (!image) return;
  // Must precede the change, since the pixels are altered in place. The view cannot notice that by
  // itself and is told afterwards through PixelGraphicChanged.
  SaveUndo();
  image->MirrorHorizontal();
  Image1->PixelGraphicChanged();
  FModified = true;
}

void TEditForm::Mirror1Click(TObject*) {
  TPixelGraphic* image = Picture();
  if (!image) return;
  SaveUndo();
  image->MirrorVertical();
  Image1->PixelGraphicChanged();
  FModified = true;
}

// Draws the turned picture into a new image rather than in place, because the rotation reads from
// the old one while it writes.
void TEditForm::Rotate1Click(TObject*) {
  TPixelGraphic* image = Picture();
  if (!image) return;
  // The undo is taken once the user chose: a cancelled dialog keeps the undo of the last edit.
  if (RotateFrm->ShowModal() != mrOk) return;
  const int angle = RotateFrm->Angle();
  SaveUndo();
  THourGlass hourGlass;
  auto rotated = std::make_unique<TPixelGraphic>();
  rotated->SetInterpolate(true);
  // The size of zero serves only to set the bit depth, so that the palette of the old picture can
  // be taken over before Rotate fills in the pixels.
  rotated->SetSize(0, 0, image->GetBitCount());
  rotated->AssignPalette(image);
  rotated->Rotate(true, image, angle);
  // From here on the view holds the new picture, and the pointer in image must not be used any
  // more.
  Image1->SetPixelGraphic(rotated.release());
  FModified = true;
}

// The common path of the three filter commands: the dialog is given the picture, and the filter it
// was left with is applied on OK. The picture is both source and target of the filter, so the undo
// copy has to be made first.
void TEditForm::RunFilter(TPreviewFilterDialog* Dialog) {
  TPixelGraphic* image = Picture();
  if (!image) return;
  // A cancelled filter leaves the image and the undo of the last edit as they were.
  if (!Dialog->Execute(image)) return;
  SaveUndo();
  image->ApplyFilter(Dialog->GetFilter(), image);
  Image1->PixelGraphicChanged();
  FModified = true;
}

void TEditForm::NegativeImage1Click(TObject*) { RunFilter(NegativeFilterDialog1); }
void TEditForm::Grayscale1Click(TObject*) { RunFilter(GrayScaleFilterDialog1); }
void TEditForm::AdjustBrightnessContratsSaturation1Click(TObject*) { RunFilter(BCGFilterDialog1); }

// ---- selection and crop -------------------------------------------------------------------------------

void TEditForm::SelectArea1Click(TObject*) {
  FSelectMode = !FSelectMode;
  if (FrameForm) FrameForm->CMBtn8->SetDown(FSelectMode);
  // This test decides the outcome, whatever the flip above gave: an existing selection is removed
  // and select mode ends; without one, select mode begins and the user can draw an area.
  if (Image1->GetSelection()) {
    Image1->SetSelection(false);
    FSelectMode = false;
    Image1->SetActionMode(amMoveImage);
    if (FrameForm) FrameForm->ToolbarButtonEx1->SetDown(true);
  } else {
    Image1->SetActionMode(amCreateSelection);
    FSelectMode = true;
  }
  if (FrameForm) FrameForm->ToolbarButtonEx2->SetDown(true);
}

void TEditForm::Crop1Click(TObject*) {
  if (!Picture()) return;
  // Cropping has two halves. This one keeps the undo and puts the view into selecting; the cut
  // itself follows in Image1SelectionMade, once the user has drawn the area. The flag tells that
  // handler that the selection is meant for a crop.
  SaveUndo();
  FModified = true;
  FCropPending = true;
  Image1->SetActionMode(amCreateSelection);
}

// Cuts FSelectionRect out of the picture as a new image owned by the caller. The callers set the
// rectangle first and must expect null, which means no picture or no overlap with it.
std::unique_ptr<TPixelGraphic> TEditForm::SelectionCopy() {
  TPixelGraphic* image = Picture();
  RECT r = FSelectionRect;
  // The selection may reach past the picture, and copying must not. On a 640 x 480 picture, a
  // selection from (-10, 20) to (100, 80) shrinks to start at (0, 20) and gives a part of 100 x
  // 60. Without a picture the bounds are empty, and so is the result.
  RECT bounds{0, 0, image ? image->GetWidth() : 0, image ? image->GetHeight() : 0};
  IntersectRect(&r, &r, &bounds);
  if (!image || IsRectEmpty(&r)) return nullptr;
  auto part = std::make_unique<TPixelGraphic>();
  // The same depth and palette as the source, so that palette indexes keep their colours in the
  // copy.
  part->SetSize(r.right - r.left, r.bottom - r.top, image->GetBitCount());
  part->AssignPalette(image);
  part->CopyRectFrom(0, 0, image, r.left, r.top, r.right - r.left, r.bottom - r.top);
  return part;
}

void TEditForm::Image1SelectionMade(TObject*) {
  // An ordinary selection stays in place, and the mouse can then move it.
  if (!FCropPending) {
    Image1->SetActionMode(amMoveSelectionMoveImage);
    return;
  }
  // Read before the selection is removed in the next step, as the rectangle is taken from the
  // view.
  FSelectionRect = Image1->GetSelectionRect();
  Image1->SetSelection(false);
  Image1->SetActionMode(amMoveImage);
  FSelectMode = false;
  FCropPending = false;
  // A selection wholly outside the picture yields no part, and the picture stays as it was.
  if (auto part = SelectionCopy()) Image1->SetPixelGraphic(part.release());
}

// ---- clipboard ------------------------------------------------------------------------------------

void TEditForm::Copy1Click(TObject*) {
  TPixelGraphic* image = Picture();
  if (!image) return;
  // A selection counts only in select mode; otherwise the whole picture is copied. If the
  // selection misses the picture, the clipboard is left alone rather than given the whole.
  if (FSelectMode && Image1->GetSelection()) {
    FSelectionRect = Image1->GetSelectionRect();
    if (auto part = SelectionCopy()) Clipboard()->Assign(part.get());
    return;
  }
  Clipboard()->Assign(image);
}

void TEditForm::AsNewImage1Click(TObject* Sender) { FrameForm->Paste1Click(Sender); }

void TEditForm::IntoSelection1Click(TObject*) {
  TPixelGraphic* image = Picture();
  // The shortcut can arrive before the timer has updated the menu, so the conditions are tested
  // again here.
  if (!image || !FSelectMode || !ClipboardHasBitmap()) return;
  FSelectionRect = Image1->GetSelectionRect();
  TPixelGraphic pasted;
  pasted.Assign(Clipboard());
  RECT r = FSelectionRect;
  if (IsRectEmpty(&r) || pasted.GetEmpty()) return;
  // Placed after the tests, so a paste that does nothing keeps the undo of the last edit.
  SaveUndo();
  // The pasted picture fills the selection whatever its proportions: 200 x 100 pasted into 50 x 50
  // is squeezed to a square.
  image->StretchFrom(r.left, r.top, &pasted, 0, 0, pasted.GetWidth(), pasted.GetHeight(), r.right - r.left,
                     r.bottom - r.top);
  Image1->PixelGraphicChanged();
  // The factor does not change; the call also moves the scroll bars back to the start.
  ApplyZoomFactor(Image1->GetZoomFactor());
  FModified = true;
}

// ---- resize ---------------------------------------------------------------------------------------------

void SplitColor(TColor Color, int& Red, int& Green, int& Blue) {
  // Red is the lowest byte: 0xFF8040 splits into 64, 128 and 255. The unsigned type keeps the
  // remainders from turning negative for colours with the top bit set, and the mask on blue drops
  // the highest byte.
  const uint32_t c = uint32_t(Color);
  Red = int(c % 256);
  Green = int((c / 256) % 256);
  Blue = int(c / 65536) & 0xFF;
}

// Builds each target pixel from the four source pixels around its position, weighted by nearness.
// The edges given are inclusive, so a full image ends at width - 1 and height - 1. Both images
// must have three bytes per pixel and the target must already have its size, because the rows are
// addressed directly.
void ResampleBilinear(TPixelGraphic* Source, TPixelGraphic* Dest, int DestBottom, int DestRight, int DestTop,
                      int DestLeft, int SourceBottom, int SourceRight, int SourceTop, int SourceLeft) {
  const int w = DestRight - DestLeft + 1, h = DestBottom - DestTop + 1;
  // A source one pixel wide or high has no extent to divide: it repeats its one column or row.
  const float spanX = float(SourceRight - SourceLeft), spanY = float(SourceBottom - SourceTop);
  // Target pixels per source step. For 3 source columns stretched to 4 the span is 2 and the scale
  // 2, so target column 3 lies at source position 1.5, halfway between columns 1 and 2. A scale of
  // zero marks the case without extent.
  const float xScale = spanX > 0 ? float(w) / spanX : 0, yScale = spanY > 0 ? float(h) / spanY : 0;
  for (int y = DestTop; y <= DestBottom; ++y) {
    const float sy = yScale > 0 ? float(y - DestTop) / yScale + float(SourceTop) : float(SourceTop);
    // The second row is held at the last one, so the bottom edge blends with itself instead of
    // reading past the image. The columns are treated the same way below.
    const int y0 = std::min(int(sy), SourceBottom), y1 = std::min(y0 + 1, SourceBottom);
    const float fy = sy - float(int(sy));
    uint8_t* out = Dest->GetScanLine(y);
    const uint8_t* rows[2] = {Source->GetScanLine(y0), Source->GetScanLine(y1)};
    for (int x = DestLeft; x <= DestRight; ++x) {
      const float sx = xScale > 0 ? float(x - DestLeft) / xScale + float(SourceLeft) : float(SourceLeft);
      const int x0 = std::min(int(sx), SourceRight), x1 = std::min(x0 + 1, SourceRight);
      const float fx = sx - float(int(sx));
      // The weights add up to 1. With fx 0.5 and fy 0 they are 0.5, 0.5, 0 and 0, so neighbours of
      // 100 and 200 give 150.
      const float wts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
      const uint8_t* px[4] = {rows[0] + 3 * x0, rows[0] + 3 * x1, rows[1] + 3 * x0, rows[1] + 3 * x1};
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += wts[k] * px[k][c];
        // The clamp guards the byte against a sum that float rounding has pushed just outside 0 to
        // 255.
        out[3 * x + c] = uint8_t(std::clamp(RoundHalfEven(sum), 0, 255));
      }
    }
  }
}

void TEditForm::Resize1Click(TObject*) {
  TPixelGraphic* image = Picture();
  // An empty picture would make the ratio below divide by zero.
  if (!image || image->GetEmpty()) return;
  // The dialog gets height divided by width: 0.75 for a 640 x 480 picture.
  ResizeForm->Edit1->SetText(FloatToStr(double(image->GetHeight()) / double(image->GetWidth())));
  ResizeForm->SetValues(image->GetWidth(), image->GetHeight(), 100, 100);
  if (ResizeForm->ShowModal() != mrOk) return;
  THourGlass hourGlass;
  int w, h;
  if (ResizeForm->RadioButton1->GetChecked()) {
    w = ResizeForm->PixelWidth();
    h = ResizeForm->PixelHeight();
  } else {
    // At least one pixel remains: 10 percent of 3 pixels is 0.3, rounds to 0 and is raised to 1.
    w = std::max(1, RoundHalfEven(image->GetWidth() * ResizeForm->PercentWidth() / 100.0));
    h = std::max(1, RoundHalfEven(image->GetHeight() * ResizeForm->PercentHeight() / 100.0));
  }
  TPixelGraphic source;
  // The conversion to the 24 bits the resampler needs is done on a copy, so the open picture keeps
  // its depth.
  source.Assign(image);
  if (source.GetBitCount() != bc24Bit) source.SetBitCount(bc24Bit);
  TPixelGraphic dest;
  dest.SetSize(w, h, bc24Bit);
  ResampleBilinear(&source, &dest, h - 1, w - 1, 0, 0, source.GetHeight() - 1, source.GetWidth() - 1, 0, 0);
  // The result goes through a file into a new window, and the picture here stays unchanged. The
  // new window is marked as modified because the user has not saved the result anywhere.
  FrameForm->NewDocument([&](const std::string& F) { dest.SaveToFile(F); })->SetModified(true);
}

// ---- save -----------------------------------------------------------------------------------------

bool TEditForm::SaveImageAs(const std::string& FileName) {
  Image1->SaveToFile(FileName);
  return true;
}

// Writes straight to the file only if it has a name, has changes and is in a format that may be
// written. Otherwise a dialog decides, also for a named file without changes. The result is false
// when the user cancels, which keeps a closing window open.
bool TEditForm::SaveDocument() {
  const bool named = !FDocumentName.empty() && !IsUntitled() && FDocumentName != "Untitled";
  // A GIF is never overwritten, and a format the viewer cannot write (PCX, RLE) goes to Save As
  // as well, so the user can choose one it can.
  if (named && FModified && LowerCase(FDocumentName).find(".gif") == std::string::npos &&
      HasWriterForFile(FDocumentName)) {
    SaveImageAs(FDocumentName);
    FModified = false;
    return true;
  }
  if (!named) return SaveAsDialog();
  // Save As on behalf of Save opens on the file's own name and folder; a format the viewer cannot
  // write leaves the name without extension, so the chosen type gives it one.
  std::string name = ExtractFileName(FDocumentName);
  if (!HasWriterForFile(FDocumentName)) name = ChangeFileExt(name, "");
  SavePictureDialog1->SetFileName(name);
  return SaveAsDialog(ExtractFilePath(FDocumentName));
}

bool TEditForm::SaveAsDialog() { return SaveAsDialog(ReadViewerString("LastDir")); }

bool TEditForm::SaveAsDialog(const std::string& Folder) {
  SavePictureDialog1->SetInitialDir(Folder);
  // A cancel leaves name, caption and modified state untouched.
  if (!SavePictureDialog1->Execute()) return false;  // LastDir stays as it was
  const std::string name = SavePictureDialog1->GetFileName();
  try {
    WriteViewerString("LastDir", ExtractFilePath(name));
  } catch (const Exception&) {
    // A setting that cannot be written never stops the image from being saved.
  }
  // Must succeed before the lines after it run: if writing throws, the window keeps its old name
  // and still counts as modified.
  SaveImageAs(name);
  FModified = false;
  // The new caption also ends the untitled state, so the next save can go directly to the file.
  SetCaption(name);
  FDocumentName = name;
  return true;
}

void TEditForm::Save1Click(TObject*) { SaveDocument(); }
void TEditForm::SaveAs1Click(TObject*) { SaveAsDialog(); }

// ---- close and delete -----------------------------------------------------------------------------

void TEditForm::Close1Click(TObject*) { Close(); }

void TEditForm::UpdateRecentFiles() {
  // Merged into the list as it stands now, not as this window saw it last.
  const std::string name = GetCaption();
  // The caption serves as the file name, so captions that are not one are left out, as is a file
  // just deleted.
  if (IsUntitled() || name == "Error" || FDeleted) return;
  const std::vector<std::string> list = MergeMRU(ReadMRU(), name);
  try {
    WriteMRU(list);
  } catch (const Exception&) {
    // The recent files are a convenience: failing to store them never keeps a window open.
  }
  // The frame's own menu gets the new list at once. Like FormActivate, this relies on at least
  // five entries.
  if (FrameForm)
    for (int i = 0; i < 5; ++i) FrameForm->N2_6[i]->SetCaption(list[size_t(i)]);
}

void TEditForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (FrameForm) FrameForm->SetStatus(1, "");
  // A window without an image has nothing to save.
  if (!FDeleted && Picture() && (FModified || IsUntitled())) {
    const int answer = ProgramMessageBox("Save Changes to '" + GetCaption() + "'?", "Pelmora",
                                        MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) {
      // Cancel keeps the window. No leaves CanClose as it came in, so the window closes and the
      // changes are lost.
      CanClose = false;
    } else if (answer == IDYES) {
      try {
        // A cancelled Save As returns false and so also stops the closing.
        CanClose = IsUntitled() ? SaveAsDialog() : SaveDocument();
      } catch (const Exception& E) {
        // A failed save is reported and the window stays open, so the picture is still there to be
        // saved elsewhere.
        ProgramMessageBox(E.Message, "Pelmora", MB_OK | MB_ICONSTOP);
        CanClose = false;
      }
    }
  }
  // Runs whatever the answer was, so a file enters the recent list even if the window then stays
  // open.
  UpdateRecentFiles();
}

void TEditForm::FormClose(TObject*, TCloseAction& Action) {
  // Closing destroys the window instead of merely hiding or minimizing it.
  Action = caFree;
  if (FrameForm) {
    // The frame refreshes its recent-file menu once this window is gone.
    PostMessageA(FrameForm->GetHandle(), WM_NULL, 0, 0);
    FrameForm->FormActivate(this);
  }
}

void TEditForm::Delete1Click(TObject*) {
  if (FDocumentName.empty() || IsUntitled()) return;
  const int answer = ProgramMessageBox("Delete file " + FDocumentName + " from drive?", "Confirm",
                                       MB_YESNOCANCEL | MB_ICONQUESTION);
  // Both No and Cancel end here.
  if (answer != IDYES) return;
  if (!DeleteFile(FDocumentName)) {
    ProgramMessageBox("Cannot delete " + FDocumentName + ": " + SysErrorMessage(GetLastError()), "Pelmora",
                      MB_OK | MB_ICONSTOP);
    return;
  }
  // Set before Close, because FormCloseQuery reads it: there is no question about saving a file
  // just deleted, and its name stays out of the recent list.
  FDeleted = true;
  Close();
}

// ---- print, full screen, wallpaper, capture --------------------------------------------------------------

void TEditForm::Print1Click(TObject*) {
  TPixelGraphic* image = Picture();
  if (!image || image->GetEmpty()) return;
  THourGlass hourGlass;
  try {
    // The picture prints as it stands in memory, unsaved edits included, with the caption handed
    // along. Printer errors end in a message box; other exceptions pass on to the caller.
    PrintImage(image, GetCaption());
  } catch (const EPrinter& E) {
    ProgramMessageBox(E.Message, "Pelmora", MB_OK | MB_ICONWARNING);
  }
}

void TEditForm::PrinterSetup1Click(TObject*) {
  try {
    PrinterSetupDialog();
  } catch (const EPrinter& E) {
    ProgramMessageBox(E.Message, "Pelmora", MB_OK | MB_ICONWARNING);
  }
}

void TEditForm::FullScreenPreview1Click(TObject*) {
  TPixelGraphic* image = Picture();
  {
    // The inner block ends the hourglass before the preview opens; otherwise the wait cursor would
    // last as long as the preview.
    THourGlass hourGlass;
    AllScrFrm->Image1->Hide();
    // The preview gets a copy of its own, so replacing or clearing its picture does not touch the
    // one in this window.
    auto copy = std::make_unique<TPixelGraphic>();
    if (image) copy->Assign(image);
    AllScrFrm->Image1->SetPixelGraphic(image ? copy.release() : nullptr);
    AllScrFrm->Image1->Show();
  }
  AllScrFrm->ShowModal();
  // Preview form and program live on, so the copy is let go here instead of holding memory until
  // the next preview.
  AllScrFrm->Image1->SetPixelGraphic(nullptr);
}

void TEditForm::SetWallpaper(bool Tile) {
  TPixelGraphic* image = Picture();
  if (!image || IsUntitled()) return;
  // The caption is the path. A BMP is used directly from disk, so unsaved edits do not show in it;
  // other formats are written out as a BMP from the picture in memory.
  std::string path = GetCaption();
  if (UpperCase(ExtractFileExt(path)) != ".BMP") {
    // Our own file in our own folder: nothing of the user's is ever overwritten.
    path = ViewerDataFolder() + "Wallpaper.bmp";
    image->SaveToFile(path);
  }
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey("Control Panel\\Desktop\\", true)) throw ERegistryException("Cannot open Control Panel\\Desktop");
  // Both values have to be in the registry before the call below, which makes Windows apply the
  // wallpaper; the tiling is passed on through the registry alone.
  reg.WriteString("Wallpaper", path);
  reg.WriteString("TileWallpaper", Tile ? "1" : "0");
  reg.CloseKey();
  // The flag announces the change to other windows. Storing the path is not asked of the call,
  // since it was written above.
  SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), SPIF_SENDCHANGE);
}

void TEditForm::Tile1Click(TObject*) { SetWallpaper(true); }
void TEditForm::Center1Click(TObject*) { SetWallpaper(false); }

void TEditForm::Screen1Click(TObject* Sender) {
  // One capture for the whole program: it belongs to the frame, so it outlives this window.
  FrameForm->CaptureScreen1Click(Sender);
}
