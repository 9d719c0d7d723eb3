// The pictures of the browser's toolbar buttons, 16 x 16 with a transparent bottom-left colour.
#pragma once
#include <memory>

#include "framework/Graphics.h"

enum TBrowserGlyph { bgLargeIcons, bgSmallIcons, bgList, bgDetails, bgPrevious, bgNext, bgZoomOut, bgZoomIn };

std::unique_ptr<TBitmap> BrowserGlyph(TBrowserGlyph Glyph);
