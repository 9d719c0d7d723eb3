// The single-instance guard: a named system semaphore marks a running copy of the program.
#pragma once
#include <string>

#include "framework/Classes.h"

class TLimitMe : public TComponent {
public:
  explicit TLimitMe(TComponent* AOwner);

  // Name of the semaphore (at most 256 characters are used).
  const std::string& GetBija() const { return FBija; }
  void SetBija(const std::string& Value) { FBija = Value; }
  // Whether a second instance ends itself.
  bool GetTerminate() const { return FTerminate; }
  void SetTerminate(bool Value) { FTerminate = Value; }
  // Called in a second instance before it ends.
  TNotifyEvent BeforeTerminate;

  // True when another instance holds the semaphore. The first instance keeps its handle open for
  // the life of the process, which keeps the name alive; a second instance calls BeforeTerminate
  // and ends the application when Terminate is set and a handler is assigned.
  bool DoIExist();

private:
  std::string FBija = "Aum";
  bool FTerminate = true;
};
