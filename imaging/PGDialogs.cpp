// Open and save dialogs with a preview pane: the hook on the system dialog, the preview thread,
// the filter strings and the save dialog's extension handling.
#include "imaging/PGDialogs.h"

#include <algorithm>
#include <cmath>

#include "framework/Forms.h"

namespace {

const char kDialogProp[] = "TPGOpenDialog";

// Control ids of the system dialog: the placeholder where the standard controls go, and the
// file name field (edt1 in the classic template, the combo box cmb13 in newer ones).
constexpr int kPlaceholderID = 1119;  // stc32
constexpr int kFileNameEditID = 1152;  // edt1
constexpr int kFileNameComboID = 1148;  // cmb13

constexpr unsigned kSelectionDelayMs = 150;

int DisplayBitsPerPixel() {
  HDC dc = GetDC(nullptr);
  int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  return bits;
}

// A rectangle given in dialog units of Wnd, in pixels.
RECT DialogUnits(HWND Wnd, int X, int Y, int W, int H) {
  RECT r{X, Y, X + W, Y + H};
  MapDialogRect(Wnd, &r);
  return r;
}

HWND CreateChild(HWND Parent, const char* Class, const char* Text, DWORD Style, const RECT& R, int Id) {
  return CreateWindowExA(0, Class, Text, WS_CHILD | Style, R.left, R.top, R.right - R.left,
                         R.bottom - R.top, Parent, reinterpret_cast<HMENU>(INT_PTR(Id)),
                         GetModuleHandleA(nullptr), nullptr);
}

bool SameFolder(const std::string& A, const std::string& B) {
  return SameText(ExcludeTrailingPathDelimiter(A), ExcludeTrailingPathDelimiter(B));
}

// The first path of a selection: several files come as folder\"a" "b"; file names hold no quotes.
std::string FirstSelectedPath(std::string Path) {
  size_t cut = Path.find("\" \"");
  if (cut != std::string::npos) Path.resize(cut);
  Path.erase(std::remove(Path.begin(), Path.end(), '"'), Path.end());
  return Path;
}

// The first file OK accepted, from the record the dialog has filled by then: one full path, or
// a folder followed by the names chosen in it.
std::string FirstChosenFile(const OPENFILENAMEA* Record) {
  if (!Record || !Record->lpstrFile) return "";
  const std::string first = Record->lpstrFile;
  const char* next = Record->lpstrFile + first.size() + 1;
  if (Record->nFileOffset > first.size() && *next) return IncludeTrailingPathDelimiter(first) + next;
  return first;
}

}  // namespace

const TPGDialogMessages& PGDialogMessages() {
  static const TPGDialogMessages messages{
      RegisterWindowMessageA("Pelmor.PGDialog.PreviewDone"),
      RegisterWindowMessageA("Pelmor.PGDialog.Progress"),
      RegisterWindowMessageA("Pelmor.PGDialog.StartLoad"),
  };
  return messages;
}

SIZE PGFitPreviewSize(int Width, int Height, int BoxWidth, int BoxHeight) {
  if (Width <= 0 || Height <= 0 || (Width <= BoxWidth && Height <= BoxHeight)) return {Width, Height};
  BoxWidth = std::max(BoxWidth, 1);
  BoxHeight = std::max(BoxHeight, 1);
  double x = double(Width) / Height;
  if (double(BoxWidth) / BoxHeight >= x)
    return {std::clamp(int(std::lround(x * BoxHeight)), 1, Width), BoxHeight};
  return {BoxWidth, std::clamp(int(std::lround(BoxWidth / x)), 1, Height)};
}

// ---- preview thread ----------------------------------------------------------------------------

TCreateOpenSaveDialogPaintPGThread::TCreateOpenSaveDialogPaintPGThread(
    bool CreateSuspended, bool Skip, HWND DialogWnd, HWND HookWnd, const std::string& FileName,
    int BoxWidth, int BoxHeight, TStretchMode StretchMode, TPaletteIdent Palette24Bit,
    TPaletteIdent Palette8Bit, int DisplayBits)
    : TThread(CreateSuspended),
      FSkip(Skip),
      FDialogWnd(DialogWnd),
      FHookWnd(HookWnd),
      FFileName(FileName),
      FBoxWidth(BoxWidth),
      FBoxHeight(BoxHeight),
      FStretchMode(StretchMode),
      FPalette24Bit(Palette24Bit),
      FPalette8Bit(Palette8Bit),
      FDisplayBits(DisplayBits) {
  if (!CreateSuspended) AfterConstruction();
}

TCreateOpenSaveDialogPaintPGThread::~TCreateOpenSaveDialogPaintPGThread() {
  if (!GetSuspended()) {
    Terminate();
    WaitFor();
  }
}

void TCreateOpenSaveDialogPaintPGThread::Execute() {
  if (FSkip) return;
  FStep = 1;
  FSubStep = 0;
  FLastPercent = 0;
  FLastPercentDiv16 = 0;
  FLastTick = GetTickCount();
  if (!FileExists(FFileName)) return;
  try {
    std::unique_ptr<TPixelGraphic> image = Load();
    if (!Terminated()) image = Reduce(std::move(image));
    if (!Terminated()) image = ToDisplayColors(std::move(image));
    if (Terminated()) return;
    // The receiver owns the image once the message is queued; a window already gone never will.
    if (PostMessageA(FHookWnd, PGDialogMessages().PreviewDone, 0, reinterpret_cast<LPARAM>(image.get())))
      image.release();
  } catch (...) {
    // A file that fails to load simply has no preview.
  }
}

std::unique_ptr<TPixelGraphic> TCreateOpenSaveDialogPaintPGThread::NewImage() {
  auto image = std::make_unique<TPixelGraphic>();
  image->OnProgress = [this](TObject*, int Step, int Max, bool& Abort) { DoProgress(Step, Max, Abort); };
  return image;
}

std::unique_ptr<TPixelGraphic> TCreateOpenSaveDialogPaintPGThread::Load() {
  auto image = NewImage();
  image->SetReadWarningAction(pgwaIgnore);
  image->SetFastDecode(true);
  image->LoadFromFileIndex(FFileName, 0);
  return image;
}

std::unique_ptr<TPixelGraphic> TCreateOpenSaveDialogPaintPGThread::Reduce(std::unique_ptr<TPixelGraphic> Image) {
  int w = Image->GetWidth(), h = Image->GetHeight();
  SIZE fit = PGFitPreviewSize(w, h, FBoxWidth, FBoxHeight);
  if (fit.cx == w && fit.cy == h) return Image;
  auto reduced = NewImage();
  reduced->SetStretchMode(FStretchMode);
  reduced->SetSize(fit.cx, fit.cy, bc24Bit);
  ++FStep;
  reduced->CopyFrom(Image.get());
  return reduced;
}

std::unique_ptr<TPixelGraphic> TCreateOpenSaveDialogPaintPGThread::ToDisplayColors(std::unique_ptr<TPixelGraphic> Image) {
  if (FDisplayBits > 8 || Image->GetEmpty()) return Image;
  auto converted = NewImage();
  int w = Image->GetWidth(), h = Image->GetHeight();
  bool trueColor = Image->GetBitCount() == bc24Bit;
  if (FDisplayBits < 8) {
    converted->SetSize(w, h, bc4Bit);
    converted->ConvertToPalette(pSys16);
  } else if ((trueColor && FPalette24Bit == pOptimized252Sys16) ||
             (!trueColor && FPalette8Bit == pOptimized252Sys16)) {
    converted->SetSize(w, h, bc8Bit);
    QuantizeColors(converted.get(), Image.get(), 252, true);
  } else if (trueColor || FPalette8Bit != pSource) {
    converted->SetSize(w, h, bc8Bit);
    converted->ConvertToPalette(trueColor ? FPalette24Bit : FPalette8Bit);
  } else {
    converted->SetSize(w, h, bc8Bit);
    converted->AssignPalette(Image.get());
  }
  ++FStep;
  converted->CopyFrom(Image.get());
  return converted;
}

// Progress goes out only when the percent changed and a new 100 ms tick or a new sixteenth began.
void TCreateOpenSaveDialogPaintPGThread::DoProgress(int Step, int Max, bool& Abort) {
  if (Max > 0) {
    int percent = int(int64_t(Step) * 100 / Max);
    DWORD tick = GetTickCount();
    if (percent != FLastPercent && (tick / 100 != FLastTick / 100 || percent / 16 != FLastPercentDiv16)) {
      PostMessageA(FHookWnd, PGDialogMessages().Progress, WPARAM(FStep * 16 + FSubStep), LPARAM(percent));
      FLastPercent = percent;
      FLastPercentDiv16 = percent / 16;
      FLastTick = tick;
    }
  }
  Abort = Terminated();
}

// ---- the open dialog ---------------------------------------------------------------------------

TPGOpenDialog::TPGOpenDialog(TComponent* AOwner) : TOpenDialog(AOwner) {
  TOpenDialog::SetOptions({ofHideReadOnly, ofShareAware});
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(kSelectionDelayMs);
  FTimer->OnTimer = [this](TObject* Sender) { DelayTimer(Sender); };
  FThread = std::make_unique<TCreateOpenSaveDialogPaintPGThread>(
      false, true, nullptr, nullptr, "", 0, 0, FStretchMode, FPalette8BitSys24BitGraphic,
      FPalette8BitSys8BitGraphic, 8);
}

TPGOpenDialog::~TPGOpenDialog() {
  FTimer->SetEnabled(false);
  FPreviewImage.reset();
  StopPreviewThread();
  FThread.reset();
}

void TPGOpenDialog::SetOptions(TOpenOptions Value) {
  if (!Value.Contains(ofShareAware)) {
    ShowMessage("TPGOpenDialog.Options and TPGSaveDialog.Options must include ofShareAware!");
    Value.Include(ofShareAware);
  }
  TOpenDialog::SetOptions(Value);
}

std::vector<TFileFormatReaderWriter*> TPGOpenDialog::GetFormatList() {
  std::vector<TFileFormatReaderWriter*> list;
  auto collect = [&list](auto* formats) {
    if (!formats) return;
    formats->Sort();
    for (int i = 0; i < formats->GetCount(); ++i) list.push_back(formats->GetItem(i));
  };
  if (FSaveMode)
    collect(FileFormatWriters);
  else
    collect(FileFormatReaders);
  return list;
}

namespace {

std::vector<TFileFormatReaderWriter*> VisibleOnly(std::vector<TFileFormatReaderWriter*> List) {
  std::erase_if(List, [](TFileFormatReaderWriter* f) { return !f->GetVisible(); });
  return List;
}

}  // namespace

int TPGOpenDialog::GetFilterCount() {
  return FUseDefaultFilter ? int(VisibleOnly(GetFormatList()).size()) : 0;
}

// Open: entry 1 is the group of all image files, the formats follow. Save: the formats alone.
std::string TPGOpenDialog::GetFilterExtension(int Index) {
  if (!FUseDefaultFilter) return "";
  auto visible = VisibleOnly(GetFormatList());
  int pos = Index - (FSaveMode ? 1 : 2);
  if (pos < 0 || pos >= int(visible.size())) return "";
  return LowerCase(visible[size_t(pos)]->GetExtension());
}

std::string TPGOpenDialog::BuildFilter() {
  auto visible = VisibleOnly(GetFormatList());
  std::string filter;
  if (!FSaveMode && !visible.empty()) {
    filter = GetPGMessage(pgmImageFiles) + "|";
    for (size_t i = 0; i < visible.size(); ++i)
      filter += (i ? "; *." : "*.") + LowerCase(visible[i]->GetExtension());
    filter += "|";
  }
  for (TFileFormatReaderWriter* f : visible)
    filter += UpperCase(f->GetExtension()) + " - " + f->GetDescription() + "|*." + LowerCase(f->GetExtension()) + "|";
  if (!FSaveMode) filter += GetPGMessage(pgmAllFiles) + "|*.*";
  return filter;
}

bool TPGOpenDialog::Execute() {
  FInfoValid = false;
  if (FUseDefaultFilter) SetFilter(BuildFilter());
  return DoExecute(FSaveMode ? GetSaveFileNameA : GetOpenFileNameA);
}

bool TPGOpenDialog::TaskModalDialog(TOpenFileNameFunc DialogFunc, OPENFILENAMEA& DialogData) {
  DialogData.lpfnHook = DialogHook;
  DialogData.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK;
  DialogData.lCustData = reinterpret_cast<LPARAM>(this);
  FPreviewBox = FInfoBox = FDialogWnd = FHookWnd = nullptr;
  return TOpenDialog::TaskModalDialog(DialogFunc, DialogData);
}

// No exception may leave through the system's dialog code.
UINT_PTR CALLBACK TPGOpenDialog::DialogHook(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TPGOpenDialog* self;
  if (Msg == WM_INITDIALOG) {
    auto* record = reinterpret_cast<OPENFILENAMEA*>(LParam);
    self = record ? reinterpret_cast<TPGOpenDialog*>(record->lCustData) : nullptr;
    SetPropA(Wnd, kDialogProp, self);
  } else {
    self = static_cast<TPGOpenDialog*>(GetPropA(Wnd, kDialogProp));
  }
  if (!self) return 0;
  try {
    return self->HookMessage(Wnd, Msg, WParam, LParam);
  } catch (...) {
    try {
      Application->HandleException(self);
    } catch (...) {
    }
  }
  return 0;
}

UINT_PTR TPGOpenDialog::HookMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  const TPGDialogMessages& own = PGDialogMessages();
  if (Msg == own.StartLoad) {
    StartLoad();
  } else if (Msg == own.Progress) {
    DrawProgressClock(int(WParam / 16), int(LParam));
  } else if (Msg == own.PreviewDone) {
    TakePreview(reinterpret_cast<TPixelGraphic*>(LParam));
  } else {
    switch (Msg) {
      // FALSE: the keyboard goes to the file name once the dialog is done (CDN_INITDONE), never to
      // a control of ours.
      case WM_INITDIALOG: InitDialog(Wnd); return FALSE;
      case WM_NOTIFY: return Notify(reinterpret_cast<const OFNOTIFYA*>(LParam));
      case WM_DRAWITEM: {
        auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
        if (item->CtlID == PGPreviewBoxID) DrawPreview(item->hDC, item->rcItem);
        else if (item->CtlID == PGInfoBoxID) DrawInfo(item->hDC, item->rcItem);
        else return FALSE;
        return TRUE;
      }
      case WM_NCDESTROY: HookDestroyed(); return 0;
      default: return 0;
    }
  }
  return TRUE;
}

// The hook window grows to the right of the standard controls, which the dialog places in the
// placeholder; the preview and information boxes fill the strip beside it.
void TPGOpenDialog::InitDialog(HWND HookWnd) {
  FHookWnd = HookWnd;
  FDialogWnd = GetParent(HookWnd);
  SetWindowLongA(HookWnd, GWL_STYLE, GetWindowLongA(HookWnd, GWL_STYLE) | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
  RECT size = DialogUnits(HookWnd, 0, 0, 288, 144);
  SetWindowPos(HookWnd, nullptr, 0, 0, size.right, size.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CreateChild(HookWnd, "Static", "-placeholder-", 0, DialogUnits(HookWnd, 0, 0, 191, 144), kPlaceholderID);
  DWORD box = WS_VISIBLE | WS_DISABLED | BS_OWNERDRAW;
  FPreviewBox = CreateChild(HookWnd, "Button", "", box, DialogUnits(HookWnd, 192, 20, 92, 85), PGPreviewBoxID);
  FInfoBox = CreateChild(HookWnd, "Button", "", box, DialogUnits(HookWnd, 193, 110, 92, 33), PGInfoBoxID);
}

UINT_PTR TPGOpenDialog::Notify(const OFNOTIFYA* Notice) {
  switch (Notice->hdr.code) {
    case CDN_INITDONE:
      PlaceDialog();
      FocusFileName();
      return 1;
    case CDN_SELCHANGE: SelectionChanged(); break;
    case CDN_FILEOK:
      if (OnFileOK) OnFileOK(FirstChosenFile(Notice->lpOFN));
      break;
    case CDN_TYPECHANGE:
      if (FSaveMode && !GetOptions().Contains(ofAllowMultiSelect)) TypeChanged(Notice->lpOFN);
      break;
  }
  return 0;
}

// Centred across, a third of the free height down. The hook window covers the whole client area:
// the dialog moved the boxes out beside the standard controls, but not every dialog manager
// resizes a hook window that came without a template of its own.
void TPGOpenDialog::PlaceDialog() {
  RECT r;
  GetClientRect(FDialogWnd, &r);
  SetWindowPos(FHookWnd, nullptr, 0, 0, r.right, r.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(FDialogWnd, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  SetWindowPos(FDialogWnd, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - h) / 3, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The dialog opens for typing a name: the field has the keyboard, its text selected (the dialog
// manager selects an edit's text when it moves the focus there).
void TPGOpenDialog::FocusFileName() {
  HWND field = GetDlgItem(FDialogWnd, kFileNameComboID);
  if (!field || !IsWindowVisible(field)) field = GetDlgItem(FDialogWnd, kFileNameEditID);
  if (field) SendMessageA(FDialogWnd, WM_NEXTDLGCTL, WPARAM(field), TRUE);
}

void TPGOpenDialog::SelectionChanged() {
  FTimer->SetEnabled(false);
  StopPreviewThread();
  // A load the timer already asked for would start before the selection has settled.
  MSG m;
  while (PeekMessageA(&m, FHookWnd, PGDialogMessages().StartLoad, PGDialogMessages().StartLoad, PM_REMOVE)) {
  }
  FPreviewImage.reset();
  FInfoValid = false;
  InvalidatePreview();
  InvalidateRect(FInfoBox, nullptr, TRUE);
  FTimer->SetEnabled(true);
}

void TPGOpenDialog::DelayTimer(TObject*) {
  PostMessageA(FHookWnd, PGDialogMessages().StartLoad, 0, 0);
  FTimer->SetEnabled(false);
}

void TPGOpenDialog::StartLoad() {
  FPreviewImage.reset();
  StopPreviewThread();
  std::string path = FirstSelectedPath(DialogText(CDM_GETFILEPATH));
  FInfoValid = GetFileFormatInfoFromFile(path, 0, FInfoPageCount, FInfoBitsPerPixel, FInfoColors,
                                         FInfoHeight, FInfoWidth, FInfoDetails, FInfoSubFormat, FInfoFormat);
  InvalidateRect(FInfoBox, nullptr, TRUE);
  InvalidatePreview();
  if (!FInfoValid) return;
  RECT box{};
  GetClientRect(FPreviewBox, &box);
  FThread.reset();
  FThread = std::make_unique<TCreateOpenSaveDialogPaintPGThread>(
      true, false, FDialogWnd, FHookWnd, path, box.right - 4, box.bottom - 4, FStretchMode,
      FPalette8BitSys24BitGraphic, FPalette8BitSys8BitGraphic, DisplayBitsPerPixel());
  FThread->Resume();
}

void TPGOpenDialog::TakePreview(TPixelGraphic* Image) {
  FPreviewImage.reset(Image);
  InvalidatePreview();
}

// A name without a known extension for the new type is left as it is. A full path typed into
// the name field is taken as it stands (some dialogs prefix it with the current folder).
void TPGOpenDialog::TypeChanged(const OPENFILENAMEA* Record) {
  std::string typed = DialogText(CDM_GETSPEC);
  bool absolute = !ExtractFileDrive(typed).empty() || (!typed.empty() && (typed[0] == '\\' || typed[0] == '/'));
  std::string path = absolute ? typed : DialogText(CDM_GETFILEPATH);
  std::string folder = DialogText(CDM_GETFOLDERPATH);
  if (path.empty() || DirectoryExists(path)) return;
  std::string ext = GetFilterExtension(int(Record->nFilterIndex));
  if (ext.empty()) return;
  path = ChangeFileExt(path, "." + ext);
  if (SameFolder(ExtractFilePath(path), folder)) path = ExtractFileName(path);
  int field = GetDlgItem(FDialogWnd, kFileNameEditID) ? kFileNameEditID : kFileNameComboID;
  SendMessageA(FDialogWnd, CDM_SETCONTROLTEXT, WPARAM(field), reinterpret_cast<LPARAM>(path.c_str()));
}

void TPGOpenDialog::HookDestroyed() {
  FTimer->SetEnabled(false);
  RemovePropA(FHookWnd, kDialogProp);
  StopPreviewThread();
  FPreviewImage.reset();
  FPreviewBox = FInfoBox = FDialogWnd = FHookWnd = nullptr;
}

void TPGOpenDialog::StopPreviewThread() {
  if (!FThread) return;
  FThread->Terminate();
  if (!FThread->GetSuspended()) FThread->WaitFor();
  DiscardPendingPreviews();
}

// What a stopped thread posted before it saw the stop is stale: free its image, drop its progress.
void TPGOpenDialog::DiscardPendingPreviews() {
  if (!FHookWnd) return;
  const TPGDialogMessages& own = PGDialogMessages();
  MSG m;
  while (PeekMessageA(&m, FHookWnd, own.PreviewDone, own.PreviewDone, PM_REMOVE))
    delete reinterpret_cast<TPixelGraphic*>(m.lParam);
  while (PeekMessageA(&m, FHookWnd, own.Progress, own.Progress, PM_REMOVE)) {
  }
}

void TPGOpenDialog::InvalidatePreview() {
  if (!FPreviewBox) return;
  RECT r;
  GetClientRect(FPreviewBox, &r);
  InflateRect(&r, -2, -2);
  InvalidateRect(FPreviewBox, &r, FALSE);
}

// Asks the dialog for a path of any length.
std::string TPGOpenDialog::DialogText(UINT Message) {
  std::vector<char> buf(MAX_PATH, '\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    LRESULT n = SendMessageA(FDialogWnd, Message, WPARAM(buf.size()), reinterpret_cast<LPARAM>(buf.data()));
    if (n <= 0) return "";
    if (size_t(n) < buf.size()) return std::string(buf.data(), strnlen(buf.data(), buf.size()));
    buf.assign(size_t(n) + 1, '\0');
  }
  return "";
}

void TPGOpenDialog::DrawPreview(HDC DC, const RECT& R) {
  TCanvas canvas;
  canvas.SetHandle(DC);
  canvas.GetBrush()->SetColor(clBtnFace);
  canvas.FillRect({R.left + 2, R.top + 2, R.right - 1, R.bottom - 1});
  auto line = [&canvas](TColor Color, std::initializer_list<POINT> Points) {
    canvas.GetPen()->SetColor(Color);
    canvas.Polyline(Points);
  };
  line(clBtnShadow, {{R.left, R.bottom - 2}, {R.left, R.top}, {R.right - 1, R.top}});
  line(clBlack, {{R.left + 1, R.bottom - 3}, {R.left + 1, R.top + 1}, {R.right - 2, R.top + 1}});
  line(clWhite, {{R.left, R.bottom - 1}, {R.right - 1, R.bottom - 1}, {R.right - 1, R.top - 1}});
  line(clBtnFace, {{R.left + 1, R.bottom - 2}, {R.right - 2, R.bottom - 2}, {R.right - 2, R.top}});
  canvas.SetHandle(nullptr);
  if (!FPreviewImage) return;
  SIZE s = PGFitPreviewSize(FPreviewImage->GetWidth(), FPreviewImage->GetHeight(),
                            R.right - R.left - 4, R.bottom - R.top - 4);
  int x = (R.left + R.right - s.cx) / 2, y = (R.top + R.bottom - s.cy) / 2;
  FPreviewImage->DrawToDC(DC, {x, y, x + s.cx, y + s.cy}, true, SRCCOPY);
}

void TPGOpenDialog::DrawInfo(HDC DC, const RECT& R) {
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(DC, &R, face);
  if (!FShowInfo || !FInfoValid) return;
  std::vector<std::string> lines;
  for (const std::string* s : {&FInfoFormat, &FInfoSubFormat, &FInfoDetails})
    if (!s->empty()) lines.push_back(*s);
  std::string size = IntToStr(FInfoWidth) + "x" + IntToStr(FInfoHeight) + "x" + FInfoColors + " " +
                     IntToStr(FInfoBitsPerPixel) + " " + GetPGMessage(pgmBit);
  if (FInfoPageCount > 1) size += ", " + IntToStr(FInfoPageCount);
  lines.push_back(size);
  HFONT font = CreateFontIndirectA(&PGInfoFont);
  HGDIOBJ old = SelectObject(DC, font);
  int mode = SetBkMode(DC, TRANSPARENT);
  COLORREF color = SetTextColor(DC, GetSysColor(COLOR_BTNTEXT));
  int height = R.bottom - R.top, n = int(lines.size());
  for (int i = 0; i < n; ++i)
    TextOutA(DC, R.left, R.top + i * height / n, lines[size_t(i)].c_str(), int(lines[size_t(i)].size()));
  SetTextColor(DC, color);
  SetBkMode(DC, mode);
  SelectObject(DC, old);
  DeleteObject(font);
}

// A small clock in the middle of the preview box: the minute hand is the percent of the current
// step, the hour hand counts the steps.
void TPGOpenDialog::DrawProgressClock(int Step, int Percent) {
  if (!FProgressClockVisible || !FPreviewBox) return;
  TBitmap clock;
  clock.SetSize(15, 15);
  TCanvas* c = clock.GetCanvas();
  c->GetBrush()->SetColor(clBtnFace);
  c->FillRect({0, 0, 15, 15});
  c->GetPen()->SetColor(FProgressClockLineColor);
  c->GetBrush()->SetColor(FProgressClockBkColor);
  PGDrawProgressClock(c, 0, 0, Step, Percent);
  RECT r;
  GetClientRect(FPreviewBox, &r);
  HDC dc = GetDC(FPreviewBox);
  BitBlt(dc, (r.left + r.right) / 2 - 8, (r.top + r.bottom) / 2 - 8, 15, 15, c->GetHandle(), 0, 0, SRCCOPY);
  ReleaseDC(FPreviewBox, dc);
}

// ---- the save dialog ---------------------------------------------------------------------------

TPGSaveDialog::TPGSaveDialog(TComponent* AOwner) : TPGOpenDialog(AOwner) { FSaveMode = true; }

// The type list starts at the name's own type, and a name given without extension gets the
// chosen type's.
bool TPGSaveDialog::Execute() {
  if (GetUseDefaultFilter()) {
    SetFilter(BuildFilter());
    std::string ext = ExtractExtension(GetFileName());
    for (int i = 1; !ext.empty() && i <= GetFilterCount(); ++i)
      if (GetFilterExtension(i) == ext) {
        SetFilterIndex(i);
        break;
      }
  }
  if (!TPGOpenDialog::Execute()) return false;
  if (GetUseDefaultFilter() && ExtractFileExt(GetFileName()).empty()) {
    std::string ext = GetFilterExtension(GetFilterIndex());
    if (!ext.empty()) {
      SetFileName(ChangeFileExt(GetFileName(), "." + ext));
      if (GetFiles()->GetCount() > 0) GetFiles()->Put(0, GetFileName());
    }
  }
  return true;
}
