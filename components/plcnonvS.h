// Non-visual components: TPLCSysInfo publishes the system information as read-only properties.
#pragma once
#include <memory>
#include <string>

#include "components/plcclass.h"
#include "components/plcsysin.h"

class TPLCSysInfo : public TPLCComponent {
public:
  explicit TPLCSysInfo(TComponent* AOwner);

  TStringList* GetAllFonts();  // the installed font families, sorted
  int GetBuildNumber() const { return PLCGetBuildNumber(); }
  std::string GetComputername() const { return PLCGetComputerName(); }
  std::string GetCurrentUser() const { return PLCGetUserName(); }
  // Read once, when the component is made.
  TStringList* GetEnvironment() const { return environment_.get(); }
  std::string GetFreeGdiRes() const { return Percent(PLCGetFreeResources(1)); }
  std::string GetFreeSysRes() const { return Percent(PLCGetFreeResources(0)); }
  std::string GetFreeUsrRes() const { return Percent(PLCGetFreeResources(2)); }
  std::string GetMemoryLoaded() const { return Percent(PLCMemoryLoad()); }
  int GetMemPhysTotal() const { return PLCMemoryKB(mfPhysTotal); }
  int GetMemPhysFree() const { return PLCMemoryKB(mfPhysFree); }
  int GetMemPageTotal() const { return PLCMemoryKB(mfPageTotal); }
  int GetMemPageFree() const { return PLCMemoryKB(mfPageFree); }
  int GetMemVirtTotal() const { return PLCMemoryKB(mfVirtTotal); }
  int GetMemVirtFree() const { return PLCMemoryKB(mfVirtFree); }
  std::string GetPlatform() const { return PLCGetPlatformName(); }
  uint8_t GetProcessorNumber() const { return uint8_t(std::min(PLCGetProcessorCount(), 255)); }
  std::string GetProcessorType() const { return PLCGetProcessorName(); }
  std::string GetRegisteredCompany() const { return PLCGetRegisteredOrganization(); }
  std::string GetRegisteredOwner() const { return PLCGetRegisteredOwner(); }
  int GetScreenSaverDelay() const { return PLCGetScreenSaverDelay(); }
  std::string GetTempPath() const { return PLCGetTempPath(); }
  std::string GetVersionWIN() const { return PLCGetWindowsVersion(); }
  std::string GetWinPath() const { return PLCPathPrefixDir(ppWindows, false); }
  std::string GetWinSysPath() const { return PLCPathPrefixDir(ppSystem, false); }

  // "%d %%" of a value kept to 7 bits.
  static std::string Percent(int Value);

private:
  std::unique_ptr<TStringList> environment_;
  std::unique_ptr<TStringList> fonts_;
};
