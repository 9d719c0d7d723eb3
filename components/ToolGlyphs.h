// The pictures of both programs' toolbar buttons, 16 x 16 with a transparent bottom-left colour.
#pragma once
#include <memory>

#include "framework/Graphics.h"

enum TToolGlyph {
  // The viewer's toolbar.
  tgOpen, tgSave, tgPrint, tgDelete, tgCopy, tgPaste, tgZoomOut, tgZoomIn, tgAcquire, tgUnselect, tgSelect, tgMove,
  tgCrop,
  // The browser's: view styles, stepping, and zoom drawn as a lens on a handle.
  tgLargeIcons, tgSmallIcons, tgList, tgDetails, tgPrevious, tgNext, tgLensOut, tgLensIn
};

std::unique_ptr<TBitmap> ToolGlyph(TToolGlyph Glyph);
