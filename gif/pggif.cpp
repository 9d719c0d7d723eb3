// The GIF adapter between the imaging library's reader and writer lists and TGIFImage.
#include "gif/pggif.h"

#include <cctype>
#include <memory>

#include "gif/GIFImage.h"
#include "imaging/PGraphic.h"

namespace {

[[noreturn]] void RaiseIndex() { throw EPixelGraphic("Index > 1"); }

// Progress of the target image for the life of a scope; abort requests add up.
class TProgressScope {
public:
  TProgressScope(TPixelGraphic* Graphic, TObject* Sender) : Graphic(Graphic), Sender(Sender) {
    Graphic->ProgressStart(Sender);
  }
  ~TProgressScope() { Graphic->ProgressEnd(Sender); }
  void Step(int Percent) { Aborted |= Graphic->Progress(Percent, 100, Sender); }
  bool Aborted = false;

private:
  TPixelGraphic* Graphic;
  TObject* Sender;
};

}  // namespace

TGIFFileFormatReader::TGIFFileFormatReader() {
  FVisible = true;
  FExtension = "gif";
  FDescription = "GIF-Format";
  FHasSignature = true;
}

bool TGIFFileFormatReader::IsSignature(const TPGSignature& Buffer) {
  return std::toupper(Buffer[0]) == 'G' && std::toupper(Buffer[1]) == 'I' && std::toupper(Buffer[2]) == 'F';
}

void TGIFFileFormatReader::Read(TStream* Stream, TPixelGraphic* Graphic, int Index) {
  if (Index > 1) RaiseIndex();
  auto gif = std::make_unique<TGIFImage>();
  TProgressScope progress(Graphic, this);
  try {
    progress.Step(10);
    gif->LoadFromStream(Stream);
    progress.Step(90);
    progress.Step(100);
    if (!progress.Aborted) {
      // A stream of extensions alone (or nothing) holds no picture to show.
      if (gif->GetEmpty() || gif->GetImages()->GetFrame(0)->GetEmpty()) throw GIFException("No image in GIF file");
      TBitmap bitmap;
      bitmap.Assign(gif.get());
      Graphic->AssignFromBitmap(&bitmap);
    }
  } catch (...) {
    gif.reset();
    progress.Step(100);
    throw;
  }
  gif.reset();
  progress.Step(100);
}

void TGIFFileFormatReader::GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
                                   std::string& ColorsText, int& Height, int& Width,
                                   std::string& Remark, std::string& Details) {
  TFileFormatReader::GetInfo(Stream, Index, PageCount, BitsPerPixel, ColorsText, Height, Width, Remark, Details);
  if (Index > 1) RaiseIndex();
  TGIFImage gif;
  gif.LoadFromStream(Stream);
  PageCount = 1;
  BitsPerPixel = 8;
  ColorsText = "256";
  Height = gif.GetHeight();
  Width = gif.GetWidth();
}

TGIFFileFormatWriter::TGIFFileFormatWriter() {
  FVisible = true;
  FExtension = "gif";
  FDescription = "GIF-Format";
  FMultiPage = false;
  FCanWriteResolutions = PGResolutionBit(pgcr8Bit256Colors);
}

void TGIFFileFormatWriter::Write(TStream* Stream, TPixelGraphic* Graphic) {
  TProgressScope progress(Graphic, this);
  progress.Step(10);
  TBitmap bitmap;
  TGIFImage gif;
  progress.Step(50);
  Graphic->AssignToBitmap(&bitmap);
  gif.Assign(&bitmap);
  progress.Step(90);
  gif.SaveToStream(Stream);
  progress.Step(100);
}

namespace {

template <class T, class List>
bool Listed(List* L) {
  for (int i = 0; i < L->GetCount(); ++i)
    if (dynamic_cast<T*>(L->GetItem(i))) return true;
  return false;
}

}  // namespace

void RegisterGIFFileFormat() {
  if (!FileFormatReaders || !FileFormatWriters) return;
  if (!Listed<TGIFFileFormatReader>(FileFormatReaders))
    FileFormatReaders->Add(std::make_unique<TGIFFileFormatReader>());
  if (!Listed<TGIFFileFormatWriter>(FileFormatWriters))
    FileFormatWriters->Add(std::make_unique<TGIFFileFormatWriter>());
}

void pggifInitialization() { RegisterGIFFileFormat(); }

// The library frees every reader and writer of its lists at its own end.
void pggifFinalization() {}
