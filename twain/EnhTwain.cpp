// The scanner component: library binding, settings, engine and the notices of its transfers.
#include "twain/EnhTwain.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/FormsVisual.h"

namespace {

// Runs a form's scanning on top of the engine. Settings live in the component and CopySettings
// pushes them into the engine, so the engine can be dropped and remade without losing them. An
// engine joins the shared message hook when it is made and leaves it before it is freed. Transfers
// come back as window messages to a hidden window, where WndProc passes images to Capture and
// raises the cancel and failure events. The library count, the chosen source and the hook are
// shared by all components without locking, so the components belong on one thread.
const char kMaker[] = "Pelmora";

// Components holding the manager library; the shared entry point lives while any does.
int libraryUsers = 0;

// The source the user chose last in this run. Wine's manager keeps no choice (its default stays
// the first source it loaded), so every component opens the chosen source by its name.
std::string& SelectedSource() {
  // Empty until a selection succeeds; CopySettings uses it when a component has no preferred
  // source of its own.
  static std::string name;
  return name;
}

// One hook on the application's messages serves every engine; engines join and leave it in
// any order, by identity, and the handler that was there before comes back with the last.
struct TEngineHook {
  std::vector<std::pair<TTwain*, HWND>> engines;
  TMessageEvent previous;
  // Can stay true with no engines left, when another handler sits on top of ours and ours cannot
  // be taken out.
  bool installed = false;
};

TEngineHook& Hook() {
  static TEngineHook hook;
  return hook;
}

struct THookHandler {
  void operator()(MSG& Msg, bool& Handled) const {
    TEngineHook& hook = Hook();
    // A copy: a transfer may make or free engines.
    auto engines = hook.engines;
    Handled = false;
    for (auto& [engine, parent] : engines) {
      // The engine in the copy may have been freed by a handler that ran earlier in this loop, so
      // the live list is asked before the pointer is used.
      if (std::find(hook.engines.begin(), hook.engines.end(), std::make_pair(engine, parent)) ==
          hook.engines.end())
        continue;
      if (engine->ProcessEvent(Msg, parent)) {
        Handled = true;
        return;
      }
    }
    if (hook.previous) hook.previous(Msg, Handled);
  }
};

void JoinHook(TTwain* Engine, HWND Parent) {
  TEngineHook& hook = Hook();
  if (!hook.installed) {
    // Saved only on the first join: with our own handler stored as the previous one, it would call
    // itself without end.
    hook.previous = Application->OnMessage;
    Application->OnMessage = THookHandler{};
    hook.installed = true;
  }
  hook.engines.emplace_back(Engine, Parent);
}

void LeaveHook(TTwain* Engine) {
  TEngineHook& hook = Hook();
  std::erase_if(hook.engines, [&](const auto& e) { return e.first == Engine; });
  if (!hook.engines.empty() || !hook.installed) return;
  // Someone who chained after us keeps calling our handler, which now passes everything on.
  if (Application->OnMessage.target<THookHandler>()) {
    // Our handler is still the current one, so the previous can go back. Otherwise the hook stays
    // installed and a later JoinHook merely adds its engine to the list.
    Application->OnMessage = hook.previous;
    hook.previous = nullptr;
    hook.installed = false;
  }
}

}  // namespace

TEnhTwain::TEnhTwain(TComponent* AOwner)
    : TComponent(AOwner),
      sources_(std::make_unique<TStringList>()),
      manufacturer_(kMaker),
      productFamily_(kMaker),
      productName_(kMaker),
      picture_(std::make_unique<TBitmap>()) {
  // The error mode belongs to the whole process, so it is changed just around the load and put
  // back at once.
  UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  HMODULE lib = LoadLibraryA("TWAIN_32.DLL");
  SetErrorMode(oldMode);
  if (uintptr_t(lib) > 31) {
    // A library without this entry point is released and counts as absent: library_ stays null and
    // the queries answer NotSupported.
    if (auto entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(lib, "DSM_Entry")))) {
      library_ = lib;
      DSMEntry = entry;
      ++libraryUsers;
    } else {
      FreeLibrary(lib);
    }
  }
  window_ = AllocateHWnd([this](TMessage& M) { WndProc(M); });
}

TEnhTwain::~TEnhTwain() {
  // The engine closes its source and manager through DSMEntry, so it must go while the library is
  // still loaded. The window goes last because it may be the engine's parent.
  DestroyEngine();
  if (library_) {
    // The pointer leads into the library, so the last user clears it before letting the library
    // go.
    if (--libraryUsers == 0) DSMEntry = nullptr;
    FreeLibrary(library_);
  }
  DeallocateHWnd(window_);
}

void TEnhTwain::Loaded() {
  TComponent::Loaded();
  sourcesPending_ = library_ != nullptr;
}

TStrings* TEnhTwain::GetSourceNames() {
  if (sourcesPending_) RefreshSources();
  return sources_.get();
}

void TEnhTwain::CreateEngine() {
  if (engine_) return;
  // The last window found wins: the owning form, else the main form, else the hidden window.
  parent_ = window_;
  if (TCustomForm* main = GetMainForm()) parent_ = main->GetHandle();
  if (auto* form = dynamic_cast<TCustomForm*>(GetOwner())) parent_ = form->GetHandle();
  // The names are copied into the engine here, so changing them later has no effect until the
  // engine is remade. Minor numbers precede major ones: 6, 1 means protocol 1.6.
  engine_ = std::make_unique<TTwain>(parent_, productName_, productFamily_, manufacturer_,
                                     DG_CONTROL_IMAGE, 6, 1, "1.1", 1, 8, 1, 1);
  JoinHook(engine_.get(), parent_);
  CopySettings();
}

void TEnhTwain::CopySettings() {
  if (!engine_) return;
  TTwain& e = *engine_;
  e.PixelType = pixelType_;
  e.BitDepth = bitDepth_;
  e.BDReduction = bdReduction_;
  e.LightPath = lightPath_;
  e.Orientation = orientation_;
  e.PixelFlavor = pixelFlavor_;
  e.Units = units_;
  e.Indicators = indicators_;
  e.XRes = xres_;
  e.YRes = yres_;
  e.XFerCount = xferCount_;
  e.FastUI = fastUI_;
  e.OwnerComponent = this;
  e.OnLayout = OnLayout;
  e.PreferredName = preferred_.empty() ? SelectedSource() : preferred_;
}

void TEnhTwain::DestroyEngine() {
  if (!engine_) return;
  // Out of the hook first, so that no message reaches an engine that is being closed or freed.
  LeaveHook(engine_.get());
  engine_->CloseAll();
  engine_.reset();
}

int TEnhTwain::RefreshSources() {
  // Cleared before the attempt, so a listing that fails is not repeated by GetSourceNames; only
  // another RefreshSources tries again.
  sourcesPending_ = false;
  sources_->Clear();
  if (!library_) return 0;
  // An engine made just for the listing is dropped afterwards, while one that existed already is
  // kept, since it may be in the middle of a scan.
  bool made = !engine_;
  CreateEngine();
  int count = engine_->GetSourceNames(sources_.get());
  if (made) DestroyEngine();
  return count;
}

// An open manager stands for a running scan. Queries that open it themselves close it again before
// they return.
bool TEnhTwain::GetScanning() const { return engine_ && engine_->GetManagerOpen(); }

bool TEnhTwain::ScanRunning() {
  for (auto& [engine, parent] : Hook().engines)
    if (engine->GetManagerOpen()) return true;
  return false;
}

void TEnhTwain::Acquire(bool ShowUI) {
  CreateEngine();
  // A request while a scan runs is refused: the manager serves one connection per process.
  if (!library_ || ScanRunning()) return;
  // OnLayout may have been bound after the engine was made.
  CopySettings();
  engine_->Acquire(ShowUI, window_);
}

bool TEnhTwain::SelectSource() {
  CreateEngine();
  // Closing the manager after the selection would pull it from under a running scan.
  if (!library_ || ScanRunning()) return false;
  if (!engine_->OpenSourceManager()) return false;
  TW_UINT16 rc = engine_->UserSelectSource();
  // Closed before the result is looked at, so a cancelled or failed selection does not leave the
  // manager open and block later scans.
  engine_->CloseSourceManager();
  if (rc != TWRC_SUCCESS) return false;
  const TW_IDENTITY& chosen = engine_->GetSourceIdentity();
  // The fixed field may be filled to its end without a terminator, hence the bounded length.
  SelectedSource() = std::string(chosen.ProductName, strnlen(chosen.ProductName, sizeof chosen.ProductName));
  CopySettings();
  return true;
}

// ---- notices ----

void TEnhTwain::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_TWAIN_IMAGE:
      Capture(HANDLE(Message.WParam));
      break;
    case WM_TWAIN_CANCEL:
      if (OnCaptureCancel) OnCaptureCancel(this);
      break;
    case WM_TWAIN_FAILURE:
      if (OnCaptureFailure) OnCaptureFailure(this);
      break;
    default:
      Message.Result = DefWindowProcA(window_, Message.Msg, Message.WParam, Message.LParam);
      return;
  }
  Message.Result = 0;
}

void TEnhTwain::Capture(HANDLE Dib) {
  // The notice is sent from the middle of the engine's transfer loop. An exception let out here
  // would unwind past the calls that end the transfer and close the source.
  try {
    // A raw-data handler replaces the rest: it takes the DIB, and neither the picture nor
    // OnCapture is touched. A null DIB goes on and ends as a failure.
    if (Dib && OnRawData) {
      OnRawData(this, Dib);
      return;
    }
    HPALETTE palette = nullptr;
    // The DIB is gone after this call whatever the result, so no path below frees it.
    HBITMAP bitmap = DIBToBitmap(Dib, palette, parent_);
    if (!bitmap) {
      // No image, or one that cannot be drawn: a failure, never an empty or stale picture.
      if (OnCaptureFailure) OnCaptureFailure(this);
      return;
    }
    try {
      picture_->LoadFromClipboardFormat(CF_BITMAP, bitmap, palette);
    } catch (...) {
      DeleteObject(bitmap);
      if (palette) DeleteObject(palette);
      throw;
    }
    DeleteObject(bitmap);
    if (palette) DeleteObject(palette);
    if (OnCapture) OnCapture(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

// ---- settings ----

bool TEnhTwain::Rejected(bool Bad, const char* Message) {
  if (Bad) MessageBoxA(GetActiveWindow(), Message, "Error", MB_OK | MB_ICONERROR);
  return Bad;
}

template <class T, class Q>
T TEnhTwain::Ask(T Stored, T NotSupported, Q Query) {
  // In the designer the stored setting is shown and no scanner is touched.
  if (Designing()) return Stored;
  if (!library_) return NotSupported;
  CreateEngine();
  // This answers what the source reports, not what was set, and the engine may open and close
  // manager and source for this one read.
  return (engine_.get()->*Query)();
}

TEtwPixelType TEnhTwain::GetPixelType() { return Ask(pixelType_, ptNotSupported, &TTwain::GetPixelType); }
TBitDepth TEnhTwain::GetBitDepth() { return Ask(bitDepth_, bdNotSupported, &TTwain::GetBitDepth); }
TBDReduction TEnhTwain::GetBDReduction() {
  return Ask(bdReduction_, bdrNotSupported, &TTwain::GetBDReduction);
}
TEtwLightPath TEnhTwain::GetLightPath() { return Ask(lightPath_, lpNotSupported, &TTwain::GetLightPath); }
TEtwOrientation TEnhTwain::GetOrientation() {
  return Ask(orientation_, orNotSupported, &TTwain::GetOrientation);
}
TEtwPixelFlavor TEnhTwain::GetPixelFlavor() {
  return Ask(pixelFlavor_, pfNotSupported, &TTwain::GetPixelFlavor);
}
TEtwUnits TEnhTwain::GetUnits() { return Ask(units_, etwuNotSupported, &TTwain::GetUnits); }
TEtwBoolean TEnhTwain::GetIndicators() {
  return Ask(indicators_, etwbNotSupported, &TTwain::GetIndicators);
}
// Without the library 0; a source that cannot tell gives the engine's -1.
int TEnhTwain::GetXRes() { return Ask(int32_t(xres_), int32_t(0), &TTwain::GetXRes); }
int TEnhTwain::GetYRes() { return Ask(int32_t(yres_), int32_t(0), &TTwain::GetYRes); }

void TEnhTwain::SetPixelType(TEtwPixelType Value) {
  // ptDefault passes, and makes the engine leave the source's own pixel type alone. The other
  // setters treat their Default values alike.
  if (Rejected(Value == ptNotSupported || Value == ptUnknown, "Invalid Pixel type.")) return;
  pixelType_ = Value;
  CopySettings();
}

void TEnhTwain::SetBitDepth(TBitDepth Value) {
  if (Rejected(Value == bdNotSupported || Value == bdUnknown, "Invalid BitDepth value.")) return;
  bitDepth_ = Value;
  CopySettings();
}

void TEnhTwain::SetBDReduction(TBDReduction Value) {
  if (Rejected(Value == bdrNotSupported || Value == bdrUnknown, "Invalid BitDepthReduction type."))
    return;
  bdReduction_ = Value;
  CopySettings();
}

void TEnhTwain::SetLightPath(TEtwLightPath Value) {
  if (Rejected(Value == lpNotSupported || Value == lpUnknown, "Invalid LightPath value.")) return;
  lightPath_ = Value;
  CopySettings();
}

void TEnhTwain::SetOrientation(TEtwOrientation Value) {
  if (Rejected(Value == orNotSupported || Value == orUnknown, "Invalid Orientation value.")) return;
  orientation_ = Value;
  CopySettings();
}

void TEnhTwain::SetPixelFlavor(TEtwPixelFlavor Value) {
  if (Rejected(Value == pfNotSupported || Value == pfUnknown, "Invalid property type.")) return;
  pixelFlavor_ = Value;
  CopySettings();
}

void TEnhTwain::SetUnits(TEtwUnits Value) {
  if (Rejected(Value == etwuNotSupported || Value == etwuUnknown, "Invalid Units value.")) return;
  units_ = Value;
  CopySettings();
}

void TEnhTwain::SetIndicators(TEtwBoolean Value) {
  if (Rejected(Value == etwbNotSupported, "Invalid property type.")) return;
  indicators_ = Value;
  CopySettings();
}

void TEnhTwain::SetXRes(int Value) {
  // -1 is the getter's answer for an unreadable resolution, so it cannot be set. Zero is accepted
  // and leaves the source's resolution as it is.
  if (Rejected(Value == -1, "Invalid Resolution value.")) return;
  xres_ = Value;
  CopySettings();
}

void TEnhTwain::SetYRes(int Value) {
  if (Rejected(Value == -1, "Invalid Resolution value.")) return;
  yres_ = Value;
  CopySettings();
}

void TEnhTwain::SetXFerCount(int16_t Value) {
  // Taken without a check, as -1 has a meaning in TWAIN: any number of images.
  xferCount_ = Value;
  CopySettings();
}

void TEnhTwain::SetFastUI(bool Value) {
  fastUI_ = Value;
  CopySettings();
}

void TEnhTwain::SetPreferredSource(const std::string& Value) {
  // Cut to the 32 characters meant for a TWAIN product name. An empty value returns the component
  // to the source chosen in this run.
  preferred_ = Value.substr(0, 32);
  CopySettings();
}
