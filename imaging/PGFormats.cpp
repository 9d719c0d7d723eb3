// The reader and writer lists, detection, information queries and saving with colour fallback.
#include <cstring>
#include <memory>

#include "imaging/PGraphic.h"

// Picks a codec for a stream or extension, queries image information, and saves an image in a
// resolution its writer takes. Both lists live between PGCreateFormatLists and PGFreeFormatLists,
// and searches sort them first, so the match order follows the extensions. Loading and queries go
// through FindFileFormatReader, which probes the stream and puts its position back. Saving runs
// from SaveWithWriter through writer lookup, palette classification, choice of a target
// resolution, confirmation and conversion if that differs, and then the write. Detection and
// queries report failure by their return value, while saving raises.
TFileFormatReaderList* FileFormatReaders = nullptr;
TFileFormatWriterList* FileFormatWriters = nullptr;

namespace {

// This pair is held apart from the lists, so clearing or changing a list leaves the pointers from
// PGBMPReader and PGBMPWriter valid.
std::unique_ptr<TFileFormatReader> GBMPReader;
std::unique_ptr<TFileFormatWriter> GBMPWriter;

// Removes one leading dot at most: ".bmp" gives "bmp", "bmp" stays, and "..bmp" gives ".bmp". An
// empty string passes through.
std::string StripDot(const std::string& S) { return !S.empty() && S[0] == '.' ? S.substr(1) : S; }

}  // namespace

// Must be paired with PGFreeFormatLists, since it overwrites the list pointers without deleting
// what they held.
void PGCreateFormatLists() {
  FileFormatReaders = new TFileFormatReaderList();
  FileFormatWriters = new TFileFormatWriterList();
  GBMPReader = PGCreateBMPReader();
  GBMPWriter = PGCreateBMPWriter();
  // Comes last because registration needs both lists to exist.
  PGRegisterBuiltinFormats();
}

// Deleting a list also destroys the codecs in it, so pointers obtained from a search are dead
// afterwards.
void PGFreeFormatLists() {
  GBMPReader.reset();
  GBMPWriter.reset();
  delete FileFormatReaders;
  delete FileFormatWriters;
  // With null here, a later reader search returns nullptr and a later writer search raises,
  // instead of touching freed memory.
  FileFormatReaders = nullptr;
  FileFormatWriters = nullptr;
}

TFileFormatReader* PGBMPReader() { return GBMPReader.get(); }
TFileFormatWriter* PGBMPWriter() { return GBMPWriter.get(); }

// Sets every output, so a reader that calls this first and fills in only some values leaves
// nothing stale from the caller.
void TFileFormatReader::GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
                                std::string& ColorsText, int& Height, int& Width, std::string& Remark,
                                std::string& Details) {
  PageCount = 1;
  BitsPerPixel = 0;
  ColorsText.clear();
  Height = 0;
  Width = 0;
  Remark.clear();
  Details.clear();
}

std::string ExtractExtension(const std::string& FileName) {
  return LowerCase(StripDot(ExtractFileExt(FileName)));
}

// Reduces the string comparison to -1, 0 or 1 and ignores case: "PNG" against "bmp" gives 1, "BMP"
// against "bmp" gives 0. The lists sort by this order.
int CompareFileFormatExtensions(const std::string& A, const std::string& B) {
  int c = LowerCase(A).compare(LowerCase(B));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void SortFileFormatReaders() {
  if (FileFormatReaders) FileFormatReaders->Sort();
}

void SortFileFormatWriters() {
  if (FileFormatWriters) FileFormatWriters->Sort();
}

// ---- detection ----

TFileFormatReader* FindFileFormatReader(TStream* Stream, const std::string& Hint) {
  if (!Stream || !FileFormatReaders) return nullptr;
  std::string hint = LowerCase(StripDot(Hint));
  try {
    // Zero-filled, so a stream shorter than the signature leaves defined bytes for IsSignature to
    // test.
    TPGSignature buffer{};
    int64_t position = Stream->GetPosition();
    try {
      Stream->Read(buffer.data(), PGSignatureSize);
    } catch (...) {
      // The position is restored on a failed read too; the rethrow then ends in the outer handler,
      // which turns it into nullptr.
      Stream->SetPosition(position);
      throw;
    }
    Stream->SetPosition(position);
    // Sorting before the loops fixes which reader wins when several accept the same bytes: the one
    // with the lowest extension, and for equal extensions the one registered first.
    SortFileFormatReaders();
    for (int i = 0; i < FileFormatReaders->GetCount(); ++i) {
      TFileFormatReader* r = FileFormatReaders->GetItem(i);
      if (r->GetHasSignature() && r->IsSignature(buffer)) return r;
    }
    if (hint.empty()) return nullptr;
    // A signature reader is never chosen by extension: a ".bmp" without "BM" is no BMP.
    for (int i = 0; i < FileFormatReaders->GetCount(); ++i) {
      TFileFormatReader* r = FileFormatReaders->GetItem(i);
      if (!r->GetHasSignature() && LowerCase(r->GetExtension()) == hint) return r;
    }
  } catch (...) {
  }
  return nullptr;
}

bool GetFileFormatInfo(TStream* Stream, const std::string& Extension, int Index, int& PageCount,
                       int& BitsPerPixel, std::string& ColorsText, int& Height, int& Width,
                       std::string& Remark, std::string& Details, std::string& FormatName) {
  PageCount = BitsPerPixel = Height = Width = 0;
  ColorsText.clear(), Remark.clear(), Details.clear(), FormatName.clear();
  TFileFormatReader* reader = FindFileFormatReader(Stream, Extension);
  if (!reader) return false;
  int64_t position = 0;
  try {
    // Detection has already put the position back, so this is the caller's own starting point.
    position = Stream->GetPosition();
    FormatName = reader->GetDescription();
    reader->GetInfo(Stream, Index, PageCount, BitsPerPixel, ColorsText, Height, Width, Remark, Details);
    // Inside the try on purpose: if the position cannot be restored, the whole query counts as
    // failed.
    Stream->SetPosition(position);
    return true;
  } catch (...) {
    try {
      Stream->SetPosition(position);
    } catch (...) {
    }
  }
  // The reader may have filled some outputs before it raised, so they are cleared again and false
  // never comes with partial data.
  PageCount = BitsPerPixel = Height = Width = 0;
  ColorsText.clear(), Remark.clear(), Details.clear(), FormatName.clear();
  return false;
}

bool GetFileFormatInfoFromFile(const std::string& FileName, int Index, int& PageCount,
                               int& BitsPerPixel, std::string& ColorsText, int& Height, int& Width,
                               std::string& Remark, std::string& Details, std::string& FormatName) {
  // Cleared before the early return, so a missing file also yields zeros and empty strings.
  PageCount = BitsPerPixel = Height = Width = 0;
  ColorsText.clear(), Remark.clear(), Details.clear(), FormatName.clear();
  if (FileName.empty() || !FileExists(FileName)) return false;
  try {
    TBufferedFileStream stream(FileName);
    return GetFileFormatInfo(&stream, ExtractExtension(FileName), Index, PageCount, BitsPerPixel,
                             ColorsText, Height, Width, Remark, Details, FormatName);
  } catch (...) {
    return false;
  }
}

// ---- colour resolutions ----

std::string PGColorResolutionName(TPGColorResolution R) { return GetPGMessage(int(pgmColorResolutionFirst) + int(R)); }

// Relies on the palette ident being current, so call ClassifyPalette first. Palettes without a
// special ident fall into the general class of their depth, and every depth not listed counts as
// 24 bits.
TPGColorResolution PGCurrentResolution(TPixelGraphic* Image) {
  TPaletteIdent ident = Image->GetPaletteIdent();
  switch (Image->GetBitCount()) {
    case bc1Bit: return ident == pBlackWhite ? pgcr1BitBlackWhite : pgcr1Bit2Colors;
    case bc4Bit: return ident == pSys16 ? pgcr4BitSys16 : ident == pGray16 ? pgcr4BitGray16 : pgcr4Bit16Colors;
    case bc8Bit: return ident == pGray256 ? pgcr8BitGray256 : pgcr8Bit256Colors;
    default: return pgcr24Bit;
  }
}

bool PGFallbackResolution(TPGColorResolution Current, TPGColorResolutions Allowed, TPGColorResolution& Target) {
  // Row is the current resolution, entries are targets in order of preference. Each row starts
  // with itself, so an accepted resolution is never converted, and holds all eight values, so only
  // an empty set finds nothing. Example: a 24-bit image with Allowed 0x21 (bits 0 and 5) passes
  // over 7, 6, 4 and 3 and takes 5, 256 grays.
  static const uint8_t kPreference[8][8] = {
      {0, 1, 2, 3, 4, 5, 6, 7}, {1, 4, 6, 7, 3, 0, 2, 5}, {2, 4, 5, 6, 7, 3, 0, 1},
      {3, 4, 6, 7, 2, 5, 0, 1}, {4, 6, 7, 3, 2, 5, 0, 1}, {5, 6, 7, 2, 4, 3, 0, 1},
      {6, 7, 4, 3, 5, 2, 0, 1}, {7, 6, 4, 3, 5, 2, 0, 1}};
  for (uint8_t r : kPreference[Current]) {
    if (Allowed & PGResolutionBit(TPGColorResolution(r))) {
      Target = TPGColorResolution(r);
      return true;
    }
  }
  return false;
}

// ---- saving ----

namespace {

// Never returns null: an absent or empty list and an unknown extension raise different exceptions.
TFileFormatWriter* FindWriter(const std::string& Extension) {
  if (!FileFormatWriters || FileFormatWriters->GetCount() == 0)
    throw EPGFileFormatWritersEmpty(GetPGMessage1(pgmIsEmpty, "FileFormatWriters"));
  std::string ext = LowerCase(StripDot(Extension));
  SortFileFormatWriters();
  for (int i = 0; i < FileFormatWriters->GetCount(); ++i) {
    TFileFormatWriter* w = FileFormatWriters->GetItem(i);
    if (LowerCase(w->GetExtension()) == ext) return w;
  }
  throw EPGUnknownExtension(GetPGMessage1(pgmUnknownExtension, ext));
}

// Asks (or not) before converting; raises when the user or the action refuses.
void ConfirmConversion(TPixelGraphic* Image, TFileFormatWriter* Writer, TPGColorResolution From,
                       TPGColorResolution To) {
  std::string refusal = GetPGMessage2(pgmCannotWriteColorRes, Writer->GetDescription(), PGColorResolutionName(From));
  std::string warning = GetPGMessage3(pgmSaveColorResWarning, Writer->GetDescription(),
                                      PGColorResolutionName(From), PGColorResolutionName(To));
  // Returning means go ahead. The OK box only informs, so it always proceeds; with the cancel box
  // anything but OK raises, as does any action not listed.
  switch (Image->GetSaveColorResWarningAction()) {
    case pgwaIgnore: return;
    case pgwaOKBox: PGMessageBox(warning, GetPGMessage(pgmWarning), MB_OK | MB_ICONWARNING); return;
    case pgwaOKCancelBox:
      if (PGMessageBox(warning, GetPGMessage(pgmWarning), MB_OKCANCEL | MB_ICONWARNING) == IDOK) return;
      throw EPGCannotWriteColorRes(refusal);
    default: throw EPGCannotWriteColorRes(refusal);
  }
}

std::unique_ptr<TPixelGraphic> ConvertForWriter(TPixelGraphic* Image, TPGColorResolution To) {
  auto temp = std::make_unique<TPixelGraphic>();
  temp->OnProgress = Image->OnProgress;
  temp->OnProgressStart = Image->OnProgressStart;
  temp->OnProgressEnd = Image->OnProgressEnd;
  // Indexed by TPGColorResolution, so the entries must keep the order of that enum.
  static const TPGBitCount kBits[8] = {bc1Bit, bc1Bit, bc4Bit, bc4Bit, bc4Bit, bc8Bit, bc8Bit, bc24Bit};
  temp->SetSize(Image->GetWidth(), Image->GetHeight(), kBits[To]);
  // The palette is settled before CopyFrom brings in the pixels. Fixed palettes are set directly,
  // the free ones are computed from Image, and 24 bits needs none.
  switch (To) {
    case pgcr1BitBlackWhite: temp->ConvertToPalette(pBlackWhite); break;
    case pgcr1Bit2Colors: QuantizeColors(temp.get(), Image, 2, false); break;
    case pgcr4BitGray16: temp->ConvertToPalette(pGray16); break;
    case pgcr4BitSys16: temp->ConvertToPalette(pSys16); break;
    case pgcr4Bit16Colors: QuantizeColors(temp.get(), Image, 16, false); break;
    case pgcr8BitGray256: temp->ConvertToPalette(pGray256); break;
    case pgcr8Bit256Colors: QuantizeColors(temp.get(), Image, 252, true); break;
    default: break;
  }
  temp->CopyFrom(Image);
  temp->ClassifyPalette();
  return temp;
}

// Writes through a temporary file in the target's folder and moves it over the target only
// when the writer succeeded.
void WriteFile(TFileFormatWriter* Writer, TPixelGraphic* Image, const std::string& FileName) {
  // A read-only or locked target refuses the save up front, as writing it in place would, even
  // where the file system would let a move replace it.
  DWORD attributes = GetFileAttributesA(FileName.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DWORD error = ERROR_ACCESS_DENIED;
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) {
      // OPEN_EXISTING neither creates nor truncates, so this tests write access and leaves the old
      // content intact.
      HANDLE h = CreateFileA(FileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    if (error != ERROR_SUCCESS)
      throw EFCreateError("Cannot create file \"" + FileName + "\". " + SysErrorMessage(error));
  }
  std::string folder = ExtractFilePath(FileName);
  std::string temp;
  try {
    // The temporary file sits beside the target, with "." for a bare file name. A failure is
    // raised again as EFCreateError, naming the target the caller asked for.
    temp = GetTempFileName(folder.empty() ? "." : folder, "pgt");
  } catch (const EOSError& e) {
    throw EFCreateError("Cannot create file \"" + FileName + "\". " + e.Message);
  }
  try {
    {
      // The inner block closes this exclusively opened stream before the move, which could not
      // succeed while it is open.
      TFileStream stream(temp, fmCreate | fmShareExclusive);
      Writer->Write(&stream, Image);
    }
    if (!MoveFileExA(temp.c_str(), FileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
      throw EFCreateError("Cannot create file \"" + FileName + "\". " + SysErrorMessage(GetLastError()));
  } catch (...) {
    // Reached when the writer or the move fails; the temporary file is removed and the original
    // exception goes on to the caller.
    DeleteFile(temp);
    throw;
  }
}

}  // namespace

void SaveWithWriter(TPixelGraphic* Image, bool ToFile, const std::string& FileName,
                    const std::string& Extension, TStream* Stream) {
  Image->FlushGdi();
  // Looked up before any conversion or file access, so an unknown extension fails early.
  TFileFormatWriter* writer = FindWriter(Extension);
  // Must precede PGCurrentResolution, which reads the palette ident.
  Image->ClassifyPalette();
  TPGColorResolution current = PGCurrentResolution(Image), target;
  if (!PGFallbackResolution(current, writer->GetCanWriteResolutions(), target))
    throw EPGCanWriteResolutionsEmpty(
        GetPGMessage1(pgmIsEmpty, std::string(writer->ClassName()) + ".CanWriteResolutions"));
  // Owns the converted copy until the write is over, as output may point into it. Image itself
  // keeps its resolution.
  std::unique_ptr<TPixelGraphic> converted;
  if (target != current) {
    ConfirmConversion(Image, writer, current, target);
    converted = ConvertForWriter(Image, target);
  }
  TPixelGraphic* output = converted ? converted.get() : Image;
  if (ToFile) WriteFile(writer, output, FileName);
  else writer->Write(Stream, output);
}
