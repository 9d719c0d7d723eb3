/*
 * Connects actions to the controls that present them, through link objects registered on both
 * sides. A changed property is first offered to each link, then stored in the action, and then
 * announced through Change. A control link passes the value on only while its control still shows
 * the action's old value, so a control that was customised keeps its own setting. Either side may
 * be destroyed first, because both destructors undo the registration.
 */
#include "framework/ActnList.h"

#include <algorithm>

#include "framework/Controls.h"

// ---- TBasicActionLink ----

TBasicActionLink::~TBasicActionLink() { SetAction(nullptr); }

void TBasicActionLink::SetAction(TBasicAction* Value) {
  // Also prevents a link from being listed twice in the same action, which would tell it about
  // each change twice.
  if (FAction == Value) return;
  if (FAction) {
    auto& links = FAction->FLinks;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  FAction = Value;
  if (FAction) FAction->FLinks.push_back(this);
}

bool TBasicActionLink::Execute() { return FAction && FAction->Execute(); }

void TBasicActionLink::Change() {
  if (OnChange) OnChange(FAction);
}

// ---- TBasicAction ----

TBasicAction::~TBasicAction() {
  // The links outlive the action: they are left without one.
  while (!FLinks.empty()) FLinks.back()->SetAction(nullptr);
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

// The loop runs over a copy of the list, so a link added meanwhile is not told in this round. The
// action's own OnChange comes last.
void TBasicAction::Change() {
  // A link may go away while it is told.
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(FLinks))
    if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->Change();
  if (OnChange) OnChange(this);
}

// ---- TCustomAction ----

namespace {

// Hands a new value to the action's links (while their clients still show the old one), then
// stores it; false when the value is unchanged.
template <class T, class Tell>
bool ChangeValue(TBasicAction* Action, T& Field, const T& Value, Tell tell) {
  if (Field == Value) return false;
  // The value must be stored after this loop, since control links compare their control with the
  // action's current value. When "Open" becomes "Save", a control showing "Open" follows, while
  // one renamed to "Go" is left alone.
  for (int i = 0; i < Action->GetLinkCount(); ++i)
    if (auto* link = dynamic_cast<TActionLink*>(Action->GetLink(i))) tell(link);
  Field = Value;
  return true;
}

}  // namespace

// A disabled action answers false without calling its handler.
bool TCustomAction::Execute() { return FEnabled && TBasicAction::Execute(); }

void TCustomAction::SetCaption(const std::string& Value) {
  if (ChangeValue(this, FCaption, Value, [&](TActionLink* l) { l->SetCaption(Value); })) Change();
}

void TCustomAction::SetChecked(bool Value) {
  if (ChangeValue(this, FChecked, Value, [&](TActionLink* l) { l->SetChecked(Value); })) Change();
}

void TCustomAction::SetEnabled(bool Value) {
  if (ChangeValue(this, FEnabled, Value, [&](TActionLink* l) { l->SetEnabled(Value); })) Change();
}

void TCustomAction::SetHint(const std::string& Value) {
  if (ChangeValue(this, FHint, Value, [&](TActionLink* l) { l->SetHint(Value); })) Change();
}

void TCustomAction::SetImageIndex(int Value) {
  if (ChangeValue(this, FImageIndex, Value, [&](TActionLink* l) { l->SetImageIndex(Value); })) Change();
}

void TCustomAction::SetVisible(bool Value) {
  if (ChangeValue(this, FVisible, Value, [&](TActionLink* l) { l->SetVisible(Value); })) Change();
}

// ---- TControlActionLink ----

TControlActionLink::TControlActionLink(TControl* AClient) : TActionLink(AClient), FControl(AClient) {}

// The inherited test comes first, so Custom() is consulted only when that passes.
bool TControlActionLink::IsCaptionLinked() const {
  return TActionLink::IsCaptionLinked() && FControl->GetCaption() == Custom()->GetCaption();
}
// The comparison is by value, so a control can fall back into step. Say the control was disabled
// by hand while the action is enabled: disabling the action changes nothing on it, but both are
// now false, and enabling the action again also enables the control.
bool TControlActionLink::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && FControl->GetEnabled() == Custom()->GetEnabled();
}
bool TControlActionLink::IsHintLinked() const {
  return TActionLink::IsHintLinked() && FControl->GetHint() == Custom()->GetHint();
}
bool TControlActionLink::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && FControl->GetVisible() == Custom()->GetVisible();
}
void TControlActionLink::SetCaption(const std::string& Value) {
  if (IsCaptionLinked()) FControl->SetCaption(Value);
}
void TControlActionLink::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FControl->SetEnabled(Value);
}
void TControlActionLink::SetHint(const std::string& Value) {
  if (IsHintLinked()) FControl->SetHint(Value);
}
void TControlActionLink::SetVisible(bool Value) {
  if (IsVisibleLinked()) FControl->SetVisible(Value);
}

// With CheckDefaults only properties still at their defaults are taken: an empty caption or hint,
// and true for enabled and visible. A control captioned "Go" keeps its caption but is still
// disabled by a disabled action. Without CheckDefaults all four are overwritten.
void TakeActionDefaults(TControl* Control, TCustomAction* Action, bool CheckDefaults) {
  if (!Control || !Action) return;
  if (!CheckDefaults || Control->GetCaption().empty()) Control->SetCaption(Action->GetCaption());
  if (!CheckDefaults || Control->GetEnabled()) Control->SetEnabled(Action->GetEnabled());
  if (!CheckDefaults || Control->GetHint().empty()) Control->SetHint(Action->GetHint());
  if (!CheckDefaults || Control->GetVisible()) Control->SetVisible(Action->GetVisible());
}
