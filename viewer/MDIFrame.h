// The viewer's main window: an MDI frame with the menus that work without a document, the
// status bar, the recent files, dropped files, paste, screen capture, the browser and help, and
// the receiving side of the hand-over from a second start.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "framework/ComCtrls.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/Subclass.h"
#include "imaging/PGDialogs.h"
#include "viewer/LimitMe.h"
#include "framework/FormsVisual.h"

class TEditForm;
class TBitmap;
class TEnhTwain;
class TPLCIniCtrl;
class TPLCForm;
class TPLCAboutDlg;
class TDockEx;
class TToolbarEx;
class TToolbarButtonEx;
class TPLCGlobalHotKey;
class THandOverReader;

class TFrameForm : public TForm {
public:
  explicit TFrameForm(TComponent* AOwner);
  ~TFrameForm() override;

  // ---- components
  TStatusBar* StatusBar1 = nullptr;
  TDockEx* DockEx1 = nullptr;  // top, with a fixed alignment
  TDockEx* DockEx2 = nullptr;  // left
  TDockEx* DockEx3 = nullptr;  // right
  TDockEx* DockEx4 = nullptr;  // bottom
  TToolbarEx* ToolbarEx1 = nullptr;
  // The toolbar's buttons, left to right.
  TToolbarButtonEx *CMBtn1, *Cmbtn7, *CMBtn2, *CMBtn3, *CMBtn4, *CMBtn6, *CMBtn5, *ToolbarButtonEx4, *CMBtn9,
      *ToolbarButtonEx1, *CMBtn8, *ToolbarButtonEx2, *ToolbarButtonEx3;
  TMainMenu* MainMenu1 = nullptr;
  TTimer* Timer1 = nullptr;  // buttons and title, every second
  TTimer* Timer2 = nullptr;  // hand-over poll, every 750 ms
  TTimer* CaptureTimer = nullptr;  // lets the screen repaint before a capture
  TLimitMe* LimitMe1 = nullptr;
  TPLCIniCtrl* PLCIniCtrl1 = nullptr;
  TPLCForm* PLCForm1 = nullptr;  // the window placement
  TPLCAboutDlg* PLCAboutDlg1 = nullptr;
  TPGOpenDialog* OpenFileDialog = nullptr;
  // The scanner; made after the single-instance check, so a second start never loads TWAIN.
  TEnhTwain* Twain1 = nullptr;
  // PLCGlobalHotKey1..4: F9..F12, unarmed until a capture by hot key is asked for. The document
  // windows arm these too: one key serves the whole program.
  TPLCGlobalHotKey* PLCGlobalHotKeys[4] = {};

  TMenuItem *File1, *Open1, *Tandrel1, *AcquireImage1, *SelectSource1, *Preferences1, *N9, *Exit1;
  TMenuItem* N2_6[5];
  TMenuItem *Edit1, *Paste1, *Toolbar1;
  TMenuItem *Image1, *CaptureScreen1;
  TMenuItem *Window1, *Tile1, *Cascade1, *ArrangeIcons1;
  TMenuItem *Help1, *UsingHarwendImageViewer1, *PelmoraHomePage1, *About1;

  // ---- operations
  void OpenChild(TObject* Sender);
  // Opens each file in a document window of its own; a file that fails shows its error and the
  // others still open. The status bar's load message is cleared at the end.
  // First, when given, is the first file already being read.
  void OpenFiles(const std::vector<std::string>& Files, std::unique_ptr<TPGImageLoad> First = nullptr);
  // Opens Name in a new document window owned by Owner and shows it. A file that cannot be
  // opened is named with the reason in a message box, and no window stays. Answers the window,
  // or nullptr.
  TEditForm* OpenDocument(TComponent* Owner, const std::string& Name, std::unique_ptr<TPGImageLoad> Load = nullptr);
  TEditForm* ActiveDocument();
  // A new document window owned by the application object, filled through its temporary file:
  // Write puts an image there, the window loads it and shows. When a step fails no window
  // stays, and the error goes on to the caller.
  TEditForm* NewDocument(const std::function<void(const std::string& TempFile)>& Write);
  // A new empty document window owned by the application object, shown, for an Open to follow.
  TEditForm* NewDocument();
  // Status panel 0 and 1.
  void SetStatus(int Panel, const std::string& Text);
  std::string GetStatus(int Panel);
  bool IsSecondInstance() const { return FSecondInstance; }
  // Opens the command line's file (FormShow asks for it once the window shows).
  void OpenCommandLine();
  bool CommandLinePending() const { return FCommandLinePending; }
  // Opens the files later starts handed over, one after the other in the order they came; they
  // wait while a modal window or a menu is up and until the command line's file is open.
  void OpenHandedOver();
  // Captures the screen into a new document window, after the windows under a hidden frame had
  // time to repaint; never pumps messages itself.
  void StartCapture();
  bool CapturePending() const { return FCapturePending; }
  // Copies the screen now into a new document window (the capture's last step).
  TEditForm* CaptureNow();

  // ---- handlers
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void DispHint(TObject* Sender);
  void PLCOneInstance1Custom(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  void N2Click(int Index);
  void Paste1Click(TObject* Sender);
  void CaptureScreen1Click(TObject* Sender);
  // A capture hot key was pressed: all four are disarmed (one capture per arming) and the
  // screen is captured.
  void PLCGlobalHotKey1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  // Index 0..3 of the armed hot key, or -1.
  int ArmedHotKey() const;
  void AcquireImage1Click(TObject* Sender);
  // The acquire dialog's scanned image in a new document window.
  void OpenScanned();
  void SelectSource1Click(TObject* Sender);
  void Preferences1Click(TObject* Sender);
  void Toolbar1Click(TObject* Sender);
  void Tandrel1Click(TObject* Sender);
  void UsingHarwendImageViewer1Click(TObject* Sender);
  void PelmoraHomePage1Click(TObject* Sender);
  void About1Click(TObject* Sender);
  void Exit1Click(TObject* Sender);
  void File1Click(TObject* Sender);
  void Edit1Click(TObject* Sender);
  void CMBtn8MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void CMBtn8Click(TObject* Sender);
  void ToolbarButtonEx1Click(TObject* Sender);
  void ToolbarButtonEx2Click(TObject* Sender);
  void ToolbarEx1Close(TObject* Sender);
  void ToolbarEx1DockChanging(TObject* Sender);
  void ToolbarEx1DockChanged(TObject* Sender);
  // Docks the toolbar by the stored number: 1 top, 2 left, 3 right, 4 bottom (others: no move).
  void DockToolbar(int Where);
  // Makes Twain1 (once); the program does it with the dialogs, after the window shows.
  void CreateScanner();
  void Twain1CaptureFailure(TObject* Sender);
  void Twain1CaptureCancel(TObject* Sender);
  // Files dropped from the shell: the ones the readers know open, the others are skipped.
  void DropFiles(const std::vector<std::string>& Files);

  void WndProc(TMessage& Message) override;

protected:
  void CreateWnd() override;

private:
  std::unique_ptr<TPGImageLoad> FChosenLoad;  // the Open dialog's file, read while the dialog closes
  void BuildMenus();
  void BuildToolbar();
  void LoadRecentMenu();
  void WMDropFiles(TMessage& Message);
  bool ModalRunning();

  // The MDI client window holds the focus while no document is open; its keys go through the
  // menu shortcuts first.
  TWindowSubclass FClientKeys;
  bool FSecondInstance = false;
  bool FCommandLinePending = false;
  std::unique_ptr<THandOverReader> FHandOver;  // the first copy's side of the hand-over
  bool FOpeningHandedOver = false;
  bool FClosing = false;  // the close was agreed to: nothing more opens
  bool FCapturePending = false;
  bool FMainHidden = false;
};

extern TFrameForm* FrameForm;

// Whether the clipboard holds a bitmap.
bool ClipboardHasBitmap();

// Creates the viewer's forms in their order (the main window first); the program entry and the
// tests call it after the libraries started. The main window is nullptr-free afterwards; a second
// instance stops after the main window.
void CreateViewerForms();
// Its two halves: the main window, then the dialogs that live for the whole run.
void CreateMainForm();
void CreateDialogForms();
// The program: library start, forms, message loop, library end. The command line is one file name.
int ViewerMain();
