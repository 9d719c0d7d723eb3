// The clipboard object: nested open and close, formats, text, and graphics in both directions.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>

#include "framework/Classes.h"
#include "framework/Graphics.h"

// The system clipboard. Open/Close nest; while open, the first data put on the clipboard
// empties it, later data is added beside it (so one graphic can offer several formats).
// One thread at a time holds it open; others wait in Open.
class TClipboard : public TPersistent {
public:
  TClipboard() = default;
  ~TClipboard() override;

  // Exception "Cannot open clipboard" when another program keeps it.
  void Open();
  void Close();
  void Clear();
  bool HasFormat(UINT Format) const;

  // A TGraphic or TPicture puts its formats on the clipboard.
  void Assign(TPersistent* Source) override;
  // The clipboard's handle for Format (the clipboard keeps it), nullptr when absent.
  HANDLE GetAsHandle(UINT Format);
  // Hands Value to the clipboard; raises EOSError when refused (Value then stays the caller's).
  void SetAsHandle(UINT Format, HANDLE Value);
  std::string GetAsText();
  void SetAsText(const std::string& Value);
  int GetFormatCount() const;
  // The Index-th format on the clipboard; EListError when out of range.
  UINT GetFormats(int Index);
  // The window that owns what this object puts on the clipboard.
  HWND GetHandle();

protected:
  // A TPicture takes the first clipboard format it supports; a TGraphic its own class's
  // registered format, else CF_DIB or CF_BITMAP. EInvalidGraphic "Unsupported clipboard format".
  void AssignTo(TPersistent* Dest) override;

private:
  void Adding();
  void AssignGraphic(TGraphic* Graphic);
  void AssignToPicture(TPicture* Picture);
  void AssignToGraphic(TGraphic* Graphic);

  std::recursive_mutex lock_;
  int openCount_ = 0;
  bool emptied_ = false;
  HWND window_ = nullptr;
};

// The program's clipboard object.
TClipboard* Clipboard();

// The format number of a named clipboard format, registering it when new; EOSError on failure.
// (Named like the system call on purpose: a std::string argument picks this one.)
UINT RegisterClipboardFormat(const std::string& Name);
