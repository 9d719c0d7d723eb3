/*
 * Keeps the docked controls in the order they were inserted and cuts the site's area into equal
 * slices for the visible ones, with a strip of each slice set aside for its grabber. ResetBounds
 * stores the slices in zones_; painting and hit testing derive their rectangles from these stored
 * bounds, so it has to run first, and again after a control is inserted, removed, shown or hidden.
 * A press on a close button is held in pressedClose_ and settled when the mouse button comes up.
 */
#include "framework/DockTree.h"

#include <windowsx.h>

#include <algorithm>

void TDockTree::InsertControl(TControl* Control) {
  if (!FindZone(Control)) zones_.push_back(Zone{Control, RECT{}});
}

void TDockTree::RemoveControl(TControl* Control) {
  zones_.erase(std::remove_if(zones_.begin(), zones_.end(), [&](const Zone& z) { return z.Control == Control; }),
               zones_.end());
  // Forget a press still pending on the departing control, or the release would compare against a
  // control that is no longer docked.
  if (pressedClose_ == Control) pressedClose_ = nullptr;
}

const TDockTree::Zone* TDockTree::FindZone(TControl* Control) const {
  for (const Zone& z : zones_)
    if (z.Control == Control) return &z;
  return nullptr;
}

bool TDockTree::GrabbersOnLeft() const {
  const TAlign a = site_->GetAlign();
  return a == alTop || a == alBottom;
}

void TDockTree::ResetBounds(const RECT& Area) {
  std::vector<Zone*> shown;
  for (Zone& z : zones_) {
    if (z.Control->GetVisible()) shown.push_back(&z);
    else z.Bounds = RECT{};
  }
  const int n = int(shown.size());
  const bool left = GrabbersOnLeft();
  const int g = GrabberSize();
  const int span = left ? Area.right - Area.left : Area.bottom - Area.top;
  for (int i = 0; i < n; ++i) {
    RECT z = Area;
    if (left) {
      // Both edges are computed from the whole span, so rounding does not add up: 100 pixels for
      // three controls give 0-33, 33-66 and 66-100. With no visible control the loop does not run
      // and nothing is divided by zero.
      z.left = Area.left + span * i / n;
      z.right = Area.left + span * (i + 1) / n;
    } else {
      z.top = Area.top + span * i / n;
      z.bottom = Area.top + span * (i + 1) / n;
    }
    shown[i]->Bounds = z;
    RECT c = z;
    // A zone smaller than the strip leaves its control with size zero, not a negative one.
    if (left) c.left = std::min(c.left + g, c.right);
    else c.top = std::min(c.top + g, c.bottom);
    shown[i]->Control->SetBounds(c.left, c.top, c.right - c.left, c.bottom - c.top);
  }
}

RECT TDockTree::GrabberRect(TControl* Control) const {
  const Zone* z = FindZone(Control);
  if (!z || !Control->GetVisible()) return RECT{};
  RECT g = z->Bounds;
  if (GrabbersOnLeft()) g.right = std::min(g.left + GrabberSize(), g.right);
  else g.bottom = std::min(g.top + GrabberSize(), g.bottom);
  return g;
}

RECT TDockTree::CloseRectIn(const RECT& G) const {
  if (GrabbersOnLeft()) return RECT{G.left + 1, G.top + 1, G.left + 12, G.top + 13};
  return RECT{G.right - 14, G.top + 1, G.right - 1, G.top + 12};
}

RECT TDockTree::CloseButtonRect(TControl* Control) const {
  RECT g = GrabberRect(Control);
  if (IsRectEmpty(&g)) return g;
  return CloseRectIn(g);
}

TControl* TDockTree::CloseButtonAt(POINT P) const {
  for (const Zone& z : zones_) {
    RECT r = CloseButtonRect(z.Control);
    if (PtInRect(&r, P)) return z.Control;
  }
  return nullptr;
}

void TDockTree::PaintSite(HDC DC) {
  TCanvas canvas;
  canvas.SetHandle(DC);
  for (const Zone& z : zones_) {
    RECT g = GrabberRect(z.Control);
    if (!IsRectEmpty(&g)) PaintDockFrame(&canvas, z.Control, g);
  }
  // The DC belongs to the caller, so the canvas lets go of it before it is destroyed.
  canvas.SetHandle(nullptr);
}

void TDockTree::PaintDockFrame(TCanvas* Canvas, TControl* Control, const RECT& G) {
  HDC dc = Canvas->GetHandle();
  RECT close = CloseRectIn(G);
  // Two raised bars along the strip, beside the close button.
  for (int i = 0; i < 2; ++i) {
    RECT bar;
    if (GrabbersOnLeft()) bar = RECT{G.left + 3 + i * 3, close.bottom + 2, G.left + 6 + i * 3, G.bottom - 2};
    else bar = RECT{G.left + 2, G.top + 3 + i * 3, close.left - 2, G.top + 6 + i * 3};
    if (bar.right > bar.left && bar.bottom > bar.top) DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_RECT);
  }
  DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
}

void TDockTree::CloseControl(TControl* Control) { Control->SetVisible(false); }

bool TDockTree::MouseMessage(TMessage& Message) {
  const POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      pressedClose_ = CloseButtonAt(p);
      if (!pressedClose_) return false;
      // Capture brings the release here even when the mouse has left the site.
      SetCapture(site_->GetHandle());
      Message.Result = 0;
      return true;
    case WM_LBUTTONUP: {
      if (!pressedClose_) return false;
      TControl* pressed = pressedClose_;
      // Cleared before the capture goes and the control closes, so whatever those calls set off
      // finds no press pending.
      pressedClose_ = nullptr;
      if (GetCapture() == site_->GetHandle()) ReleaseCapture();
      // Like a button: only a release over the same close button closes.
      if (CloseButtonAt(p) == pressed) CloseControl(pressed);
      Message.Result = 0;
      return true;
    }
    case WM_MOUSEMOVE:
      return pressedClose_ != nullptr;
    default:
      return false;
  }
}
