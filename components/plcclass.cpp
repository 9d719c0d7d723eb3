/*
 * Supplies the non-visual base of the component library: window subclassing, settings storage,
 * pooled timers and the program-wide object that ties them together. That object owns one settings
 * control and one timer pool, and the settings control asks it for a registry path when it has
 * none of its own. Timer messages go to the pool's hidden window, then through Tick and Fire to
 * the callbacks. Messages of a hooked form pass through Dispatch, which decides whether the
 * component's WndProc sees them or only the window's previous procedure does.
 */
#include "components/plcclass.h"

#include <algorithm>

#include "framework/Controls.h"
#include "framework/IniFiles.h"
#include "components/plcsysin.h"
#include "framework/FormsVisual.h"

// ---- bases ----

PLCEOneInstError::PLCEOneInstError(const std::string& className, int kind)
    : Exception(kind == 0 ? className + ":\rInvalid owner (<>TForm) or second instance on a form"
                          : className + ":\rAlready one " + className + " control in this project!") {}

// An owner that is not a form fails at once. One match is accepted, so a component already listed
// in its owner can run the check on itself.
bool PLCCheckInstanceOwner(TComponent* owner, const std::function<bool(TComponent*)>& isSame) {
  if (!dynamic_cast<TCustomForm*>(owner)) return true;
  int count = 0;
  for (int i = 0; i < owner->GetComponentCount(); ++i)
    if (isSame(owner->GetComponent(i))) ++count;
  return count > 1;
}

// ---- window-procedure component ----

TPLCWndProcComponent::TPLCWndProcComponent(TComponent* AOwner) : TPLCComponent(AOwner) {
  // The kind is taken once, from the form style at construction; GetOwnerHandle later uses it to
  // choose the window.
  if (auto* form = dynamic_cast<TCustomForm*>(AOwner)) {
    if (form->GetFormStyle() == fsMDIChild) ownerKind_ = 1;
    else if (form->GetFormStyle() == fsMDIForm) ownerKind_ = 2;
  }
}

TPLCWndProcComponent::~TPLCWndProcComponent() { UnhookWindow(); }

// The flag is stored before Activate runs because Activate tests it. The base Deactivate does
// nothing, so disabling takes the hook off only in a descendant that unhooks there.
void TPLCWndProcComponent::SetEnabled(bool Value) {
  if (enabled_ == Value) return;
  enabled_ = Value;
  if (GetComponentState().Contains(csDesigning)) return;
  if (Value) Activate(); else Deactivate();
}

// enabled_ starts as true, so a component that was never switched off gets its hook here, once its
// properties have been read.
void TPLCWndProcComponent::Loaded() {
  TPLCComponent::Loaded();
  if (!GetComponentState().Contains(csDesigning)) Activate();
}

void TPLCWndProcComponent::Activate() {
  if (enabled_ && !GetHooked()) HookWindow();
}

TCustomForm* TPLCWndProcComponent::GetOwnerForm() const {
  return dynamic_cast<TCustomForm*>(GetOwner());
}

// For an MDI frame the form's own handle is made first, since the client window belongs to it. An
// exception on the way becomes nullptr, which HookWindow takes as "nothing to hook".
HWND TPLCWndProcComponent::GetOwnerHandle() {
  TCustomForm* form = GetOwnerForm();
  if (!form) return nullptr;
  try {
    if (ownerKind_ == 2 && !FUseFrameWindow) {
      form->HandleNeeded();
      return form->GetClientHandle();
    }
    return form->GetHandle();
  } catch (const Exception&) {
    return nullptr;
  }
}

// Asks whether a handle is allocated rather than fetching it, so the test itself does not create
// the window.
bool TPLCWndProcComponent::CanAct() {
  TCustomForm* form = GetOwnerForm();
  if (!form || !form->HandleAllocated()) return false;
  TComponentState s = form->GetComponentState();
  return !s.Contains(csLoading) && !s.Contains(csDestroying);
}

// Answers false without changing anything when there is no window, a hook is already in place or
// the form is being designed.
bool TPLCWndProcComponent::HookWindow() {
  HWND wnd = GetOwnerHandle();
  if (!wnd || hookedWindow_ || GetComponentState().Contains(csDesigning)) return false;
  leaving_ = false;
  try {
    if (FHookMain) {
      mainHookId_ = Application->HookMainWindow([this](TMessage& m) { return MainWindowHook(m); });
      // Set directly after the main hook succeeds, so that UnhookWindow in the catch block takes
      // it off again if the window hook then fails.
      mainHooked_ = true;
    }
    hook_.Hook(wnd, [this](TMessage& m) { Dispatch(m); });
    hookedWindow_ = wnd;
    return true;
  } catch (...) {
    UnhookWindow();
    return false;
  }
}

// Also serves the destructor and a half-finished HookWindow, so it must work when only some of the
// hooks, or none, are in place.
void TPLCWndProcComponent::UnhookWindow() {
  hook_.Unhook();
  hookedWindow_ = nullptr;
  if (mainHooked_) {
    Application->UnhookMainWindow(mainHookId_);
    mainHooked_ = false;
  }
  leaving_ = false;
}

void TPLCWndProcComponent::WndProc(TMessage& Message) { TWindowSubclass::CallPrevious(Message); }

void TPLCWndProcComponent::Dispatch(TMessage& m) {
  if (m.Msg == WM_NCDESTROY) {
    // The last message: the hook comes off by itself; the window's own procedure still cleans up.
    hookedWindow_ = nullptr;
    // mainHookId_ holds a single id: if the main hook stayed on, hooking a recreated window would
    // overwrite the id and the old hook could no longer be removed.
    if (mainHooked_) {
      Application->UnhookMainWindow(mainHookId_);
      mainHooked_ = false;
    }
    TWindowSubclass::CallPrevious(m);
    return;
  }
  // While leaving or while the form is being torn down, the component's handlers stay out;
  // every message still reaches the window's own procedure.
  TCustomForm* form = GetOwnerForm();
  if (leaving_ || (form && form->GetComponentState().Contains(csDestroying)) ||
      GetComponentState().Contains(csDestroying)) {
    TWindowSubclass::CallPrevious(m);
    return;
  }
  // The flag follows the call, so descendants still handle WM_DESTROY itself and are bypassed only
  // for what comes after it.
  WndProc(m);
  if (m.Msg == WM_DESTROY) leaving_ = true;
}

// ---- ini control ----

HKEY PLCRegRootKeyHandle(TPLCRegRootKey Root) {
  // Indexed by the enum value, so the order must match TPLCRegRootKey: rpLocalMachine is 2 and
  // picks the third entry. There is no range check; callers must pass an enum value.
  static const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                               HKEY_USERS, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA};
  return roots[Root];
}

TPLCIniCtrl::TPLCIniCtrl(TComponent* AOwner) : TPLCComponent(AOwner) {}

// itAuto resolves to the registry, just like itRegistry; the operations look only at
// effectiveTarget_.
void TPLCIniCtrl::SetTarget(TPLCIniTarget Value) {
  target_ = Value;
  effectiveTarget_ = Value == itIniFile ? 0 : 1;
}

// "settings" becomes "settings.INI", while "settings.cfg" stays as it is. An empty name stays
// empty, which tells GetIniPath to use the program's own name.
void TPLCIniCtrl::SetIniFile(const std::string& Value) {
  iniFile_ = Value;
  if (!Value.empty() && ExtractFileExt(Value).empty()) iniFile_ += ".INI";
}

// Turning the option off leaves the fetched name in user_, and SectionFor then goes on with that
// copy. While it is on, SectionFor asks GetDefaultUser anew.
void TPLCIniCtrl::SetNetUser(bool Value) {
  netUser_ = Value;
  if (Value) user_ = GetDefaultUser();
}

// Together with SetAlphaCounter this keeps maxEntries_ at 26 or less while alphaCounter_ is on:
// here a larger value is ignored, there the existing one is cut down.
void TPLCIniCtrl::SetMaxEntries(uint8_t Value) {
  if (alphaCounter_ && Value > 26) return;
  maxEntries_ = Value;
}

void TPLCIniCtrl::SetAlphaCounter(bool Value) {
  alphaCounter_ = Value;
  if (Value && maxEntries_ > 26) maxEntries_ = 26;
}

std::string TPLCIniCtrl::GetDefaultUser() { return PLCGetUserName(); }

std::string TPLCIniCtrl::GetIniPath() const {
  std::string name = iniFile_.empty() ? ChangeFileExt(ParamStr(0), ".INI") : iniFile_;
  return PLCPrefixedPath(iniPrefix_, name);
}

std::string TPLCIniCtrl::GetRegistryPath() const {
  if (PLCIsBlank(regPath_)) return PLCApplication->GetRegistryPath();
  return PLCAddBackslash(regPath_);
}

// The result is remembered, so calls depend on their order: a blank section first gives "Common",
// but after a call with "Window" it gives "Window".
std::string TPLCIniCtrl::ResolveSection(const std::string& Section) {
  std::string s = Section;
  if (PLCIsBlank(s)) s = lastSection_.empty() ? "Common" : lastSection_;
  lastSection_ = s;
  return s;
}

// In an ini file, private settings get the user as a suffix: "Window" for user "u1" becomes
// "Window.u1". In the registry the user plays no part, and "#ROOT" turns into an empty section
// name, though lastSection_ still holds "#ROOT".
std::string TPLCIniCtrl::SectionFor(const std::string& Section) {
  std::string s = ResolveSection(Section);
  if (effectiveTarget_ == 0) {
    if (common_) return s;
    return s + "." + (netUser_ ? GetDefaultUser() : user_);
  }
  return s == "#ROOT" ? std::string() : s;
}

std::string TPLCIniCtrl::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) {
  // Resolving happens for both targets and before any access, so even a read that finds nothing
  // changes the last section used.
  std::string section = SectionFor(Section);
  if (effectiveTarget_ == 0) return TIniFile(GetIniPath()).ReadString(section, Ident, Default);
  // Reading needs no write rights and creates nothing.
  TPLCRegIniFile reg(PLCRegRootKeyHandle(regRoot_), GetRegistryPath(), true);
  try {
    return reg.ReadString(section, Ident, Default);
  } catch (const ERegistryException&) {
    // A value of another type (a number written by other code) is no stored text.
    return Default;
  }
}

void TPLCIniCtrl::WriteString(const std::string& Section, const std::string& Ident,
                              const std::string& Value) {
  std::string section = SectionFor(Section);
  if (effectiveTarget_ == 0) {
    TIniFile(GetIniPath()).WriteString(section, Ident, Value);
    return;
  }
  // Opened for writing, which creates the path. Unlike in ReadString, registry errors are passed
  // on to the caller.
  TPLCRegIniFile reg(PLCRegRootKeyHandle(regRoot_), GetRegistryPath(), false);
  reg.WriteString(section, Ident, Value);
}

void TPLCIniCtrl::DeleteKey(const std::string& Section, const std::string& Ident) {
  std::string section = SectionFor(Section);
  if (effectiveTarget_ == 0) {
    TIniFile(GetIniPath()).DeleteKey(section, Ident);
    return;
  }
  // Deleting from a path that does not exist creates nothing.
  if (!TPLCRegIniFile(PLCRegRootKeyHandle(regRoot_), GetRegistryPath(), true).GetOpened()) return;
  TPLCRegIniFile reg(PLCRegRootKeyHandle(regRoot_), GetRegistryPath(), false);
  reg.DeleteKey(section, Ident);
}

// ---- timer pool ----

TPLCTimerItem::TPLCTimerItem(TPLCTimerPool* Pool, uint16_t Ident) : ident_(Ident), pool_(Pool) {}

// Each real change starts the count and the waiting time afresh. enabled_ must be set before the
// pool is told, because the pool counts enabled items to decide whether its window timer runs.
void TPLCTimerItem::SetEnabled(bool Value) {
  if (Value == enabled_ || (Value && callCount_ == 0)) return;
  enabled_ = Value;
  counter_ = 0;
  due_ = ticks_;
  if (!pool_) return;
  try {
    pool_->ItemEnabledChanged(Value);
  } catch (...) {
    enabled_ = false;  // it cannot run, so it does not count as enabled
    throw;
  }
}

// With a pool minimum of 50, an interval of 200 gives 4 ticks, 0 becomes 50 (1 tick), and 120 is
// ignored, leaving the old interval and counter untouched.
void TPLCTimerItem::SetInterval(uint16_t Value) {
  const uint16_t minInterval = pool_ ? pool_->GetMinInterval() : 1;
  if (Value == 0) Value = minInterval;
  if (Value % minInterval != 0) return;
  interval_ = Value;
  ticks_ = Value / minInterval;
  due_ = ticks_;
  counter_ = 0;
}

// Zero is raised to 1 because intervals are later divided by this value.
TPLCTimerPool::TPLCTimerPool(TComponent* AOwner, TPLCTimerInterval MinInterval)
    : TPLCComponent(AOwner), minInterval_(MinInterval ? MinInterval : 1) {}

TPLCTimerPool::~TPLCTimerPool() {
  // The window timer stops before the items go, and the window is freed last because its procedure
  // refers to this pool.
  Start(false);
  while (!items_.empty()) items_.pop_back();
  removedInTick_.clear();
  if (window_) DeallocateHWnd(window_);
}

void TPLCTimerPool::SetMinInterval(TPLCTimerInterval Value) {
  TComponentState s = GetComponentState();
  if (Value == 0 || !(s.Contains(csLoading) || s.Contains(csDesigning))) return;
  minInterval_ = Value;
}

// Both checks come before the item is made, so a refused timer leaves the list unchanged. The
// returned index holds only until an item before it is removed; the ident stays valid.
int TPLCTimerPool::Add(uint16_t Ident, uint16_t Interval, TNotifyEvent Callback) {
  if (Find(Ident)) throw EListError(ListIndexErrorText(Ident));
  if (Interval < minInterval_ || Interval % minInterval_ != 0)
    throw Exception("Interval does'nt fit to given MinInterval!");
  auto item = std::make_unique<TPLCTimerItem>(this, Ident);
  item->SetInterval(Interval);
  item->OnTimer = std::move(Callback);
  items_.push_back(std::move(item));
  try {
    // A new item is enabled from the start without passing through SetEnabled, so the pool has to
    // be started here.
    Run();
  } catch (...) {
    items_.pop_back();  // a timer that cannot run is not kept
    throw;
  }
  return int(items_.size()) - 1;
}

TPLCTimerItem* TPLCTimerPool::Find(uint16_t Ident) const {
  for (const auto& item : items_)
    if (item->ident_ == Ident) return item.get();
  return nullptr;
}

// An unknown ident is not an error. Removing the last enabled timer also stops the window timer.
void TPLCTimerPool::Remove(uint16_t Ident) {
  removing_ = true;
  auto it = std::find_if(items_.begin(), items_.end(),
                         [Ident](const auto& item) { return item->ident_ == Ident; });
  if (it != items_.end()) {
    std::unique_ptr<TPLCTimerItem> item = std::move(*it);
    items_.erase(it);
    item->enabled_ = false;
    // A callback may remove its own timer: the item (and the callback running now) lives on
    // until the tick is over.
    if (inTick_) removedInTick_.push_back(std::move(item));
  }
  removing_ = false;
  if (EnabledCount() == 0) Start(false);
}

int TPLCTimerPool::EnabledCount() const {
  return int(std::count_if(items_.begin(), items_.end(), [](const auto& i) { return i->enabled_; }));
}

// The old timer is killed in every case, and running_ becomes true only after SetTimer succeeds.
// On failure it stays false and the exception lets Add or SetEnabled undo its change.
void TPLCTimerPool::Start(bool Run) {
  if (GetComponentState().Contains(csDesigning)) return;
  if (!window_) window_ = AllocateHWnd([this](TMessage& m) { TimerWndProc(m); });
  running_ = false;
  KillTimer(window_, 1);
  if (Run && EnabledCount() > 0) {
    if (!SetTimer(window_, 1, minInterval_, nullptr))
      throw EOutOfResources("Not enough timers available");
    running_ = true;
  }
}

// A running window timer is never restarted for a timer added or enabled: that would put off
// the next call of every other timer, and timers enabled often enough would stop the rest.
// Each timer counts its own interval in ticks from when it was enabled.
void TPLCTimerPool::Run() {
  if (!running_) Start(true);
}

// With no timer enabled the window timer stops.
void TPLCTimerPool::ItemEnabledChanged(bool Enabled) {
  if (Enabled) Run();
  else if (running_ && EnabledCount() == 0) Start(false);
}

void TPLCTimerPool::TimerWndProc(TMessage& Message) {
  if (Message.Msg != WM_TIMER) {
    Message.Result = DefWindowProcA(window_, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  // A callback that runs its own message loop, such as a modal dialog, can bring in another
  // WM_TIMER; that tick is dropped instead of nesting.
  if (inTick_) return;
  inTick_ = true;
  try {
    Tick();
  } catch (...) {
    inTick_ = false;
    removedInTick_.clear();
    Application->HandleException(this);
    return;
  }
  inTick_ = false;
  removedInTick_.clear();
}

void TPLCTimerPool::Tick() {
  if (removing_) return;
  // Callbacks may add or remove timers: walk a snapshot and skip what is gone meanwhile.
  std::vector<TPLCTimerItem*> snapshot;
  snapshot.reserve(items_.size());
  for (const auto& item : items_) snapshot.push_back(item.get());
  for (TPLCTimerItem* item : snapshot) {
    // Comparing addresses is enough during a window timer tick: removed items are kept in
    // removedInTick_ until it ends, so a new timer cannot take over an old address.
    bool live = std::any_of(items_.begin(), items_.end(),
                            [item](const auto& i) { return i.get() == item; });
    // The countdown moves only for live, enabled timers. With ticks_ at 4, the first three ticks
    // pass by and the fourth fires.
    if (!live || !item->enabled_ || --item->due_ > 0) continue;
    // Reloaded before the callback, so that a callback changing its own interval or enabled state
    // has the last word on the next due time.
    item->due_ = item->ticks_;
    try {
      Fire(item);
    } catch (...) {
      // One failing callback must not starve the others.
      Application->HandleException(this);
    }
  }
}

// A callCount_ of -1 never equals the counter, so such a timer runs on. With 1, the first call
// already disables the item, and this happens before the callback so that the callback can enable
// it again.
void TPLCTimerPool::Fire(TPLCTimerItem* Item) {
  int counter = Item->counter_ + 1;
  if (counter < 0) counter = 0;
  Item->counter_ = counter;
  // Disabling resets the counter; the callback still learns which call this was.
  if (counter == Item->callCount_) Item->SetEnabled(false);
  // The item's own handler wins and receives the pool as sender; the pool's shared OnTimer is used
  // only for items without one.
  if (Item->OnTimer) {
    TNotifyEvent callback = Item->OnTimer;  // survives the item's removal inside the call
    callback(this);
  } else if (OnTimer) {
    OnTimer(this, Item->ident_, counter);
  }
}

// ---- application object ----

TPLCApplication::TPLCApplication(TComponent* AOwner) : TComponent(AOwner) {
  iniCtrl_ = new TPLCIniCtrl(this);
  if (!GetComponentState().Contains(csDesigning)) {
    // The mutex is named after the file without its folder, so copies started from different
    // folders count as the same program.
    const std::string name = ExtractFileName(ParamStr(0));
    instanceMutex_ = CreateMutexA(nullptr, FALSE, name.c_str());
    // GetLastError must be read right after CreateMutexA, before another call can overwrite it.
    // Without a handle the answer is false.
    prevInstance_ = instanceMutex_ && GetLastError() == ERROR_ALREADY_EXISTS;
  }
  timerPool_ = new TPLCTimerPool(this, 50);
  SetLogName("");
  if (!GetComponentState().Contains(csDesigning)) {
    // Not shared, so that the screen may destroy it when it is replaced or freed.
    if (HANDLE hand = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(PLCHandCursorResID),
                                 IMAGE_CURSOR, 0, 0, 0))
      Screen->SetCursors(crPLCHand, static_cast<HCURSOR>(hand));
  }
}

TPLCApplication::~TPLCApplication() {
  // The owned settings control and pool go while this object's members still exist, not later in
  // the base destructor.
  DestroyComponents();
  if (instanceMutex_) CloseHandle(instanceMutex_);
}

// A blank company or version drops out together with its backslash: with only the title "Viewer"
// set, the path is "Software\Viewer\".
std::string TPLCApplication::GetRegistryPath() const {
  std::string path = "Software\\";
  if (!PLCIsBlank(Company)) path += Company + "\\";
  const std::string& title = Application->GetTitle();
  path += PLCIsBlank(title) ? ParamStr(0) : title;
  path += "\\";
  if (!PLCIsBlank(Version)) path += Version + "\\";
  return path;
}

// Slot 1 gives ident 0xFD01 and slot 250 gives 0xFDFA. The slot is marked only after Add succeeds,
// so an interval the pool refuses returns 0 and leaves the slot free.
uint16_t TPLCApplication::AddTimer(uint16_t Interval, TNotifyEvent Callback) {
  for (int slot = 1; slot <= PLCTimerSlots; ++slot) {
    if (slots_[slot - 1]) continue;
    const uint16_t ident = uint16_t(PLCTimerIdentBase + slot);
    try {
      timerPool_->Add(ident, Interval, std::move(Callback));
    } catch (const Exception&) {
      return 0;
    }
    slots_[slot - 1] = 1;
    return ident;
  }
  return 0;
}

void TPLCApplication::RemoveTimer(uint16_t Ident) {
  // Keeps the index into slots_ within bounds; idents added directly to the pool outside this
  // range are not touched.
  if (Ident <= PLCTimerIdentBase || Ident > PLCTimerIdentBase + PLCTimerSlots) return;
  timerPool_->Remove(Ident);
  slots_[Ident - PLCTimerIdentBase - 1] = 0;
}

TPLCTimerItem* TPLCApplication::GetTimer(uint16_t Ident) const { return timerPool_->Find(Ident); }

// The name is kept as given, while the working name is completed: blank becomes the program's path
// with ".LOG", and "run" becomes "run.LOG" before the prefix is applied.
void TPLCApplication::SetLogName(const std::string& Name) {
  logNameSet_ = Name;
  std::string name = PLCIsBlank(Name) ? ChangeFileExt(ParamStr(0), ".LOG") : Name;
  if (ExtractFileExt(name).empty()) name += ".LOG";
  logName_ = PLCPrefixedPath(LogPrefix, name);
}

namespace {
TPLCApplication* gPLCApplication = nullptr;
}  // namespace

TPLCApplication* GetPLCApplication() {
  // Made without an owner, so it lives until FreePLCApplication; a call after that makes a new
  // object.
  if (!gPLCApplication) gPLCApplication = new TPLCApplication(nullptr);
  return gPLCApplication;
}

void FreePLCApplication() {
  // The pointer is cleared only after the delete, so code running during destruction still gets
  // this object and does not create a second one.
  delete gPLCApplication;
  gPLCApplication = nullptr;
}

namespace {
// The library's start makes the application object before any form exists.
const bool gPLCApplicationStarted = (GetPLCApplication(), true);
}  // namespace
