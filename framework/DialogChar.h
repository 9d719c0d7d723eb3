// Accelerators typed with Alt: the form asks its controls with CM_DIALOGCHAR whether one of them
// carries the character as the marked letter of its caption.
#pragma once
#include <string>

#include "framework/Controls.h"

// WParam: the character typed with Alt; Result 1 when a control took it.
constexpr UINT CM_DIALOGCHAR = CM_BASE + 16;

// Whether Caption marks Key as its accelerator ("&Open" for 'o', case ignored; "&&" is no mark).
bool IsAccel(char Key, const std::string& Caption);
