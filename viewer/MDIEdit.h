// The viewer's document window: one image in a view control with every command that works on it
// (save, print, clipboard, zoom, selection and crop, flip, mirror, rotate, resize, filters, undo,
// full screen, wallpaper, capture). Each window keeps a temporary bitmap file of its own as the
// exchange buffer for pasted, captured, scanned and resized images.
#pragma once
#include <memory>
#include <string>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "imaging/PGDialogs.h"
#include "imaging/PGFilterDialogs.h"
#include "imaging/PGImage.h"
#include "framework/FormsVisual.h"

class TTimer;
class TBitmap;

class TEditForm : public TForm {
public:
  explicit TEditForm(TComponent* AOwner);
  ~TEditForm() override;

  // ---- components
  TPGImage* Image1 = nullptr;
  TMainMenu* MainMenu1 = nullptr;
  TTimer* Timer1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TPopupMenu* PopupMenu2 = nullptr;
  TPGSaveDialog* SavePictureDialog1 = nullptr;
  TNegativeFilterDialog* NegativeFilterDialog1 = nullptr;
  TGrayScaleFilterDialog* GrayScaleFilterDialog1 = nullptr;
  TBCGFilterDialog* BCGFilterDialog1 = nullptr;

  // Menu entries other code and the tests reach.
  TMenuItem *File1, *Open1, *Save1, *SaveAs1, *Close1, *Delete1, *Print1, *PrintSetup1, *N5, *Exit1;
  TMenuItem* N6_10[5];
  TMenuItem *Edit1, *Undo1, *Copy1, *Paste1, *AsNewImage1, *IntoSelection1, *Toolbar1;
  TMenuItem *View1, *FullScreenPreview1, *ActualView1, *FittoWindow1;
  TMenuItem *Image2, *Flip1, *Mirror1, *Rotate1, *NegativeImage1, *Grayscale1, *BCG1, *Resize1, *SelectArea1, *Crop1,
      *Screen1, *Wallpaper1;
  TMenuItem *PopCopy1, *PopPaste1, *PopAsNewImage1, *PopIntoSelection1, *PopScreen1, *PopWallpaper1;

  // ---- operations
  // Loads a file. A name that is no file, a file that fails to load or an image without pixels
  // raises to the caller (EFOpenError or the reader's exception) and leaves the window empty.
  // A window not yet shown sizes itself to the image when it shows.
  void Open(const std::string& FileName);
  // Open, then Show: the window is made and takes the picture's size while the file decodes, and
  // shows with the picture in. Load, when it reads FileName, is a read already begun.
  void OpenAndShow(const std::string& FileName, std::unique_ptr<TPGImageLoad> Load = nullptr);
  // Loads this window's temporary file into the view (paste, capture, acquire, resize).
  void LoadTempFile();
  void ZoomPercent(int Percent);
  void ZoomOut();
  void ZoomIn();
  int GetCurrentZoom() const { return FCurrentZoom; }

  // ---- fields other windows use
  const std::string& GetTempFile() const { return FTempFile; }
  bool GetModified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool GetSelectMode() const { return FSelectMode; }
  void SetSelectMode(bool Value) { FSelectMode = Value; }
  bool GetUndoAvailable() const { return FUndoAvailable; }
  const std::string& GetDocumentName() const { return FDocumentName; }
  bool GetCropPending() const { return FCropPending; }
  TPixelGraphic* Picture() { return Image1->GetPixelGraphic(); }

  // ---- command handlers
  void Open1Click(TObject* Sender);
  void Save1Click(TObject* Sender);
  void SaveAs1Click(TObject* Sender);
  void Close1Click(TObject* Sender);
  void Delete1Click(TObject* Sender);
  void Print1Click(TObject* Sender);
  void PrinterSetup1Click(TObject* Sender);
  void Undo1Click(TObject* Sender);
  void Copy1Click(TObject* Sender);
  void AsNewImage1Click(TObject* Sender);
  void IntoSelection1Click(TObject* Sender);
  void Toolbar1Click(TObject* Sender);
  void FullScreenPreview1Click(TObject* Sender);
  void FittoWindow1Click(TObject* Sender);
  void Flip1Click(TObject* Sender);
  void Mirror1Click(TObject* Sender);
  void Rotate1Click(TObject* Sender);
  void NegativeImage1Click(TObject* Sender);
  void Grayscale1Click(TObject* Sender);
  void AdjustBrightnessContratsSaturation1Click(TObject* Sender);
  void Resize1Click(TObject* Sender);
  void SelectArea1Click(TObject* Sender);
  void Crop1Click(TObject* Sender);
  void Screen1Click(TObject* Sender);
  void Tile1Click(TObject* Sender);
  void Center1Click(TObject* Sender);

  // ---- events
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormActivate(TObject* Sender);
  void FormShow(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void Edit1Click(TObject* Sender);
  void Image2Click(TObject* Sender);
  void PopupMenu1Popup(TObject* Sender);
  void Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Image1SelectionMade(TObject* Sender);

  // Saves the image as FileName (the writer follows the extension); true when it was written.
  bool SaveImageAs(const std::string& FileName);

  void WndProc(TMessage& Message) override;

private:
  void BuildMenus();
  void BuildPopupMenus();
  void SaveUndo();
  // Save As (in LastDir, or in Folder); true when the image was written.
  bool SaveAsDialog();
  bool SaveAsDialog(const std::string& Folder);
  // Save; true when the image was written (or needed no writing).
  bool SaveDocument();
  void RunFilter(TPreviewFilterDialog* Dialog);
  void SetWallpaper(bool Tile);
  void ApplyZoomFactor(double Factor);
  // A copy of the image part inside the selection rectangle, clipped to the image.
  std::unique_ptr<TPixelGraphic> SelectionCopy();
  bool IsUntitled() const;
  void UpdateRecentFiles();
  void OpenFile(const std::string& FileName, bool ShowWhileReading, std::unique_ptr<TPGImageLoad> Load = nullptr);
  void SizeToImage();
  // Sizes the window to its image; an opened file is also fitted when large and the preference
  // asks, and handed to the shell's recent documents.
  void LayOutImage();

  bool FCropPending = false;
  std::string FTempFile;
  bool FModified = false;
  bool FSelectMode = false;
  bool FUndoAvailable = false;
  bool FDeleted = false;
  bool FLayoutPending = false;  // sized to the image when the window shows
  bool FFitPending = false;     // an opened file, fitted when large and the preference asks
  SIZE FReadingSize{0, 0};      // the size of a picture still being read
  std::unique_ptr<TPixelGraphic> FUndo;
  int FZoomSteps[19] = {};
  int FCurrentZoom = 100;
  RECT FSelectionRect{0, 0, 0, 0};
  std::string FDocumentName;
  std::string FRecentDocument;  // goes to the shell's recent documents once the image is shown
};

// Resamples the source rectangle into the destination rectangle (both inclusive, 24-bit
// images) by bilinear weights of the four neighbouring source pixels.
void ResampleBilinear(TPixelGraphic* Source, TPixelGraphic* Dest, int DestBottom, int DestRight, int DestTop,
                      int DestLeft, int SourceBottom, int SourceRight, int SourceTop, int SourceLeft);
// Red, green and blue of a 0x00BBGGRR colour.
void SplitColor(TColor Color, int& Red, int& Green, int& Blue);
