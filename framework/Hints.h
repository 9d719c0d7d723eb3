// Hints in two parts, "short|long": the tooltip shows the short part, the application's hint
// (the status bar) the long one. A hint without "|" serves as both.
#pragma once
#include <windows.h>

#include <string>

class TControl;

std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);
// The control whose hint counts for Control: itself or its nearest parent with a hint.
TControl* HintControlOf(TControl* Control);

// The tooltip. When the mouse rests on a control with a hint (its own or its nearest parent's)
// whose ShowHint is on, and the application's ShowHint is on, the short part appears below the
// pointer after the application's HintPause (HintShortPause when a tip was just up); it goes when
// the mouse leaves that control, a mouse button is pressed or HintHidePause has passed.
void HintMouseMoved(TControl* Control);
void CancelHint();
// A control going away: its tip goes with it.
void HintControlGone(TControl* Control);
// The tip's window (nullptr before the first tip) and the text it shows; empty while hidden.
HWND HintWindowHandle();
std::string ShownHint();
