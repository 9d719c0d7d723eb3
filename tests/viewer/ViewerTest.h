// Helpers of the viewer's in-process tests.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/Clipbrd.h"
#include "framework/Forms.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"
#include "viewer/MDIEdit.h"
#include "viewer/MDIFrame.h"
#include "viewer/ViewerSettings.h"

namespace viewertest {

// Texts of the message boxes shown, and the answers the next ones get (in order).
extern std::vector<std::string> Boxes;
extern std::deque<int> Answers;
// Messages of exceptions that reached the application's display.
extern std::vector<std::string> Errors;

void DeleteScratchKey();

// What a test program needs in place before the shared set-up creates the forms (set by the
// program's own static initialisation, called once by the set-up).
inline void (*BeforeForms)() = nullptr;

inline std::vector<TEditForm*> Documents() {
  std::vector<TEditForm*> list;
  for (int i = 0; i < FrameForm->GetMDIChildCount(); ++i)
    if (auto* d = dynamic_cast<TEditForm*>(FrameForm->GetMDIChildren(i))) list.push_back(d);
  return list;
}

// Closes a document window without saving ("No" to an untitled window's prompt).
inline void Discard(TEditForm* D) {
  D->SetModified(false);
  if (D->GetCaption().rfind("Untitled", 0) == 0) Answers.push_back(IDNO);
  D->Close();
  testsupport::PumpUntil([D] {
    for (int i = 0; i < FrameForm->GetMDIChildCount(); ++i)
      if (FrameForm->GetMDIChildren(i) == D) return false;
    return true;
  }, 5000);
}

inline void CloseAllDocuments() {
  for (TEditForm* d : Documents()) Discard(d);
}

// A 24-bit image whose every pixel differs from its neighbours: any wrong flip shows.
inline std::unique_ptr<TPixelGraphic> Pattern(int W, int H, TPGBitCount Bits = bc24Bit) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(W, H, bc24Bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) g->SetPixelColor(x, y, PGRGB(x * 40 + 10, y * 40 + 10, (x + y) * 20));
  if (Bits != bc24Bit) g->SetBitCount(Bits);
  return g;
}

inline TRGB Pixel(TPixelGraphic* G, int X, int Y) { return G->GetPixelColor(X, Y) & 0xFFFFFF; }

// A document window showing Image (handed in through the window's temporary file).
inline TEditForm* DocumentWith(TPixelGraphic* Image) {
  return FrameForm->NewDocument([&](const std::string& F) { Image->SaveToFile(F); });
}

// Puts Image on the clipboard as a device-independent bitmap.
inline void PutOnClipboard(TPixelGraphic* Image) {
  Clipboard()->Assign(Image);
}

struct Reset {
  Reset() {
    Boxes.clear();
    Answers.clear();
    Errors.clear();
  }
  ~Reset() { CloseAllDocuments(); }
};

}  // namespace viewertest
