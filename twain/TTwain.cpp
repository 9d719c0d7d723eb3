// The TWAIN engine: one conversation with the source manager and one source.
#include <cstring>

#include "twain/EnhTwain.h"

#include "framework/SysUtils.h"

// Takes a TWAIN connection up through its states, manager open, source open and source enabled,
// and down again in reverse. Requests go through Call to DSMEntry, and three flags record the
// state reached, so steps can refuse or skip what the protocol does not allow there. Acquire
// returns once the source is enabled; from then on ProcessEvent must be given the application's
// messages, since the source announces its images through them. TransferImages then fetches the
// images one by one, hands them to the notify window and closes everything. The capability getters
// can open and close a connection of their own around a single read.
DSMENTRYPROC DSMEntry = nullptr;

namespace {

void CopyStr32(char (&Field)[34], const std::string& Text) {
  // The whole field is cleared, so no stale bytes go to the manager and the last byte remains a
  // terminator for text of 33 characters or more.
  std::memset(Field, 0, sizeof Field);
  std::strncpy(Field, Text.c_str(), sizeof Field - 1);
}

std::string Str32(const char (&Field)[34]) { return std::string(Field, strnlen(Field, sizeof Field)); }

// A container the engine sends: the block is the source's to read, ours to free.
struct TGlobalBlock {
  HGLOBAL handle = nullptr;
  // GHND gives movable, zero-filled memory; TWAIN passes containers as handles that the other side
  // locks.
  explicit TGlobalBlock(size_t Size) : handle(GlobalAlloc(GHND, Size)) {}
  ~TGlobalBlock() {
    if (handle) GlobalFree(handle);
  }
  TGlobalBlock(const TGlobalBlock&) = delete;
  TGlobalBlock& operator=(const TGlobalBlock&) = delete;
};

}  // namespace

TTwain::TTwain(HWND Parent, const std::string& ProductName, const std::string& ProductFamily,
               const std::string& Manufacturer, TW_UINT32 SupportedGroups, TW_UINT16 ProtocolMinor,
               TW_UINT16 ProtocolMajor, const std::string& VersionInfo, TW_UINT16 Country,
               TW_UINT16 Language, TW_UINT16 VersionMinor, TW_UINT16 VersionMajor)
    : parent_(Parent) {
  // Zero until the manager assigns an identifier when it is opened.
  appId_.Id = 0;
  appId_.Version.MajorNum = VersionMajor;
  appId_.Version.MinorNum = VersionMinor;
  appId_.Version.Language = Language;
  appId_.Version.Country = Country;
  CopyStr32(appId_.Version.Info, VersionInfo);
  appId_.ProtocolMajor = ProtocolMajor;
  appId_.ProtocolMinor = ProtocolMinor;
  appId_.SupportedGroups = SupportedGroups;
  CopyStr32(appId_.Manufacturer, Manufacturer);
  CopyStr32(appId_.ProductFamily, ProductFamily);
  CopyStr32(appId_.ProductName, ProductName);
}

// Closes nothing: the owner must run CloseAll first, as TEnhTwain::DestroyEngine does.
TTwain::~TTwain() = default;

TW_UINT16 TTwain::Call(TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                       TW_MEMREF Data) {
  // Without the library a request looks like an ordinary failure, so callers need no test of their
  // own. A null Dest addresses the manager, sourceId_ the source.
  if (!DSMEntry) return TWRC_FAILURE;
  return DSMEntry(&appId_, Dest, DG, DAT, MSG, Data);
}

void TTwain::ClearSourceIdentity() {
  sourceId_.Id = 0;
  sourceId_.ProductName[0] = '\0';
}

// ---- manager and source ----

bool TTwain::OpenSourceManager() {
  // Opening an open manager is a no-op: a second open is a sequence error, and clearing the
  // flag on it would strand the open manager for the rest of the run.
  if (managerOpen_) return true;
  // The protocol wants the address of a window handle, hence the local copy.
  HWND parent = parent_;
  if (Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS) {
    managerOpen_ = true;
  } else {
    managerOpen_ = false;
    ShowTwainError(parent_, "");
  }
  return managerOpen_;
}

void TTwain::CloseSourceManager() {
  if (!managerOpen_) return;
  HWND parent = parent_;
  if (Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent) != TWRC_SUCCESS)
    ShowTwainError(parent_, "");
  // The flag falls even when the manager refuses to close, whereas CloseSource keeps its flags on
  // a refusal.
  managerOpen_ = false;
}

// The identity to open: the preferred source when it is installed, else none, which makes the
// manager open its default.
void TTwain::ChooseSource() {
  sourceId_.Id = 0;
  std::string name;
  if (!PreferredName.empty()) {
    TStringList names;
    // The manager has to be open already; GetSourceNames then uses that connection and leaves it
    // open for the caller.
    GetSourceNames(&names);
    // Case is ignored in the comparison, but the installed spelling is what goes to the manager.
    // The loop runs to its end, so the last match counts.
    for (int i = 0; i < names.GetCount(); ++i)
      if (SameText(names.Get(i), PreferredName)) name = names.Get(i);
  }
  CopyStr32(sourceId_.ProductName, name);
}

bool TTwain::OpenSource() {
  if (sourceOpen_) return true;
  ChooseSource();
  // On success the manager completes sourceId_ with the source's identifier, which CallSource
  // relies on from then on.
  if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceId_) == TWRC_SUCCESS)
    sourceOpen_ = true;
  else
    ShowTwainError(parent_, "");
  return sourceOpen_;
}

void TTwain::CloseSource() {
  if (!sourceOpen_) return;
  if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceId_) == TWRC_SUCCESS) {
    sourceOpen_ = false;
    sourceEnabled_ = false;
  } else {
    ShowTwainError(parent_, "<E_CLOSEDS>");
  }
}

TW_UINT16 TTwain::UserSelectSource() {
  TW_IDENTITY id{};
  // The current default is loaded first so that the dialog can start on it. The result is not
  // checked: without a default, id simply stays empty.
  Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id);
  TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &id);
  // sourceId_ changes only on success. A cancelled dialog is the user's choice and brings up no
  // error box.
  if (rc == TWRC_SUCCESS)
    sourceId_ = id;
  else if (rc != TWRC_CANCEL)
    ShowTwainError(parent_, "");
  return rc;
}

bool TTwain::EnableSource(bool ShowUI) {
  if (!sourceOpen_) return false;
  TW_USERINTERFACE ui{};
  ui.ShowUI = ShowUI;
  ui.ModalUI = ShowUI;
  ui.hParent = parent_;
  bool ok = CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) == TWRC_SUCCESS;
  if (!ok) ShowTwainError(parent_, "<E_ENABLEDS>");
  // From here on ProcessEvent offers messages to the source; while this is false it turns them
  // away.
  sourceEnabled_ = ok;
  return ok;
}

void TTwain::DisableSource() {
  // Disabling a source that is not enabled is a sequence error.
  if (!sourceOpen_ || !sourceEnabled_) return;
  TW_USERINTERFACE ui{};
  ui.ShowUI = FALSE;
  ui.hParent = parent_;
  if (CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) == TWRC_SUCCESS)
    sourceEnabled_ = false;
  else
    ShowTwainError(parent_, "<E_DISABLEDS>");
}

void TTwain::CloseAll() {
  // The protocol demands this order. A step whose state was not reached returns at once, so this
  // may be called at any stage, and more than once.
  DisableSource();
  CloseSource();
  CloseSourceManager();
}

int TTwain::GetSourceNames(TStrings* List) {
  List->Clear();
  bool opened = false;
  if (!managerOpen_) {
    HWND parent = parent_;
    // Opened directly rather than through OpenSourceManager, which would put up an error box. Here
    // a failure just gives an empty list.
    opened = managerOpen_ =
        Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS;
  }
  if (managerOpen_) {
    TW_IDENTITY id{};
    TW_UINT16 msg = MSG_GETFIRST;
    // The manager ends the list with its own code; a bound keeps a broken one from looping.
    for (int i = 0; i < 1000 && Call(nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id) == TWRC_SUCCESS;
         ++i, msg = MSG_GETNEXT)
      List->Add(Str32(id.ProductName));
  }
  // Only a manager opened above is closed; one that a scan or a selection is using stays open.
  if (opened) {
    HWND parent = parent_;
    Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
    managerOpen_ = false;
  }
  return List->GetCount();
}

// ---- acquisition ----

void TTwain::Acquire(bool ShowUI, HWND NotifyWindow) {
  // One acquisition at a time: a second one would take the open source's identity and notify
  // window from under it.
  if (sourceOpen_) return;
  notify_ = NotifyWindow;
  if (!OpenSourceManager()) return;
  ClearSourceIdentity();
  if (!OpenSource()) {
    // A failed open must not leave the manager open behind the next acquisition's back.
    CloseSourceManager();
    return;
  }
  // When the source shows its own dialog and FastUI is on, the user makes the settings there. All
  // negotiation is then skipped, including the transfer count and OnLayout.
  if (!(ShowUI && FastUI)) NegotiateCapabilities();
  if (!EnableSource(ShowUI)) {
    CloseSource();
    CloseSourceManager();
  }
}

bool TTwain::SetOneValue(TW_UINT16 Cap, TW_UINT16 Type, TW_UINT32 Value) {
  TGlobalBlock block(sizeof(TW_ONEVALUE));
  if (!block.handle) return false;
  auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(block.handle));
  one->ItemType = Type;
  one->Item = Value;
  GlobalUnlock(block.handle);
  TW_CAPABILITY cap{};
  cap.Cap = Cap;
  cap.ConType = TWON_ONEVALUE;
  cap.hContainer = block.handle;
  if (CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap) == TWRC_SUCCESS) return true;
  // A refusal is shown to the user and the negotiation carries on with the next setting, since the
  // callers ignore the result.
  ShowTwainError(parent_, "<capability>");
  return false;
}

void TTwain::SetUInt16Cap(TW_UINT16 Cap, int Value) {
  // A negative value means no wish, so the source keeps its own setting.
  if (Value >= 0) SetOneValue(Cap, TWTY_UINT16, TW_UINT32(Value));
}

namespace {

// Enumeration value to TWAIN number; -1 for Default, Unknown and NotSupported.
template <class E>
int Ordinal(E Value, E First, E Last) {
  // This relies on the enumerations listing their values in TWAIN's numerical order without gaps:
  // ptRGB is 5 and ptBW is 3, which gives 2. Reordering an enumeration changes what is sent to the
  // source.
  return Value >= First && Value <= Last ? int(Value) - int(First) : -1;
}

// Two pairs of names share a number, so a plain subtraction would not do.
int OrientationNumber(TEtwOrientation Value) {
  switch (Value) {
    case orRot0: case orPortrait: return 0;
    case orRot90: return 1;
    case orRot180: return 2;
    case orRot270: case orLandscape: return 3;
    default: return -1;
  }
}

// A TW_FIX32 holds the whole part first, which is the low word here, and the fraction in the high
// word. 300 becomes 0x0000012C; the whole part must stay below 32768.
TW_UINT32 Fix32Whole(int32_t Whole) { return TW_UINT32(uint16_t(int16_t(Whole))); }

}  // namespace

void TTwain::NegotiateCapabilities() {
  if (XRes > 0) SetOneValue(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Whole(XRes));
  int units = Ordinal(Units, etwuInches, etwuPixels);
  if (YRes > 0) {
    // The resolution is given in dots per inch.
    if (units >= 0) SetUInt16Cap(ICAP_UNITS, 0);
    SetOneValue(ICAP_YRESOLUTION, TWTY_FIX32, Fix32Whole(YRes));
    // With centimetres wanted, the source receives unit 0, then the resolution, then unit 1.
    if (units >= 0) SetUInt16Cap(ICAP_UNITS, units);
  }
  // Needed for the case without a vertical resolution, where the units have not been sent yet.
  SetUInt16Cap(ICAP_UNITS, units);
  // Comes after the units because the frame given to OnLayout is measured in them.
  NegotiateLayout();
  // The step through 16 unsigned bits keeps the sign out of the upper half: -1 is sent as
  // 0x0000FFFF.
  SetOneValue(CAP_XFERCOUNT, TWTY_INT16, TW_UINT32(uint16_t(XFerCount)));
  if (Indicators == etwbTrue || Indicators == etwbFalse)
    SetOneValue(CAP_INDICATORS, TWTY_BOOL, Indicators == etwbTrue ? 1 : 0);
  // Sent before the bit depth, which applies to the pixel type in force.
  SetUInt16Cap(ICAP_PIXELTYPE, Ordinal(PixelType, ptBW, ptPalette));
  int depth = Ordinal(BitDepth, bd1, bd15);
  // Depths count from 1, so bd8 has ordinal 7 and is sent as 8. Without the test, "no wish" would
  // turn from -1 into a depth of 0.
  SetUInt16Cap(ICAP_BITDEPTH, depth < 0 ? -1 : depth + 1);
  SetUInt16Cap(ICAP_BITDEPTHREDUCTION, Ordinal(BDReduction, bdrThreshold, bdrDiffusion));
  SetUInt16Cap(ICAP_ORIENTATION, OrientationNumber(Orientation));
  SetUInt16Cap(ICAP_PIXELFLAVOR, Ordinal(PixelFlavor, pfChocolate, pfVanilla));
  SetUInt16Cap(ICAP_LIGHTPATH, Ordinal(LightPath, lpReflective, lpTransmissive));
}

void TTwain::NegotiateLayout() {
  TW_IMAGELAYOUT layout{};
  // The source's default frame is fetched first, so the handler edits real values. Without a
  // handler, or without a default, no layout is sent.
  if (CallSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &layout) != TWRC_SUCCESS || !OnLayout)
    return;
  OnLayout(OwnerComponent, &layout);
  if (CallSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout) != TWRC_SUCCESS)
    ShowTwainError(parent_, "<capability>");
}

bool TTwain::ProcessEvent(MSG& Message, HWND Window) {
  if (!managerOpen_ || !sourceOpen_ || !sourceEnabled_) return false;
  TW_EVENT event{};
  event.pEvent = &Message;
  event.TWMessage = MSG_NULL;
  TW_UINT16 rc = CallSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  // Tested apart from the return code. The images are all fetched and the source is closed again
  // before TransferImages returns.
  if (event.TWMessage == MSG_XFERREADY) {
    TransferImages();
  } else if (event.TWMessage == MSG_CLOSEDSREQ) {
    // Closed before the notice, so a cancel handler finds no scan running and may start a new one.
    CloseAll();
    Notify(WM_TWAIN_CANCEL, nullptr);
  }
  return rc != TWRC_NOTDSEVENT;
}

void TTwain::EndAcquisition() {
  TW_PENDINGXFERS pending{};
  // Discards the images still waiting, as a source with transfers pending cannot be disabled. The
  // result is ignored because the connection is closed in any case.
  CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
  CloseAll();
}

void TTwain::TransferImages() {
  // The contents are not used; the request only shows whether the source can deliver an image.
  TW_IMAGEINFO info{};
  if (CallSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) {
    // Nothing can come; leaving the source enabled would strand the user in its state.
    EndAcquisition();
    Notify(WM_TWAIN_FAILURE, nullptr);
    return;
  }
  for (int done = 0;;) {
    // The notice for the image goes out while the source is still open, so an Acquire called from
    // OnCapture is refused.
    TransferNative();
    TW_PENDINGXFERS pending{};
    // Acknowledges the image and learns how many remain: three pages give 2, 1, 0. A source that
    // does not know the number reports -1, which is nonzero in this field and keeps the loop
    // going.
    if (CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS)
      pending.Count = 0;
    if (pending.Count == 0) break;
    // Reached when the thousandth image is done and the source still reports more.
    if (++done >= MaxTransfers) {
      EndAcquisition();
      return;
    }
  }
  CloseAll();
}

void TTwain::TransferNative() {
  TW_HANDLE dib = nullptr;
  TW_UINT16 rc = CallSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
  switch (rc) {
    case TWRC_XFERDONE:
      // Handle values below 32 count as no image, which the component reports as a failure.
      Notify(WM_TWAIN_IMAGE, uintptr_t(dib) < 32 ? nullptr : dib);
      break;
    case TWRC_CANCEL:
      // Only the notice is sent here; TransferImages still ends the transfer with the source, as
      // the protocol requires after a cancel too.
      Notify(WM_TWAIN_CANCEL, nullptr);
      break;
    case TWRC_FAILURE:
      Notify(WM_TWAIN_FAILURE, nullptr);
      break;
    default:
      // Other return codes become an image notice without a DIB.
      Notify(WM_TWAIN_IMAGE, nullptr);
  }
}

void TTwain::Notify(UINT Msg, HANDLE Dib) {
  // Sending rather than posting lets the receiver finish with one image before the next is
  // fetched. Without a window nobody would take over the DIB, so it is freed here.
  if (notify_ && IsWindow(notify_))
    SendMessageA(notify_, Msg, WPARAM(Dib), 0);
  else if (Dib)
    GlobalFree(Dib);
}

// ---- errors ----

void TTwain::ShowTwainError(HWND Window, const std::string& Context) {
  TW_STATUS status{};
  // The status belongs to the latest failure, so this has to follow the failed call directly. The
  // flag picks who is asked: after a failed source opening it is still false and the manager
  // answers.
  TW_UINT16 rc = Call(sourceOpen_ ? &sourceId_ : nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
  const char* text;
  if (rc != TWRC_SUCCESS) {
    text = "Sorry, could not get detailed error code";
  } else {
    switch (status.ConditionCode) {
      case TWCC_SUCCESS: text = "Sorry, detailed error status returns success"; break;
      case TWCC_BUMMER: text = "Bummer, there is a TWAIN error"; break;
      case TWCC_LOWMEMORY: text = "Sorry, there is not enough memory to acquire"; break;
      case TWCC_NODS: text = "Sorry, no TWAIN SOURCE found in the TWAIN directory"; break;
      case TWCC_MAXCONNECTIONS: text = "Sorry, the TWAIN source is already in use"; break;
      case TWCC_OPERATIONERROR: return;  // the source has told the user itself
      case TWCC_BADCAP: text = "Sorry, capability error has occurred"; break;
      case TWCC_BADPROTOCOL: text = "Sorry, protocol error has occurred"; break;
      case TWCC_BADVALUE: text = "Sorry, bad value"; break;
      case TWCC_SEQERROR: text = "Sorry, DG DAT MSG is out of expected sequence"; break;
      default: text = "Sorry, unknown error code returned";
    }
  }
  MessageBoxA(Window, text, "TWAIN Error", MB_OK);
}

// ---- capability queries ----

bool TTwain::ReadContainer(TW_UINT16 ConType, HANDLE Container, TW_UINT32& Value,
                           TW_UINT16& ItemType) {
  size_t size = GlobalSize(Container);
  auto* p = static_cast<const uint8_t*>(GlobalLock(Container));
  if (!p) return false;
  bool ok = false;
  auto read = [&](size_t Offset, TW_UINT16 Type) {
    int n = TwainItemSize(Type);
    // Refuses unknown types, items wider than four bytes such as strings and frames, and items
    // reaching past the end of the block.
    if (n == 0 || n > 4 || Offset + size_t(n) > size) return false;
    switch (n) {
      // Signed types are extended to 32 bits: an INT8 of 0xFF becomes 0xFFFFFFFF, a UINT8 of 0xFF
      // stays 255.
      case 1: Value = Type == TWTY_INT8 ? TW_UINT32(int8_t(p[Offset])) : p[Offset]; break;
      case 2: {
        uint16_t v;
        std::memcpy(&v, p + Offset, 2);
        Value = Type == TWTY_INT16 ? TW_UINT32(int16_t(v)) : v;
        break;
      }
      default: std::memcpy(&Value, p + Offset, 4);
    }
    ItemType = Type;
    return true;
  };
  if (size >= 2) {
    TW_UINT16 type;
    // The container kinds read here all begin with the item type, so it can be taken before the
    // kind is known.
    std::memcpy(&type, p, 2);
    if (ConType == TWON_ENUMERATION && size >= offsetof(TW_ENUMERATION, ItemList)) {
      TW_ENUMERATION e;
      // Only the fixed part is copied, since a short item list may end before the full structure
      // does.
      std::memcpy(&e, p, offsetof(TW_ENUMERATION, ItemList));
      // The index must lie within the list, and read then checks it against the block: item 2 of a
      // UINT16 list lies 4 bytes into ItemList.
      if (e.CurrentIndex < e.NumItems)
        ok = read(offsetof(TW_ENUMERATION, ItemList) + size_t(e.CurrentIndex) * TwainItemSize(type),
                  type);
    } else if (ConType == TWON_ONEVALUE) {
      ok = read(offsetof(TW_ONEVALUE, Item), type);
    } else if (ConType == TWON_RANGE) {
      ok = read(offsetof(TW_RANGE, CurrentValue), type);
    }
  }
  GlobalUnlock(Container);
  return ok;
}

bool TTwain::GetCapability(TW_UINT16 Cap, TW_UINT32& Value, TW_UINT16& ItemType, TW_UINT16* ConType) {
  bool openedManager = false, openedSource = false;
  if (!managerOpen_) {
    HWND parent = parent_;
    // Opened without error boxes, so that reading a property stays quiet when no scanner is
    // connected.
    openedManager = managerOpen_ =
        Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS;
  }
  if (managerOpen_ && !sourceOpen_) {
    ChooseSource();
    openedSource = sourceOpen_ =
        Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceId_) == TWRC_SUCCESS;
  }
  bool ok = false;
  if (sourceOpen_) {
    TW_CAPABILITY cap{};
    cap.Cap = Cap;
    // Leaves the choice of container to the source; ReadContainer goes by the kind that comes
    // back.
    cap.ConType = TWON_DONTCARE16;
    if (CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap) == TWRC_SUCCESS && cap.hContainer) {
      ok = ReadContainer(cap.ConType, cap.hContainer, Value, ItemType);
      if (ConType) *ConType = cap.ConType;
      // The source allocates the container of an answer and the application has to free it,
      // whether or not it could be read.
      GlobalFree(cap.hContainer);
    }
  }
  // Only what this call opened is closed, source before manager. A query during a scan therefore
  // leaves the running connection alone.
  if (openedSource) {
    Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceId_);
    sourceOpen_ = false;
  }
  if (openedManager) {
    HWND parent = parent_;
    Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
    managerOpen_ = false;
  }
  return ok;
}

int TTwain::ReadCapIndex(TW_UINT16 Cap, int Count) {
  TW_UINT32 value = 0;
  TW_UINT16 type = 0;
  if (!GetCapability(Cap, value, type)) return -2;
  // Compared as unsigned, so a negative value from the source is also out of range and counts as
  // unknown.
  return value < TW_UINT32(Count) ? int(value) : -1;
}

namespace {

// Maps a read index to First + index, Unknown for -1, NotSupported for -2.
template <class E>
E MapIndex(int Index, E First, E Unknown, E NotSupported) {
  if (Index == -2) return NotSupported;
  if (Index < 0) return Unknown;
  // The reverse of Ordinal, with the same dependence on enumeration order: index 2 from ptBW gives
  // ptRGB.
  return E(int(First) + Index);
}

}  // namespace

TEtwPixelType TTwain::GetPixelType() {
  return MapIndex(ReadCapIndex(ICAP_PIXELTYPE, 4), ptBW, ptUnknown, ptNotSupported);
}

TEtwUnits TTwain::GetUnits() {
  return MapIndex(ReadCapIndex(ICAP_UNITS, 6), etwuInches, etwuUnknown, etwuNotSupported);
}

TBitDepth TTwain::GetBitDepth() {
  // Accepts depths up to 15, the highest the enumeration can name; a depth of 24 reads as
  // bdUnknown.
  int i = ReadCapIndex(ICAP_BITDEPTH, 16);
  if (i == 0) i = -1;  // depth 0 is no depth
  // Negative results must pass unshifted, or unknown would turn into not supported. Depth 8
  // becomes index 7, which is bd8.
  return MapIndex(i < 0 ? i : i - 1, bd1, bdUnknown, bdNotSupported);
}

TBDReduction TTwain::GetBDReduction() {
  return MapIndex(ReadCapIndex(ICAP_BITDEPTHREDUCTION, 4), bdrThreshold, bdrUnknown,
                  bdrNotSupported);
}

TEtwOrientation TTwain::GetOrientation() {
  // Numbers 0 and 3 have two names each, and the page names are the ones reported: an orientation
  // set as orRot0 reads back as orPortrait.
  static const TEtwOrientation kByNumber[] = {orPortrait, orRot90, orRot180, orLandscape};
  int i = ReadCapIndex(ICAP_ORIENTATION, 4);
  if (i == -2) return orNotSupported;
  return i < 0 ? orUnknown : kByNumber[i];
}

TEtwLightPath TTwain::GetLightPath() {
  return MapIndex(ReadCapIndex(ICAP_LIGHTPATH, 2), lpReflective, lpUnknown, lpNotSupported);
}

TEtwPixelFlavor TTwain::GetPixelFlavor() {
  return MapIndex(ReadCapIndex(ICAP_PIXELFLAVOR, 2), pfChocolate, pfUnknown, pfNotSupported);
}

TEtwBoolean TTwain::GetIndicators() {
  TW_UINT32 value = 0;
  TW_UINT16 type = 0, container = 0;
  // The container kind is looked at only after a successful read, because it can be left unset
  // otherwise.
  if (!GetCapability(CAP_INDICATORS, value, type, &container)) return etwbNotSupported;
  // The current item of an enumeration of any item type, or a Boolean one-value.
  if (container != TWON_ENUMERATION && !(container == TWON_ONEVALUE && type == TWTY_BOOL)) return etwbNotSupported;
  return value ? etwbTrue : etwbFalse;
}

int32_t TTwain::GetXRes() {
  TW_UINT32 value = 0;
  TW_UINT16 type = 0;
  // The four bytes are passed on unscaled. With the whole part in the low word, 300 without a
  // fraction reads as 300, while a fraction would show up in the high word.
  return GetCapability(ICAP_XRESOLUTION, value, type) ? int32_t(value) : -1;
}

int32_t TTwain::GetYRes() {
  TW_UINT32 value = 0;
  TW_UINT16 type = 0;
  return GetCapability(ICAP_YRESOLUTION, value, type) ? int32_t(value) : -1;
}
