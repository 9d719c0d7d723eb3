/*
 * Shares the system clipboard between threads and nested calls, and moves handles, text and
 * graphics through it. Methods that fetch or store data hold a scoped guard around Open and Close;
 * only the outermost Open really takes the clipboard, and it resets emptied_. Writers go through
 * Adding, which empties the clipboard at most once per outermost open, so several formats written
 * under one Open end up side by side. Assign and AssignTo choose a path by the dynamic type of the
 * other object and leave unknown types to TPersistent.
 */
#include "framework/Clipbrd.h"

#include <cstring>
#include <typeinfo>

namespace {

// Open and Close in a scope.
class TOpenClipboard {
public:
  // When Open throws, the guard was never built and its destructor does not run, so a failed Open
  // is not followed by a Close.
  explicit TOpenClipboard(TClipboard* Clipboard) : clipboard_(Clipboard) { clipboard_->Open(); }
  ~TOpenClipboard() { clipboard_->Close(); }
  TOpenClipboard(const TOpenClipboard&) = delete;
  TOpenClipboard& operator=(const TOpenClipboard&) = delete;

private:
  TClipboard* clipboard_;
};

// Frees data the clipboard refused, by the kind of handle its format carries.
void FreeClipboardData(UINT Format, HANDLE Data) {
  if (!Data) return;
  // Bitmaps and palettes are GDI objects and enhanced metafiles have a delete call of their own;
  // the remaining formats are treated as global memory.
  if (Format == CF_BITMAP || Format == CF_PALETTE || Format == CF_DSPBITMAP)
    DeleteObject(Data);
  else if (Format == CF_ENHMETAFILE || Format == CF_DSPENHMETAFILE)
    DeleteEnhMetaFile(static_cast<HENHMETAFILE>(Data));
  else
    GlobalFree(Data);
}

}  // namespace

TClipboard::~TClipboard() {
  // Windows destroys a thread's windows when that thread ends, so the stored handle may already be
  // dead.
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

HWND TClipboard::GetHandle() {
  if (!window_) {
    // Data put on the clipboard needs an owner window: without one EmptyClipboard leaves no
    // owner and SetClipboardData fails.
    static const char* const className = "PelmorClipboardOwner";
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);  // fails harmlessly when already registered
    window_ = CreateWindowExA(0, className, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              wc.hInstance, nullptr);
    if (!window_) RaiseLastOSError();
  }
  return window_;
}

void TClipboard::Open() {
  // Taken once per Open and released once per Close, so the lock stays with this thread until its
  // outermost Close.
  lock_.lock();
  if (openCount_ == 0) {
    HWND owner = nullptr;
    bool opened = false;
    try {
      owner = GetHandle();
      // Another program may hold the clipboard for a moment.
      for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
        // Twenty tries with a 10 ms pause after each failure give the other program roughly 200
        // ms.
        opened = OpenClipboard(owner) != 0;
        if (!opened) Sleep(10);
      }
    } catch (...) {
      // The caller will not call Close after an exception, so the lock must be released here or
      // other threads would wait forever.
      lock_.unlock();
      throw;
    }
    if (!opened) {
      lock_.unlock();
      throw Exception("Cannot open clipboard");
    }
    // A new outermost open starts a new set of data: the next Adding empties what is there.
    emptied_ = false;
  }
  ++openCount_;
}

void TClipboard::Close() {
  if (openCount_ == 0) return;
  if (--openCount_ == 0) CloseClipboard();
  lock_.unlock();
}

void TClipboard::Clear() {
  // Called from Adding, this open is nested, so emptied_ stays set for the rest of the caller's
  // open. Called alone, the next outermost Open resets it.
  TOpenClipboard open(this);
  EmptyClipboard();
  emptied_ = true;
}

void TClipboard::Adding() {
  if (!emptied_) Clear();
}

bool TClipboard::HasFormat(UINT Format) const { return IsClipboardFormatAvailable(Format) != 0; }

HANDLE TClipboard::GetAsHandle(UINT Format) {
  // The guard closes on return unless the caller has its own Open pending, so a caller that reads
  // the data keeps the clipboard open around both steps.
  TOpenClipboard open(this);
  return GetClipboardData(Format);
}

void TClipboard::SetAsHandle(UINT Format, HANDLE Value) {
  TOpenClipboard open(this);
  Adding();
  if (!SetClipboardData(Format, Value)) RaiseLastOSError();
}

std::string TClipboard::GetAsText() {
  TOpenClipboard open(this);
  HANDLE data = GetClipboardData(CF_TEXT);
  if (!data) return {};
  const char* text = static_cast<const char*>(GlobalLock(data));
  if (!text) return {};
  // The block need not hold a terminating zero; never read past its end.
  size_t size = GlobalSize(data);
  const void* end = memchr(text, 0, size);
  // A block of 8 bytes holding "abc" and a zero gives length 3; with no zero in it the result is
  // all 8 bytes.
  std::string result(text, end ? static_cast<const char*>(end) - text : size);
  GlobalUnlock(data);
  return result;
}

void TClipboard::SetAsText(const std::string& Value) {
  // SetClipboardData wants movable memory for text, and the extra byte holds the terminating zero.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, Value.size() + 1);
  if (!block) throw EOutOfMemory("Out of memory");
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    throw EOutOfMemory("Out of memory");
  }
  memcpy(p, Value.c_str(), Value.size() + 1);
  GlobalUnlock(block);
  try {
    // On success the system owns the block and it must not be freed here; only a refusal leaves it
    // to the handler below.
    SetAsHandle(CF_TEXT, block);
  } catch (...) {
    GlobalFree(block);
    throw;
  }
}

int TClipboard::GetFormatCount() const { return CountClipboardFormats(); }

UINT TClipboard::GetFormats(int Index) {
  TOpenClipboard open(this);
  UINT format = 0;
  // Enumeration starts from 0 and each call yields the format after the one given, so Index 2
  // takes three calls. A 0 means the list ended early.
  for (int i = 0; i <= Index; ++i) {
    format = EnumClipboardFormats(format);
    if (!format) break;
  }
  if (Index < 0 || !format) throw EListError(ListIndexErrorText(Index));
  return format;
}

void TClipboard::Assign(TPersistent* Source) {
  if (auto* picture = dynamic_cast<TPicture*>(Source)) {
    if (picture->GetGraphic())
      AssignGraphic(picture->GetGraphic());
    else
      Clear();
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(Source)) return AssignGraphic(graphic);
  TPersistent::Assign(Source);
}

void TClipboard::AssignGraphic(TGraphic* Graphic) {
  TOpenClipboard open(this);
  Adding();
  uint16_t format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  Graphic->SaveToClipboardFormat(format, data, palette);
  if (data && !SetClipboardData(format, data)) {
    // Saved first, because the cleanup calls below may overwrite the thread's last error.
    DWORD error = GetLastError();
    FreeClipboardData(format, data);
    if (palette) DeleteObject(palette);
    RaiseLastOSError(error);
  }
  // The palette is an extra: if it is refused it is freed and the graphic still counts as
  // assigned.
  if (palette && !SetClipboardData(CF_PALETTE, palette)) DeleteObject(palette);
}

void TClipboard::AssignTo(TPersistent* Dest) {
  if (auto* picture = dynamic_cast<TPicture*>(Dest)) return AssignToPicture(picture);
  if (auto* graphic = dynamic_cast<TGraphic*>(Dest)) return AssignToGraphic(graphic);
  TPersistent::AssignTo(Dest);
}

void TClipboard::AssignToPicture(TPicture* Picture) {
  TOpenClipboard open(this);
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
    // Picture formats are looked up by 16-bit number; the range test keeps the cast from turning a
    // larger value into some other format.
    if (f > 0xFFFF || !TPicture::SupportsClipboardFormat(uint16_t(f))) continue;
    HPALETTE palette = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
    Picture->LoadFromClipboardFormat(uint16_t(f), GetClipboardData(f), palette);
    return;
  }
  throw EInvalidGraphic("Unsupported clipboard format");
}

void TClipboard::AssignToGraphic(TGraphic* Graphic) {
  TOpenClipboard open(this);
  UINT format = 0;
  for (UINT f = EnumClipboardFormats(0); f && !format; f = EnumClipboardFormats(f)) {
    const std::type_info* type = f <= 0xFFFF ? TPicture::ClipboardFormatClass(uint16_t(f)) : nullptr;
    // The class must match exactly; a format registered for a base or derived class of the graphic
    // is not taken.
    if (type && *type == typeid(*Graphic)) format = f;
  }
  if (!format && IsClipboardFormatAvailable(CF_DIB)) format = CF_DIB;
  if (!format && IsClipboardFormatAvailable(CF_BITMAP)) format = CF_BITMAP;
  if (!format) throw EInvalidGraphic("Unsupported clipboard format");
  HPALETTE palette = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
  Graphic->LoadFromClipboardFormat(uint16_t(format), GetClipboardData(format), palette);
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}

UINT RegisterClipboardFormat(const std::string& Name) {
  // The leading :: selects the system call rather than this function.
  UINT format = ::RegisterClipboardFormatA(Name.c_str());
  if (!format) RaiseLastOSError();
  return format;
}
