// The open and save dialogs of the imaging library: the system's explorer-style file dialogs with
// filters built from the reader and writer lists, a preview pane loaded on a worker thread, an
// information pane, and (save) a file name extension that follows the chosen type.
#pragma once
#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Dialogs.h"
#include "framework/ExtCtrls.h"
#include "framework/Graphics.h"
#include "imaging/PGraphic.h"

// Messages the preview thread and the delay timer post to the dialog's hook window. They are
// registered window messages: the hook window is a dialog, and WM_USER-based numbers would meet
// the dialog manager's own (DM_GETDEFID is WM_USER, DM_SETDEFID WM_USER + 1).
struct TPGDialogMessages {
  UINT PreviewDone;  // LParam: the finished preview image (ownership passes)
  UINT Progress;     // WParam: step x 16 + sub-step, LParam: percent
  UINT StartLoad;    // the selection settled: load it
};
const TPGDialogMessages& PGDialogMessages();

// Control ids of the two panes on the hook window.
constexpr int PGPreviewBoxID = 0x6001;
constexpr int PGInfoBoxID = 0x6002;

// Size of a Width x Height picture reduced to fit BoxWidth x BoxHeight with its aspect ratio kept;
// a picture that already fits (or is empty) keeps its size.
SIZE PGFitPreviewSize(int Width, int Height, int BoxWidth, int BoxHeight);

// Loads one file for the preview pane and reduces it to the box and the display's colours; posts
// the result to the hook window. A terminated thread posts nothing and frees its image.
class TCreateOpenSaveDialogPaintPGThread : public TThread {
public:
  // Skip: the thread does nothing (the idle object a dialog holds between loads).
  TCreateOpenSaveDialogPaintPGThread(bool CreateSuspended, bool Skip, HWND DialogWnd, HWND HookWnd,
                                     const std::string& FileName, int BoxWidth, int BoxHeight,
                                     TStretchMode StretchMode, TPaletteIdent Palette24Bit,
                                     TPaletteIdent Palette8Bit, int DisplayBits);
  ~TCreateOpenSaveDialogPaintPGThread() override;

protected:
  void Execute() override;

private:
  std::unique_ptr<TPixelGraphic> Load();
  std::unique_ptr<TPixelGraphic> Reduce(std::unique_ptr<TPixelGraphic> Image);
  std::unique_ptr<TPixelGraphic> ToDisplayColors(std::unique_ptr<TPixelGraphic> Image);
  std::unique_ptr<TPixelGraphic> NewImage();
  void DoProgress(int Step, int Max, bool& Abort);

  bool FSkip;
  HWND FDialogWnd;
  HWND FHookWnd;
  std::string FFileName;
  int FStep = 1;
  int FSubStep = 0;
  int FLastPercent = 0;
  int FLastPercentDiv16 = 0;
  DWORD FLastTick = 0;
  int FBoxWidth;
  int FBoxHeight;
  TStretchMode FStretchMode;
  TPaletteIdent FPalette24Bit;
  TPaletteIdent FPalette8Bit;
  int FDisplayBits;
};

class TPGOpenDialog : public TOpenDialog {
public:
  explicit TPGOpenDialog(TComponent* AOwner);
  ~TPGOpenDialog() override;

  bool Execute() override;
  // Options always keep ofShareAware: the preview reads the selected file while the dialog is up.
  void SetOptions(TOpenOptions Value) override;

  // Lower-case extension of the filter entry at 1-based Index; "" for the group entry, "All
  // files", an index past the list, or without UseDefaultFilter.
  virtual std::string GetFilterExtension(int Index);
  // Visible entries of the format list (0 without UseDefaultFilter).
  virtual int GetFilterCount();
  virtual std::string BuildFilter();
  // The readers (open) or writers (save), sorted by extension.
  virtual std::vector<TFileFormatReaderWriter*> GetFormatList();

  TStretchMode GetStretchMode() const { return FStretchMode; }
  void SetStretchMode(TStretchMode Value) { FStretchMode = Value; }
  bool GetUseDefaultFilter() const { return FUseDefaultFilter; }
  void SetUseDefaultFilter(bool Value) { FUseDefaultFilter = Value; }
  TColor GetProgressClockBkColor() const { return FProgressClockBkColor; }
  void SetProgressClockBkColor(TColor Value) { FProgressClockBkColor = Value; }
  TColor GetProgressClockLineColor() const { return FProgressClockLineColor; }
  void SetProgressClockLineColor(TColor Value) { FProgressClockLineColor = Value; }
  bool GetProgressClockVisible() const { return FProgressClockVisible; }
  void SetProgressClockVisible(bool Value) { FProgressClockVisible = Value; }
  TPalette8BitSys24BitGraphic GetPalette8BitSys24BitGraphic() const { return FPalette8BitSys24BitGraphic; }
  void SetPalette8BitSys24BitGraphic(TPalette8BitSys24BitGraphic Value) { FPalette8BitSys24BitGraphic = Value; }
  TPalette8BitSys8BitGraphic GetPalette8BitSys8BitGraphic() const { return FPalette8BitSys8BitGraphic; }
  void SetPalette8BitSys8BitGraphic(TPalette8BitSys8BitGraphic Value) { FPalette8BitSys8BitGraphic = Value; }
  bool GetShowInfo() const { return FShowInfo; }
  void SetShowInfo(bool Value) { FShowInfo = Value; }

  // The first chosen file, as OK accepts it and before the dialog goes away: a program may begin
  // reading it meanwhile.
  std::function<void(const std::string& FileName)> OnFileOK;

protected:
  bool TaskModalDialog(TOpenFileNameFunc DialogFunc, OPENFILENAMEA& DialogData) override;
  bool IsSaveDialog() const { return FSaveMode; }
  bool FSaveMode = false;

private:
  static UINT_PTR CALLBACK DialogHook(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  UINT_PTR HookMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  void InitDialog(HWND HookWnd);
  UINT_PTR Notify(const OFNOTIFYA* Notice);
  void PlaceDialog();
  void FocusFileName();
  void SelectionChanged();
  void StartLoad();
  void TypeChanged(const OPENFILENAMEA* Record);
  void TakePreview(TPixelGraphic* Image);
  void HookDestroyed();
  void StopPreviewThread();
  void DiscardPendingPreviews();
  void InvalidatePreview();
  void DrawPreview(HDC DC, const RECT& R);
  void DrawInfo(HDC DC, const RECT& R);
  void DrawProgressClock(int Step, int Percent);
  std::string DialogText(UINT Message);
  void DelayTimer(TObject* Sender);

  HWND FPreviewBox = nullptr;
  HWND FInfoBox = nullptr;
  HWND FDialogWnd = nullptr;
  HWND FHookWnd = nullptr;
  std::unique_ptr<TPixelGraphic> FPreviewImage;
  std::unique_ptr<TCreateOpenSaveDialogPaintPGThread> FThread;
  TStretchMode FStretchMode = smPrecise;
  bool FUseDefaultFilter = true;
  TColor FProgressClockBkColor = clBtnFace;
  TColor FProgressClockLineColor = clBtnShadow;
  bool FProgressClockVisible = true;
  TPalette8BitSys24BitGraphic FPalette8BitSys24BitGraphic = pOptimized252Sys16;
  TPalette8BitSys8BitGraphic FPalette8BitSys8BitGraphic = pOptimized252Sys16;
  TTimer* FTimer;  // owned as a component
  bool FInfoValid = false;
  std::string FInfoFormat;
  std::string FInfoSubFormat;
  std::string FInfoDetails;
  int FInfoWidth = 0;
  int FInfoHeight = 0;
  std::string FInfoColors;
  int FInfoBitsPerPixel = 0;
  int FInfoPageCount = 0;
  bool FShowInfo = true;
};

class TPGSaveDialog : public TPGOpenDialog {
public:
  explicit TPGSaveDialog(TComponent* AOwner);
  bool Execute() override;
};
