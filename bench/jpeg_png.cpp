// Timings of the JPEG and PNG paths: loading and saving a 6000 x 4000 24-bit image through
// TPixelGraphic, each beside a bare loop of the same library (libjpeg, libpng) that decodes into
// or encodes from a plain buffer with the same settings. The two are run in turns, best of N.
// Encoders of both kinds write into memory that has room for the file from the start, so that the
// figures compare the codec paths and not the growth of a memory block.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/BenchCommon.h"
#include "framework/Classes.h"
#include "imaging/PGraphic.h"

#include <jpeglib.h>
#include <png.h>

namespace {

constexpr int Width = 6000, Height = 4000;

double Ms(const std::function<void()>& Work) {
  const auto t0 = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Pair {
  double Library = 1e30, Bare = 1e30;
};

// Alternates the two paths so that drift of the machine hits both alike; keeps the best of each.
// One untimed round first, so that neither pays for warming the heap and the caches.
Pair Race(int Runs, const std::function<void()>& Library, const std::function<void()>& Bare) {
  Library();
  Bare();
  Pair best;
  for (int i = 0; i < Runs; ++i) {
    best.Library = std::min(best.Library, Ms(Library));
    best.Bare = std::min(best.Bare, Ms(Bare));
  }
  return best;
}

void Report(const char* What, const Pair& P) {
  const double ratio = P.Library / P.Bare;
  std::printf("  %-6s library %8.1f ms   bare %8.1f ms   %.3fx  %s\n", What, P.Library, P.Bare, ratio,
              ratio <= 1.10 ? "ok" : "OVER 1.10x");
}

// Gradients in three bands, like a photograph: a smooth sky, fine grain, and coarse texture.
std::unique_ptr<TPixelGraphic> Photo() {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(Width, Height, bc24Bit);
  std::mt19937 rng(7);
  for (int y = 0; y < Height; ++y) {
    uint8_t* row = g->GetScanLine(y);
    for (int x = 0; x < Width; ++x) {
      const uint32_t n = x < Width / 3 ? 0 : rng();
      const uint32_t mask = x < 2 * Width / 3 ? 7 : 63;
      row[3 * x] = uint8_t((x + y) * 190 / (Width + Height) + (n & mask));
      row[3 * x + 1] = uint8_t(y * 190 / Height + (n >> 8 & mask));
      row[3 * x + 2] = uint8_t(x * 190 / Width + (n >> 16 & mask));
    }
  }
  return g;
}

// The image's rows top-down in red, green, blue order: what a bare program would hold.
std::unique_ptr<uint8_t[]> PlainRgb(TPixelGraphic* G) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[size_t(Width) * Height * 3]);
  for (int y = 0; y < Height; ++y) {
    const uint8_t* row = G->GetScanLine(y);
    uint8_t* out = p.get() + size_t(y) * Width * 3;
    for (int x = 0; x < Width; ++x) {
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  return p;
}

std::string Saved(TPixelGraphic* G, const char* Extension) {
  TMemoryStream m;
  G->SaveToFileStream(&m, Extension);
  return std::string(static_cast<const char*>(m.Memory()), size_t(m.GetSize()));
}

void LibraryLoad(const std::string& File) {
  TPixelGraphic g;  // a new image, as a program opening a file has
  TReadOnlyMemoryStream s(File.data(), int64_t(File.size()));
  g.LoadFromStreamIndex(&s, "", 0);
}

void LibrarySave(TPixelGraphic* G, const char* Extension, size_t Room) {
  TMemoryStream m;
  m.SetCapacity(int64_t(Room));
  G->SaveToFileStream(&m, Extension);
}

// ---- bare libjpeg ----

void BareJpegDecode(const std::string& File) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(File.data()), (unsigned long)File.size());
  jpeg_read_header(&info, TRUE);
  info.dct_method = J_DCT_METHOD(JPEGReadDCTMethod);
  jpeg_start_decompress(&info);
  const size_t stride = size_t(info.output_width) * info.output_components;
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * info.output_height]);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.get() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

void BareJpegEncode(const uint8_t* Rgb, size_t Room) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  auto* out = static_cast<unsigned char*>(std::malloc(Room));
  unsigned long size = (unsigned long)Room;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = Width;
  info.image_height = Height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, JPEGQuality, TRUE);
  info.dct_method = J_DCT_METHOD(JPEGWriteDCTMethod);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(Rgb) + size_t(info.next_scanline) * Width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::free(out);
}

// ---- bare libpng ----

struct PngInput {
  const std::string* File;
  size_t Pos;
};

void PngRead(png_structp Png, png_bytep Data, size_t Length) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(Png));
  if (Length > in->File->size() - in->Pos) png_error(Png, "end of data");
  std::memcpy(Data, in->File->data() + in->Pos, Length);
  in->Pos += Length;
}

void BarePngDecode(const std::string& File) {
  PngInput in{&File, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_read_fn(png, &in, PngRead);
  png_read_info(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * height]);
  for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, pixels.get() + stride * y, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void PngWrite(png_structp Png, png_bytep Data, size_t Length) {
  static_cast<TMemoryStream*>(png_get_io_ptr(Png))->WriteBuffer(Data, int32_t(Length));
}
void PngFlush(png_structp) {}

void BarePngEncode(const uint8_t* Rgb, size_t Room) {
  TMemoryStream out;
  out.SetCapacity(int64_t(Room));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, Width, Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < Height; ++y) png_write_row(png, Rgb + size_t(y) * Width * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}

std::string ReadIfThere(const std::string& Path) {
  if (GetFileAttributesA(Path.c_str()) == INVALID_FILE_ATTRIBUTES) return "";
  TMemoryStream m;
  m.LoadFromFile(Path);
  return std::string(static_cast<const char*>(m.Memory()), size_t(m.GetSize()));
}

// A 12-megapixel photograph of bench/make-photos (or, without it, a photograph-like picture of our
// own) as a JPEG and a PNG file, each read by name (as the programs open files) and from the same
// bytes in memory, in turns: the file must cost no more.
void FileAgainstMemory(int Pairs, const std::string& PhotoDir) {
  std::string jpeg = ReadIfThere(PhotoDir + "\\browse\\photo-1.jpg");
  TPixelGraphic photo;
  if (jpeg.empty()) {
    photo.Assign(::Photo(4000, 3000).get());
    jpeg = Saved(&photo, "jpg");
  } else {
    TReadOnlyMemoryStream s(jpeg.data(), int64_t(jpeg.size()));
    photo.LoadFromStreamIndex(&s, "jpg", 0);
  }
  std::vector<std::pair<std::string, double>> ratios;
  std::printf("%dx%d photograph, file read by name against the same bytes in memory\n", photo.GetWidth(),
              photo.GetHeight());
  for (const auto& [name, extension, bytes] : {std::tuple<std::string, std::string, std::string>{"jpeg-file-memory", "jpg", jpeg},
                                               {"png-file-memory", "png", Saved(&photo, "png")}}) {
    const std::string path = TempFile("pelmor-bench." + extension, bytes);
    LoadFileMs(path);  // untimed: the file comes into the system's cache, as a file just browsed to is
    const TTurns turns = InTurns(Pairs, [&] { return LoadFileMs(path); }, [&] { return LoadMemoryMs(bytes, extension); });
    DeleteFileA(path.c_str());
    std::printf("%s (%.1f MB) ", extension.c_str(), bytes.size() / 1048576.0);
    turns.Print(name.c_str(), "file", "memory");
    ratios.push_back({name, turns.MedianRatio()});
  }
  PrintRatioLines(ratios);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  PGraphicInitialization();
  PGDefaultReadWarningAction = pgwaIgnore;
  PGDefaultSaveColorResWarningAction = pgwaIgnore;
  auto image = Photo();
  auto rgb = PlainRgb(image.get());
  const std::string jpeg = Saved(image.get(), "jpg");
  const std::string png = Saved(image.get(), "png");

  std::printf("6000x4000 24-bit; best of %d, library and bare runs in turns; goal: library <= 1.10x bare\n", runs);
  std::printf("JPEG (quality %d, %.1f MB)\n", int(JPEGQuality), jpeg.size() / 1048576.0);
  Report("load", Race(runs, [&] { LibraryLoad(jpeg); }, [&] { BareJpegDecode(jpeg); }));
  const size_t jpegRoom = jpeg.size() + jpeg.size() / 8;
  Report("save", Race(runs, [&] { LibrarySave(image.get(), "jpg", jpegRoom); },
                      [&] { BareJpegEncode(rgb.get(), jpegRoom); }));
  std::printf("PNG (%.1f MB)\n", png.size() / 1048576.0);
  Report("load", Race(runs, [&] { LibraryLoad(png); }, [&] { BarePngDecode(png); }));
  const size_t pngRoom = png.size() + png.size() / 8;
  Report("save", Race(runs, [&] { LibrarySave(image.get(), "png", pngRoom); },
                      [&] { BarePngEncode(rgb.get(), pngRoom); }));
  FileAgainstMemory(15, PhotoDir(argc - 1, argv + 1));
  PGraphicFinalization();
  return 0;
}
