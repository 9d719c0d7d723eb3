#include "framework/ExtCtrls.h"
#include "framework/Forms.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  // A timer's window only receives its own ticks: a message-only window, made at a fraction of
  // the cost of a hidden top-level one (programs make a dozen timers before their window shows).
  window_ = AllocateMessageHWnd([this](TMessage& m) {
    if (m.Msg != WM_TIMER) {
      m.Result = DefWindowProcA(window_, m.Msg, m.WParam, m.LParam);
      return;
    }
    try {
      Timer();
    } catch (...) {
      Application->HandleException(this);
    }
  });
  UpdateTimer();
}

TTimer::~TTimer() { StartDestruction(); }

void TTimer::BeforeDestruction() {
  TComponent::BeforeDestruction();
  enabled_ = false;
  if (!window_) return;
  KillTimer(window_, 1);
  DeallocateHWnd(window_);
  window_ = nullptr;
}

void TTimer::UpdateTimer() {
  if (!window_) return;
  KillTimer(window_, 1);
  if (enabled_ && interval_ != 0 && !SetTimer(window_, 1, interval_, nullptr))
    throw EOutOfResources("Not enough timers available");
}

void TTimer::SetEnabled(bool Value) {
  if (Value == enabled_) return;
  enabled_ = Value;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned Value) {
  if (Value == interval_) return;
  interval_ = Value;
  UpdateTimer();
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

void TTimer::Loaded() {
  TComponent::Loaded();
  UpdateTimer();
}
