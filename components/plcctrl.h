// Bases of the library's controls and image-using components: a link to an image list of a
// container (list and image index, repaint on change), mouse enter and leave events, a change
// event naming the part of the bounds that changed, and transparency over a parent that paints
// its own background.
#pragma once
#include <functional>

#include "components/plccont.h"
#include "framework/Controls.h"

// Messages of the library, in the framework's component-message range.
constexpr UINT CM_PLCTRANSPARENTCHANGED = 0xB0CD;  // Transparent of a control changed
constexpr UINT CM_PLCBACKGROUNDCHANGED = 0xB0CE;   // the parent's background changed

// Parts of TPLCBaseControl's OnChange.
constexpr int pcSize = 1, pcPosition = 2;
using TPLCChangeEvent = std::function<void(TObject* Sender, int Part)>;

// An image list reference with its change link and indexes, shared by the bases below.
class TPLCImageLink {
public:
  TPLCImageLink(TComponent* Owner, std::function<void()> ListChanged);
  ~TPLCImageLink();
  TPLCCustomImageList* GetList() const { return list_; }
  // Leaves the old list, registers with the new one, asks for its free notice, tells the owner.
  void SetList(TPLCCustomImageList* Value);
  int GetListIndex() const { return listIndex_; }
  void SetListIndex(int Value);  // negative and unchanged values are ignored
  int GetImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value);
  // The owner's Notification: a removed list leaves no reference behind.
  void Removed(TComponent* AComponent);
  // A reference to a shared list is stored as its marker ("Internal"), others by name.
  bool StoredAsMarker() const { return PLCIsSharedList(list_); }

private:
  TComponent* owner_;
  std::function<void()> listChanged_;
  TPLCCustomImageList* list_ = nullptr;
  TPLCChangeLink link_;
  int listIndex_ = 0, imageIndex_ = 0;
};

class TPLCContainerComponent : public TPLCComponent {
public:
  explicit TPLCContainerComponent(TComponent* AOwner);
  TPLCImageLink& Images() { return images_; }
  TPLCCustomImageList* GetImageList() const { return images_.GetList(); }
  void SetImageList(TPLCCustomImageList* Value) { images_.SetList(Value); }
  virtual void ListChanged() {}
protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
private:
  TPLCImageLink images_;
};

class TPLCBaseControl : public TGraphicControl {
public:
  explicit TPLCBaseControl(TComponent* AOwner);
  TPLCImageLink& Images() { return images_; }
  TPLCCustomImageList* GetImageList() const { return images_.GetList(); }
  void SetImageList(TPLCCustomImageList* Value) { images_.SetList(Value); }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void WndProc(TMessage& Message) override;

  TPLCChangeEvent OnChange;
  TNotifyEvent OnMouseEnter, OnMouseExit;

  virtual void DoChange(int Part);
  virtual bool GetTransparentState() { return false; }
  virtual void ContentChanged();
  virtual bool CanPaint() { return true; }
  virtual void ListChanged() { ContentChanged(); }
  virtual void MouseEnter();
  virtual void MouseExit();

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TPLCImageLink images_;
};

class TPLCCustomControl;

// A graphic control that paints over its parent's own background when the parent supports it.
class TPLCBaseGraphicControl : public TPLCBaseControl {
public:
  explicit TPLCBaseGraphicControl(TComponent* AOwner);
  bool GetTransparent() const { return transparent_; }
  void SetTransparent(bool Value);
  bool GetTransparentState() override;
  void ContentChanged() override;
  void WndProc(TMessage& Message) override;
protected:
  void Paint() override;
private:
  bool transparent_ = true;
};

class TPLCCustomControl : public TCustomControl {
public:
  explicit TPLCCustomControl(TComponent* AOwner);
  TPLCImageLink& Images() { return images_; }
  TPLCCustomImageList* GetImageList() const { return images_.GetList(); }
  void SetImageList(TPLCCustomImageList* Value) { images_.SetList(Value); }
  bool GetTransparent() const { return transparent_; }
  void SetTransparent(bool Value);
  bool GetPaintingEnabled() const { return paintingEnabled_; }
  void SetPaintingEnabled(bool Value) { paintingEnabled_ = Value; }
  void WndProc(TMessage& Message) override;

  virtual bool IsTransparent() { return transparent_ && SupportsTransparency(); }
  virtual void PaintParentBackground();
  virtual void ContentChanged();
  virtual bool CanPaint() { return true; }
  virtual void ListChanged() { ContentChanged(); }
  virtual int GetBackgroundState() { return 0; }
  virtual bool SupportsTransparency() { return false; }
  // A transparent control's chance to paint the parent's background itself; false: fill.
  virtual bool AdjustOrigin(TCanvas* Canvas, const RECT& Rect, int Flags, POINT Origin) { return false; }
  virtual POINT GetClientOriginFor(POINT P) { return P; }

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TPLCImageLink images_;
  bool transparent_ = false;
  bool paintingEnabled_ = true;
};
