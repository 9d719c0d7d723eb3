#include "framework/Resources.h"

#include <cstring>
#include <vector>

#include "framework/Graphics.h"

namespace {

const void* FindResourceBytes(HINSTANCE instance, int resID, LPCSTR type, int64_t& size) {
  size = 0;
  if (resID <= 0 || resID > 0xFFFF) return nullptr;
  HRSRC info = FindResourceA(instance, MAKEINTRESOURCEA(resID), type);
  if (!info) return nullptr;
  HGLOBAL data = LoadResource(instance, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (bytes) size = SizeofResource(instance, info);
  return bytes;
}

}  // namespace

TResourceStream::TResourceStream(HINSTANCE Instance, int ResID, LPCSTR ResType)
    : TReadOnlyMemoryStream(nullptr, 0) {
  if (!Instance) Instance = GetModuleHandleA(nullptr);
  int64_t size = 0;
  const void* bytes = FindResourceBytes(Instance, ResID, ResType, size);
  if (!bytes) throw EResNotFound("Resource " + IntToStr(ResID) + " not found");
  SetPointer(const_cast<void*>(bytes), size);
}

TResourceLibrary::TResourceLibrary(const std::string& FileName)
    : handle_(LoadLibraryExA(FileName.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
  if (!handle_)
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + SysErrorMessage(GetLastError()));
}

TResourceLibrary::~TResourceLibrary() { FreeLibrary(handle_); }

void LoadBitmapResource(TBitmap* Bitmap, HINSTANCE Instance, int ResID) {
  TResourceStream res(Instance, ResID, reinterpret_cast<LPCSTR>(RT_BITMAP));
  // A bitmap resource is a BMP file without its file header: give it one whose offset leaves
  // the pixels right after the colour table, and let the BMP reader check the rest.
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfSize = DWORD(sizeof fh + res.GetSize());
  fh.bfOffBits = sizeof fh;
  TMemoryStream file;
  file.WriteBuffer(&fh, sizeof fh);
  file.CopyFrom(&res, res.GetSize());
  file.SetPosition(0);
  Bitmap->LoadFromStream(&file);
}
