// Resources of the program or of a resource library: their bytes as a stream and bitmaps.
#pragma once
#include <windows.h>

#include <string>

#include "framework/Classes.h"
#include "framework/SysUtils.h"

class TBitmap;

class EResNotFound : public Exception {
public:
  explicit EResNotFound(std::string msg) : Exception(std::move(msg)) {}
};

// The bytes of a resource of Instance (nullptr: the program). EResNotFound
// "Resource <id> not found" when it has none of that type and id.
class TResourceStream : public TReadOnlyMemoryStream {
public:
  TResourceStream(HINSTANCE Instance, int ResID, LPCSTR ResType);
};

// A library opened for its resources only: none of its code runs, so a library of the other
// bitness serves as well. EFOpenError "Cannot open file ..." when it cannot be opened.
class TResourceLibrary {
public:
  explicit TResourceLibrary(const std::string& FileName);
  ~TResourceLibrary();
  TResourceLibrary(const TResourceLibrary&) = delete;
  TResourceLibrary& operator=(const TResourceLibrary&) = delete;
  HINSTANCE GetHandle() const { return handle_; }
private:
  HINSTANCE handle_;
};

// Reads the bitmap resource ResID of Instance (nullptr: the program) into Bitmap through the
// BMP reader: EResNotFound without it, EInvalidGraphic for a damaged one.
void LoadBitmapResource(TBitmap* Bitmap, HINSTANCE Instance, int ResID);
