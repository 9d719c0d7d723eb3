// The dock tree of a docking site: the controls docked into a window, each in a zone of its own
// with a grabber strip, laid out side by side across a wide site (grabber on the left) or one
// under the other otherwise (grabber on top). A click on a grabber's close button hides its
// control and gives its space to the others.
#pragma once
#include <windows.h>

#include <vector>

#include "framework/Controls.h"

class TDockTree {
public:
  explicit TDockTree(TWinControl* DockSite) : site_(DockSite) {}
  virtual ~TDockTree() = default;
  TDockTree(const TDockTree&) = delete;
  TDockTree& operator=(const TDockTree&) = delete;

  TWinControl* GetDockSite() const { return site_; }
  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control);
  // Places the visible docked controls inside Area (the site's client rectangle).
  void ResetBounds(const RECT& Area);
  // Paints every visible control's grabber strip.
  void PaintSite(HDC DC);
  // A mouse message of the site; true when the grabber took it.
  bool MouseMessage(TMessage& Message);

  // Grabber strip and close button of a docked control (site client coordinates), empty when
  // it is not docked here or is hidden.
  RECT GrabberRect(TControl* Control) const;
  RECT CloseButtonRect(TControl* Control) const;
  virtual int GrabberSize() const { return 12; }
  // Grabbers on the left for sites aligned to the top or bottom, on top otherwise.
  bool GrabbersOnLeft() const;

protected:
  // Paints the strip of one control; the plain tree draws two raised bars.
  virtual void PaintDockFrame(TCanvas* Canvas, TControl* Control, const RECT& Grabber);
  // What the close button does.
  virtual void CloseControl(TControl* Control);
  RECT CloseRectIn(const RECT& Grabber) const;

private:
  struct Zone {
    TControl* Control;
    RECT Bounds;
  };
  const Zone* FindZone(TControl* Control) const;
  TControl* CloseButtonAt(POINT P) const;

  TWinControl* site_;
  std::vector<Zone> zones_;
  TControl* pressedClose_ = nullptr;
};
