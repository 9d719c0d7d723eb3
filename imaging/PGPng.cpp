// PNG reader and writer on libpng 1.6. Rows go straight between libpng and the DIB rows;
// png_set_bgr gives the blue, green, red order of 24-bit rows on both sides.
#include "imaging/PGPng.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/PGByteIO.h"
#include "imaging/PGCodecGlue.h"
#include "imaging/PGraphic.h"

#include <png.h>
#include <zlib.h>

namespace {

constexpr const char* PNGPrefix = "PNG: ";

[[noreturn]] void RaisePNG(const std::string& Text) {
  throw EPGPNGFileFormatReaderWriter(PNGPrefix + Text);
}

// What libpng's callbacks reach through the error and io pointers of one png_struct.
struct TPngLink {
  TPGLibraryJump Jump;
  TPGWarningAction Action = pgwaRaise;

  // Runs a libpng call; its failure arrives here as the PNG exception.
  template <class F>
  void Call(F&& Code) {
    if (!Jump.Run(Code)) Jump.Raise<EPGPNGFileFormatReaderWriter>(PNGPrefix);
  }
};

TPngLink* LinkOf(png_structp Png) { return static_cast<TPngLink*>(png_get_error_ptr(Png)); }

void ErrorFn(png_structp Png, png_const_charp Text) { LinkOf(Png)->Jump.Fail(Text); }

void WarningFn(png_structp Png, png_const_charp Text) {
  TPngLink* link = LinkOf(Png);
  bool fail = false;
  link->Jump.Protect([&] { fail = PGWarningFails(link->Action, Text, "PNG", link->Jump); });
  if (fail) link->Jump.Leave();
  // One box per file: a damaged file can draw a warning for every chunk it holds.
  if (link->Action == pgwaOKBox || link->Action == pgwaOKCancelBox) link->Action = pgwaIgnore;
}

// ---- Reading ----

// One read: libpng's structures and the stream behind them, destroyed with the object.
struct TPngDecoder : TPngLink {
  TPngDecoder(TStream* Stream, TPGWarningAction WarningAction) : Reader(Stream) {
    Action = WarningAction;
  }
  ~TPngDecoder() {
    if (Png != nullptr) png_destroy_read_struct(&Png, &Info, nullptr);
  }
  TPngDecoder(const TPngDecoder&) = delete;
  TPngDecoder& operator=(const TPngDecoder&) = delete;

  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPGStreamReader Reader;
};

void ReadFn(png_structp Png, png_bytep Data, size_t Length) {
  auto* d = static_cast<TPngDecoder*>(png_get_io_ptr(Png));
  int32_t got = 0;
  d->Jump.Protect([&] { got = d->Reader.Read(Data, int32_t(Length)); });
  if (size_t(got) != Length) d->Jump.FailBy([] { return GetPGMessage(pgmUnexpectedEOF); });
}

// Metadata the reader never shows is skipped unread: a text or profile chunk may claim gigabytes,
// or inflate a few KB into hundreds of MB, and libpng would hold all of it. What remains is
// bounded as well: no side beyond a million pixels (the image size check follows), no chunk
// buffer over 8 MB (a real palette, background or gamma chunk is a few bytes; the image data is
// streamed, not held), and at most 1000 stored chunks.
void LimitAncillaryChunks(TPngDecoder& D) {
  static const png_byte Skipped[] = "iCCP\0sPLT\0tEXt\0zTXt\0iTXt\0pCAL\0sCAL\0eXIf";
  png_set_user_limits(D.Png, 1000000, 1000000);
  png_set_chunk_cache_max(D.Png, 1000);
  png_set_chunk_malloc_max(D.Png, png_alloc_size_t(8) << 20);
  png_set_keep_unknown_chunks(D.Png, PNG_HANDLE_CHUNK_NEVER, Skipped, int(sizeof Skipped / 5));
}

// Creates the structures over the stream and reads everything up to the image data.
void OpenDecoder(TPngDecoder& D) {
  D.Call([&] { D.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &D, ErrorFn, WarningFn); });
  if (D.Png == nullptr) RaisePNG(GetPGMessage1(pgmFailed, "png_create_read_struct"));
  D.Call([&] { D.Info = png_create_info_struct(D.Png); });
  if (D.Info == nullptr) RaisePNG(GetPGMessage1(pgmFailed, "png_create_info_struct"));
  png_set_read_fn(D.Png, &D, ReadFn);
  LimitAncillaryChunks(D);
  D.Call([&] { png_read_info(D.Png, D.Info); });
}

struct TPngHeader {
  int Width, Height, Depth, ColorType, Interlace, Channels;
};

TPngHeader HeaderOf(TPngDecoder& D) {
  TPngHeader h;
  h.Width = int(png_get_image_width(D.Png, D.Info));
  h.Height = int(png_get_image_height(D.Png, D.Info));
  h.Depth = png_get_bit_depth(D.Png, D.Info);
  h.ColorType = png_get_color_type(D.Png, D.Info);
  h.Interlace = png_get_interlace_type(D.Png, D.Info);
  h.Channels = png_get_channels(D.Png, D.Info);
  return h;
}

// Deflate packs at most 1032 bytes into one: a file too short to hold its rows is cut or hostile,
// and gets no image allocated for it.
void CheckDataLeft(TPngDecoder& D, const TPngHeader& H) {
  int64_t rowBytes = (int64_t(H.Width) * H.Channels * H.Depth + 7) / 8;
  if (D.Reader.Left() < int64_t(H.Height) * rowBytes / 1032) RaisePNG(GetPGMessage(pgmUnexpectedEOF));
}

TPGBitCount TargetBitCount(const TPngHeader& H) {
  if (H.Channels > 2) return bc24Bit;
  switch (H.Depth) {
    case 1: return bc1Bit;
    case 2:  // widened to 4 bits after reading
    case 4: return bc4Bit;
    default: return bc8Bit;
  }
}

int BitsOf(TPGBitCount Code) {
  static const int Bits[] = {1, 4, 8, 24};
  return Bits[Code];
}

// A 0..255 channel in a sample of Depth bits, and back.
int ToDepth(int Value, int Depth) {
  int top = (1 << Depth) - 1;
  return (Value * top + 127) / 255;
}
int FromDepth(int Value, int Depth) {
  int top = (1 << Depth) - 1;
  return (Value * 255 + top / 2) / top;
}

// The colour of a bKGD chunk. Gray and colour samples are scaled from the file's depth; a palette
// file names an entry.
TRGB FileBackgroundColor(TPngDecoder& D, const TPngHeader& H, png_color_16& Back) {
  if (H.ColorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(D.Png, D.Info, &palette, &count);
    if (Back.index < count) {
      Back.red = palette[Back.index].red;
      Back.green = palette[Back.index].green;
      Back.blue = palette[Back.index].blue;
    }
    return PGRGB(Back.red, Back.green, Back.blue);
  }
  if ((H.ColorType & PNG_COLOR_MASK_COLOR) == 0) {
    int g = FromDepth(Back.gray, H.Depth);
    return PGRGB(g, g, g);
  }
  return PGRGB(FromDepth(Back.red, H.Depth), FromDepth(Back.green, H.Depth),
               FromDepth(Back.blue, H.Depth));
}

// libpng composes after stripping 16-bit samples to 8, so it wants the background at 8 bits then.
int BackgroundDepth(const TPngHeader& H) { return std::min(H.Depth, 8); }

// The image's own background colour as a background sample of the file's kind and depth.
png_color_16 SampleOf(TRGB Color, const TPngHeader& H) {
  png_color_16 back{};
  const int depth = BackgroundDepth(H);
  int r = PGRed(Color), g = PGGreen(Color), b = PGBlue(Color);
  if (H.ColorType == PNG_COLOR_TYPE_PALETTE) {
    back.red = png_uint_16(r);
    back.green = png_uint_16(g);
    back.blue = png_uint_16(b);
  } else if ((H.ColorType & PNG_COLOR_MASK_COLOR) == 0) {
    back.gray = png_uint_16(ToDepth((r + g + b) / 3, depth));
  } else {
    back.red = png_uint_16(ToDepth(r, depth));
    back.green = png_uint_16(ToDepth(g, depth));
    back.blue = png_uint_16(ToDepth(b, depth));
  }
  return back;
}

// Transparent or alpha pixels are blended onto a background: the file's own when it names one
// and PNGReadOption asks for it, else the image's. Returns true and the colour for the image
// when the file's background is used.
bool SetUpBackground(TPngDecoder& D, const TPngHeader& H, TPixelGraphic* Graphic, TRGB& Color) {
  bool transparent = png_get_valid(D.Png, D.Info, PNG_INFO_tRNS) != 0 ||
                     (H.ColorType & PNG_COLOR_MASK_ALPHA) != 0;
  if (!transparent) return false;
  png_color_16p fileBack = nullptr;
  if (PNGReadOption && png_get_bKGD(D.Png, D.Info, &fileBack) != 0) {
    png_color_16 back = *fileBack;
    Color = FileBackgroundColor(D, H, back);
    if (H.Depth == 16 && H.ColorType != PNG_COLOR_TYPE_PALETTE) back = SampleOf(Color, H);
    D.Call([&] { png_set_background(D.Png, &back, PNG_BACKGROUND_GAMMA_FILE, 0, 1.0); });
    return true;
  }
  png_color_16 back = SampleOf(Graphic->GetBackGroundColor(), H);
  D.Call([&] { png_set_background(D.Png, &back, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); });
  return false;
}

// Sets the remaining transformations; returns the number of passes.
int SetUpTransformations(TPngDecoder& D, const TPngHeader& H) {
  int passes = 1;
  D.Call([&] {
    if (H.Depth == 16) png_set_strip_16(D.Png);
    if (H.ColorType == PNG_COLOR_TYPE_RGB || H.ColorType == PNG_COLOR_TYPE_RGB_ALPHA)
      png_set_bgr(D.Png);
    passes = png_set_interlace_handling(D.Png);
    png_read_update_info(D.Png, D.Info);
  });
  return passes;
}

void SetPalette(TPngDecoder& D, const TPngHeader& H, TPixelGraphic* Graphic) {
  if (Graphic->GetBitCount() == bc24Bit) return;
  if (H.ColorType != PNG_COLOR_TYPE_PALETTE) {
    static const TPaletteIdent Grays[] = {pBlackWhite, pGray4, pGray16, pGray256};
    int which = H.Depth == 1 ? 0 : H.Depth == 2 ? 1 : H.Depth == 4 ? 2 : 3;
    Graphic->ConvertToPalette(Grays[which]);
    return;
  }
  // Read after png_read_update_info: entries made transparent are blended in by now.
  png_colorp palette = nullptr;
  int count = 0;
  png_get_PLTE(D.Png, D.Info, &palette, &count);
  count = std::min(count, std::min(1 << H.Depth, Graphic->GetMaxPaletteCount()));
  Graphic->SetPaletteCount(count);
  for (int i = 0; i < count; ++i)
    Graphic->SetPaletteEntry(i, PGRGB(palette[i].red, palette[i].green, palette[i].blue));
}

// libpng fills whole rows of its own idea of the pixel layout; they must fit the image's rows.
void CheckRowLayout(TPngDecoder& D, TPixelGraphic* Graphic) {
  int channels = png_get_channels(D.Png, D.Info);
  int depth = png_get_bit_depth(D.Png, D.Info);
  bool fits = png_get_rowbytes(D.Png, D.Info) <= size_t(Graphic->GetBytesPerLine()) &&
              (Graphic->GetBitCount() == bc24Bit ? channels == 3 && depth == 8
                                                 : channels == 1 && depth <= 8);
  if (!fits) RaisePNG(GetPGMessage(pgmNotSupportedSubformat));
}

// Reads every pass into the image; true when the user aborted.
bool ReadRows(TPngDecoder& D, TPixelGraphic* Graphic, int Passes) {
  uint8_t* bits = Graphic->GetScanLines();
  int height = Graphic->GetHeight();
  // Steps stay within an int even for very tall interlaced images.
  int scale = int64_t(height) * Passes > INT_MAX ? Passes : 1;
  int max = int(int64_t(height) * Passes / scale);
  TPGProgressScope progress(Graphic);
  for (int pass = 0; pass < Passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      png_bytep row = PGRowOf(bits, Graphic, y);
      D.Call([&] { png_read_rows(D.Png, &row, nullptr, 1); });
      if (Graphic->Progress(int((y + int64_t(height) * pass) / scale), max)) return true;
    }
  }
  return false;
}

// 2-bit rows are spread to one pixel per nibble, from the last pixel back so that no byte is
// overwritten before it has been read.
void Widen2BitRows(TPixelGraphic* Graphic) {
  uint8_t* bits = Graphic->GetScanLines();
  int width = Graphic->GetWidth();
  for (int y = 0; y < Graphic->GetHeight(); ++y) {
    uint8_t* row = PGRowOf(bits, Graphic, y);
    for (int x = width - 1; x >= 0; --x) {
      uint8_t v = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
      uint8_t& out = row[x >> 1];
      out = (x & 1) ? uint8_t((out & 0xF0) | v) : uint8_t((out & 0x0F) | (v << 4));
    }
  }
}

const char* DepthColors(int PixelDepth) {
  switch (PixelDepth) {
    case 1: return "2";
    case 2: return "4";
    case 4: return "16";
    case 8: return "256";
    case 16: return "64K?";
    case 24: return "16.7M";
    case 32: return "16.7M?";
    default: return "?";
  }
}

// The chunk types a file holds in front of its image data, read from the stream itself (the
// stream is left where it was). libpng reports chunks it derives as if present: an sRGB chunk
// alone makes it answer a gamma and chromaticities.
std::set<std::string> ChunksBeforeData(TStream* Stream) {
  std::set<std::string> types;
  const int64_t start = Stream->GetPosition();
  int64_t at = start + 8;
  const int64_t size = Stream->GetSize();
  // A damaged length or a failing stream ends the walk; libpng judges the file itself.
  try {
    for (int n = 0; n < 10000 && at + 8 <= size; ++n) {
      uint8_t head[8];
      Stream->SetPosition(at);
      if (Stream->Read(head, 8) != 8) break;
      const std::string type(reinterpret_cast<const char*>(head + 4), 4);
      if (type == "IDAT") break;
      types.insert(type);
      at += 12 + ((int64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3]);
    }
  } catch (const Exception&) {
  }
  Stream->SetPosition(start);
  return types;
}

std::string ChunkRemark(const std::set<std::string>& Present) {
  static const struct { const char* Type; const char* Name; } Chunks[] = {
      {"gAMA", "gama"}, {"sBIT", "sbit"}, {"cHRM", "chrm"}, {"PLTE", "plte"}, {"tRNS", "trns"},
      {"bKGD", "bkgd"}, {"hIST", "hist"}, {"pHYs", "phys"}, {"oFFs", "offs"}, {"tIME", "time"}};
  std::string list;
  bool any = false;
  for (const auto& chunk : Chunks) {
    if (!Present.count(chunk.Type)) continue;
    if (std::strcmp(chunk.Type, "oFFs") != 0) any = true;
    list += (list.empty() ? "" : ", ") + std::string(chunk.Name);
  }
  return any ? "(" + list + ")" : "";
}

// ---- Writing ----

struct TPngEncoder : TPngLink {
  TPngEncoder(TStream* Stream, TPGWarningAction WarningAction) : Writer(Stream) {
    Action = WarningAction;
  }
  ~TPngEncoder() {
    if (Png != nullptr) png_destroy_write_struct(&Png, &Info);
  }
  TPngEncoder(const TPngEncoder&) = delete;
  TPngEncoder& operator=(const TPngEncoder&) = delete;

  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPGByteOutput Writer;
};

void WriteFn(png_structp Png, png_bytep Data, size_t Length) {
  auto* e = static_cast<TPngEncoder*>(png_get_io_ptr(Png));
  e->Jump.Protect([&] { e->Writer.Write(Data, Length); });
}

void FlushFn(png_structp Png) {
  auto* e = static_cast<TPngEncoder*>(png_get_io_ptr(Png));
  e->Jump.Protect([&] { e->Writer.Flush(); });
}

void OpenEncoder(TPngEncoder& E) {
  E.Call([&] { E.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &E, ErrorFn, WarningFn); });
  if (E.Png == nullptr) RaisePNG(GetPGMessage1(pgmFailed, "png_create_write_struct"));
  E.Call([&] { E.Info = png_create_info_struct(E.Png); });
  if (E.Info == nullptr) RaisePNG(GetPGMessage1(pgmFailed, "png_create_info_struct"));
  png_set_write_fn(E.Png, &E, WriteFn, FlushFn);
}

// The PLTE entries of a palette image. One still without colours shows black, as its DIB does;
// PNG has no palette image without a PLTE, so those black entries are written out.
std::vector<png_color> PaletteOf(TPixelGraphic* Graphic) {
  std::vector<png_color> palette(size_t(Graphic->GetPaletteCount()));
  for (size_t i = 0; i < palette.size(); ++i) {
    TRGB c = Graphic->GetPaletteEntry(int(i));
    palette[i] = {png_byte(PGRed(c)), png_byte(PGGreen(c)), png_byte(PGBlue(c))};
  }
  if (palette.empty()) palette.assign(size_t(Graphic->GetMaxPaletteCount()), png_color{0, 0, 0});
  return palette;
}

// IHDR, PLTE and gAMA of the image.
void SetHeader(TPngEncoder& E, TPixelGraphic* Graphic) {
  Graphic->ClassifyPalette();
  bool rgb = Graphic->GetBitCount() == bc24Bit;
  int depth = rgb ? 8 : Graphic->GetBitsPerPixel();
  int type = rgb ? PNG_COLOR_TYPE_RGB
                 : Graphic->GetPaletteIdent() == pGray256 ? PNG_COLOR_TYPE_GRAY
                                                          : PNG_COLOR_TYPE_PALETTE;
  std::vector<png_color> palette = rgb ? std::vector<png_color>() : PaletteOf(Graphic);
  E.Call([&] {
    png_set_IHDR(E.Png, E.Info, png_uint_32(Graphic->GetWidth()), png_uint_32(Graphic->GetHeight()),
                 depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (type == PNG_COLOR_TYPE_PALETTE)
      png_set_PLTE(E.Png, E.Info, palette.data(), int(palette.size()));
    if (PNGWriteOption && Graphic->GetGamma() > 0) png_set_gAMA(E.Png, E.Info, 1.0 / Graphic->GetGamma());
  });
}

void WriteRows(TPngEncoder& E, TPixelGraphic* Graphic) {
  uint8_t* bits = Graphic->GetScanLines();
  TPGProgressScope progress(Graphic);
  for (int y = 0; y < Graphic->GetHeight(); ++y) {
    png_bytep row = PGRowOf(bits, Graphic, y);
    E.Call([&] { png_write_rows(E.Png, &row, 1); });
    // Writing runs to the end: half a file is of no use.
    Graphic->Progress(y, Graphic->GetHeight());
  }
}

}  // namespace

void PGCheckPNGLibrary() {
  // The major and minor release decide the interface of libpng; zlib's first digit decides its.
  bool pngOk = png_access_version_number() / 100 == PNG_LIBPNG_VER / 100;
  const char* z = zlibVersion();
  bool zlibOk = z != nullptr && z[0] == ZLIB_VERSION[0];
  if (!pngOk || !zlibOk) RaisePNG("Invalid library version");
}

// ---- Reader ----

TPNGFileFormatReader::TPNGFileFormatReader() {
  FExtension = "png";
  FDescription = "Portable Network Graphics";
  FHasSignature = true;
}

bool TPNGFileFormatReader::IsSignature(const TPGSignature& Buffer) {
  static const uint8_t Signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  return std::memcmp(Buffer.data(), Signature, sizeof Signature) == 0;
}

void TPNGFileFormatReader::Read(TStream* Stream, TPixelGraphic* Graphic, int Index) {
  if (Index != 0) RaisePNG(GetPGMessage1(pgmInvalid, "Index"));
  PGCheckPNGLibrary();
  Graphic->SetGamma(PGDefaultGamma);
  const bool fileGamma = ChunksBeforeData(Stream).count("gAMA") != 0;
  TPngDecoder d(Stream, Graphic->GetReadWarningAction());
  OpenDecoder(d);
  TPngHeader h = HeaderOf(d);
  TPGBitCount code = TargetBitCount(h);
  if (!PGImageFits(h.Width, h.Height, BitsOf(code))) RaisePNG(GetPGMessage1(pgmInvalidSizeOf, "image"));
  CheckDataLeft(d, h);
  TRGB back = 0;
  bool fileBack = SetUpBackground(d, h, Graphic, back);
  double gamma = 0;
  // Only a gamma the file states: without a gAMA chunk the pixels count as the library's own.
  if (fileGamma && png_get_gAMA(d.Png, d.Info, &gamma) != 0 && gamma > 0) Graphic->SetGamma(1.0 / gamma);
  int passes = SetUpTransformations(d, h);
  Graphic->SetSize(h.Width, h.Height, code);
  CheckRowLayout(d, Graphic);
  SetPalette(d, h, Graphic);
  if (fileBack) Graphic->SetBackGroundColor(back);
  // An abort keeps the rows read so far, as they are.
  if (ReadRows(d, Graphic, passes)) return;
  if (h.Depth == 2) Widen2BitRows(Graphic);
  d.Call([&] { png_read_end(d.Png, nullptr); });
  d.Reader.GiveBack();
}

void TPNGFileFormatReader::GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
                                   std::string& ColorsText, int& Height, int& Width,
                                   std::string& Remark, std::string& Details) {
  TFileFormatReader::GetInfo(Stream, Index, PageCount, BitsPerPixel, ColorsText, Height, Width,
                             Remark, Details);
  if (Index != 0) RaisePNG(GetPGMessage1(pgmInvalidValue, "Index"));
  PGCheckPNGLibrary();
  const std::set<std::string> chunks = ChunksBeforeData(Stream);
  // Whatever loads has information: warnings (a damaged text chunk) do not stop the query.
  TPngDecoder d(Stream, pgwaIgnore);
  OpenDecoder(d);
  TPngHeader h = HeaderOf(d);
  Width = h.Width;
  Height = h.Height;
  BitsPerPixel = h.Depth * h.Channels;
  ColorsText = DepthColors(BitsPerPixel);
  if (h.ColorType & PNG_COLOR_MASK_PALETTE) Details = "palette";
  else if (h.ColorType & PNG_COLOR_MASK_COLOR) Details = "RGB";
  else Details = "GrayScale";
  if (h.ColorType & PNG_COLOR_MASK_ALPHA) Details += ", alpha";
  if (h.Interlace == PNG_INTERLACE_ADAM7) Details += ", interlaced";
  Remark = ChunkRemark(chunks);
}

// ---- Writer ----

TPNGFileFormatWriter::TPNGFileFormatWriter() {
  FExtension = "png";
  FDescription = "Portable Network Graphics";
  FCanWriteResolutions = 0xFF;
}

void TPNGFileFormatWriter::Write(TStream* Stream, TPixelGraphic* Graphic) {
  PGCheckPNGLibrary();
  TPngEncoder e(Stream, Graphic->GetReadWarningAction());
  OpenEncoder(e);
  SetHeader(e, Graphic);
  e.Call([&] {
    png_write_info(e.Png, e.Info);
    png_set_bgr(e.Png);
  });
  WriteRows(e, Graphic);
  e.Call([&] {
    png_write_end(e.Png, e.Info);
    FlushFn(e.Png);
  });
}

void PGRegisterPNGFormats() {
  FileFormatReaders->Add(std::make_unique<TPNGFileFormatReader>());
  FileFormatWriters->Add(std::make_unique<TPNGFileFormatWriter>());
}
