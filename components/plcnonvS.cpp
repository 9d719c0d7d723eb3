/*
 * Lists fonts and printers, hands stored settings to the application objects and stops a second
 * start of the program. The last two act in Loaded, when the properties have their final values,
 * and change nothing at design time. The second start finds the first through a window property:
 * the first copy marks its main window with a number made from the program's file name, and a
 * later one searches the top-level windows for that number, activates the match and ends itself.
 */
#include "components/plcnonvS.h"

#include <winspool.h>

#include <algorithm>
#include <vector>

#include "framework/FormsVisual.h"
#include "framework/SysUtils.h"

namespace {

int CALLBACK AddFamily(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM list) {
  auto* l = reinterpret_cast<TStringList*>(list);
  int index;
  // A family is reported once for each character set it supports, so repeats are dropped here.
  // Find needs a sorted list, which GetAllFonts sets up beforehand.
  if (!l->Find(lf->lfFaceName, index)) l->Add(lf->lfFaceName);
  return 1;
}

// The names of the local and connected printers; none when the spooler answers nothing.
void AddPrinters(TStringList* List) {
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  // This call has no buffer and serves to learn the size in bytes. The names in the records point
  // into the same buffer, so they are added while it is alive.
  EnumPrintersA(flags, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed == 0) return;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) return;
  const auto* info = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pPrinterName) List->Add(info[i].pPrinterName);
}

}  // namespace

TPLCSysInfo::TPLCSysInfo(TComponent* AOwner)
    : TPLCComponent(AOwner), environment_(std::make_unique<TStringList>()),
      fonts_(std::make_unique<TStringList>()), printers_(std::make_unique<TStringList>()) {
  PLCGetEnvironment(environment_.get());
}

TStringList* TPLCSysInfo::GetAllPrinters() {
  // The list is refilled on each call and stays owned by the component, so a pointer from an
  // earlier call shows the new contents.
  printers_->Clear();
  printers_->SetSorted(true);
  AddPrinters(printers_.get());
  return printers_.get();
}

// Masking does not clamp: 100 stays 100, but 130 becomes 2.
std::string TPLCSysInfo::Percent(int Value) { return FmtStr("%d %%", Value & 0x7F); }

TStringList* TPLCSysInfo::GetAllFonts() {
  fonts_->Clear();
  fonts_->SetSorted(true);
  HDC dc = GetDC(nullptr);
  LOGFONTA lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExA(dc, &lf, AddFamily, reinterpret_cast<LPARAM>(fonts_.get()), 0);
  ReleaseDC(nullptr, dc);
  return fonts_.get();
}


namespace {

int gOneInstanceCount = 0;

constexpr const char* kInstanceProp = "PLCInstanceOf";

// A number for the program's file name, the same in every copy of the program wherever it was
// started from: the instance mutex is named by the file name too.
HANDLE ProgramMark() {
  const std::string name = AnsiUpperCase(ExtractFileName(ParamStr(0)));
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  // A window without the property answers null, so a mark of 0 would match every unmarked window;
  // setting the lowest bit rules that out.
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h | 1));
}

struct FindState {
  HANDLE mark;
  DWORD self;
  HWND found;
};

BOOL CALLBACK FindMarked(HWND wnd, LPARAM param) {
  auto* st = reinterpret_cast<FindState*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  // This process's own windows are passed over, and FALSE ends the enumeration at the first match.
  if (pid != st->self && GetPropA(wnd, kInstanceProp) == st->mark) {
    st->found = wnd;
    return FALSE;
  }
  return TRUE;
}

void HaltProcess() { ExitProcess(0); }

}  // namespace

std::string PLCFillString(int Count, char Ch) { return Count > 0 ? std::string(size_t(Count), Ch) : ""; }

// ---- application control --------------------------------------------------------------------

TPLCApplicationCtrl::TPLCApplicationCtrl(TComponent* AOwner)
    : TPLCComponent(AOwner), HelpFile(Application->GetHelpFile()), ShowHint(Application->ShowHint),
      HintColor(Application->HintColor), HintPause(Application->HintPause),
      HintShortPause(Application->HintShortPause), HintHidePause(Application->HintHidePause),
      UpdateFormatSettings(Application->UpdateFormatSettings), icon_(std::make_unique<TIcon>()) {
  // A copy, so that the handle kept here is not the one Application already holds.
  if (HICON icon = Application->GetIcon()) icon_->SetHandle(CopyIcon(icon));
}

void TPLCApplicationCtrl::SetLogName(const std::string& Value) {
  if (Value == logName_) return;
  logName_ = Value;
  // "app" becomes "app.LOG", while "app.txt" and an empty name stay as they are.
  if (!logName_.empty() && ExtractFileExt(logName_).empty()) logName_ += ".LOG";
}

void TPLCApplicationCtrl::Loaded() {
  TPLCComponent::Loaded();
  if (GetComponentState().Contains(csDesigning)) return;
  TPLCApplication* app = PLCApplication;
  app->Options = Options;
  app->Company = Company;
  app->Version = Version;
  app->DlgEffectDelay = DlgEffectDelay;
  app->SetLogPrefix(LogPrefix);
  app->SetLogName(logName_);
  app->LogMaxSize = LogMaxsize;
  app->LogMaxAction = LogMaxAction;
  TPLCIniCtrl* ini = app->GetIniCtrl();
  ini->SetIniFile(IniFile);
  ini->SetRegPath(RegPath);
  ini->SetIniPrefix(IniPrefix);
  ini->SetRegRoot(RegRoot);
  ini->SetTarget(IniTarget);
  // The handler captures app and not this, so it does not depend on this component's lifetime.
  if (Options.Contains(aoLogException) || OnException)
    Application->OnException = [app](TObject* Sender, const Exception& E) {
      app->HandleException(Sender, E);
    };
  if (OnException) app->OnException = OnException;
  if (OnMaxLogSize) app->OnMaxLogSize = OnMaxLogSize;
  // A help file that is not there is looked for by name.
  Application->SetHelpFile(FileExists(HelpFile) ? HelpFile : ExtractFileName(Application->GetHelpFile()));
  // The handle is released from icon_ before icon_ is destroyed, so the icon now used by
  // Application is not freed with it. From here on GetIcon answers null.
  if (icon_ && !icon_->GetEmpty()) Application->SetIcon(icon_->ReleaseHandle());
  icon_.reset();
  Application->ShowHint = ShowHint;
  if (!Title.empty()) Application->SetTitle(Title);
  Application->HintPause = HintPause;
  Application->HintColor = HintColor;
  Application->HintShortPause = HintShortPause;
  Application->HintHidePause = HintHidePause;
  Application->UpdateFormatSettings = UpdateFormatSettings;
  if (OnHint) ApplicationOnHint() = OnHint;
  if (OnShowHint) Application->OnShowHint = OnShowHint;
  if (OnActivate) Application->OnActivate = OnActivate;
  if (OnDeactivate) Application->OnDeactivate = OnDeactivate;
  if (OnMessage) Application->OnMessage = OnMessage;
  if (OnHelp) Application->OnHelp = OnHelp;
  if (OnIdle) Application->OnIdle = OnIdle;
  if (OnRestore) Application->OnRestore = OnRestore;
  if (OnMinimize) Application->OnMinimize = OnMinimize;
}

// ---- single instance ------------------------------------------------------------------------

void (*TPLCOneInstance::Halt)() = HaltProcess;

TPLCOneInstance::TPLCOneInstance(TComponent* AOwner) : TPLCComponent(AOwner) {
  // Throwing before the count is raised keeps it right, because the destructor does not run for an
  // object whose constructor threw.
  if (gOneInstanceCount >= 1) throw PLCEOneInstError("TPLCOneInstance", 1);
  ++gOneInstanceCount;
}

TPLCOneInstance::~TPLCOneInstance() { --gOneInstanceCount; }

void TPLCOneInstance::Loaded() {
  TPLCComponent::Loaded();
  if (GetComponentState().Contains(csDesigning) || !Enabled) return;
  TPLCApplication* app = PLCApplication;
  if (!app->GetPrevInstance()) {
    // The first copy: mark its main window so that a later start finds it.
    if (auto* form = dynamic_cast<TCustomForm*>(GetOwner())) PLCMarkInstanceWindow(form->GetHandle());
    return;
  }
  // Stays true after a custom handler, whatever it did: the process then ends below.
  bool handedOver = true;
  switch (Mode) {
    case oiActivateOnly:
      handedOver = PLCActivatePrevInstance();
      break;
    case oiDefaultMessage:
      MessageBoxA(nullptr, ("\"" + Application->GetTitle() + "\" was already started...").c_str(),
                  Application->GetTitle().c_str(), MB_OK | MB_ICONINFORMATION);
      handedOver = PLCActivatePrevInstance();
      break;
    case oiCustom:
      if (OnCustom) OnCustom(this);
      else handedOver = PLCActivatePrevInstance();
      break;
  }
  // A copy whose window never showed (it hangs or is ending) gets no new start lost to it: this
  // one runs in its place.
  if (!handedOver) {
    if (auto* form = dynamic_cast<TCustomForm*>(GetOwner())) PLCMarkInstanceWindow(form->GetHandle());
    return;
  }
  // The default Halt ends the process at once. A replacement may return, and then Terminate has
  // already asked the application to stop.
  Application->Terminate();
  Halt();
}

void PLCMarkInstanceWindow(HWND Wnd) {
  if (Wnd) SetPropA(Wnd, kInstanceProp, ProgramMark());
}

HWND PLCFindPrevInstanceWindow() {
  FindState st{ProgramMark(), GetCurrentProcessId(), nullptr};
  EnumWindows(FindMarked, reinterpret_cast<LPARAM>(&st));
  return st.found;
}

bool PLCActivatePrevInstance() {
  if (!PLCApplication->GetPrevInstance()) return false;
  // The running copy may still be starting: its window is marked once its form exists.
  HWND wnd = nullptr;
  // The search comes before the time check, so a wait of 0 still makes one try. The unsigned
  // difference stays right when the tick counter wraps round to 0.
  for (DWORD start = GetTickCount(); !(wnd = PLCFindPrevInstanceWindow()) && GetTickCount() - start < PLCPrevInstanceWait;)
    Sleep(50);
  if (!wnd) return false;
  if (IsIconic(wnd)) ShowWindow(wnd, SW_RESTORE);
  else BringWindowToTop(wnd);
  // A process that is starting may give the foreground to the copy it activates.
  SetForegroundWindow(wnd);
  return true;
}
