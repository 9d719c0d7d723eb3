// The built-in readers and writers, registered in the order the lists start with; each codec adds
// its own lines here.
#include "imaging/PGraphic.h"
#include "imaging/PGBmp.h"
#include "imaging/PGJpeg.h"
#include "imaging/PGPcx.h"
#include "imaging/PGPng.h"
#include "imaging/PGPnm.h"
#include "imaging/PGTga.h"
#include "imaging/PGTiff.h"

void PGRegisterBuiltinFormats() {
  PGRegisterBMPFormats();
  PGRegisterJPEGFormats();
  PGRegisterPNGFormats();
  PGRegisterPCXFormat();
  PGRegisterPxMFormats();
  PGRegisterTGAFormats();
  PGRegisterTIFFFormats();
}
