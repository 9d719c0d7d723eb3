// JPEG reader and writer on libjpeg(-turbo). Rows go straight between libjpeg and the DIB rows;
// the library's extended colour space JCS_EXT_BGR gives the blue, green, red order of the rows.
#include "imaging/PGJpeg.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/PGCodecGlue.h"
#include "imaging/PGraphic.h"

#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr const char* JPGPrefix = "JPG: ";
constexpr int32_t JPGBlockSize = 65536;
// A progressive file needs about ten scans; thousands of tiny scans only make each one walk the
// whole image again.
constexpr int JPGMaxScans = 1000;

[[noreturn]] void RaiseJPG(const std::string& Text) {
  throw EPGJPGFileFormatReaderWriter(JPGPrefix + Text);
}

// What the callbacks of one libjpeg record reach through its client_data.
struct TJpegLink {
  TPGLibraryJump Jump;
  TPGWarningAction Action = pgwaRaise;

  // Runs a libjpeg call; its failure arrives here as the JPG exception.
  template <class F>
  void Call(F&& Code) {
    if (!Jump.Run(Code)) Jump.Raise<EPGJPGFileFormatReaderWriter>(JPGPrefix);
  }
};

TJpegLink* LinkOf(j_common_ptr Info) { return static_cast<TJpegLink*>(Info->client_data); }

void ErrorExit(j_common_ptr Info) {
  char text[JMSG_LENGTH_MAX];
  Info->err->format_message(Info, text);
  LinkOf(Info)->Jump.Fail(text);
}

void OutputMessage(j_common_ptr Info) {
  TJpegLink* link = LinkOf(Info);
  char text[JMSG_LENGTH_MAX];
  Info->err->format_message(Info, text);
  bool fail = false;
  link->Jump.Protect([&] { fail = PGWarningFails(link->Action, text, "JPG", link->Jump); });
  if (fail) link->Jump.Leave();
}

void InitErrors(jpeg_error_mgr& Errors) {
  jpeg_std_error(&Errors);
  Errors.error_exit = ErrorExit;
  Errors.output_message = OutputMessage;
}

// ---- Decompression ----

// One decompression: libjpeg's record, its managers and the stream behind them. The record is
// destroyed with the object, whatever happened.
struct TJpegDecoder : TJpegLink {
  TJpegDecoder(TStream* Stream, TPGWarningAction WarningAction) : Reader(Stream, JPGBlockSize) {
    Action = WarningAction;
    InitErrors(Errors);
    Info.err = &Errors;
    Info.client_data = static_cast<TJpegLink*>(this);
  }
  ~TJpegDecoder() { jpeg_destroy_decompress(&Info); }
  TJpegDecoder(const TJpegDecoder&) = delete;
  TJpegDecoder& operator=(const TJpegDecoder&) = delete;
  // Returns the read-ahead libjpeg did not use to the stream.
  void GiveBack();

  jpeg_decompress_struct Info{};
  jpeg_error_mgr Errors{};
  jpeg_source_mgr Source{};
  jpeg_progress_mgr Monitor{};
  TPGStreamReader Reader;
  bool AtEnd = false;
};

TJpegDecoder* DecoderOf(j_decompress_ptr Info) {
  return static_cast<TJpegDecoder*>(LinkOf(reinterpret_cast<j_common_ptr>(Info)));
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr Info) {
  TJpegDecoder* d = DecoderOf(Info);
  int32_t n = 0;
  d->Jump.Protect([&] { n = d->AtEnd ? 0 : d->Reader.Refill(); });
  if (n > 0) {
    Info->src->next_input_byte = d->Reader.Current();
    Info->src->bytes_in_buffer = size_t(n);
    return TRUE;
  }
  // Like libjpeg's own file source: a warning, then an end marker, so a truncated file still
  // yields what it holds when warnings are ignored.
  static const JOCTET EndMarker[2] = {0xFF, JPEG_EOI};
  d->AtEnd = true;
  WARNMS(Info, JWRN_JPEG_EOF);
  Info->src->next_input_byte = EndMarker;
  Info->src->bytes_in_buffer = 2;
  return TRUE;
}

void SkipInput(j_decompress_ptr Info, long Count) {
  if (Count <= 0) return;
  while (Count > long(Info->src->bytes_in_buffer)) {
    Count -= long(Info->src->bytes_in_buffer);
    FillInput(Info);
  }
  Info->src->next_input_byte += Count;
  Info->src->bytes_in_buffer -= size_t(Count);
}

void TJpegDecoder::GiveBack() {
  if (AtEnd) return;
  Reader.Take(Reader.Available() - int32_t(Source.bytes_in_buffer));
  Reader.GiveBack();
}

void WatchScans(j_common_ptr Info) {
  auto* info = reinterpret_cast<j_decompress_ptr>(Info);
  if (info->input_scan_number > JPGMaxScans)
    LinkOf(Info)->Jump.FailBy([] { return GetPGMessage1(pgmOutOfRange, "Scan count"); });
}

// Creates the record over the stream and reads the header.
void OpenDecoder(TJpegDecoder& D) {
  D.Source.init_source = InitSource;
  D.Source.fill_input_buffer = FillInput;
  D.Source.skip_input_data = SkipInput;
  D.Source.resync_to_restart = jpeg_resync_to_restart;
  D.Source.term_source = TermSource;
  D.Monitor.progress_monitor = WatchScans;
  D.Call([&] {
    jpeg_create_decompress(&D.Info);
    // libjpeg's own buffers (whole-image coefficients of progressive files) stay within what the
    // library may hold; beyond it libjpeg fails instead of allocating.
    D.Info.mem->max_memory_to_use = long(PGMaxImageBytes);
    D.Info.src = &D.Source;
    D.Info.progress = &D.Monitor;
    jpeg_read_header(&D.Info, TRUE);
  });
}

void SetDecompressParameters(jpeg_decompress_struct& Info, J_DCT_METHOD Method) {
  Info.scale_num = 1;
  Info.scale_denom = 1;
  Info.dct_method = Method;
  Info.quantize_colors = FALSE;
  Info.dither_mode = JDITHER_NONE;
  Info.two_pass_quantize = FALSE;
  // Colour files come out in the byte order of the DIB rows.
  if (Info.out_color_space == JCS_RGB) Info.out_color_space = JCS_EXT_BGR;
}

// Every coded block takes at least one bit of entropy-coded data in each scan that holds its
// component, so a file must hold a bit for each block of its smallest component. A frame header
// that promises more than the data can hold is a cut or hostile file; no image is made for it.
void CheckDataLeft(TJpegDecoder& D, int Bits) {
  const int64_t imageBytes = PGBytesPerLine(D.Info.image_width, Bits) * int64_t(D.Info.image_height);
  if (imageBytes <= PGSmallImageBytes) return;
  int64_t fewestBlocks = INT64_MAX;
  for (int i = 0; i < D.Info.num_components; ++i) {
    const jpeg_component_info& c = D.Info.comp_info[i];
    fewestBlocks = std::min(fewestBlocks, int64_t(c.width_in_blocks) * int64_t(c.height_in_blocks));
  }
  const int64_t left = int64_t(D.Info.src->bytes_in_buffer) +
                       std::max<int64_t>(D.Reader.Stream()->GetSize() - D.Reader.Stream()->GetPosition(), 0);
  if (left * 8 < fewestBlocks) RaiseJPG(GetPGMessage(pgmUnexpectedEOF));
}

void StartDecoder(TJpegDecoder& D, TPixelGraphic* Graphic) {
  OpenDecoder(D);
  int bits = D.Info.num_components == 1 ? 8 : 24;
  if (!PGImageFits(D.Info.image_width, D.Info.image_height, bits))
    RaiseJPG(GetPGMessage1(pgmInvalidSizeOf, "image"));
  CheckDataLeft(D, bits);
  SetDecompressParameters(D.Info, Graphic->GetFastDecode() ? JDCT_IFAST : J_DCT_METHOD(JPEGReadDCTMethod));
  D.Call([&] { jpeg_start_decompress(&D.Info); });
}

void PrepareImage(TJpegDecoder& D, TPixelGraphic* Graphic) {
  switch (D.Info.output_components) {
    case 1:
      Graphic->SetSize(int(D.Info.output_width), int(D.Info.output_height), bc8Bit);
      Graphic->ConvertToPalette(pGray256);
      break;
    case 3:
      Graphic->SetSize(int(D.Info.output_width), int(D.Info.output_height), bc24Bit);
      break;
    default:
      RaiseJPG(GetPGMessage(pgmNotSupportedSubformat));
  }
}

// Decodes the rows top to bottom straight into the image; true when the user aborted.
bool ReadRows(TJpegDecoder& D, TPixelGraphic* Graphic) {
  uint8_t* bits = Graphic->GetScanLines();
  TPGProgressScope progress(Graphic);
  while (D.Info.output_scanline < D.Info.output_height) {
    JSAMPROW row = PGRowOf(bits, Graphic, int(D.Info.output_scanline));
    D.Call([&] { jpeg_read_scanlines(&D.Info, &row, 1); });
    if (Graphic->Progress(int(D.Info.output_scanline), int(D.Info.output_height))) return true;
  }
  return false;
}

const char* ColorSpaceName(J_COLOR_SPACE Space) {
  switch (Space) {
    case JCS_UNKNOWN: return "unknown";
    case JCS_GRAYSCALE: return "GrayScale";
    case JCS_RGB: return "RGB";
    case JCS_YCbCr: return "YCbCr";
    case JCS_CMYK: return "CMYK";
    case JCS_YCCK: return "YCbCrK";
    default: return "";
  }
}

const char* ComponentColors(int Components) {
  switch (Components) {
    case 1: return "256";
    case 2: return "64K";
    case 3: return "16.7M";
    case 4: return "4294.9M";
    default: return "?";
  }
}

// ---- Compression ----

struct TJpegEncoder : TJpegLink {
  TJpegEncoder(TStream* AStream, TPGWarningAction WarningAction)
      : Stream(AStream), Buffer(new JOCTET[JPGBlockSize]) {
    Action = WarningAction;
    InitErrors(Errors);
    Info.err = &Errors;
    Info.client_data = static_cast<TJpegLink*>(this);
  }
  ~TJpegEncoder() { jpeg_destroy_compress(&Info); }
  TJpegEncoder(const TJpegEncoder&) = delete;
  TJpegEncoder& operator=(const TJpegEncoder&) = delete;

  jpeg_compress_struct Info{};
  jpeg_error_mgr Errors{};
  jpeg_destination_mgr Destination{};
  TStream* Stream;
  std::unique_ptr<JOCTET[]> Buffer;
};

TJpegEncoder* EncoderOf(j_compress_ptr Info) {
  return static_cast<TJpegEncoder*>(LinkOf(reinterpret_cast<j_common_ptr>(Info)));
}

void InitDestination(j_compress_ptr Info) {
  TJpegEncoder* e = EncoderOf(Info);
  Info->dest->next_output_byte = e->Buffer.get();
  Info->dest->free_in_buffer = JPGBlockSize;
}

boolean EmptyOutput(j_compress_ptr Info) {
  TJpegEncoder* e = EncoderOf(Info);
  e->Jump.Protect([&] { e->Stream->WriteBuffer(e->Buffer.get(), JPGBlockSize); });
  InitDestination(Info);
  return TRUE;
}

void TermDestination(j_compress_ptr Info) {
  TJpegEncoder* e = EncoderOf(Info);
  auto used = int32_t(JPGBlockSize - Info->dest->free_in_buffer);
  e->Jump.Protect([&] { e->Stream->WriteBuffer(e->Buffer.get(), used); });
}

void SetInputFormat(jpeg_compress_struct& Info, TPixelGraphic* Graphic) {
  Info.image_width = JDIMENSION(Graphic->GetWidth());
  Info.image_height = JDIMENSION(Graphic->GetHeight());
  Graphic->ClassifyPalette();
  if (Graphic->GetBitCount() == bc24Bit) {
    Info.input_components = 3;
    Info.in_color_space = JCS_EXT_BGR;
  } else if (Graphic->GetBitCount() == bc8Bit && Graphic->GetPaletteIdent() == pGray256) {
    Info.input_components = 1;
    Info.in_color_space = JCS_GRAYSCALE;
  } else {
    RaiseJPG(GetPGMessage1(pgmInvalidValue, "BitCount"));
  }
}

void WriteRows(TJpegEncoder& E, TPixelGraphic* Graphic) {
  uint8_t* bits = Graphic->GetScanLines();
  TPGProgressScope progress(Graphic);
  while (E.Info.next_scanline < E.Info.image_height) {
    JSAMPROW row = PGRowOf(bits, Graphic, int(E.Info.next_scanline));
    E.Call([&] { jpeg_write_scanlines(&E.Info, &row, 1); });
    // Writing runs to the end: half a file is of no use.
    Graphic->Progress(int(E.Info.next_scanline), int(E.Info.image_height));
  }
}

std::string ExpectedVersionTag() {
  std::string tag = std::to_string(JPEG_LIB_VERSION / 10);
  if (JPEG_LIB_VERSION % 10 != 0) tag += char('a' + JPEG_LIB_VERSION % 10 - 1);
  return tag;
}

}  // namespace

void PGCheckJPEGLibrary() {
  jpeg_error_mgr errors;
  jpeg_std_error(&errors);
  const char* tag = errors.last_jpeg_message >= int(JMSG_VERSION)
                        ? errors.jpeg_message_table[JMSG_VERSION] : nullptr;
  std::string want = ExpectedVersionTag();
  if (tag == nullptr || std::strncmp(tag, want.c_str(), want.size()) != 0 ||
      std::isalnum(static_cast<unsigned char>(tag[want.size()])))
    RaiseJPG("Invalid library version");
}

// ---- Readers ----

TJPGFileFormatReader::TJPGFileFormatReader() {
  FExtension = "jpg";
  FDescription = "JPEG (JFIF compliant)";
  FHasSignature = true;
}

TJPEGFileFormatReader::TJPEGFileFormatReader() { FExtension = "jpeg"; }
TJIFFileFormatReader::TJIFFileFormatReader() { FExtension = "jif"; }

bool TJPGFileFormatReader::IsSignature(const TPGSignature& Buffer) {
  return Buffer[0] == 0xFF && Buffer[1] == 0xD8;
}

void TJPGFileFormatReader::Read(TStream* Stream, TPixelGraphic* Graphic, int Index) {
  if (Index != 0) RaiseJPG(GetPGMessage1(pgmInvalid, "Index"));
  PGCheckJPEGLibrary();
  Graphic->SetGamma(PGDefaultGamma);
  TJpegDecoder d(Stream, Graphic->GetReadWarningAction());
  StartDecoder(d, Graphic);
  PrepareImage(d, Graphic);
  // An abort keeps the rows read so far; finishing would only complain about the missing ones.
  if (ReadRows(d, Graphic)) return;
  d.Call([&] { jpeg_finish_decompress(&d.Info); });
  d.GiveBack();
}

void TJPGFileFormatReader::GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
                                   std::string& ColorsText, int& Height, int& Width,
                                   std::string& Remark, std::string& Details) {
  TFileFormatReader::GetInfo(Stream, Index, PageCount, BitsPerPixel, ColorsText, Height, Width,
                             Remark, Details);
  if (Index != 0) RaiseJPG(GetPGMessage1(pgmInvalidValue, "Index"));
  PGCheckJPEGLibrary();
  TJpegDecoder d(Stream, pgwaRaise);
  OpenDecoder(d);
  SetDecompressParameters(d.Info, JDCT_IFAST);
  Width = int(d.Info.image_width);
  Height = int(d.Info.image_height);
  BitsPerPixel = 8 * d.Info.num_components;
  ColorsText = ComponentColors(d.Info.num_components);
  Details = ColorSpaceName(d.Info.jpeg_color_space);
  if (d.Info.progressive_mode) Details += ", Progressive";
  if (d.Info.saw_Adobe_marker) Details = "Adope, " + Details;
  if (d.Info.saw_JFIF_marker) Details = "JFIF, " + Details;
}

// ---- Writers ----

TJPGFileFormatWriter::TJPGFileFormatWriter() {
  FExtension = "jpg";
  FDescription = "JPEG (JFIF compliant)";
  FCanWriteResolutions = PGResolutionBit(pgcr8BitGray256) | PGResolutionBit(pgcr24Bit);
}

TJPEGFileFormatWriter::TJPEGFileFormatWriter() {
  FExtension = "jpeg";
  FVisible = false;
}

TJIFFileFormatWriter::TJIFFileFormatWriter() {
  FExtension = "jif";
  FVisible = false;
}

void TJPGFileFormatWriter::Write(TStream* Stream, TPixelGraphic* Graphic) {
  PGCheckJPEGLibrary();
  TJpegEncoder e(Stream, Graphic->GetReadWarningAction());
  e.Destination.init_destination = InitDestination;
  e.Destination.empty_output_buffer = EmptyOutput;
  e.Destination.term_destination = TermDestination;
  e.Call([&] {
    jpeg_create_compress(&e.Info);
    e.Info.dest = &e.Destination;
  });
  SetInputFormat(e.Info, Graphic);
  e.Call([&] {
    jpeg_set_defaults(&e.Info);
    if (JPEGProgressive) jpeg_simple_progression(&e.Info);
    jpeg_set_quality(&e.Info, JPEGQuality, TRUE);
    e.Info.dct_method = J_DCT_METHOD(JPEGWriteDCTMethod);
    jpeg_start_compress(&e.Info, TRUE);
  });
  WriteRows(e, Graphic);
  e.Call([&] { jpeg_finish_compress(&e.Info); });
}

void PGRegisterJPEGFormats() {
  FileFormatReaders->Add(std::make_unique<TJPGFileFormatReader>());
  FileFormatReaders->Add(std::make_unique<TJPEGFileFormatReader>());
  FileFormatReaders->Add(std::make_unique<TJIFFileFormatReader>());
  FileFormatWriters->Add(std::make_unique<TJPGFileFormatWriter>());
  FileFormatWriters->Add(std::make_unique<TJPEGFileFormatWriter>());
  FileFormatWriters->Add(std::make_unique<TJIFFileFormatWriter>());
}
