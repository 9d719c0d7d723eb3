// A panel that holds a dialog's OK, Cancel and Help buttons and keeps them arranged along its
// edge: in a row at the right end (top and bottom alignment) or in a column (left and right).
#pragma once
#include <string>

#include "framework/ExtCtrlsVisual.h"
#include "framework/StdCtrls.h"

class TFmDialogButtons : public TCustomPanel {
public:
  // Button indexes of the indexed properties.
  static constexpr int btnOk = 1, btnCancel = 2, btnHelp = 3;

  explicit TFmDialogButtons(TComponent* AOwner);

  virtual void ArrangeButtons();
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  virtual TAlign GetAlign() const { return TControl::GetAlign(); }
  virtual void SetAlign(TAlign Value);
  // Index 1 OK, 2 Cancel, 3 Help; other indexes read as empty or false and write nothing.
  using TControl::GetCaption;
  using TControl::SetCaption;
  virtual std::string GetCaption(int Index) const;
  virtual void SetCaption(int Index, const std::string& Text);
  virtual bool GetEnable(int Index) const;
  virtual void SetEnable(int Index, bool Value);
  bool GetShowDivider() const { return FShowDivider; }
  virtual void SetShowDivider(bool Value);
  virtual bool GetShowButton(int Index) const;
  virtual void SetShowButton(int Index, bool Value);

  std::string GetCaptionOk() const { return GetCaption(btnOk); }
  void SetCaptionOk(const std::string& V) { SetCaption(btnOk, V); }
  std::string GetCaptionCancel() const { return GetCaption(btnCancel); }
  void SetCaptionCancel(const std::string& V) { SetCaption(btnCancel, V); }
  std::string GetCaptionHelp() const { return GetCaption(btnHelp); }
  void SetCaptionHelp(const std::string& V) { SetCaption(btnHelp, V); }
  bool GetEnableOk() const { return GetEnable(btnOk); }
  void SetEnableOk(bool V) { SetEnable(btnOk, V); }
  bool GetEnableCancel() const { return GetEnable(btnCancel); }
  void SetEnableCancel(bool V) { SetEnable(btnCancel, V); }
  bool GetEnableHelp() const { return GetEnable(btnHelp); }
  void SetEnableHelp(bool V) { SetEnable(btnHelp, V); }
  bool GetShowOKButton() const { return GetShowButton(btnOk); }
  void SetShowOKButton(bool V) { SetShowButton(btnOk, V); }
  bool GetShowCancelButton() const { return GetShowButton(btnCancel); }
  void SetShowCancelButton(bool V) { SetShowButton(btnCancel, V); }
  bool GetShowHelpButton() const { return GetShowButton(btnHelp); }
  void SetShowHelpButton(bool V) { SetShowButton(btnHelp, V); }

  TButton* GetOkButton() const { return FOk; }
  TButton* GetCancelButton() const { return FCancel; }
  TButton* GetHelpButton() const { return FHelp; }

  TNotifyEvent OnClickOk;
  TNotifyEvent OnClickCancel;
  TNotifyEvent OnClickHelp;

protected:
  virtual void CreateButtons();
  virtual void ClickOk();
  virtual void ClickCancel();
  virtual void ClickHelp();
  void Loaded() override;
  void Resize() override;
  void Paint() override;

private:
  TButton* ButtonOf(int Index) const;

  TButton* FOk = nullptr;
  TButton* FCancel = nullptr;
  TButton* FHelp = nullptr;
  bool FShowDivider = false;
};
