// Non-visual controls of the extended set: the window timer.
#pragma once
#include "framework/Classes.h"

// Fires OnTimer every Interval milliseconds while Enabled and Interval > 0, through WM_TIMER
// of a hidden window of its own (so only under a message loop of the creating thread).
class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  void BeforeDestruction() override;  // the timer and its window go while Timer can still run
  bool GetEnabled() const { return enabled_; }
  void SetEnabled(bool Value);
  unsigned GetInterval() const { return interval_; }
  void SetInterval(unsigned Value);
  TNotifyEvent OnTimer;

protected:
  virtual void Timer();  // fires OnTimer
  void Loaded() override;

private:
  void UpdateTimer();  // EOutOfResources "Not enough timers available"
  HWND window_ = nullptr;
  unsigned interval_ = 1000;
  bool enabled_ = true;
};
