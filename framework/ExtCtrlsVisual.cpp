// Bevel, panel, paint box and image.
#include "framework/ExtCtrlsVisual.h"
#include "framework/AnsiText.h"

// ---- TBevel ------------------------------------------------------------------------------------

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  // The fields are set directly here; the setters serve later changes, which need a repaint.
  FControlStyle.Include(csReplicatable);
  FWidth = 50;
  FHeight = 50;
}

void TBevel::SetShape(TBevelShape Value) {
  if (FShape == Value) return;
  FShape = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* c = GetCanvas();
  TPen* pen = c->GetPen();
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  // Light is taken to come from the top left: a lowered bevel has its shadow on the top and left
  // edges and its highlight on the bottom and right, and a raised one the reverse.
  TColor c1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor c2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  auto rect = [&](int l, int t, int r, int b, TColor top, TColor bottom) {
    pen->SetColor(top);
    c->Polyline({POINT{l, b}, POINT{l, t}, POINT{r, t}});
    pen->SetColor(bottom);
    c->Polyline({POINT{r, t}, POINT{r, b}, POINT{l, b}});
  };
  auto line = [&](TColor color, int x1, int y1, int x2, int y2) {
    pen->SetColor(color);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  int w = FWidth, h = FHeight;
  switch (FShape) {
    case bsBox: rect(0, 0, w - 1, h - 1, c1, c2); break;
    case bsFrame:
      // Two one-colour boxes, shifted by a pixel, make an etched line. For a 50 by 50 bevel the
      // first runs from 1 to 49 and the second from 0 to 48, and where they cross the later one,
      // in c1, wins.
      rect(1, 1, w - 1, h - 1, c2, c2);
      rect(0, 0, w - 2, h - 2, c1, c1);
      break;
    case bsTopLine:
      // The end coordinate is w, one past the last pixel, because GDI lines leave out their end
      // point.
      line(c1, 0, 0, w, 0);
      line(c2, 0, 1, w, 1);
      break;
    case bsBottomLine:
      line(c1, 0, h - 2, w, h - 2);
      line(c2, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(c1, 0, 0, 0, h);
      line(c2, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(c1, w - 2, 0, w - 2, h);
      line(c2, w - 1, 0, w - 1, h);
      break;
    case bsSpacer: break;
  }
}

// ---- TCustomPanel ------------------------------------------------------------------------------

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                   csDoubleClicks, csReplicatable};
  FColor = clBtnFace;
  FBrush->SetColor(clBtnFace);
  FWidth = 185;
  FHeight = 41;
}

void TCustomPanel::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) {
    // The border is part of the window's styles, which is why SetBorderStyle has to recreate the
    // window while the bevel setters only realign and repaint.
    if (GetCtl3D()) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
  // Without these class styles a resize does not by itself invalidate the whole client area.
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TPanelBevel Value) {
  if (FBevelInner == Value) return;
  FBevelInner = Value;
  // The bevels and the border take room from the child controls through AdjustClientRect, so a
  // change to them must lay the children out again before the repaint.
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TPanelBevel Value) {
  if (FBevelOuter == Value) return;
  FBevelOuter = Value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int Value) {
  if (FBevelWidth == Value) return;
  FBevelWidth = Value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderWidth(int Value) {
  if (FBorderWidth == Value) return;
  FBorderWidth = Value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

// Must count the same frames that Paint draws, or aligned children would cover them. With a border
// width of 4 and both bevels 2 wide the inset is 4 + 2 + 2 = 8 on each side; the defaults give 1.
// bvSpace takes room like the other bevels.
void TCustomPanel::AdjustClientRect(RECT& Rect) {
  int inset = FBorderWidth;
  if (FBevelOuter != bvNone) inset += FBevelWidth;
  if (FBevelInner != bvNone) inset += FBevelWidth;
  InflateRect(&Rect, -inset, -inset);
}

void TCustomPanel::Paint() {
  TCanvas* c = GetCanvas();
  RECT r = GetClientRect();
  auto colors = [](TPanelBevel b, TColor& top, TColor& bottom) {
    top = b == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = b == bvLowered ? clBtnHighlight : clBtnShadow;
  };
  TColor top, bottom;
  if (FBevelOuter != bvNone) {
    colors(FBevelOuter, top, bottom);
    Frame3D(c, r, top, bottom, FBevelWidth);
  }
  // The border is a ring in the panel's own colour between the outer and the inner bevel.
  Frame3D(c, r, FColor, FColor, FBorderWidth);
  if (FBevelInner != bvNone) {
    colors(FBevelInner, top, bottom);
    Frame3D(c, r, top, bottom, FBevelWidth);
  }
  c->GetBrush()->SetColor(FColor);
  c->GetBrush()->SetStyle(bsSolid);
  c->FillRect(r);
  c->GetBrush()->SetStyle(bsClear);
  c->SetFont(GetFont());
  int h = c->TextHeight("W");
  // DT_VCENTER works only together with DT_SINGLELINE, so the rectangle itself is centred: in a
  // client area from 0 to 41 with text 13 high, the caption goes from 14 to 27.
  r.top = (r.bottom + r.top - h) / 2;
  r.bottom = r.top + h;
  UINT align = FAlignment == taLeftJustify ? DT_LEFT : FAlignment == taRightJustify ? DT_RIGHT : DT_CENTER;
  std::string text = GetText();
  HDC dc = c->GetHandle();
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, WideFromAnsi(text).c_str(), -1, &r, DT_EXPANDTABS | DT_VCENTER | align);
}

void TCustomPanel::WndProc(TMessage& Message) {
  if (Message.Msg == CM_TEXTCHANGED) {
    // The caption is painted by the panel itself, so a new text needs a repaint.
    Invalidate();
    return;
  }
  TCustomControl::WndProc(Message);
}

// ---- TPaintBox ---------------------------------------------------------------------------------

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle.Include(csReplicatable);
  FWidth = 105;
  FHeight = 105;
}

void TPaintBox::Paint() {
  TCanvas* c = GetCanvas();
  // The handler starts with the control's own font and colour on the canvas, whatever an earlier
  // paint left there.
  c->SetFont(GetFont());
  c->GetBrush()->SetColor(FColor);
  if (OnPaint && EventsAllowed()) OnPaint(this);
}

// ---- TImage ------------------------------------------------------------------------------------

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
  FControlStyle.Include(csReplicatable);
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
  FWidth = 105;
  FHeight = 105;
}

TImage::~TImage() {
  Destroying();
  // Unhooked before the members are destroyed, so a late change of the picture cannot call
  // PictureChanged on an image that is going away.
  FPicture->OnChange = nullptr;
}

void TImage::SetAutoSize(bool Value) {
  FAutoSize = Value;
  PictureChanged();
}

void TImage::SetCenter(bool Value) {
  if (FCenter == Value) return;
  FCenter = Value;
  Invalidate();
}

void TImage::SetStretch(bool Value) {
  if (FStretch == Value) return;
  FStretch = Value;
  Invalidate();
}

void TImage::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  if (TGraphic* g = FPicture->GetGraphic()) g->SetTransparent(Value);
  Invalidate();
}

HPALETTE TImage::GetPalette() {
  TGraphic* g = FPicture->GetGraphic();
  return g ? g->GetPalette() : nullptr;
}

void TImage::PictureChanged() {
  TGraphic* g = FPicture->GetGraphic();
  // An empty graphic leaves the control's size alone, so the control does not collapse to nothing.
  if (g && FAutoSize && g->GetWidth() > 0 && g->GetHeight() > 0)
    SetBounds(FLeft, FTop, g->GetWidth(), g->GetHeight());
  // The graphic may be new and not yet know the control's setting.
  if (g) g->SetTransparent(FTransparent);
  Invalidate();
}

RECT TImage::DestRect() {
  int w = FPicture->GetWidth(), h = FPicture->GetHeight();
  // Stretching takes precedence over centring.
  if (FStretch) return RECT{0, 0, FWidth, FHeight};
  if (FCenter) {
    // A picture 33 wide in a control 105 wide starts at 36. A larger one gets a negative start, so
    // its middle stays visible: 205 wide starts at -50.
    int l = (FWidth - w) / 2, t = (FHeight - h) / 2;
    return RECT{l, t, l + w, t + h};
  }
  return RECT{0, 0, w, h};
}

void TImage::Paint() {
  TGraphic* g = FPicture->GetGraphic();
  if (!g || g->GetEmpty()) return;
  GetCanvas()->StretchDraw(DestRect(), g);
}
