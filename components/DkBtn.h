// Push buttons preset as a dialog's OK button (default, closes with mrOk) and Cancel button
// (answers Escape, closes with mrCancel).
#pragma once
#include "framework/StdCtrls.h"

class TDkOkButton : public TButton {
public:
  explicit TDkOkButton(TComponent* AOwner) : TButton(AOwner) {
    SetCaption("OK");
    SetDefault(true);
    SetModalResult(mrOk);
  }
};

class TDkCancelButton : public TButton {
public:
  explicit TDkCancelButton(TComponent* AOwner) : TButton(AOwner) {
    SetCaption("Cancel");
    SetCancel(true);
    SetModalResult(mrCancel);
  }
};
