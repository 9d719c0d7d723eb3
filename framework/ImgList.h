// Image lists: many images of one size kept in one system image list (comctl32), with masks,
// added from bitmap strips and drawn transparently. Users who must follow changes of a list
// register a change link.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "framework/Classes.h"
#include "framework/Graphics.h"

class TCustomImageList;

// Tells its owner when the image list it is registered with changed.
class TChangeLink : public TObject {
public:
  TChangeLink() = default;
  ~TChangeLink() override;
  TCustomImageList* GetSender() const { return FSender; }
  void SetSender(TCustomImageList* Value) { FSender = Value; }
  virtual void Change();
  TNotifyEvent OnChange;

private:
  TCustomImageList* FSender = nullptr;
};

class TCustomImageList : public TComponent {
public:
  explicit TCustomImageList(TComponent* AOwner);
  // A list of images Width by Height pixels.
  TCustomImageList(int Width, int Height, TComponent* AOwner = nullptr);
  ~TCustomImageList() override;

  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  // A new size empties the list.
  void SetWidth(int Value) { SetSize(Value, FHeight); }
  void SetHeight(int Value) { SetSize(FWidth, Value); }
  void SetSize(int Width, int Height);
  int GetCount() const;
  // The system image list, made on first use.
  HIMAGELIST GetHandle();
  // Takes a list made elsewhere (its size becomes the list's); the old one is freed unless
  // shared. With ShareImages the list is never destroyed here (the system's own lists).
  void SetHandle(HIMAGELIST Value);
  bool GetShareImages() const { return FShareImages; }
  void SetShareImages(bool Value) { FShareImages = Value; }
  bool HandleAllocated() const { return FHandle != nullptr; }
  TColor GetBkColor() const { return FBkColor; }
  void SetBkColor(TColor Value);

  // Adds every image of a strip (Image's width / Width images, at least one); Mask (1 bit,
  // white = transparent) may be null. Answers the index of the first image added.
  // EInvalidOperation "Invalid image size" when Image is smaller than one image.
  int Add(TBitmap* Image, TBitmap* Mask);
  // The same, transparent where Image has MaskColor.
  int AddMasked(TBitmap* Image, TColor MaskColor);
  // Replaces image Index by the first image of Image; EInvalidOperation "Unable to Replace
  // Image" when the system list refuses.
  void Replace(int Index, TBitmap* Image, TBitmap* Mask);
  void ReplaceMasked(int Index, TBitmap* Image, TColor MaskColor);
  void Delete(int Index);
  void Clear();
  // Draws image Index transparently at X, Y of the canvas (nothing for an index out of range).
  void Draw(TCanvas* Canvas, int X, int Y, int Index);
  void Draw(HDC DC, int X, int Y, int Index, UINT Style = ILD_TRANSPARENT);
  // Copies image Index into Image (resized to one image) drawn over its current colour.
  void GetBitmap(int Index, TBitmap* Image);

  void RegisterChanges(TChangeLink* Value);
  void UnRegisterChanges(TChangeLink* Value);
  // Starts and ends a batch of changes: OnChange and the links fire once at the end.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  TNotifyEvent OnChange;

protected:
  virtual void Change();
  void CheckIndex(int Index) const;

private:
  HIMAGELIST CreateList();
  // A bitmap of the list's depth holding the image's pixels; DeleteObject when done.
  static HBITMAP DeviceCopy(TBitmap* Image);
  static HBITMAP MaskCopy(TBitmap* Mask);
  void FreeHandle();

  HIMAGELIST FHandle = nullptr;
  bool FShareImages = false;
  int FWidth = 16, FHeight = 16;
  TColor FBkColor = clNone;
  int FUpdateCount = 0;
  bool FChanged = false;
  std::vector<TChangeLink*> FClients;
};

class TImageList : public TCustomImageList {
public:
  using TCustomImageList::TCustomImageList;
};
