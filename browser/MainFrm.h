// The browser's main window: a folder tree, the image files of the chosen folder and a zoomable
// preview of the selected file in three panes; it steps through the files and hands the current
// one to the viewer.
#pragma once
#include <string>

#include "framework/Buttons.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "imaging/PGImage.h"
#include "framework/FormsVisual.h"

class TPLC3PaneSplitCtrl;
class TSCShellTree;
class TSCShellList;
class TSCShListData;
class TFmPanel;
class TFmComboBox;
class TFmToolbar;
class TFmSpacer;
class TFmStatusBar;
class TFmStatusPane;
class TFmFrameController;
class TPLCIniCtrl;
class TPLCForm;
class TPLCOneInstance;
class TPLCApplicationCtrl;
class TIniOut;
class TPLCMessageBoxDlg;
class TPLCAboutDlg;

// The browser's key under HKEY_LOCAL_MACHINE, fixed for the whole run (tests point it at a
// scratch key).
extern std::string TandrelRegistryKey;
// The viewer program the browser starts; empty: "pelmor.exe" in the browser's own folder.
extern std::string TandrelViewerExe;

constexpr char TandrelDefaultFilter[] = "*.bmp;*.gif;*.jpg;*.pcx;*.png;*.tga;*.tif;*.pgm;*.dib;*.ppm;*.pbm;*.rle";
constexpr int TandrelZoomSteps[19] = {10, 11, 12, 14, 16, 20, 25, 33, 50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
// Fit to Window never goes below this factor, however small the pane.
constexpr double TandrelMinFitFactor = 0.01;
// The thinnest a pane gets between the splitter bars and the window's edges.
constexpr int TandrelMinPane = 24;

class TTandrel : public TForm {
public:
  explicit TTandrel(TComponent* AOwner);
  ~TTandrel() override;

  // ---- components
  TPLC3PaneSplitCtrl* PLC3PaneSplitCtrl1 = nullptr;
  TSCShellTree* DirTree1 = nullptr;
  TFmPanel* Panel2 = nullptr;
  TFmPanel* Panel1 = nullptr;
  TSCShellList* FmFileListBox1 = nullptr;
  TFmComboBox* Edit2 = nullptr;
  TPGImage* Image1 = nullptr;
  TFmToolbar* FmToolbar1 = nullptr;
  TSpeedButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4;
  TFmSpacer *FmSpacer1, *FmSpacer2;
  TSpeedButton *SpeedButton6, *SpeedButton7, *SpeedButton9, *SpeedButton10;
  TFmStatusBar* FmStatusBar1 = nullptr;
  TFmStatusPane* FmStatusPane1 = nullptr;
  TMainMenu* MainMenu1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TPLCIniCtrl* PLCIniCtrl1 = nullptr;
  TIniOut* IniOut1 = nullptr;
  TPLCMessageBoxDlg* MessageDialog1 = nullptr;
  TPLCForm* PLCForm1 = nullptr;
  TPLCOneInstance* PLCOneInstance1 = nullptr;
  TPLCApplicationCtrl* PLCApplicationCtrl1 = nullptr;
  TPLCAboutDlg* PLCAboutDlg1 = nullptr;
  TFmFrameController* FmFrameController1 = nullptr;
  TTimer* PreviewTimer = nullptr;

  TMenuItem *File1, *Pelmora1, *Exit1, *Edit1, *Copy3, *View1, *FullScreenPreview1, *ZoomIn1, *ZoomOut1,
      *ActualView1, *FittoWindow1, *LargeIcons1, *SmallIcons1, *List1, *Detail1, *Help1, *UsingTandrel1,
      *TandrelHomePage1, *About1;

  // ---- state
  int GetCurrentZoom() const { return FCurrentZoom; }
  const std::string& GetCurrentFile() const { return FCurrentFile; }
  // How many times a file was loaded into the preview (each load is a decode).
  int GetPreviewLoads() const { return FPreviewLoads; }
  // The command line the last start of the viewer used.
  const std::string& GetViewerCommandLine() const { return FViewerCommandLine; }

  // ---- operations
  void ZoomPercent(int Percent);
  void ZoomIn();
  void ZoomOut();
  // Previews the list's selected item; nothing without one.
  void PreviewSelected();
  // Moves the list's selection by Delta items (clamped) and previews the new item.
  void StepSelection(int Delta);
  void ApplyFilter(const std::string& Text);

  // ---- handlers
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FmFileListBox1Click(TObject* Sender);
  void FmFileListBox1KeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
  void Edit2Click(TObject* Sender);
  void Edit2KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void Panel1Resize(TObject* Sender);
  void TreeViewChange(TObject* Sender);
  void Pelmora1Click(TObject* Sender);
  void Exit1Click(TObject* Sender);
  void Copy3Click(TObject* Sender);
  void View1Click(TObject* Sender);
  void FullScreenPreview1Click(TObject* Sender);
  void FittoWindow1Click(TObject* Sender);
  void LargeIcons1Click(TObject* Sender);
  void SmallIcons1Click(TObject* Sender);
  void List1Click(TObject* Sender);
  void Detail1Click(TObject* Sender);
  void SpeedButton6Click(TObject* Sender);
  void SpeedButton7Click(TObject* Sender);
  void SpeedButton9Click(TObject* Sender) { ZoomOut(); }
  void SpeedButton10Click(TObject* Sender) { ZoomIn(); }
  void UsingTandrel1Click(TObject* Sender);
  void TandrelHomePage1Click(TObject* Sender);
  void About1Click(TObject* Sender);
  void FmToolbar1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PLCApplicationCtrl1Hint(TObject* Sender);

protected:
  void WndProc(TMessage& Message) override;

private:
  void BuildMenus();
  void BuildToolbar();
  void FillPanes();
  void SetViewStyle(int Style);
  void LoadPreview(const std::string& Path);
  void SetCurrentFile(const std::string& Path);
  // Empties the preview; no file is current.
  void ClearPreview();
  void ShowFolderInCaption();
  void Refit();
  void LoadSettings();
  void SaveSettings();

  int FCurrentZoom = 100;
  std::string FCurrentFile;
  // The row of the current file, while it lives.
  TSCShListData* FPreviewData = nullptr;
  // The pop-up's Zoom In, Zoom Out and Actual View.
  TMenuItem* FPopupZoom[3] = {};
  std::string FDefaultFilter = TandrelDefaultFilter;
  int FPreviewLoads = 0;
  std::string FViewerCommandLine;
  bool FLoaded = false;
  bool FStepping = false;
};

extern TTandrel* Tandrel;

// The browser program: library start, the main window and the full-screen form, the message loop.
int TandreMain();
// The viewer's command line for File: its full path and the file, each in quotes.
std::string ViewerCommandLine(const std::string& Exe, const std::string& File);
