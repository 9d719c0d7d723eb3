/*
 * Lets a form remember its placement, colours and font, keeps it within size limits, and paints
 * its caption and background. The components hook the owner form's window and see its messages
 * first in WndProc; what they do not answer themselves goes on to TPLCWndProcComponent. TPLCForm
 * also chains itself into the form's OnShow and OnDestroy: the state is read from an ini control
 * when the form is shown and written back when it is destroyed. The placement travels as one line
 * of text, written and parsed by the two free functions, which must agree on its layout. The
 * caption styler and the background fills draw on device contexts they only borrow, so a canvas
 * lets go of its handle before they return, also on an exception.
 */
#include "components/plcformA.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "components/plcnwgui.h"
#include "components/plcstdcA.h"
#include "components/plcsysin.h"
#include "framework/GraphicsIdents.h"
#include "framework/FormsVisual.h"

namespace {

// Fits a window rectangle into the monitor nearest to it, so the user can always see and reach
// it: a rectangle saved on a monitor that is gone (left of or above the screen) or larger than
// the screen is moved and shrunk onto it. A rectangle that already lies on a monitor keeps its
// place.
void KeepOnMonitor(RECT& R) {
  // The whole screen is the fallback area when no monitor can be queried.
  RECT area{0, 0, Screen->GetWidth(), Screen->GetHeight()};
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (HMONITOR m = MonitorFromRect(&R, MONITOR_DEFAULTTONEAREST); m && GetMonitorInfoA(m, &mi)) area = mi.rcMonitor;
  auto fit = [](LONG& Low, LONG& High, LONG Min, LONG Max) {
    // The size is taken first, without its sign and cut to the monitor, then the low edge is
    // placed and the high edge derived from it. On a monitor from 0 to 1920, a saved 1800..2400
    // has size 600 and becomes 1320..1920, and -500..100 becomes 0..600. The low edge is checked
    // last, so the top left corner wins if both edges are out.
    const LONG size = std::min(std::abs(High - Low), Max - Min);
    if (High > Max) Low = Max - size;  // past the right or bottom edge: pulled back
    if (Low < Min) Low = Min;          // past the left or top edge: pushed in
    High = Low + size;
  };
  fit(R.left, R.right, area.left, area.right);
  fit(R.top, R.bottom, area.top, area.bottom);
}

}  // namespace

TPLCForm::TPLCForm(TComponent* AOwner) : TPLCWndProcComponent(AOwner) {
  // Placement is a property of the frame window itself, also on an MDI frame.
  FUseFrameWindow = true;
  if (auto* form = GetOwnerForm()) {
    std::string cls = form->ClassName();
    // The key is the form's class name without its first letter, so TMainForm stores under
    // MainForm. Two forms of one class share the key unless IniKey is set differently.
    IniKey = cls.size() > 1 ? cls.substr(1) : "Form";
  } else {
    IniKey = "Form";
  }
  // The owner inserted this enhancer while it was still being built, so it hears of that here.
  LinkSoleIniCtrl();
}

// On a form that holds exactly one ini control, that control is the one to use.
void TPLCForm::LinkSoleIniCtrl() {
  TComponent* owner = GetOwner();
  if (!owner || iniLink_) return;
  TPLCIniCtrl* sole = nullptr;
  for (int i = 0; i < owner->GetComponentCount(); ++i) {
    auto* ini = dynamic_cast<TPLCIniCtrl*>(owner->GetComponent(i));
    if (!ini) continue;
    // A second ini control makes the choice ambiguous, so nothing is linked.
    if (sole) return;
    sole = ini;
  }
  if (sole) SetIniLink(sole);
}

// The form can outlive this component, and the handlers set in Loaded capture this. Putting the
// old ones back keeps the form from calling into a destroyed object.
TPLCForm::~TPLCForm() {
  if (eventsHooked_) {
    if (auto* form = GetOwnerForm()) {
      form->OnShow = oldOnShow_;
      form->OnDestroy = oldOnDestroy_;
    }
  }
}

// Takes over the form's OnShow and OnDestroy, keeping the handlers found there so that FormShow
// and FormDestroy can call them. eventsHooked_ guards against a second run, which would save our
// own handler as the old one and make it call itself without end.
void TPLCForm::Loaded() {
  TComponentState s = GetComponentState();
  if (!s.Contains(csDesigning) && GetEnabled() && !eventsHooked_) {
    if (auto* form = GetOwnerForm()) {
      oldOnShow_ = form->OnShow;
      oldOnDestroy_ = form->OnDestroy;
      form->OnShow = [this](TObject* sender) { FormShow(sender); };
      form->OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
      eventsHooked_ = true;
    }
  }
  TPLCWndProcComponent::Loaded();
}

void TPLCForm::Activate() {
  TPLCWndProcComponent::Activate();
  // Accepting files is a property of the window, so it has to be set again whenever a window gets
  // hooked; acceptFiles_ holds the wish in between.
  if (GetHooked()) DragAcceptFiles(GetHookedWindow(), acceptFiles_);
  ComputeLimits();
}

void TPLCForm::Deactivate() {
  if (GetHooked()) DragAcceptFiles(GetHookedWindow(), FALSE);
}

void TPLCForm::SetAcceptFiles(bool Value) {
  acceptFiles_ = Value;
  if (GetEnabled() && GetHooked()) DragAcceptFiles(GetHookedWindow(), Value);
}

// The ini control is not owned. Registering for its free notification is what lets Notification
// clear the pointer when the control goes away first.
void TPLCForm::SetIniLink(TPLCIniCtrl* Value) {
  if (iniLink_ == Value) return;
  if (iniLink_) iniLink_->RemoveFreeNotification(this);
  iniLink_ = Value;
  if (iniLink_) iniLink_->FreeNotification(this);
}

void TPLCForm::Notification(TComponent* AComponent, TOperation Operation) {
  TPLCWndProcComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == iniLink_) {
    iniLink_ = nullptr;
    return;
  }
  // An ini control added later is picked up here, but only while links are in use and none is set,
  // so an explicit choice is not replaced.
  if (Operation == opInsert && IniUse == ioUseLink && !iniLink_)
    if (auto* ini = dynamic_cast<TPLCIniCtrl*>(AComponent)) SetIniLink(ini);
}

bool TPLCForm::IsWidthLimit(Limit Which) {
  return Which == flMaximizedWidth || Which == flMaximizedPosX || Which == flTrackMaxWidth ||
         Which == flTrackMinWidth;
}

// Limits are stored as given: 0 means no limit, a positive value is pixels, and -n is the n-th
// part of the screen, down to -100. A value that would put a maximum below its minimum, or the
// reverse, is dropped silently and the old one stays. With a minimum width of 800 on a screen 1920
// wide, a maximum of -3 means 640 and is refused.
void TPLCForm::SetLimit(Limit Which, int Value) {
  if (Value < -100 || Value == limits_[Which]) return;
  auto pairOf = [](Limit l) {
    switch (l) {
      case flTrackMaxHeight: return flTrackMinHeight;
      case flTrackMinHeight: return flTrackMaxHeight;
      case flTrackMaxWidth: return flTrackMinWidth;
      case flTrackMinWidth: return flTrackMaxWidth;
      // flLimitCount stands for "no partner": the maximised sizes and positions are not checked
      // against another limit.
      default: return flLimitCount;
    }
  };
  const Limit other = pairOf(Which);
  // A fraction of the screen is compared as the pixels it stands for.
  if (other != flLimitCount && Value != 0 && limits_[other] != 0) {
    const int v = EffectiveLimit(Which, Value), o = EffectiveLimit(other, limits_[other]);
    const bool isMax = Which == flTrackMaxHeight || Which == flTrackMaxWidth;
    if (isMax ? v < o : v > o) return;
  }
  limits_[Which] = Value;
  ComputeLimits();
}

int TPLCForm::EffectiveLimit(Limit Which, int Value) {
  if (Value >= 0) return Value;
  // Width and X limits divide the screen width, the others its height: -2 on a screen 1920 wide
  // gives 960. Value is negative here, so the divisor is never 0.
  return (IsWidthLimit(Which) ? Screen->GetWidth() : Screen->GetHeight()) / -Value;
}

// Derives the pixel limits the other methods use from the stored ones. limits_ itself stays
// untouched, so fractions can be worked out afresh when the screen size changes.
void TPLCForm::ComputeLimits() {
  const int sw = Screen->GetWidth(), sh = Screen->GetHeight();
  for (int i = 0; i < flLimitCount; ++i) effective_[i] = EffectiveLimit(Limit(i), limits_[i]);
  // A maximum of 0 survives the cut and still means no limit.
  effective_[flTrackMaxWidth] = std::min(effective_[flTrackMaxWidth], sw);
  effective_[flTrackMaxHeight] = std::min(effective_[flTrackMaxHeight], sh);
  // Cutting the maximum to the screen can push it below the minimum, which then gives way. With a
  // minimum of 1200 and a maximum of 2000 on a screen 1024 wide, both end at 1024.
  if (effective_[flTrackMaxWidth] > 0 && effective_[flTrackMinWidth] > effective_[flTrackMaxWidth])
    effective_[flTrackMinWidth] = effective_[flTrackMaxWidth];
  if (effective_[flTrackMaxHeight] > 0 && effective_[flTrackMinHeight] > effective_[flTrackMaxHeight])
    effective_[flTrackMinHeight] = effective_[flTrackMaxHeight];
}

// Null means that nothing is stored: LoadState and SaveState then return without doing anything,
// and NoRestoreData is not called either.
TPLCIniCtrl* TPLCForm::Storage() const {
  switch (IniUse) {
    case ioUseLink: return iniLink_;
    case ioUseGlobal: return PLCApplication->GetIniCtrl();
    default: return nullptr;
  }
}

// Called by PLCTextToFormPlacement when the stored text is missing or malformed, as on the first
// run, so the form can still be centred or placed by the event handler.
void TPLCForm::NoRestoreData() {
  if (Options.Contains(foAutoCenter)) PLCCenterOnScreen(GetOwnerForm());
  if (OnNoRestoreData) OnNoRestoreData(this);
}

void TPLCForm::LoadState() {
  TPLCIniCtrl* ini = Storage();
  TCustomForm* form = GetOwnerForm();
  if (!ini || !form) return;
  // A missing entry reads as an empty string, which fails the parser's check and leads to
  // NoRestoreData.
  PLCTextToFormPlacement(this, ini->ReadString(Section, IniKey, ""));
  if (IniSaveOptions.Contains(soColor)) {
    const std::string text = ini->ReadString(Section, IniKey + "Color", "");
    TColor color;
    // A stored value that is no colour is ignored, as if nothing were stored.
    if (!text.empty()) {
      try {
        color = StringToColor(text);
        form->SetColor(color);
      } catch (const EConvertError&) {
      }
    }
  }
  if (IniSaveOptions.Contains(soFont)) {
    const std::string text = ini->ReadString(Section, IniKey + "Font", "");
    if (!text.empty()) PLCTextToFont(text, form->GetFont());
  }
}

void TPLCForm::SaveState() {
  TPLCIniCtrl* ini = Storage();
  TCustomForm* form = GetOwnerForm();
  // The placement is read from the real window, so without a handle there is nothing to save.
  if (!ini || !form || !form->HandleAllocated()) return;
  ini->WriteString(Section, IniKey, PLCFormPlacementToText(form->GetHandle()));
  if (IniSaveOptions.Contains(soColor))
    ini->WriteString(Section, IniKey + "Color", ColorToString(form->GetColor()));
  else
    ini->DeleteKey(Section, IniKey + "Color");
  if (IniSaveOptions.Contains(soFont))
    ini->WriteString(Section, IniKey + "Font", PLCFontToText(form->GetFont()));
  else
    ini->DeleteKey(Section, IniKey + "Font");
}

// Restores the saved state, then applies the limits, then calls the form's own OnShow. That
// handler also runs when restoring throws, before the exception goes on, so the form's own start
// code is not lost.
void TPLCForm::FormShow(TObject* Sender) {
  TCustomForm* form = GetOwnerForm();
  try {
    if (GetEnabled() && form && !GetComponentState().Contains(csDesigning) &&
        !(Options.Contains(foRestoreOnce) && restored_)) {
      LoadState();
      // Set only after LoadState has succeeded: with foRestoreOnce, a load that threw is tried
      // again at the next show.
      restored_ = true;
      if (form->GetWindowState() == wsMaximized) {
        if (effective_[flMaximizedPosX] > 0) form->SetLeft(effective_[flMaximizedPosX]);
        if (effective_[flMaximizedPosY] > 0) form->SetTop(effective_[flMaximizedPosY]);
        if (effective_[flMaximizedWidth] > 0) form->SetWidth(effective_[flMaximizedWidth]);
        if (effective_[flMaximizedHeight] > 0) form->SetHeight(effective_[flMaximizedHeight]);
      } else if (form->GetWindowState() == wsNormal) {
        // The limits come after LoadState because the saved size may lie outside them.
        // ComputeLimits has made sure that a minimum does not exceed a maximum that is set, so the
        // later minimum checks do not undo the maximum ones.
        const int maxW = effective_[flTrackMaxWidth], maxH = effective_[flTrackMaxHeight];
        const int minW = effective_[flTrackMinWidth], minH = effective_[flTrackMinHeight];
        if (maxW > 0 && maxW < form->GetWidth()) form->SetWidth(maxW);
        if (maxH > 0 && maxH < form->GetHeight()) form->SetHeight(maxH);
        if (minW > 0 && minW > form->GetWidth()) form->SetWidth(minW);
        if (minH > 0 && minH > form->GetHeight()) form->SetHeight(minH);
      }
      if (Options.Contains(foTryAdaptRes)) AdaptResolution();
    }
  } catch (...) {
    if (oldOnShow_) oldOnShow_(Sender);
    throw;
  }
  if (oldOnShow_) oldOnShow_(Sender);
}

// Saving happens here because the window still exists at this point. The form's own handler is
// called whether or not saving throws.
void TPLCForm::FormDestroy(TObject* Sender) {
  try {
    if (GetEnabled() && !GetComponentState().Contains(csDesigning)) SaveState();
  } catch (...) {
    if (oldOnDestroy_) oldOnDestroy_(Sender);
    throw;
  }
  if (oldOnDestroy_) oldOnDestroy_(Sender);
}

void TPLCForm::AdaptResolution() {
  // Forms are built in code at the screen's own resolution, so there is no design-time
  // scaling to undo: adapting once means leaving every control where it is.
  adapted_ = true;
}

// Adjusts the values the system has already filled in. A handler for OnTrackInfo or OnMaximizeInfo
// replaces the fixed limits of its group completely; without one, a limit of 0 leaves the system's
// value alone.
void TPLCForm::MinMaxInfo(MINMAXINFO* mmi) {
  if (OnTrackInfo) {
    int minW = mmi->ptMinTrackSize.x, minH = mmi->ptMinTrackSize.y;
    int maxW = mmi->ptMaxTrackSize.x, maxH = mmi->ptMaxTrackSize.y;
    OnTrackInfo(this, minW, minH, maxW, maxH);
    mmi->ptMinTrackSize = POINT{minW, minH};
    mmi->ptMaxTrackSize = POINT{maxW, maxH};
  } else {
    if (effective_[flTrackMinWidth] > 0) mmi->ptMinTrackSize.x = effective_[flTrackMinWidth];
    if (effective_[flTrackMinHeight] > 0) mmi->ptMinTrackSize.y = effective_[flTrackMinHeight];
    if (effective_[flTrackMaxWidth] > 0) mmi->ptMaxTrackSize.x = effective_[flTrackMaxWidth];
    if (effective_[flTrackMaxHeight] > 0) mmi->ptMaxTrackSize.y = effective_[flTrackMaxHeight];
  }
  if (OnMaximizeInfo) {
    int x = mmi->ptMaxPosition.x, y = mmi->ptMaxPosition.y;
    int w = mmi->ptMaxSize.x, h = mmi->ptMaxSize.y;
    OnMaximizeInfo(this, x, y, w, h);
    mmi->ptMaxPosition = POINT{x, y};
    mmi->ptMaxSize = POINT{w, h};
  } else {
    if (effective_[flMaximizedPosX] > 0) mmi->ptMaxPosition.x = effective_[flMaximizedPosX];
    if (effective_[flMaximizedPosY] > 0) mmi->ptMaxPosition.y = effective_[flMaximizedPosY];
    if (effective_[flMaximizedWidth] > 0) mmi->ptMaxSize.x = effective_[flMaximizedWidth];
    if (effective_[flMaximizedHeight] > 0) mmi->ptMaxSize.y = effective_[flMaximizedHeight];
  }
}

// Needs OnFMDragDrop to be set, which WndProc checks before calling. The names are handed over in
// upper case in a local list, so a handler must copy what it wants to keep.
void TPLCForm::DropFiles(WPARAM DropHandle) {
  HDROP Drop = reinterpret_cast<HDROP>(DropHandle);
  const UINT count = DragQueryFileA(Drop, 0xFFFFFFFF, nullptr, 0);
  TStringList files;
  for (UINT i = 0; i < count; ++i) {
    // Without a buffer the call returns the length without the terminator; the buffer therefore
    // gets one character more, which resize takes off again.
    const UINT len = DragQueryFileA(Drop, i, nullptr, 0);
    if (len >= 255) continue;
    std::string name(len + 1, '\0');
    DragQueryFileA(Drop, i, name.data(), len + 1);
    name.resize(len);
    files.Add(AnsiUpperCase(name));
  }
  POINT pt{};
  DragQueryPoint(Drop, &pt);
  // The names and the point have been copied by now, so the handle can be released before the
  // handler runs, and an exception there cannot leak it.
  DragFinish(Drop);
  OnFMDragDrop(this, int(count), pt.x, pt.y, &files);
}

void TPLCForm::WndProc(TMessage& m) {
  if (!GetEnabled()) {
    TPLCWndProcComponent::WndProc(m);
    return;
  }
  switch (m.Msg) {
    case WM_MOVE: if (OnMove) OnMove(this); break;
    case WM_SIZE:
      if (OnSize) OnSize(this, LOWORD(m.LParam), HIWORD(m.LParam), uint16_t(m.WParam));
      break;
    case WM_SYSCOLORCHANGE: if (OnSysColorChange) OnSysColorChange(this); break;
    case WM_SHOWWINDOW:
      // LParam is 0 when the message comes from a call to show the window, not from its owner or
      // parent being minimised or restored, so the effect does not play in those cases.
      if (m.WParam && m.LParam == 0) {
        if (Effect == deExplode) PLCExplode(GetOwnerForm());
        else if (Effect == deExplodeExt) PLCExplodeExt(GetOwnerForm());
      }
      break;
    case WM_WININICHANGE:
      if (OnIniChange) OnIniChange(this, m.LParam ? reinterpret_cast<const char*>(m.LParam) : "");
      break;
    case WM_DEVMODECHANGE:
      if (OnDevModeChange) OnDevModeChange(this, m.LParam ? reinterpret_cast<const char*>(m.LParam) : "");
      break;
    case WM_FONTCHANGE: if (OnFontChange) OnFontChange(this); break;
    case WM_TIMECHANGE: if (OnTimeChange) OnTimeChange(this); break;
    case WM_GETMINMAXINFO:
      // The base goes first so that the system's defaults are in the structure before MinMaxInfo
      // overrides some of them; the other way round they could overwrite our limits.
      TPLCWndProcComponent::WndProc(m);
      MinMaxInfo(reinterpret_cast<MINMAXINFO*>(m.LParam));
      m.Result = 0;
      return;
    case WM_PAINTICON: if (OnPaintIcon) OnPaintIcon(this); break;
    case WM_SPOOLERSTATUS: if (OnSpoolerStatus) OnSpoolerStatus(this, int(HIWORD(m.LParam) ? 0 : LOWORD(m.LParam))); break;
    case WM_COMPACTING: if (OnCompacting) OnCompacting(this, int(m.WParam)); break;
    case WM_WINDOWPOSCHANGING:
      if (OnMoving) {
        auto* wp = reinterpret_cast<WINDOWPOS*>(m.LParam);
        bool cancel = false;
        OnMoving(this, wp->x, wp->y, cancel);
        // Only the move is refused; a change of size in the same message still goes through.
        if (cancel) wp->flags |= SWP_NOMOVE;
      }
      break;
    case WM_POWER: {
      bool cancel = false;
      if (m.WParam == PWR_SUSPENDREQUEST && OnAPMSuspendRequest) {
        OnAPMSuspendRequest(this, cancel);
        if (cancel) {
          m.Result = PWR_FAIL;  // refuses the suspension
          return;
        }
      } else if (m.WParam == PWR_SUSPENDRESUME && OnAPMResume) {
        OnAPMResume(this, cancel);
      } else if (m.WParam == PWR_CRITICALRESUME && OnAPMCriticalResume) {
        OnAPMCriticalResume(this, cancel);
      }
      break;
    }
    case WM_DISPLAYCHANGE:
      // Fractional limits depend on the screen size and must be renewed before the handler runs,
      // so that it already works with the new ones.
      ComputeLimits();
      if (OnDisplayChange) OnDisplayChange(this, int(m.WParam), LOWORD(m.LParam), HIWORD(m.LParam));
      break;
    case WM_DROPFILES:
      if (OnFMDragDrop) {
        DropFiles(m.WParam);
        m.Result = 0;
        return;  // the drop handle is finished; nobody after us may use it
      }
      break;
    default: break;
  }
  TPLCWndProcComponent::WndProc(m);
}

// Writes seven numbers: the mark 200, the flags, the show command and the normal rectangle. A
// window in its normal state at 100,50 and 800 by 600 in size gives "200,0,1,100,50,900,650". The
// rectangle is the restored one even while the window is maximised. PLCTextToFormPlacement reads
// the fields by position, so both must change together.
std::string PLCFormPlacementToText(HWND Window) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(Window, &wp);
  const int v[] = {200, int(wp.flags), int(wp.showCmd), int(wp.rcNormalPosition.left),
                   int(wp.rcNormalPosition.top), int(wp.rcNormalPosition.right),
                   int(wp.rcNormalPosition.bottom)};
  return PLCJoinInts(v, ',');
}

// Applies a saved placement, limited to the parts chosen in IniSaveOptions. Returns true when the
// text was valid and handed to the window. Text that is unusable in any field is rejected as a
// whole and NoRestoreData takes over; the early returns above that check do not call it.
bool PLCTextToFormPlacement(TPLCForm* c, const std::string& Text) {
  TCustomForm* form = c ? c->GetOwnerForm() : nullptr;
  if (!form) return false;
  const TPLCFormIniSaveOptions& o = c->IniSaveOptions;
  const bool pos = o.Contains(soPos), size = o.Contains(soSize), state = o.Contains(soState);
  if (!pos && !size && !state && form->GetPosition() != poScreenCenter) return false;
  std::vector<std::string> f;
  PLCSplitText(Text, ',', &f);
  int v[7];
  bool ok = f.size() == 7 && f[0] == "200";
  for (int i = 0; ok && i < 7; ++i) ok = TryStrToInt(f[size_t(i)], v[i]);
  if (!ok) {
    c->NoRestoreData();
    return false;
  }
  HWND wnd = form->GetHandle();
  // Starting from the window's current placement keeps whatever the options do not select as it
  // is.
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(wnd, &wp);
  // A hidden form stays hidden (its show code shows it); a visible one keeps its state.
  if (!IsWindowVisible(wnd)) wp.showCmd = SW_HIDE;
  if (state) {
    wp.flags = UINT(v[1]) & (WPF_SETMINPOSITION | WPF_RESTORETOMAXIMIZED);
    // Only the normal and maximised states come back: a window closed while minimised opens as
    // it was before (a user may not find a window that starts as an icon); anything else shows
    // normally.
    if (c->Options.Contains(foAutoShow)) {
      wp.showCmd = v[2] == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
      // A window minimised from the maximised state carries WPF_RESTORETOMAXIMIZED, and so opens
      // maximised.
      if (v[2] == SW_SHOWMINIMIZED && (wp.flags & WPF_RESTORETOMAXIMIZED)) wp.showCmd = SW_SHOWMAXIMIZED;
    }
  }
  if (pos || size) {
    RECT r{v[3], v[4], v[5], v[6]};
    RECT& n = wp.rcNormalPosition;
    if (pos && size) {
      n = r;
    } else if (pos) {
      // The saved corner with the present size.
      n = RECT{r.left, r.top, r.left + form->GetWidth(), r.top + form->GetHeight()};
    } else {
      // The saved size at the present place: a saved 100,50,900,650 on a form at 300,200 gives a
      // right edge of 1100 and a bottom edge of 800.
      n.right = form->GetLeft() + (r.right - r.left);
      n.bottom = form->GetTop() + (r.bottom - r.top);
    }
    KeepOnMonitor(n);
  }
  SetWindowPlacement(wnd, &wp);
  return true;
}

// ---- caption styler ----

TPLCFormStyler::TPLCFormStyler(TComponent* AOwner)
    : TPLCWndProcComponent(AOwner), font_(std::make_unique<TFont>()),
      font3D_(std::make_unique<TPLC3DCaption>()) {
  FUseFrameWindow = true;
  // A change to the 3D settings shows at once. PaintCaption does nothing while no window is
  // hooked, so this is harmless during construction.
  font3D_->OnChange = [this](TObject*) { PaintCaption(); };
}

// Gives the real caption back to a form that lives on; a form being destroyed is left alone.
TPLCFormStyler::~TPLCFormStyler() {
  if (captionMoved_) {
    if (TCustomForm* form = GetOwnerForm()) {
      if (!form->GetComponentState().Contains(csDestroying)) form->SetCaption(caption_);
    }
  }
}

void TPLCFormStyler::SetColors(int Value) {
  const auto colors = TPLCColorCount(std::clamp<int>(Value, PLCMinColorCount, PLCMaxColorCount));
  if (colors == colors_) return;
  colors_ = colors;
  PaintCaption();
}

// The real text is in the form's caption or in caption_, depending on fsUseFormCaption.
// PaintCaption must ask here, since the window itself may hold just a blank.
std::string TPLCFormStyler::GetCaption() const {
  if (Options.Contains(fsUseFormCaption)) {
    TCustomForm* form = GetOwnerForm();
    return form ? form->GetCaption() : std::string();
  }
  return caption_;
}

void TPLCFormStyler::Activate() {
  TCustomForm* form = GetOwnerForm();
  // Read before hooking: once hooked, the window's text reads as " ".
  const std::string caption = form && !captionMoved_ ? form->GetCaption() : caption_;
  TPLCWndProcComponent::Activate();
  if (!GetHooked() || !form || Options.Contains(fsUseFormCaption) || captionMoved_) return;
  caption_ = caption;
  captionMoved_ = true;
  // With a blank in the window the system has no visible text of its own to draw under ours.
  form->SetCaption(" ");
}

void TPLCFormStyler::Deactivate() {
  TCustomForm* form = GetOwnerForm();
  if (captionMoved_ && form) {
    // Cleared first, so that the destructor does not restore the caption a second time.
    captionMoved_ = false;
    form->SetCaption(caption_);
  }
  if (GetHooked()) {
    HWND wnd = GetHookedWindow();
    // Unhooking comes before the frame change: the repaint this causes then reaches the system's
    // own drawing and removes our caption. The handle is saved first because it is needed after
    // the unhooking.
    UnhookWindow();
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

bool TPLCFormStyler::WantsToPaint() const {
  if (!GetEnabled() || PaintMode == pcNone) return false;
  // Leaves the caption to the system if it draws gradients itself and the display has more than 8
  // bits per pixel.
  if (Options.Contains(fsCheckSystemGradient) && PLCSystemGradientCaptions() && PLCColorDepth() > 8)
    return false;
  return active_ || Options.Contains(fsInactiveGradient);
}

// Draws background and text over the caption the system has drawn. Returns true only if it
// painted, which WM_NCPAINT uses for its result. painting_ stops recursion, for example when a
// paint handler changes the 3D font and its OnChange calls back here.
bool TPLCFormStyler::PaintCaption() {
  HWND wnd = GetHookedWindow();
  if (painting_ || !wnd || !IsWindowVisible(wnd) || !WantsToPaint()) return false;
  painting_ = true;
  HDC dc = GetWindowDC(wnd);
  TCanvas canvas;
  canvas.SetHandle(dc);
  RECT cap, text;
  int flags = 0;
  PLCGetCaptionRects(wnd, cap, text, flags);
  try {
    if (PaintMode == pcControl) {
      // The caption buttons stay as the system drew them.
      const RECT fill{cap.left, cap.top, std::min(cap.right, text.right), cap.bottom};
      PLCGradientFillColors(&canvas, fill, active_ ? clActiveCaption : clInactiveCaption, 0,
                            bmClip, 0, colors_, clBlack);
    } else if (OnPaint) {
      // Window device contexts cover the whole frame, so the handler is clipped to the caption.
      // Restoring the context lifts the clip again, also on an exception, before the text is
      // drawn.
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, cap.left, cap.top, cap.right, cap.bottom);
      try {
        OnPaint(this, &canvas, cap);
      } catch (...) {
        RestoreDC(dc, saved);
        throw;
      }
      RestoreDC(dc, saved);
    }
    TColor color = active_ ? clCaptionText : clInactiveCaptionText;
    if (active_ && ColorToRGB(clCaptionText) == 0) color = clWhite;
    if (Options.Contains(fsUseDefaultFont)) {
      NONCLIENTMETRICSA ncm{};
      ncm.cbSize = sizeof ncm;
      SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
      ncm.lfCaptionFont.lfWeight = FW_BOLD;
      // The canvas font copies the attributes only: the made font goes again at once.
      std::unique_ptr<std::remove_pointer_t<HFONT>, decltype(&DeleteObject)> captionFont(
          CreateFontIndirectA(&ncm.lfCaptionFont), &DeleteObject);
      canvas.GetFont()->SetHandle(captionFont.get());
    } else {
      canvas.SetFont(font_.get());
      if (Options.Contains(fsUseFontColor)) color = font_->GetColor();
    }
    canvas.GetFont()->SetColor(color);
    canvas.GetBrush()->SetStyle(bsClear);
    const std::string caption = GetCaption();
    // The event replaces our text entirely: without a handler no text is drawn in these modes.
    if (Options.Contains(fsDrawCaptionEvent) || PaintMode == pcOwnerDraw) {
      if (OnCaptionPaint) OnCaptionPaint(this, &canvas, text);
    } else {
      const UINT align = Alignment == taCenter ? DT_CENTER : Alignment == taRightJustify ? DT_RIGHT : DT_LEFT;
      PLCDraw3DText(&canvas, caption, Options.Contains(fsUseDefaultFont) ? nullptr : font3D_.get(),
                    nullptr, tfEnabled, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, text);
    }
  } catch (...) {
    // The canvas must let go of the context before it is released, and painting_ must be reset, or
    // the caption would not be painted again after an exception.
    canvas.SetHandle(nullptr);
    ReleaseDC(wnd, dc);
    painting_ = false;
    throw;
  }
  canvas.SetHandle(nullptr);
  ReleaseDC(wnd, dc);
  painting_ = false;
  return true;
}

void TPLCFormStyler::WndProc(TMessage& m) {
  if (!GetEnabled() || PaintMode == pcNone) {
    TPLCWndProcComponent::WndProc(m);
    return;
  }
  switch (m.Msg) {
    case WM_GETTEXT:
      // WParam is the buffer size including the terminator, so the blank needs at least 2. The
      // result counts the characters without the terminator and has to match the answer to
      // WM_GETTEXTLENGTH.
      if (!Options.Contains(fsUseFormCaption) && m.WParam >= 2) {
        auto* buf = reinterpret_cast<char*>(m.LParam);
        buf[0] = ' ';
        buf[1] = '\0';
        m.Result = 1;
        return;
      }
      break;
    case WM_GETTEXTLENGTH:
      if (!Options.Contains(fsUseFormCaption)) {
        m.Result = 1;
        return;
      }
      break;
    case WM_NCPAINT:
      // The system draws its frame first; in the other order it would cover our caption.
      TPLCWndProcComponent::WndProc(m);
      if (PaintCaption()) m.Result = 0;
      return;
    case WM_NCACTIVATE:
      // Set before the base runs, because PaintCaption picks its colours by it and may be reached
      // during that call.
      active_ = m.WParam != 0;
      TPLCWndProcComponent::WndProc(m);
      PaintCaption();
      // A nonzero result lets the change of activation go ahead.
      m.Result = 1;
      return;
    default:
      break;
  }
  TPLCWndProcComponent::WndProc(m);
}

// ---- background fill ----

TPLCCustomFormFill::TPLCCustomFormFill(TComponent* AOwner)
    : TPLCWndProcComponent(AOwner), images_(this, [this] { ImageListChanged(); }) {}

void TPLCCustomFormFill::Notification(TComponent* AComponent, TOperation Operation) {
  TPLCWndProcComponent::Notification(AComponent, Operation);
  if (Operation == opRemove) images_.Removed(AComponent);
}

void TPLCCustomFormFill::ImageListChanged() {
  // The erase flag matters: the fill is done in WM_ERASEBKGND, which is not sent without it.
  if (GetHooked()) InvalidateRect(GetHookedWindow(), nullptr, TRUE);
}

// False tells WndProc that nothing was drawn and the normal erasing should go on. This class draws
// only through OnPaint in pcOwnerDraw mode, over the form's colour if DefaultFill is set.
bool TPLCCustomFormFill::FillBackground(HDC DC) {
  TCustomForm* form = GetOwnerForm();
  if (PaintMode != pcOwnerDraw || !OnPaint || !form) return false;
  RECT client;
  GetClientRect(GetHookedWindow(), &client);
  TCanvas canvas;
  canvas.SetHandle(DC);
  try {
    if (DefaultFill) {
      canvas.GetBrush()->SetColor(form->GetColor());
      canvas.FillRect(client);
    }
    OnPaint(this, &canvas, client);
  } catch (...) {
    canvas.SetHandle(nullptr);
    throw;
  }
  canvas.SetHandle(nullptr);
  return true;
}

void TPLCCustomFormFill::WndProc(TMessage& m) {
  if (GetEnabled()) {
    switch (m.Msg) {
      case WM_SIZE:
        // The fill is laid out over the whole client area, so a new size makes all of it outdated,
        // not just the strip that was uncovered.
        InvalidateRect(GetHookedWindow(), nullptr, TRUE);
        break;
      case WM_ERASEBKGND:
        if (FillBackground(reinterpret_cast<HDC>(m.WParam))) {
          // A result of 1 reports the background as erased. The base is skipped, since its own
          // erasing would paint over the fill.
          m.Result = 1;
          return;
        }
        break;
      case WM_HSCROLL:
      case WM_VSCROLL:
        InvalidateRect(GetHookedWindow(), nullptr, FALSE);
        break;
      case WM_PALETTECHANGED:
        InvalidateRect(GetHookedWindow(), nullptr, TRUE);
        break;
      default:
        break;
    }
  }
  TPLCWndProcComponent::WndProc(m);
}

// Tiles an image from the list over the client area in pcControl mode. In other modes, or without
// a valid image, the inherited method decides: it serves pcOwnerDraw and otherwise returns false,
// so a missing image leaves the form with its ordinary background.
bool TPLCBack::FillBackground(HDC DC) {
  TPLCCustomImageList* list = GetImageList();
  if (PaintMode != pcControl || !list || !list->IsValidImage(Images().GetListIndex(), Images().GetImageIndex()))
    return TPLCCustomFormFill::FillBackground(DC);
  RECT client;
  GetClientRect(GetHookedWindow(), &client);
  TCanvas canvas;
  canvas.SetHandle(DC);
  const uint16_t flags = uint16_t(bmTile | (PLCUsePalette(bmPalette) ? bmPalette : 0));
  try {
    list->DrawClipped(&canvas, client, Images().GetListIndex(), Images().GetImageIndex(), false, 0, flags);
  } catch (...) {
    canvas.SetHandle(nullptr);
    throw;
  }
  canvas.SetHandle(nullptr);
  return true;
}
