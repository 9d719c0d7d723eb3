// The full-screen preview: a borderless black form over the whole screen with one view control;
// a click or Escape closes it. The viewer and the browser load its image before showing it.
#pragma once
#include "framework/Forms.h"
#include "imaging/PGImage.h"
#include "framework/FormsVisual.h"

class TAllScrFrm : public TForm {
public:
  explicit TAllScrFrm(TComponent* AOwner);
  TPGImage* Image1;
  void FormClick(TObject* Sender);
};

extern TAllScrFrm* AllScrFrm;
