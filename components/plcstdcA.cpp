#include "components/plcstdcA.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// ---- block coder ----

namespace {

constexpr int kHashSize = 4096;
constexpr uint32_t kMaxOffset = 4095;
constexpr uint32_t kMaxRun = 4095;
constexpr uint32_t kMinRun = 16;
constexpr uint32_t kMaxCopy = 18;

inline uint32_t HashAt(const uint8_t* s, uint32_t p, uint32_t n) {
  // The last two positions of a block take the bytes past its end as 0.
  uint32_t b0 = s[p];
  uint32_t b1 = p + 1 < n ? s[p + 1] : 0;
  uint32_t b2 = p + 2 < n ? s[p + 2] : 0;
  return ((((b0 << 4) ^ b1) << 4 ^ b2) * 40543u >> 4) & 0xFFF;
}

[[noreturn]] void CorruptBlock() { throw EReadError("Corrupt compressed block"); }

}  // namespace

uint32_t PLCCompress(const uint8_t* src, uint8_t* dst, uint32_t n) {
  // Signed 16-bit entries, as the block format defines: positions of 32768 and beyond turn
  // negative and never serve as candidates.
  int16_t table[kHashSize];
  std::fill(std::begin(table), std::end(table), int16_t(-1));
  dst[0] = PLCBlockCoded;
  uint32_t out = 3, ctrlPos = 1, bits = 0, p = 0;
  unsigned items = 0;
  while (p < n && out <= n) {
    if (items == 16) {
      dst[ctrlPos] = uint8_t(bits >> 8);
      dst[ctrlPos + 1] = uint8_t(bits);
      ctrlPos = out;
      out += 2;
      items = 0;
      bits = 0;
    }
    const uint8_t b = src[p];
    const uint32_t limit = std::min(n - p, kMaxRun);
    uint32_t run = 1;
    while (run < limit && src[p + run] == b) ++run;
    if (run >= kMinRun) {
      const uint32_t v = run - kMinRun;
      dst[out] = 0;
      dst[out + 1] = uint8_t(v >> 8);
      dst[out + 2] = uint8_t(v);
      dst[out + 3] = b;
      out += 4;
      bits = (bits << 1) | 1;
      p += run;
    } else {
      const uint32_t h = HashAt(src, p, n);
      const int32_t entry = table[h];
      table[h] = int16_t(p);
      uint32_t len = 0;
      if (entry >= 0 && p - uint32_t(entry) <= kMaxOffset) {
        const uint8_t* a = src + p;
        const uint8_t* c = src + entry;
        const uint32_t maxLen = std::min(kMaxCopy, n - p);
        while (len < maxLen && a[len] == c[len]) ++len;
      }
      if (len >= 3) {
        const uint32_t v = (p - uint32_t(entry)) * 16 + (len - 3);
        dst[out] = uint8_t(v >> 8);
        dst[out + 1] = uint8_t(v);
        out += 2;
        bits = (bits << 1) | 1;
        p += len;
      } else {
        dst[out++] = b;
        bits <<= 1;
        p += 1;
      }
    }
    ++items;
  }
  bits <<= (16 - items);
  dst[ctrlPos] = uint8_t(bits >> 8);
  dst[ctrlPos + 1] = uint8_t(bits);
  if (n < out) {
    dst[0] = PLCBlockStored;
    if (n) std::memcpy(dst + 1, src, n);
    return n + 1;
  }
  return out;
}

uint32_t PLCDecompress(const uint8_t* src, uint32_t blockLength, uint8_t* dst,
                       uint32_t destCapacity) {
  if (blockLength < 1) CorruptBlock();
  if (src[0] == PLCBlockStored) {
    const uint32_t len = blockLength - 1;
    if (len > destCapacity) CorruptBlock();
    if (len) std::memcpy(dst, src + 1, len);
    return len;
  }
  if (src[0] != PLCBlockCoded || blockLength < 3) CorruptBlock();
  uint32_t ctrl = uint32_t(src[1]) << 8 | src[2];
  int bitsLeft = 16;
  uint32_t pos = 3, out = 0;
  while (pos < blockLength) {
    if (bitsLeft == 0) {
      if (blockLength - pos < 2) CorruptBlock();
      ctrl = uint32_t(src[pos]) << 8 | src[pos + 1];
      pos += 2;
      bitsLeft = 16;
      if (pos >= blockLength) CorruptBlock();  // a control word announces at least one item
    }
    if (ctrl & 0x8000) {
      if (blockLength - pos < 2) CorruptBlock();
      const uint32_t v = uint32_t(src[pos]) << 4 | src[pos + 1] >> 4;
      if (v != 0) {
        const uint32_t len = (src[pos + 1] & 15u) + 3;
        if (v > out || len > destCapacity - out) CorruptBlock();
        uint8_t* d = dst + out;
        const uint8_t* s = d - v;
        if (v >= len) {
          std::memcpy(d, s, len);
        } else {
          for (uint32_t k = 0; k < len; ++k) d[k] = s[k];  // overlapping: repeats recent bytes
        }
        out += len;
        pos += 2;
      } else {
        if (blockLength - pos < 4) CorruptBlock();
        const uint32_t count = (uint32_t(src[pos + 1]) << 8 | src[pos + 2]) + kMinRun;
        if (count > destCapacity - out) CorruptBlock();
        std::memset(dst + out, src[pos + 3], count);
        out += count;
        pos += 4;
      }
    } else {
      if (out >= destCapacity) CorruptBlock();
      dst[out++] = src[pos++];
    }
    ctrl <<= 1;
    --bitsLeft;
  }
  return out;
}

// ---- rectangles ----

void PLCAdjustRect(RECT& r, int dLeft, int dTop, int dRight, int dBottom) {
  r.left += dLeft;
  r.top += dTop;
  r.right += dRight;
  r.bottom += dBottom;
}

RECT PLCFitRect(const RECT& source, const RECT& dest) {
  const double sw = source.right - source.left, sh = source.bottom - source.top;
  const double dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  if (sw <= 0 || sh <= 0) return RECT{dest.left, dest.top, dest.left, dest.top};
  const double scale = std::min(dw / sw, dh / sh);
  const int w = int(sw * scale), h = int(sh * scale);
  return RECT{dest.left, dest.top, dest.left + w, dest.top + h};
}

void PLCRotateRect(RECT& rect, int angle) {
  if (angle == 0) return;
  const int hw = (rect.right - rect.left) / 2, hh = (rect.bottom - rect.top) / 2;
  const int cx = rect.left + hw, cy = rect.top + hh;
  const double a = angle * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const POINT corners[4] = {{rect.left, rect.top}, {rect.right, rect.top},
                            {rect.right, rect.bottom}, {rect.left, rect.bottom}};
  long minX = LONG_MAX, minY = LONG_MAX, maxX = LONG_MIN, maxY = LONG_MIN;
  for (const POINT& p : corners) {
    const double dx = p.x - cx, dy = p.y - cy;
    // Counter-clockwise on the screen, whose y axis points down.
    const long x = std::lround(cx + dx * c + dy * s);
    const long y = std::lround(cy - dx * s + dy * c);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  rect = RECT{0, 0, maxX - minX, maxY - minY};
}

SIZE PLCRectSize(const RECT& r) { return SIZE{r.right - r.left, r.bottom - r.top}; }

int PLCMaxInt(std::span<const int> v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
int PLCMinInt(std::span<const int> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double PLCMinReal(std::span<const double> v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// ---- strings ----

std::string PLCJoinStrings(const std::vector<std::string>& strings, char separator) {
  std::string out;
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i) out += separator;
    out += strings[i];
  }
  return out;
}

std::string PLCJoinInts(std::span<const int> values, char separator) {
  std::vector<std::string> parts;
  for (int v : values) parts.push_back(std::to_string(v));
  return PLCJoinStrings(parts, separator);
}

bool PLCIsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return ch == ' '; });
}

std::string PLCTrim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && uint8_t(text[b]) < 33) ++b;
  while (e > b && uint8_t(text[e - 1]) < 33) --e;
  return text.substr(b, e - b);
}

std::string PLCAddBackslash(const std::string& text) {
  if (!text.empty() && text.back() == '\\') return text;
  return text + "\\";
}

std::string PLCRemoveBackslash(const std::string& text) {
  if (PLCIsBlank(text) || text.back() != '\\') return text;
  return text.substr(0, text.size() - 1);
}

std::string PLCCopyString(const std::string& text) { return text; }

std::string PLCPathPrefixDir(TPLCPathPrefix prefix, bool withBackslash) {
  std::string dir;
  char buf[MAX_PATH + 1];
  switch (prefix) {
    case ppWindows: {
      UINT n = GetWindowsDirectoryA(buf, sizeof buf);
      if (n > 0 && n < sizeof buf) dir.assign(buf, n);
      break;
    }
    case ppSystem: {
      UINT n = GetSystemDirectoryA(buf, sizeof buf);
      if (n > 0 && n < sizeof buf) dir.assign(buf, n);
      break;
    }
    case ppProgram:
      dir = ExtractFilePath(ParamStr(0));
      break;
    case ppFixed:
      return "";
  }
  return withBackslash ? PLCAddBackslash(dir) : PLCRemoveBackslash(dir);
}

std::string PLCPrefixedPath(TPLCPathPrefix prefix, const std::string& name) {
  if (prefix == ppFixed) return name;
  return PLCPathPrefixDir(prefix, true) + ExtractFileName(name);
}

// ---- spin edit ----

#include <algorithm>
#include <cmath>

#include "components/plcclass.h"
#include "framework/Controls.h"
#include "framework/TypInfo.h"
#include "framework/FormsVisual.h"

namespace {

// A filled arrow of Size rows; the disabled look is an etched grey copy.
void DrawSpinArrow(TCanvas* C, int X, int Y, bool Enabled, bool Down, TColor Color, int Size) {
  auto one = [&](int X0, int Y0, TColor Col) {
    C->GetPen()->SetColor(Col);
    if (!Down) {
      for (int r = 0; r < Size; ++r) {
        C->MoveTo(X0 + Size / 2 - r, Y0 + r);
        C->LineTo(X0 + Size / 2 + r + 1, Y0 + r);
      }
    } else {
      for (int r = 0; r < Size - 1; ++r) {
        C->MoveTo(X0 + r, Y0 + r);
        C->LineTo(X0 + 2 * Size - r - 1, Y0 + r);
      }
      C->SetPixels(X0 + Size - 1, Y0 + Size - 1, Col);
    }
  };
  C->GetPen()->SetWidth(1);
  C->GetPen()->SetStyle(psSolid);
  if (Enabled) {
    one(X, Y, Color);
  } else {
    one(X + 1, Y + 1, clHighlightText);
    one(X, Y, clGrayText);
  }
}

void DrawSpinImage(TCanvas* C, int Ox, int W, int H, int State) {
  auto line = [&](TColor Col, std::initializer_list<POINT> Pts) {
    C->GetPen()->SetColor(Col);
    std::vector<POINT> p(Pts);
    for (POINT& q : p) q.x += Ox;
    C->Polyline(std::span<const POINT>(p.data(), p.size()));
  };
  const bool top = State == 1, bottom = State == 2;
  C->GetPen()->SetColor(clWindowFrame);
  C->GetBrush()->SetColor(clBtnFace);
  C->GetBrush()->SetStyle(bsSolid);
  C->Rectangle(Ox, 0, Ox + W, H);
  line(clWindowFrame, {{-1, H}, {W, -1}});
  const TColor tl = top ? clBtnShadow : clBtnHighlight;
  line(tl, {{1, H - 4}, {1, 1}, {W - 3, 1}});
  if (!top) line(tl, {{1, H - 3}, {W - 2, 0}});
  const TColor edge = bottom ? clBtnHighlight : clBtnShadow;
  const TColor diag = bottom ? clBtnShadow : clBtnHighlight;
  line(edge, {{2, H - 2}, {W - 2, H - 2}, {W - 2, 1}});
  line(diag, {{2, H - 2}, {W - 1, 1}});
  if (bottom) line(clBtnShadow, {{3, H - 2}, {W - 1, 2}});
  const bool enabled = State != 3;
  int ux = int(std::lround(W / 4.0 - 2)) + 1, uy = int(std::lround(H / 4.0 - 2)) + 1;
  if (top) ++ux, ++uy;
  int dx = int(std::lround(3 * W / 4.0 - 2)), dy = int(std::lround(3 * H / 4.0 - 2));
  if (!bottom) --dx, --dy;
  DrawSpinArrow(C, Ox + ux, uy, enabled, false, clBlack, 3);
  DrawSpinArrow(C, Ox + dx, dy, enabled, true, clBlack, 3);
}

}  // namespace

TPLCSpinButton::TPLCSpinButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle.Include(csCaptureMouse).Exclude(csDoubleClicks);
  FWidth = 20;
  FHeight = 20;
  const unsigned step = std::max<unsigned>(PLCApplication->GetTimerPool()->GetMinInterval(), 1);
  const unsigned first = (FInterval + 200 + step - 1) / step * step;
  FTimerIdent = PLCApplication->AddTimer(uint16_t(first), [this](TObject*) { TimerFired(); });
  if (!FTimerIdent) throw EOutOfResources("Not enough timers available");
  SetTimer(FInterval + 200, false);
}

TPLCSpinButton::~TPLCSpinButton() {
  if (FTimerIdent) PLCApplication->RemoveTimer(FTimerIdent);
}

// Pool intervals are multiples of the pool's step; a repeat interval between steps rounds up.
void TPLCSpinButton::SetTimer(uint16_t Interval, bool Enabled) {
  TPLCTimerItem* t = PLCApplication->GetTimer(FTimerIdent);
  if (!t) return;
  const unsigned step = std::max<unsigned>(t->GetPool()->GetMinInterval(), 1);
  const unsigned rounded = std::min<unsigned>((Interval + step - 1) / step * step, 65535 / step * step);
  t->SetInterval(uint16_t(std::max(rounded, step)));
  t->SetEnabled(Enabled);
}

bool TPLCSpinButton::InBottom(int X, int Y) const {
  const int W = std::max(FWidth, 1), H = std::max(FHeight, 1);
  return Y > H - double(W) / H * X;
}

void TPLCSpinButton::SetState(int Value) {
  if (FState == Value) return;
  FState = Value;
  Invalidate();
}

void TPLCSpinButton::Fire(int State) {
  if (State == 1 && OnTopClick) OnTopClick(this);
  if (State == 2 && OnBottomClick) OnBottomClick(this);
}

void TPLCSpinButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !FEnabled || FState != 0) return;
  FDownState = InBottom(X, Y) ? 2 : 1;
  SetState(FDownState);
  Repaint();
  SetTimer(FInterval + 200, true);
  FTracking = true;
  Fire(FDownState);
}

void TPLCSpinButton::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FTracking) return;
  const bool inside = X >= 0 && Y >= 0 && X < FWidth && Y < FHeight;
  const int hit = InBottom(X, Y) ? 2 : 1;
  SetState(inside && hit == FDownState ? FDownState : 0);
}

// Any release ends the press and its repeat, wherever the mouse is.
void TPLCSpinButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  SetTimer(FInterval, false);
  FTracking = false;
  FDownState = 0;
  SetState(0);
}

void TPLCSpinButton::TimerFired() {
  SetTimer(FInterval, true);
  if (FState == 0 || !FTracking) return;
  try {
    Fire(FState);
  } catch (...) {
    SetTimer(FInterval, false);
    throw;
  }
}

void TPLCSpinButton::BuildImages() {
  const int W = FWidth, H = FHeight;
  if (FImages && FImages->GetWidth() == 4 * W && FImages->GetHeight() == H) return;
  FImages = std::make_unique<TBitmap>();
  FImages->SetPixelFormat(pf24bit);
  FImages->SetSize(4 * W, H);
  for (int s = 0; s < 4; ++s) DrawSpinImage(FImages->GetCanvas(), s * W, W, H, s);
}

void TPLCSpinButton::Paint() {
  if (FWidth <= 0 || FHeight <= 0) return;
  BuildImages();
  const int s = FEnabled ? FState : 3;
  GetCanvas()->CopyRect(RECT{0, 0, FWidth, FHeight}, FImages->GetCanvas(),
                        RECT{s * FWidth, 0, (s + 1) * FWidth, FHeight});
}

// ---- TPLCCustomSpinEdit ----

TPLCCustomSpinEdit::TPLCCustomSpinEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  FControlStyle.Exclude(csSetCaption);
  FButtonHost = new TWinControl(this);
  FButtonHost->SetParent(this);
  FButtonHost->SetBounds(0, 0, 17, 17);
  FButton = new TPLCSpinButton(this);
  FButton->SetParent(FButtonHost);
  FButton->OnTopClick = [this](TObject*) { StepUp(); };
  FButton->OnBottomClick = [this](TObject*) { StepDown(); };
  SetText("0");
}

TPLCCustomSpinEdit::~TPLCCustomSpinEdit() = default;

void TPLCCustomSpinEdit::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  Params.Style |= ES_MULTILINE | WS_CLIPCHILDREN;
}

void TPLCCustomSpinEdit::CreateWnd() {
  TCustomEdit::CreateWnd();
  Layout();
}

int TPLCCustomSpinEdit::Clamp(int Value) const {
  if (FMinValue == FMaxValue) return Value;
  return std::clamp(Value, FMinValue, FMaxValue);
}

void TPLCCustomSpinEdit::SetMinValue(int Value) {
  if (Value >= FMaxValue) return;
  FMinValue = Value;
  if (GetValue() < FMinValue) SetValue(FMinValue);
}

void TPLCCustomSpinEdit::SetMaxValue(int Value) {
  if (Value <= FMinValue) return;
  FMaxValue = Value;
  if (GetValue() > FMaxValue) SetValue(FMaxValue);
}

uint16_t TPLCCustomSpinEdit::GetInterval() const { return FButton->GetRepeatInterval(); }
void TPLCCustomSpinEdit::SetInterval(uint16_t Value) { FButton->SetRepeatInterval(Value); }

void TPLCCustomSpinEdit::SetSuffix(const std::string& Value) {
  if (FSuffix == Value) return;
  const int v = GetValue();
  FSuffix = Value;
  SetValue(v);
}

int TPLCCustomSpinEdit::GetValue() {
  std::string text = GetText();
  if (!FSuffix.empty()) {
    std::string digits;
    for (char c : text)
      if (c == '+' || c == '-' || (c >= '0' && c <= '9')) digits += c;
    text = digits;
  }
  int v = FMinValue;
  const bool ok = !text.empty() && TryStrToInt(text, v);
  if (!ok) v = FMinValue;
  const std::string shown = IntToStr(v) + FSuffix;
  if ((!ok || !FSuffix.empty()) && GetText() != shown) SetText(shown);
  return v;
}

void TPLCCustomSpinEdit::SetValue(int Value) { SetText(IntToStr(Clamp(Value)) + FSuffix); }

void TPLCCustomSpinEdit::StepUp() {
  if (GetReadOnly()) return (void)MessageBeep(0);
  SetValue(GetValue() + FLineSize);
}

void TPLCCustomSpinEdit::StepDown() {
  if (GetReadOnly()) return (void)MessageBeep(0);
  SetValue(GetValue() - FLineSize);
}

bool TPLCCustomSpinEdit::IsValidChar(char Key) {
  const uint8_t k = uint8_t(Key);
  bool ok = Key == '+' || Key == '-' || (Key >= '0' && Key <= '9') || k < 32;
  if (!FEditorEnabled && (Key == VK_BACK || k >= 32)) ok = false;
  return ok;
}

void TPLCCustomSpinEdit::KeyDown(WORD& Key, TShiftState Shift) {
  switch (Key) {
    case VK_PRIOR: if (!GetReadOnly()) SetValue(GetValue() + FPageSize); break;
    case VK_NEXT: if (!GetReadOnly()) SetValue(GetValue() - FPageSize); break;
    case VK_UP: StepUp(); break;
    case VK_DOWN: StepDown(); break;
    default: break;
  }
  TCustomEdit::KeyDown(Key, Shift);
}

void TPLCCustomSpinEdit::KeyPress(char& Key) {
  if (!IsValidChar(Key)) {
    Key = 0;
    MessageBeep(0);
  }
  if (Key == VK_RETURN || Key == VK_ESCAPE) {
    // The form's default and cancel buttons still answer Enter and Escape.
    if (TCustomForm* form = ::GetParentForm(this)) form->Perform(CM_DIALOGKEY, WORD(Key), 0);
    if (Key == VK_RETURN) Key = 0;
  }
  if (Key) TCustomEdit::KeyPress(Key);
}

void TPLCCustomSpinEdit::DoExit() {
  const int v = GetValue();
  if (Clamp(v) != v) SetValue(v);
  TCustomEdit::DoExit();
}

int TPLCCustomSpinEdit::MinHeight() {
  HDC dc = GetDC(nullptr);
  TEXTMETRICA sys{}, tm{};
  GetTextMetricsA(dc, &sys);
  HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  int h = tm.tmHeight + std::min(tm.tmHeight, sys.tmHeight) / 4;
  if (GetBorderStyle() == bsSingle) h += 4 * GetSystemMetrics(SM_CYBORDER);
  return h;
}

void TPLCCustomSpinEdit::Layout() {
  if (FLayingOut) return;
  FLayingOut = true;
  const int minH = MinHeight();
  if (FHeight < minH) {
    SetHeight(minH);  // the resize lays out again
    FLayingOut = false;
    Layout();
    return;
  }
  int size = FHeight;
  if (NewStyleControls && GetCtl3D() && GetBorderStyle() == bsSingle)
    size = FHeight - 4 * GetSystemMetrics(SM_CYBORDER);
  FButtonHost->SetBounds(FWidth - FHeight, 0, size, size);
  FButton->SetBounds(0, 0, size, size);
  if (HandleAllocated()) {
    RECT client;
    ::GetClientRect(FHandle, &client);
    RECT r{0, 0, client.right - FButton->GetWidth() - 2, client.bottom + 1};
    SendMessageA(FHandle, EM_SETRECTNP, 0, LPARAM(&r));
  }
  FLayingOut = false;
}

void TPLCCustomSpinEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      TCustomEdit::WndProc(Message);
      Layout();
      return;
    case WM_MOUSEWHEEL:
      if (short(HIWORD(Message.WParam)) < 0) StepDown();
      else StepUp();
      Message.Result = 0;
      return;
    case WM_CUT:
    case WM_PASTE:
      if (FEditorEnabled && !GetReadOnly()) TCustomEdit::WndProc(Message);
      return;
    case CM_ENABLEDCHANGED:
      FButton->SetEnabled(GetEnabled());
      TCustomEdit::WndProc(Message);
      return;
    default:
      TCustomEdit::WndProc(Message);
  }
}

namespace {
const TPublish<TPLCCustomSpinEdit> PublishPLCSpinEdit =
    TPublish<TPLCCustomSpinEdit>("TPLCCustomSpinEdit", "TCustomEdit")
        .Ord("EditorEnabled", &TypeInfoBoolean, &TPLCCustomSpinEdit::GetEditorEnabled,
             &TPLCCustomSpinEdit::SetEditorEnabled)
        .Ord("Interval", &TypeInfoWord, &TPLCCustomSpinEdit::GetInterval, &TPLCCustomSpinEdit::SetInterval)
        .Ord("LineSize", &TypeInfoInteger, &TPLCCustomSpinEdit::GetLineSize, &TPLCCustomSpinEdit::SetLineSize)
        .Ord("MaxValue", &TypeInfoInteger, &TPLCCustomSpinEdit::GetMaxValue, &TPLCCustomSpinEdit::SetMaxValue)
        .Ord("MinValue", &TypeInfoInteger, &TPLCCustomSpinEdit::GetMinValue, &TPLCCustomSpinEdit::SetMinValue)
        .Ord("PageSize", &TypeInfoInteger, &TPLCCustomSpinEdit::GetPageSize, &TPLCCustomSpinEdit::SetPageSize)
        .Str("Suffix", &TPLCCustomSpinEdit::GetSuffix, &TPLCCustomSpinEdit::SetSuffix)
        .Ord("Value", &TypeInfoInteger, &TPLCCustomSpinEdit::GetValue, &TPLCCustomSpinEdit::SetValue);
}  // namespace
