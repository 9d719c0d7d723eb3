// Start-up check that the codec libraries linked in agree with the headers we were built with.
// libjpeg checks its own record sizes when a codec object is created; libpng reports its version.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include "imaging/PGraphic.h"

namespace {

// Public libpng records the library hands to us by value must keep their layout.
static_assert(sizeof(png_color) == 3 && sizeof(png_color_8) == 5 && sizeof(png_color_16) == 10 &&
                  sizeof(png_time) == 8,
              "libpng record sizes");

struct TJpegProbe {
  jpeg_error_mgr Err;
  jmp_buf Jump;
};

void ProbeExit(j_common_ptr Info) {
  auto* probe = reinterpret_cast<TJpegProbe*>(Info->err);
  longjmp(probe->Jump, 1);
}

// Creates and destroys one codec object; false when the library refuses our record size.
template <class Struct, class Create, class Destroy>
bool JpegAccepts(Create CreateFn, Destroy DestroyFn) {
  static Struct info;
  static TJpegProbe probe;
  info.err = jpeg_std_error(&probe.Err);
  probe.Err.error_exit = ProbeExit;
  if (setjmp(probe.Jump)) {
    DestroyFn(&info);
    return false;
  }
  CreateFn(&info, JPEG_LIB_VERSION, sizeof(Struct));
  DestroyFn(&info);
  return true;
}

}  // namespace

void PGCheckCodecLibraries() {
  if (!JpegAccepts<jpeg_decompress_struct>(jpeg_CreateDecompress, jpeg_destroy_decompress))
    throw EPixelGraphic("Record size of jpeg_decompress_struct differs from the linked libjpeg");
  if (!JpegAccepts<jpeg_compress_struct>(jpeg_CreateCompress, jpeg_destroy_compress))
    throw EPixelGraphic("Record size of jpeg_compress_struct differs from the linked libjpeg");
  // png_info is opaque now; its layout belongs to the library whose major and minor version
  // must be the one our header describes.
  if (png_access_version_number() / 100 != PNG_LIBPNG_VER / 100)
    throw EPixelGraphic("Record size of png_info differs from the linked libpng");
}
