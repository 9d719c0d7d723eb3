/*
 * Tells a second copy by whether creating a named semaphore finds it existing.
 */
#include "viewer/LimitMe.h"

#include <windows.h>

#include "framework/Forms.h"

TLimitMe::TLimitMe(TComponent* AOwner) : TComponent(AOwner) {}

bool TLimitMe::DoIExist() {
  const std::string name = FBija.substr(0, 256);
  HANDLE h = CreateSemaphoreA(nullptr, 0, 1, name.c_str());
  // A semaphore that cannot be created also counts as no other copy.
  if (!h || GetLastError() != ERROR_ALREADY_EXISTS) return false;  // ours stays open till the end
  CloseHandle(h);
  if (FTerminate && BeforeTerminate) {
    BeforeTerminate(this);
    Application->Terminate();
  }
  return true;
}
