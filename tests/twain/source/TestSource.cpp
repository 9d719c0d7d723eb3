// A TWAIN data source for the tests: it answers what a scanner answers, follows a script set by
// the test, and logs every request it gets so the test can check what was asked and in what order.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/twain/source/TestSource.h"

namespace {

// Plays the scanner's side of the TWAIN protocol from one shared state. DS_Entry takes a request
// and passes it to the handler for its data type, which checks the open and enabled flags and the
// script before it answers. A session runs from open and enable through event, transfer and end of
// transfer to disable and close. The event travels as a posted window message, which the
// application's loop hands back to ProcessEvent. The exported TestSource functions sit beside the
// protocol: they set the script and so reset the session, add pictures and read the log.
struct TCap {
  TW_UINT16 conType;
  TW_UINT16 itemType;
  // The raw 32 bits of the item, whatever its type. A TWTY_FIX32 has its whole part in the low 16
  // bits, so a plain 100 means 100.0.
  TW_UINT32 value;
};

struct TState {
  TestScript script;
  std::string log;
  std::vector<std::string> images;
  std::map<TW_UINT16, TCap> caps;
  // Reason for the latest failure, kept until a DAT_STATUS request reads and clears it.
  TW_UINT16 condition = TWCC_SUCCESS;
  bool open = false;
  bool enabled = false;
  HWND parent = nullptr;
  HWND ui = nullptr;
  // Pictures still to be fetched; zero until the ready event has been processed, and a transfer is
  // refused while it is zero.
  int pending = 0;
  // Number of transfers tried since the source was opened; it picks the scripted result and the
  // picture.
  int transfer = 0;
  TW_IMAGELAYOUT layout{};
};

// Built on first use, so it is ready when DllMain fills the capabilities.
TState& S() {
  static TState state;
  return state;
}

HINSTANCE module = nullptr;

// Registering the same string gives the same number throughout the session, so the sender and
// ProcessEvent agree, and so do two installed copies of this source.
UINT EventMessage() {
  static UINT msg = RegisterWindowMessageA("PelmorTestSourceEvent");
  return msg;
}

void Log(const std::string& Line) { S().log += Line + "\n"; }

std::string Hex(unsigned V) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", V);
  return buf;
}

TW_FIX32 Fix(int Whole, unsigned Frac = 0) { return TW_FIX32{TW_INT16(Whole), TW_UINT16(Frac)}; }

// Frac counts 65536ths: 50 gives "50", and 8.5, held as 8 and 0x8000, gives "8+32768/65536".
std::string FixText(TW_FIX32 F) {
  return std::to_string(F.Whole) + (F.Frac ? "+" + std::to_string(F.Frac) + "/65536" : "");
}

void ResetCaps() {
  auto& c = S().caps;
  c.clear();
  c[ICAP_PIXELTYPE] = {TWON_ENUMERATION, TWTY_UINT16, 2};
  c[ICAP_BITDEPTH] = {TWON_ONEVALUE, TWTY_UINT16, 8};
  c[ICAP_BITDEPTHREDUCTION] = {TWON_ONEVALUE, TWTY_UINT16, 0};
  c[ICAP_UNITS] = {TWON_ONEVALUE, TWTY_UINT16, 0};
  c[ICAP_XRESOLUTION] = {TWON_RANGE, TWTY_FIX32, 100};
  c[ICAP_YRESOLUTION] = {TWON_RANGE, TWTY_FIX32, 100};
  c[CAP_INDICATORS] = {TWON_ONEVALUE, TWTY_BOOL, 1};
  c[ICAP_ORIENTATION] = {TWON_ONEVALUE, TWTY_UINT16, 0};
  c[ICAP_LIGHTPATH] = {TWON_ONEVALUE, TWTY_UINT16, 0};
  c[ICAP_PIXELFLAVOR] = {TWON_ONEVALUE, TWTY_UINT16, 0};
  // Read as a TWTY_INT16 this is -1, which in TWAIN sets no limit on the number of pictures.
  c[CAP_XFERCOUNT] = {TWON_ONEVALUE, TWTY_INT16, 0xFFFF};
}

bool Listed(const TW_UINT16 (&List)[8], TW_UINT16 Cap) {
  for (TW_UINT16 c : List)
    if (c == Cap) return true;
  return false;
}

// Lets a handler store the reason and return the failure in one statement; the caller learns the
// reason through DAT_STATUS.
TW_UINT16 Fail(TW_UINT16 Condition) {
  S().condition = Condition;
  return TWRC_FAILURE;
}

// ---- identity ----

void FillIdentity(TW_IDENTITY* Id) {
  // The Id must outlive the clearing of the structure, as it is the one field the source does not
  // fill in itself.
  TW_UINT32 keep = Id->Id;
  std::memset(Id, 0, sizeof *Id);
  Id->Id = keep;
  Id->Version.MajorNum = 1;
  Id->Version.MinorNum = 0;
  Id->Version.Language = 2;  // English
  Id->Version.Country = 1;
  std::strcpy(Id->Version.Info, "1.0");
  Id->ProtocolMajor = 1;
  Id->ProtocolMinor = 9;
  Id->SupportedGroups = DG_CONTROL | DG_IMAGE;
  std::strcpy(Id->Manufacturer, "Pelmor Tests");
  std::strcpy(Id->ProductFamily, "Test Sources");
  // Installed under the camera source's name as well, it is a second source of its own name.
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  std::strcpy(Id->ProductName, std::strstr(path, "gphoto2") ? TEST_SOURCE_NAME " 2" : TEST_SOURCE_NAME);
}

// ---- the source's own window ----

LRESULT CALLBACK UiProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_COMMAND && HIWORD(WParam) == BN_CLICKED) {
    // Any button other than Scan asks for the source to be closed; Scan sends whatever event the
    // script names.
    TW_UINT16 event = LOWORD(WParam) == IDOK ? S().script.event : MSG_CLOSEDSREQ;
    // Posted to the application's window, so the event comes in through its message loop. The
    // source's window stays up until the application disables the source.
    PostMessageA(S().parent, EventMessage(), event, 0);
    return 0;
  }
  return DefWindowProcA(Wnd, Msg, WParam, LParam);
}

void ShowUi() {
  // The initializer runs on the first call only, since registering the same class twice would
  // fail.
  static ATOM cls = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = UiProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.lpszClassName = TEST_SOURCE_UI_CLASS;
    return RegisterClassA(&wc);
  }();
  (void)cls;
  HWND w = CreateWindowExA(0, TEST_SOURCE_UI_CLASS, TEST_SOURCE_NAME,
                           WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100, 240, 110, S().parent,
                           nullptr, module, nullptr);
  CreateWindowExA(0, "BUTTON", "Scan", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 20, 30, 80, 26, w,
                  HMENU(IDOK), module, nullptr);
  CreateWindowExA(0, "BUTTON", "Close", WS_CHILD | WS_VISIBLE, 120, 30, 80, 26, w, HMENU(IDCANCEL),
                  module, nullptr);
  S().ui = w;
}

void HideUi() {
  if (S().ui) DestroyWindow(S().ui);
  S().ui = nullptr;
}

// ---- requests ----

TW_UINT16 Capability(TW_UINT16 Msg, TW_CAPABILITY* Cap) {
  TState& s = S();
  auto it = s.caps.find(Cap->Cap);
  // A script can withdraw a capability that is still in the table.
  bool supported = it != s.caps.end() && !Listed(s.script.unsupportedCaps, Cap->Cap);
  if (Msg == MSG_GET) {
    Log("GET " + Hex(Cap->Cap));
    if (!supported) return Fail(TWCC_BADCAP);
    const TCap& c = it->second;
    Cap->ConType = c.conType;
    if (c.conType == TWON_ENUMERATION) {
      // Items 0..3 of the item type, the current value at its own index.
      HGLOBAL h = GlobalAlloc(GHND, offsetof(TW_ENUMERATION, ItemList) + 4 * 2);
      auto* e = static_cast<TW_ENUMERATION*>(GlobalLock(h));
      e->ItemType = c.itemType;
      e->NumItems = 4;
      // Item i holds the value i, so a value is its own index: 2 gives index 2. A value above 3
      // falls back to index 0.
      e->CurrentIndex = c.value < 4 ? c.value : 0;
      e->DefaultIndex = 0;
      for (TW_UINT16 i = 0; i < 4; ++i) std::memcpy(e->ItemList + 2 * i, &i, 2);
      GlobalUnlock(h);
      // The caller takes over the container and frees it, as TWAIN lays down for MSG_GET.
      Cap->hContainer = h;
    } else if (c.conType == TWON_RANGE) {
      HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_RANGE));
      auto* r = static_cast<TW_RANGE*>(GlobalLock(h));
      r->ItemType = c.itemType;
      // Plain integers work as TWTY_FIX32 here because the whole part lies in the low half: 25 is
      // 25.0 and 1200 is 1200.0.
      r->MinValue = 25;
      r->MaxValue = 1200;
      r->StepSize = 1;
      r->DefaultValue = 100;
      r->CurrentValue = c.value;
      GlobalUnlock(h);
      Cap->hContainer = h;
    } else {
      HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
      auto* o = static_cast<TW_ONEVALUE*>(GlobalLock(h));
      o->ItemType = c.itemType;
      o->Item = c.value;
      GlobalUnlock(h);
      Cap->hContainer = h;
    }
    return TWRC_SUCCESS;
  }
  if (Msg == MSG_SET) {
    // Only a single value can be set. Other containers are logged by their type, so a test can see
    // what was offered.
    if (Cap->ConType != TWON_ONEVALUE || !Cap->hContainer) {
      Log("SET " + Hex(Cap->Cap) + " container " + std::to_string(Cap->ConType));
      return Fail(TWCC_BADPROTOCOL);
    }
    auto* o = static_cast<TW_ONEVALUE*>(GlobalLock(Cap->hContainer));
    TW_ONEVALUE one = *o;
    GlobalUnlock(Cap->hContainer);
    // The item is read by its type: 0xFFFF as TWTY_INT16 is logged as -1, not 65535, and a
    // TWTY_FIX32 is split into its low whole half and high fraction half.
    std::string value = one.ItemType == TWTY_FIX32
                            ? FixText(TW_FIX32{TW_INT16(one.Item & 0xFFFF), TW_UINT16(one.Item >> 16)})
                            : std::to_string(one.ItemType == TWTY_INT16 ? int(int16_t(one.Item))
                                                                        : int(one.Item));
    // Logged before the checks, so refused settings show in the log too.
    Log("SET " + Hex(Cap->Cap) + " " + std::to_string(one.ItemType) + " " + value);
    if (!supported) return Fail(TWCC_BADCAP);
    if (Listed(s.script.failingSetCaps, Cap->Cap)) return Fail(TWCC_BADVALUE);
    // A later MSG_GET answers with the value accepted here.
    it->second.value = one.Item;
    return TWRC_SUCCESS;
  }
  Log("CAP " + Hex(Cap->Cap) + " msg " + std::to_string(Msg));
  return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 UserInterface(TW_UINT16 Msg, TW_USERINTERFACE* Ui) {
  TState& s = S();
  if (Msg == MSG_ENABLEDS) {
    Log(std::string("ENABLE ui=") + (Ui->ShowUI ? "1" : "0"));
    // Enabling needs an open source that is not yet enabled.
    if (!s.open || s.enabled) return Fail(TWCC_SEQERROR);
    if (s.script.enableResult != TWRC_SUCCESS) return Fail(TWCC_BUMMER);
    s.enabled = true;
    s.parent = HWND(Ui->hParent);
    s.pending = 0;
    // With the window, a button click sends the event later. Without it the event is posted at
    // once, but is seen only when the application next pumps its messages.
    if (Ui->ShowUI)
      ShowUi();
    else
      PostMessageA(s.parent, EventMessage(), s.script.event, 0);
    return TWRC_SUCCESS;
  }
  if (Msg == MSG_DISABLEDS) {
    Log("DISABLE");
    if (!s.enabled) return Fail(TWCC_SEQERROR);
    HideUi();
    s.enabled = false;
    return TWRC_SUCCESS;
  }
  return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 ProcessEvent(TW_EVENT* Event) {
  TState& s = S();
  const MSG* msg = static_cast<const MSG*>(Event->pEvent);
  // Set before the check, so the caller finds MSG_NULL for messages that are not ours.
  Event->TWMessage = MSG_NULL;
  // The enabled test also turns away an event meant for another copy of the source, which uses the
  // same message number.
  if (!s.enabled || !msg || msg->message != EventMessage()) return TWRC_NOTDSEVENT;
  Event->TWMessage = TW_UINT16(msg->wParam);
  if (Event->TWMessage == MSG_XFERREADY) {
    // Transfers become possible from here on, as many as the script has images.
    s.pending = s.script.images;
    Log("EVENT XFERREADY");
  } else {
    Log("EVENT CLOSEDSREQ");
  }
  return TWRC_DSEVENT;
}

TW_UINT16 NativeTransfer(TW_HANDLE* Out) {
  TState& s = S();
  Log("XFER");
  *Out = nullptr;
  if (s.pending == 0) return Fail(TWCC_SEQERROR);
  // Counts failed and cancelled transfers as well, so the next try meets the next scripted result.
  int i = s.transfer++;
  // A zero entry, or any transfer after the eighth, means a normal one.
  TW_UINT16 rc = i < 8 && s.script.xferResults[i] ? s.script.xferResults[i] : TWRC_XFERDONE;
  // A failure also needs a condition for DAT_STATUS; other results, such as a cancel, go back as
  // they are.
  if (rc != TWRC_XFERDONE) return rc == TWRC_FAILURE ? Fail(TWCC_BUMMER) : rc;
  // Reports success while the handle is still null.
  if (s.script.nullHandle) return TWRC_XFERDONE;
  std::string dib;
  if (!s.images.empty()) {
    // Starts over when the pictures run out: with two stored, the third transfer (i = 2) gives the
    // first again.
    dib = s.images[size_t(i) % s.images.size()];
  } else {
    // A 2 x 2 picture of 24 bits: blue, green / red, white.
    BITMAPINFOHEADER h{sizeof h, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
    const BYTE px[16] = {0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    dib.assign(reinterpret_cast<const char*>(&h), sizeof h);
    dib.append(reinterpret_cast<const char*>(px), sizeof px);
  }
  // The application owns this block once the transfer is done.
  HGLOBAL h = GlobalAlloc(GHND, dib.size());
  if (!h) return Fail(TWCC_LOWMEMORY);
  std::memcpy(GlobalLock(h), dib.data(), dib.size());
  GlobalUnlock(h);
  *Out = h;
  return TWRC_XFERDONE;
}

TW_UINT16 ImageInfo(TW_IMAGEINFO* Info) {
  TState& s = S();
  Log("IMAGEINFO");
  if (s.script.imageInfoFails) return Fail(TWCC_BUMMER);
  std::memset(Info, 0, sizeof *Info);
  Info->XResolution = Fix(100);
  Info->YResolution = Fix(100);
  // Fixed values that fit the built-in 2 x 2 picture; pictures added by a test do not change them.
  Info->ImageWidth = 2;
  Info->ImageLength = 2;
  Info->SamplesPerPixel = 3;
  Info->BitsPerSample[0] = Info->BitsPerSample[1] = Info->BitsPerSample[2] = 8;
  Info->BitsPerPixel = 24;
  Info->PixelType = 2;
  return TWRC_SUCCESS;
}

TW_UINT16 Layout(TW_UINT16 Msg, TW_IMAGELAYOUT* L) {
  TState& s = S();
  if (Msg == MSG_GETDEFAULT || Msg == MSG_GET) {
    Log(Msg == MSG_GET ? "LAYOUT GET" : "LAYOUT GETDEFAULT");
    TW_IMAGELAYOUT d{};
    // A frame 8.5 wide and 11 high: 0x8000 is half of 65536.
    d.Frame = {Fix(0), Fix(0), Fix(8, 0x8000), Fix(11)};
    d.DocumentNumber = d.PageNumber = d.FrameNumber = 1;
    *L = Msg == MSG_GET ? s.layout : d;
    return TWRC_SUCCESS;
  }
  if (Msg == MSG_SET) {
    const TW_FRAME& f = L->Frame;
    Log("LAYOUT SET " + FixText(f.Left) + " " + FixText(f.Top) + " " + FixText(f.Right) + " " +
        FixText(f.Bottom));
    s.layout = *L;
    return TWRC_SUCCESS;
  }
  return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 Pending(TW_UINT16 Msg, TW_PENDINGXFERS* P) {
  TState& s = S();
  if (Msg == MSG_ENDXFER) {
    Log("ENDXFER");
    if (s.pending > 0) --s.pending;
    // Tells how many pictures remain after this one: with three, the answers are 2, 1 and 0.
    P->Count = TW_INT16(s.script.alwaysMore ? 1 : s.pending);
    // Keeps one picture pending, or the next transfer would be refused as out of sequence.
    if (s.script.alwaysMore) s.pending = 1;
    return TWRC_SUCCESS;
  }
  if (Msg == MSG_RESET) {
    Log("RESET");
    s.pending = 0;
    P->Count = 0;
    return TWRC_SUCCESS;
  }
  return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 Control(TW_UINT16 DAT, TW_UINT16 Msg, TW_MEMREF Data) {
  TState& s = S();
  switch (DAT) {
    case DAT_IDENTITY:
      if (Msg == MSG_GET) {
        FillIdentity(static_cast<TW_IDENTITY*>(Data));
        return TWRC_SUCCESS;
      }
      if (Msg == MSG_OPENDS) {
        Log("OPENDS");
        if (s.open) return Fail(TWCC_SEQERROR);
        if (s.script.openResult != TWRC_SUCCESS) return Fail(s.script.openCondition);
        s.open = true;
        // Scripted results and pictures start from the first again in each session.
        s.transfer = 0;
        return TWRC_SUCCESS;
      }
      if (Msg == MSG_CLOSEDS) {
        Log("CLOSEDS");
        // An enabled source must be disabled before it can be closed.
        if (!s.open || s.enabled) return Fail(TWCC_SEQERROR);
        s.open = false;
        return TWRC_SUCCESS;
      }
      break;
    case DAT_STATUS: {
      auto* st = static_cast<TW_STATUS*>(Data);
      st->ConditionCode = s.condition;
      st->Reserved = 0;
      s.condition = TWCC_SUCCESS;
      return TWRC_SUCCESS;
    }
    case DAT_CAPABILITY:
      return Capability(Msg, static_cast<TW_CAPABILITY*>(Data));
    case DAT_USERINTERFACE:
      return UserInterface(Msg, static_cast<TW_USERINTERFACE*>(Data));
    case DAT_EVENT:
      if (Msg == MSG_PROCESSEVENT) return ProcessEvent(static_cast<TW_EVENT*>(Data));
      break;
    case DAT_PENDINGXFERS:
      return Pending(Msg, static_cast<TW_PENDINGXFERS*>(Data));
  }
  // Reached by unknown data types and by known ones with a message not handled above.
  Log("CONTROL " + Hex(DAT) + " " + Hex(Msg));
  return Fail(TWCC_BADPROTOCOL);
}

}  // namespace

extern "C" {

__declspec(dllexport) TW_UINT16 WINAPI DS_Entry(TW_IDENTITY* pOrigin, TW_UINT32 DG, TW_UINT16 DAT,
                                                TW_UINT16 MSG, TW_MEMREF pData) {
  if (!pData && !(DG == DG_CONTROL && DAT == DAT_EVENT)) return Fail(TWCC_BADVALUE);
  if (DG == DG_CONTROL) return Control(DAT, MSG, pData);
  if (DG == DG_IMAGE) {
    switch (DAT) {
      case DAT_IMAGEINFO:
        if (MSG == MSG_GET) return ImageInfo(static_cast<TW_IMAGEINFO*>(pData));
        break;
      case DAT_IMAGELAYOUT:
        return Layout(MSG, static_cast<TW_IMAGELAYOUT*>(pData));
      case DAT_IMAGENATIVEXFER:
        if (MSG == MSG_GET) return NativeTransfer(static_cast<TW_HANDLE*>(pData));
        break;
    }
  }
  Log("REQUEST " + Hex(DG) + " " + Hex(DAT) + " " + Hex(MSG));
  return Fail(TWCC_BADPROTOCOL);
}

__declspec(dllexport) void TestSourceSetScript(const TestScript* Script) {
  TState& s = S();
  // Removes a window left over from the previous script before the session's flags are cleared.
  HideUi();
  s.script = Script ? *Script : TestScript{};
  s.log.clear();
  s.images.clear();
  ResetCaps();
  // Has to follow ResetCaps, whose defaults these answers replace or extend; a cap of 0 marks an
  // unused entry.
  for (const auto& a : s.script.answers)
    if (a.cap) s.caps[a.cap] = {a.conType, a.itemType, a.value};
  s.condition = TWCC_SUCCESS;
  s.open = s.enabled = false;
  s.pending = s.transfer = 0;
}

__declspec(dllexport) void TestSourceAddImage(const void* Dib, size_t Size) {
  S().images.emplace_back(static_cast<const char*>(Dib), Size);
}

__declspec(dllexport) int TestSourceLog(char* Buffer, int Size) {
  const std::string& log = S().log;
  if (Buffer && Size > 0) {
    // Copies what fits and leaves room for the terminator. The returned size counts the
    // terminator, so a first call without a buffer tells how much to allocate: a log of "XFER" and
    // its newline gives 6.
    size_t n = log.size() < size_t(Size - 1) ? log.size() : size_t(Size - 1);
    std::memcpy(Buffer, log.data(), n);
    Buffer[n] = '\0';
  }
  return int(log.size()) + 1;
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE Instance, DWORD Reason, LPVOID) {
  if (Reason == DLL_PROCESS_ATTACH) {
    module = Instance;
    // Fills the defaults at load, so capability requests can be answered even before a script is
    // set.
    ResetCaps();
  }
  return TRUE;
}
