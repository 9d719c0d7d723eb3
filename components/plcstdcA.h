// Stateless helpers of the component library: rectangle arithmetic, array minima and maxima,
// string joining, blank and backslash handling, the prefix directories, and the LZRW-type block
// coder that packs component data in form resources.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/SysUtils.h"

// Where a file name without a folder of its own is looked for.
enum TPLCPathPrefix { ppWindows, ppSystem, ppProgram, ppFixed };

// ---- block coder ----

constexpr uint8_t PLCBlockCoded = 64;
constexpr uint8_t PLCBlockStored = 128;
constexpr uint32_t PLCMaxBlockInput = 65535;
// Room the coder may touch in its destination beyond the input length (a control word and a run
// item written when the output has just reached the input length).
constexpr uint32_t PLCCompressSlack = 6;

// Codes n input bytes (n <= 65535) into dest, which must hold n + PLCCompressSlack bytes.
// Answers the block length, at most n + 1 (the stored form when coding does not shorten).
uint32_t PLCCompress(const uint8_t* source, uint8_t* dest, uint32_t n);
// Decodes one block into dest of destCapacity bytes and answers the output length. A block
// that is malformed (unknown header, item past the block end, copy before the output start,
// output beyond destCapacity) raises EReadError; nothing outside either buffer is touched.
uint32_t PLCDecompress(const uint8_t* source, uint32_t blockLength, uint8_t* dest,
                       uint32_t destCapacity);

// ---- rectangles ----

void PLCAdjustRect(RECT& rect, int dLeft, int dTop, int dRight, int dBottom);
// Source's proportions scaled to fit dest, at dest's top-left. An empty source gives an empty
// rectangle there.
RECT PLCFitRect(const RECT& source, const RECT& dest);
// Bounds of the rectangle rotated by angle degrees about its centre, moved to (0, 0).
void PLCRotateRect(RECT& rect, int angle);
SIZE PLCRectSize(const RECT& rect);

int PLCMaxInt(std::span<const int> values);   // 0 for an empty array
int PLCMinInt(std::span<const int> values);
double PLCMinReal(std::span<const double> values);

// ---- strings ----

std::string PLCJoinStrings(const std::vector<std::string>& strings, char separator);
std::string PLCJoinInts(std::span<const int> values, char separator);
bool PLCIsBlank(const std::string& text);
std::string PLCTrim(const std::string& text);
std::string PLCAddBackslash(const std::string& text);
std::string PLCRemoveBackslash(const std::string& text);
std::string PLCCopyString(const std::string& text);
// The directory of a prefix kind, with or without the trailing "\"; ppFixed gives "".
std::string PLCPathPrefixDir(TPLCPathPrefix prefix, bool withBackslash);
// Name put below the prefix directory (its file-name part), or kept as it is with ppFixed.
std::string PLCPrefixedPath(TPLCPathPrefix prefix, const std::string& name);

// ---- spin edit ----
// A numeric edit with a square up/down button at its right end; the button is split along its
// diagonal into an "up" and a "down" triangle and repeats while held.

#include <memory>

#include "framework/StdCtrls.h"

class TBitmap;
class TPLCTimerItem;

class TPLCSpinButton : public TGraphicControl {
public:
  explicit TPLCSpinButton(TComponent* AOwner);  // EOutOfResources when no pool timer is free
  ~TPLCSpinButton() override;
  // 0 normal, 1 top pressed, 2 bottom pressed, 3 disabled.
  int GetState() const { return FState; }
  uint16_t GetRepeatInterval() const { return FInterval; }
  void SetRepeatInterval(uint16_t Value) { FInterval = Value; }
  // Whether (X, Y) lies in the bottom-right ("down") triangle.
  bool InBottom(int X, int Y) const;
  TNotifyEvent OnTopClick;
  TNotifyEvent OnBottomClick;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  void TimerFired();
  void Fire(int State);
  void SetTimer(uint16_t Interval, bool Enabled);
  void BuildImages();
  void SetState(int Value);

  int FState = 0;
  int FDownState = 0;
  bool FTracking = false;
  uint16_t FInterval = 100;
  uint16_t FTimerIdent = 0;
  std::unique_ptr<TBitmap> FImages;
};

class TPLCCustomSpinEdit : public TCustomEdit {
public:
  explicit TPLCCustomSpinEdit(TComponent* AOwner);
  ~TPLCCustomSpinEdit() override;

  int GetMinValue() const { return FMinValue; }
  void SetMinValue(int Value);  // only below MaxValue
  int GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(int Value);  // only above MinValue
  int GetLineSize() const { return FLineSize; }
  void SetLineSize(int Value) { FLineSize = Value; }
  int GetPageSize() const { return FPageSize; }
  void SetPageSize(int Value) { FPageSize = Value; }
  uint16_t GetInterval() const;
  void SetInterval(uint16_t Value);
  const std::string& GetSuffix() const { return FSuffix; }
  void SetSuffix(const std::string& Value);
  bool GetEditorEnabled() const { return FEditorEnabled; }
  void SetEditorEnabled(bool Value) { FEditorEnabled = Value; }
  // Reading parses the text (MinValue when it is no number, rewriting the text); not clamped.
  int GetValue();
  // Writing clamps into MinValue..MaxValue unless the two are equal.
  void SetValue(int Value);
  TPLCSpinButton* GetButton() const { return FButton; }
  void WndProc(TMessage& Message) override;

  virtual void StepDown();
  virtual bool IsValidChar(char Key);
  virtual void StepUp();

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void DoExit() override;
  int Clamp(int Value) const;

private:
  void Layout();
  int MinHeight();

  TWinControl* FButtonHost = nullptr;
  TPLCSpinButton* FButton = nullptr;
  int FMinValue = 0;
  int FMaxValue = 100;
  int FLineSize = 1;
  int FPageSize = 10;
  std::string FSuffix;
  bool FEditorEnabled = true;
  bool FLayingOut = false;
};

class TPLCSpinEdit : public TPLCCustomSpinEdit {
public:
  explicit TPLCSpinEdit(TComponent* AOwner) : TPLCCustomSpinEdit(AOwner) {}
};
