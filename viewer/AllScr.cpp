/*
 * Fills the screen with one picture on black until a click or Escape, all of which end in
 * FormClick, closes the form.
 */
#include "viewer/AllScr.h"
#include "framework/FormsVisual.h"

TAllScrFrm* AllScrFrm = nullptr;

TAllScrFrm::TAllScrFrm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetColor(clBlack);
  SetWindowState(wsMaximized);
  SetBounds(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  // Without key preview a focused child would take Escape before the form's OnKeyDown saw it.
  SetKeyPreview(true);
  Image1 = new TPGImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetAlign(alClient);
  Image1->SetBorderStyle(bsNone);
  Image1->SetColor(clBlack);
  Image1->SetPicBoxColor(clBlack);
  Image1->SetStretch(sShrinkKAR);
  Image1->SetCenter(true);
  Image1->SetZoomFactor(1.0);
  OnClick = [this](TObject* S) { FormClick(S); };
  Image1->OnClick = [this](TObject* S) { FormClick(S); };
  Image1->PicBoxOnClick() = [this](TObject* S) { FormClick(S); };
  OnKeyDown = [this](TObject* S, WORD& Key, TShiftState) {
    if (Key == VK_ESCAPE) FormClick(S);
  };
}

void TAllScrFrm::FormClick(TObject*) {
  // A modal showing ends through its result; otherwise the window is closed directly.
  if (IsModal()) SetModalResult(mrCancel);
  else Close();
}
