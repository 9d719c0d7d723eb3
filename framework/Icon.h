// Icons as graphics: one icon handle, loaded from an .ico file (the image nearest the system's
// icon size) or taken over from a handle, and drawn at any size.
#pragma once
#include "framework/Graphics.h"

class TIcon : public TGraphic {
public:
  TIcon() = default;
  ~TIcon() override;
  void Assign(TPersistent* Source) override;
  void Draw(TCanvas* ACanvas, const RECT& Rect) override;
  bool GetEmpty() const override { return handle_ == nullptr; }
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  // An icon's size comes from its image.
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  // An .ico file image; EInvalidGraphic when it is none.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;  // EInvalidGraphicOperation: not kept as a file
  void LoadFromClipboardFormat(uint16_t Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(uint16_t& Format, HANDLE& Data, HPALETTE& Palette) override;

  HICON GetHandle() const { return handle_; }
  // Takes ownership of Value.
  void SetHandle(HICON Value);
  // Gives the handle up to the caller.
  HICON ReleaseHandle();

private:
  HICON handle_ = nullptr;
  int width_ = 0, height_ = 0;
};
