// Library settings, small routines, the clamp table, the cursors and the library start and end.
#include <cmath>
#include <cstring>
#include <numbers>

#include "imaging/PGraphic.h"

// The order matters: the pSys16 palette copies this table as it stands and pSpecial252 starts with
// it, so moving an entry changes the index a colour gets.
const TRGB PGSys16Colors[16] = {
    PGRGB(0, 0, 0),       PGRGB(128, 0, 0),   PGRGB(0, 128, 0),   PGRGB(128, 128, 0),
    PGRGB(0, 0, 128),     PGRGB(128, 0, 128), PGRGB(0, 128, 128), PGRGB(192, 192, 192),
    PGRGB(128, 128, 128), PGRGB(255, 0, 0),   PGRGB(0, 255, 0),   PGRGB(255, 255, 0),
    PGRGB(0, 0, 255),     PGRGB(255, 0, 255), PGRGB(0, 255, 255), PGRGB(255, 255, 255)};

// PGraphicInitialization overwrites the settings from here down to PGInfoFont with the values in
// SetDefaultSettings and SetCodecSettings. A new default must therefore be changed in both places,
// and a value assigned before library start is lost. The two warning actions are not reset there.
double PGDefaultGamma = 1.8;
bool PGApplyDefaultGamma = true;
bool PGBMPReadOption = true;
uint8_t JPEGReadDCTMethod = 0;
uint8_t JPEGWriteDCTMethod = 2;
uint8_t JPEGQuality = 80;
bool JPEGProgressive = false;
bool PNGReadOption = true;
bool PNGWriteOption = true;
uint8_t PxMWriteOption = 0;
bool TIFFCountPages = false;
int32_t TIFFMaxTagCount = 1000;
int32_t TIFFCompression = 1;
bool TIFFWriteCMYK = false;
bool TIFFWhiteIsZero = false;
uint8_t TIFFByteOrder = 0;
uint8_t TIFFResolutionUnit = 1;
TPGRational TIFFXResolution = {300, 1};
TPGRational TIFFYResolution = {300, 1};
bool PGNoStretchDIBits = false;
LOGFONTA PGInfoFont = {};
TPGWarningAction PGDefaultReadWarningAction = pgwaOKCancelBox;
TPGWarningAction PGDefaultSaveColorResWarningAction = pgwaOKCancelBox;
HCURSOR PGCursors[pgcCursorCount] = {};
int PGClampTable[2 * PGClampOffset + 1];

namespace {

// The file a load on this thread reads, for its warning boxes; null outside such a load.
thread_local const std::string* tWarningSource = nullptr;

// GetActiveWindow returns null when the calling thread has no active window. MB_TASKMODAL still
// blocks the thread's other top-level windows in that case.
int ShowBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  return MessageBoxA(GetActiveWindow(), Text.c_str(), Caption.c_str(), Flags | MB_TASKMODAL);
}

}  // namespace

// Replaceable hook. With null here PGMessageBox shows nothing and answers IDOK, so the caller goes
// on as if the user had agreed.
TPGMessageBoxFunc PGMessageBoxFunc = ShowBox;

int PGMessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  return PGMessageBoxFunc ? PGMessageBoxFunc(Text, Caption, Flags) : IDOK;
}

int PGWarningBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  // The text alone does not say which file it is about when several open at once.
  const std::string name = tWarningSource ? ExtractFileName(*tWarningSource) : std::string();
  return PGMessageBox(name.empty() ? Text : name + ": " + Text, Caption, Flags);
}

// Keeps the address of FileName, not a copy, so the string must outlive this object. Scopes nest:
// the outer name is remembered and comes back in the destructor, so they must end in reverse order
// on the same thread.
TPGWarningSource::TPGWarningSource(const std::string& FileName) : FOuter(tWarningSource) {
  tWarningSource = &FileName;
}

TPGWarningSource::~TPGWarningSource() { tWarningSource = FOuter; }

int Min(int A, int B) { return A < B ? A : B; }
int Max(int A, int B) { return A > B ? A : B; }

// Left and top belong to the rectangle, right and bottom do not, so an empty rectangle contains no
// point.
bool PtInRect(const RECT& Rect, const POINT& P) {
  return P.x >= Rect.left && P.x < Rect.right && P.y >= Rect.top && P.y < Rect.bottom;
}

// Both forms return three times the gray level, 0..765, which is the range the look-ups in
// NearestByIdent divide. The weights add up to 3000, so white gives 765 either way, while pure
// green gives 449 weighted and 255 unweighted.
int GrayValue(TRGB Color, bool Weighted) {
  int r = PGRed(Color), g = PGGreen(Color), b = PGBlue(Color);
  if (Weighted) return (r * 897 + g * 1761 + b * 342) / 1000;
  return r + g + b;
}

// The order of the tests decides the corner cases: an exponent of 0 gives 1 even for base 0 or a
// negative base, and base 0 gives 0 for the other exponents. What reaches the logarithm is
// positive.
double Power(double Base, double Exponent) {
  if (Exponent == 0) return 1;
  if (Base == 0) return 0;
  if (Base == 1) return 1;
  if (Base < 0) throw EPixelGraphic("Invalid Argument");
  return std::exp(Exponent * std::log(Base));
}

int Ceil(double X) { return int(std::ceil(X)); }
int Floor(double X) { return int(std::floor(X)); }

// Rounds a row up to whole 32-bit words. Ten pixels of 24 bits are 240 bits; (240 + 31) / 32 is 8
// words, hence 32 bytes.
int64_t PGBytesPerLine(int64_t Width, int BitsPerPixel) {
  if (Width <= 0) return 0;
  return ((int64_t(BitsPerPixel) * Width + 31) / 32) * 4;
}

bool PGSizeFits(int64_t Width, int64_t BytesPerItem, int64_t Height) {
  if (Width < 0 || BytesPerItem < 0 || Height < 0) return false;
  // Zero sizes leave here because the tests below divide by BytesPerItem and Height.
  if (Width == 0 || BytesPerItem == 0 || Height == 0) return true;
  // Divided, never multiplied: the product of three 32-bit values may pass 64 bits.
  if (Width > PGMaxImageBytes / BytesPerItem) return false;
  // The test before has bounded Width * BytesPerItem by PGMaxImageBytes, so this product cannot
  // overflow.
  return Width * BytesPerItem <= PGMaxImageBytes / Height;
}

size_t PGCheckedSize(int64_t Width, int64_t BytesPerItem, int64_t Height, const char* What) {
  if (!PGSizeFits(Width, BytesPerItem, Height)) throw EPixelGraphic(GetPGMessage1(pgmOutOfRange, What));
  // Multiplying is allowed only after PGSizeFits has accepted the factors; negative sizes have
  // already thrown.
  return size_t(Width * BytesPerItem * Height);
}

bool PGImageFits(int64_t Width, int64_t Height, int BitsPerPixel) {
  if (Width < 0 || Height < 0) return false;
  // Error diffusion keeps (width + 2) x 3 integers a row; whatever passes here may be converted.
  if (!PGSizeFits(Width + 2, 3 * int64_t(sizeof(int)))) return false;
  return PGSizeFits(PGBytesPerLine(Width, BitsPerPixel), 1, Height);
}

// Compares the size an image claims with the data there is to fill it. Up to PGSmallImageBytes the
// claim is accepted as it is; above that the data must reach ImageBytes / Ratio, so with a Ratio
// of 1000 an image of 50,000,000 bytes needs 50,000. Ratio must not be 0.
bool PGDataCanBack(int64_t ImageBytes, int64_t DataBytes, int64_t Ratio) {
  if (ImageBytes <= PGSmallImageBytes) return true;
  return DataBytes >= 0 && ImageBytes / Ratio <= DataBytes;
}

// ---- cursors ----

namespace {

// 32 x 32 pictures: ' ' transparent, '#' black, 'o' white, 'x' inverts the screen.
const char* const kHandOpen[32] = {
    "", "", "", "", "",
    "             ## ##              ",
    "         ## #oo#oo###           ",
    "        #oo##oo#oo#oo#          ",
    "        #oo##oo#oo#oo#          ",
    "         #oo#oo#oo#oo# ##       ",
    "         #oo#oo#oo#oo##oo#      ",
    "       ## #oooooooooo#oo#       ",
    "      #oo##ooooooooooooo#       ",
    "      #ooo#oooooooooooo#        ",
    "       #oooooooooooooooo#       ",
    "        #ooooooooooooooo#       ",
    "        #oooooooooooooo#        ",
    "         #ooooooooooooo#        ",
    "         #oooooooooooo#         ",
    "          #ooooooooooo#         ",
    "          #ooooooooooo#         ",
    "          ##############        "};
const char* const kHandClosed[32] = {
    "", "", "", "", "", "", "", "",
    "                                ",
    "           ## ## ##             ",
    "          #oo#oo#oo##           ",
    "          #oooooooo#oo#         ",
    "         ##ooooooooooo#         ",
    "        #oooooooooooo#          ",
    "        #ooooooooooooo#         ",
    "         #oooooooooooo#         ",
    "         #ooooooooooo#          ",
    "          #oooooooooo#          ",
    "          #oooooooooo#          ",
    "          ############          "};
const char* const kMove[32] = {
    "", "", "", "",
    "                #               ",
    "               #o#              ",
    "              #ooo#             ",
    "             #ooooo#            ",
    "            ####o####           ",
    "               #o#              ",
    "               #o#              ",
    "         #     #o#     #        ",
    "        ##     #o#     ##       ",
    "       #o#     #o#     #o#      ",
    "      #oo#######o#######oo#     ",
    "     #ooooooooooooooooooooo#    ",
    "      #oo#######o#######oo#     ",
    "       #o#     #o#     #o#      ",
    "        ##     #o#     ##       ",
    "         #     #o#     #        ",
    "               #o#              ",
    "               #o#              ",
    "            ####o####           ",
    "             #ooooo#            ",
    "              #ooo#             ",
    "               #o#              ",
    "                #               "};

// Turns a picture into the two one-bit masks of a Windows cursor. AND 1 with XOR 0 keeps the
// screen, 1 with 1 inverts it, 0 with 0 is black and 0 with 1 is white. A row takes 4 bytes with
// the leftmost pixel in the top bit: an 'o' at x = 17, y = 8 clears bit 0x40 of byte 34 in andMask
// and sets it in xorMask.
HCURSOR MakeCursor(const char* const* Picture, int HotX, int HotY) {
  uint8_t andMask[32 * 4], xorMask[32 * 4];
  std::memset(andMask, 0xFF, sizeof andMask);
  std::memset(xorMask, 0, sizeof xorMask);
  for (int y = 0; y < 32; ++y) {
    // The pictures list fewer than 32 rows, which leaves null pointers at the end of their arrays.
    // Null, empty and short rows stay transparent.
    const char* row = Picture[y] ? Picture[y] : "";
    for (int x = 0; x < 32 && row[x]; ++x) {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      if (row[x] == ' ') continue;
      if (row[x] == 'x') {
        xorMask[y * 4 + x / 8] |= bit;
        continue;
      }
      andMask[y * 4 + x / 8] &= uint8_t(~bit);
      if (row[x] == 'o') xorMask[y * 4 + x / 8] |= bit;
    }
  }
  return CreateCursor(GetModuleHandleA(nullptr), HotX, HotY, 32, 32, andMask, xorMask);
}

// Dashes on four arms around (15, 15), inverting what lies below, with the centre left open.
HCURSOR MakeCrossHair() {
  // The strings own the characters that picture points to, so they must live until MakeCursor has
  // returned.
  std::string rows[32];
  const char* picture[32];
  for (auto& row : rows) row.assign(32, ' ');
  // Odd distances 5 to 13 set every second pixel on each arm, from column or row 2 to 28, and
  // nothing closer to the centre than 5.
  for (int d = 5; d <= 13; d += 2) {
    rows[15][15 - d] = rows[15][15 + d] = 'x';
    rows[15 - d][15] = rows[15 + d][15] = 'x';
  }
  for (int y = 0; y < 32; ++y) picture[y] = rows[y].c_str();
  return MakeCursor(picture, 15, 15);
}

// Both hands use the same hot spot, so changing from one to the other does not shift the point.
// The hot spot of kMove is where its arrows cross.
void CreateLibraryCursors() {
  PGCursors[pgcHandOpen] = MakeCursor(kHandOpen, 16, 12);
  PGCursors[pgcHandClosed] = MakeCursor(kHandClosed, 16, 12);
  PGCursors[pgcCrossHair] = MakeCrossHair();
  PGCursors[pgcMove] = MakeCursor(kMove, 16, 15);
}

// Slots are set to null afterwards, so a second call or a start that failed halfway does no harm.
void DestroyLibraryCursors() {
  for (HCURSOR& c : PGCursors) {
    if (c) DestroyCursor(c);
    c = nullptr;
  }
}

void SetDefaultSettings() {
  PGNoStretchDIBits = false;
  PGLanguage = 0;
  PGInfoFont = LOGFONTA{};
  PGInfoFont.lfHeight = 8;
  PGInfoFont.lfWeight = FW_NORMAL;
  PGInfoFont.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(PGInfoFont.lfFaceName, "MS Sans Serif");
}

// A value v from -PGClampOffset to PGClampOffset is read as PGClampTable[v + PGClampOffset] and
// comes back limited to 0..255. Values beyond that range would index outside the table.
void BuildClampTable() {
  for (int i = 0; i <= 2 * PGClampOffset; ++i) PGClampTable[i] = Min(Max(i - PGClampOffset, 0), 255);
}

void SetCodecSettings() {
  PGBMPReadOption = true;
  JPEGReadDCTMethod = 0;
  JPEGWriteDCTMethod = 2;
  JPEGQuality = 80;
  JPEGProgressive = false;
  PGDefaultGamma = 1.8;
  PGApplyDefaultGamma = true;
  PNGReadOption = true;
  PNGWriteOption = true;
  PxMWriteOption = 0;
  TIFFCountPages = false;
  TIFFMaxTagCount = 1000;
  TIFFCompression = 1;
  TIFFWriteCMYK = false;
  TIFFWhiteIsZero = false;
  TIFFByteOrder = 0;
  TIFFResolutionUnit = 1;
  TIFFXResolution = {300, 1};
  TIFFYResolution = {300, 1};
}

int GInitCount = 0;

}  // namespace

// Defined beside the format lists and the canvas.
void PGCreateFormatLists();
void PGFreeFormatLists();
void PGFreeCanvasList();
void PGBuildPaletteTables();
void PGCheckCodecLibraries();

// Calls nest: the first one sets the library up and later ones just raise the count, each to be
// matched by a PGraphicFinalization.
void PGraphicInitialization() {
  if (GInitCount++ > 0) return;
  try {
    CheckPGLangStrEntries();
    SetDefaultSettings();
    CreateLibraryCursors();
    BuildClampTable();
    SetCodecSettings();
    PGBuildPaletteTables();
    PGCreateFormatLists();
    PGCheckCodecLibraries();
  } catch (...) {
    // Back to 0 so that a later call tries the whole start again instead of taking the library for
    // ready.
    GInitCount = 0;
    PGFreeFormatLists();
    DestroyLibraryCursors();
    throw;
  }
}

void PGraphicFinalization() {
  // A surplus call at count 0 is ignored, and only the call that brings the count down to 0 frees
  // anything. Canvas handles are released while the canvas list still exists.
  if (GInitCount == 0 || --GInitCount > 0) return;
  DestroyLibraryCursors();
  ReleaseAllCanvasHandles();
  PGFreeCanvasList();
  PGFreeFormatLists();
}

// The long hand makes one turn per 100 percent and the short hand moves one hour per step. Step 4
// at 50 percent puts the long hand at 180 degrees and the short one at 105, which reads half past
// three.
void PGDrawProgressClock(TCanvas* Canvas, int X, int Y, int Step, int Percent) {
  const double m = Percent * std::numbers::pi / 50.0;
  const int cx = X + 7, cy = Y + 7;
  auto hand = [&](double Angle, int Length) {
    Canvas->MoveTo(cx, cy);
    // Sine for x and minus cosine for y make angle 0 point to twelve and growing angles turn
    // clockwise, because y grows downwards.
    Canvas->LineTo(cx + int(std::lround(std::sin(Angle) * Length)), cy - int(std::lround(std::cos(Angle) * Length)));
  };
  Canvas->Ellipse(X, Y, X + 15, Y + 15);
  hand(((Step - 1) * 2 * std::numbers::pi + m) / 12.0, 6);
  hand(m, 7);
}
