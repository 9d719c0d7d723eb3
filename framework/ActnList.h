// Actions: one command with its caption, checked and enabled state, hint, image and visibility,
// shared by the controls linked to it. A change of the action reaches every link; a control
// follows each value only while its own value is the action's.
#pragma once
#include <string>
#include <vector>

#include "framework/Classes.h"

class TBasicAction;
class TControl;

// The tie between a client and an action: the action tells its links when it changed, and a
// link runs the action for its client.
class TBasicActionLink : public TObject {
public:
  explicit TBasicActionLink(TObject* AClient) : FClient(AClient) {}
  ~TBasicActionLink() override;
  TBasicActionLink(const TBasicActionLink&) = delete;
  TBasicActionLink& operator=(const TBasicActionLink&) = delete;

  TBasicAction* GetAction() const { return FAction; }
  void SetAction(TBasicAction* Value);
  TObject* GetClient() const { return FClient; }
  // Runs the action; false when nothing ran.
  virtual bool Execute();
  // Fires with the action as Sender when it changed.
  TNotifyEvent OnChange;

protected:
  friend class TBasicAction;
  virtual void Change();

private:
  TBasicAction* FAction = nullptr;
  TObject* FClient;
};

class TBasicAction : public TComponent {
public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
  ~TBasicAction() override;
  // Fires OnExecute; false when there is none.
  virtual bool Execute();
  int GetLinkCount() const { return int(FLinks.size()); }
  TBasicActionLink* GetLink(int Index) const { return FLinks.at(size_t(Index)); }

  TNotifyEvent OnExecute;
  TNotifyEvent OnChange;

protected:
  // Tells every link, then fires OnChange.
  void Change();

private:
  friend class TBasicActionLink;
  std::vector<TBasicActionLink*> FLinks;
};

class TCustomAction : public TBasicAction {
public:
  using TBasicAction::TBasicAction;
  // A disabled action does not run.
  bool Execute() override;

  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& Value);
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);

private:
  std::string FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  std::string FHint;
  int FImageIndex = -1;
  bool FVisible = true;
};

class TAction : public TCustomAction {
public:
  using TCustomAction::TCustomAction;
};

// A link whose client shows the values of a TCustomAction. The action hands each new value to
// its links before it takes it, so "linked" means the client still shows the old one.
class TActionLink : public TBasicActionLink {
public:
  using TBasicActionLink::TBasicActionLink;
  virtual bool IsCaptionLinked() const { return Custom() != nullptr; }
  virtual bool IsCheckedLinked() const { return Custom() != nullptr; }
  virtual bool IsEnabledLinked() const { return Custom() != nullptr; }
  virtual bool IsHintLinked() const { return Custom() != nullptr; }
  virtual bool IsImageIndexLinked() const { return Custom() != nullptr; }
  virtual bool IsVisibleLinked() const { return Custom() != nullptr; }
  virtual void SetCaption(const std::string&) {}
  virtual void SetChecked(bool) {}
  virtual void SetEnabled(bool) {}
  virtual void SetHint(const std::string&) {}
  virtual void SetImageIndex(int) {}
  virtual void SetVisible(bool) {}

protected:
  TCustomAction* Custom() const { return dynamic_cast<TCustomAction*>(GetAction()); }
};

// The link of a control: caption, enabled state, hint and visibility.
class TControlActionLink : public TActionLink {
public:
  explicit TControlActionLink(TControl* AClient);
  bool IsCaptionLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHintLinked() const override;
  bool IsVisibleLinked() const override;
  void SetCaption(const std::string& Value) override;
  void SetEnabled(bool Value) override;
  void SetHint(const std::string& Value) override;
  void SetVisible(bool Value) override;

protected:
  TControl* Control() const { return FControl; }

private:
  TControl* FControl;
};

// What a control takes from its action when it is linked (CheckDefaults: only where the
// control still has its default value) or when the action changed.
void TakeActionDefaults(TControl* Control, TCustomAction* Action, bool CheckDefaults);
