// Scanning through TWAIN: the engine TTwain, which speaks the protocol with the source manager
// TWAIN_32.DLL (loaded at run time) and one data source, and the component TEnhTwain through
// which a form acquires images as bitmaps.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/Classes.h"
#include "framework/Forms.h"
#include "framework/Graphics.h"
#include "twain/TwainDefs.h"

// ---- settings ---------------------------------------------------------------------------------

enum TEtwPixelType { ptNotSupported, ptDefault, ptUnknown, ptBW, ptGray, ptRGB, ptPalette };
enum TBitDepth {
  bdNotSupported, bdDefault, bdUnknown, bd1, bd2, bd3, bd4, bd5, bd6, bd7, bd8, bd9, bd10, bd11,
  bd12, bd13, bd14, bd15
};
enum TBDReduction {
  bdrNotSupported, bdrNone, bdrDefault, bdrUnknown, bdrThreshold, bdrHalftone, bdrCustHalftone,
  bdrDiffusion
};
enum TEtwLightPath { lpNotSupported, lpDefault, lpUnknown, lpReflective, lpTransmissive };
enum TEtwOrientation {
  orNotSupported, orDefault, orUnknown, orRot0, orRot90, orRot180, orRot270, orPortrait,
  orLandscape
};
enum TEtwPixelFlavor { pfNotSupported, pfDefault, pfUnknown, pfChocolate, pfVanilla };
enum TEtwUnits {
  etwuNotSupported, etwuDefault, etwuUnknown, etwuInches, etwuCentimeters, etwuPicas, etwuPoints,
  etwuTwips, etwuPixels
};
enum TEtwBoolean { etwbNotSupported, etwbDefault, etwbTrue, etwbFalse };

using PDCImageLayout = TW_IMAGELAYOUT*;
using TEtwLayoutEvent = std::function<void(TObject* Sender, PDCImageLayout Layout)>;
// The handler owns the DIB handed to it.
using TEtwRawDataEvent = std::function<void(TObject* Sender, HANDLE hDIB)>;

// Notices the engine sends to its notify window while it transfers.
constexpr UINT WM_TWAIN_IMAGE = WM_USER;       // WParam: the DIB (the receiver frees it), or 0
constexpr UINT WM_TWAIN_CANCEL = WM_USER + 1;  // cancelled by the source, or it asked to close
constexpr UINT WM_TWAIN_FAILURE = WM_USER + 2; // the transfer failed

// The manager's entry point, shared by every engine; nullptr while no component holds the
// library.
extern DSMENTRYPROC DSMEntry;

// ---- engine -----------------------------------------------------------------------------------

// One connection with the source manager and a source: opens and closes them, negotiates the
// settings, enables the source and takes its events, transfers native images to a notify window.
class TTwain : public TObject {
public:
  TTwain(HWND Parent, const std::string& ProductName, const std::string& ProductFamily,
         const std::string& Manufacturer, TW_UINT32 SupportedGroups, TW_UINT16 ProtocolMinor,
         TW_UINT16 ProtocolMajor, const std::string& VersionInfo, TW_UINT16 Country,
         TW_UINT16 Language, TW_UINT16 VersionMinor, TW_UINT16 VersionMajor);
  ~TTwain() override;

  // True when the message belonged to the enabled source.
  virtual bool ProcessEvent(MSG& Message, HWND Window);
  // Opens the manager and the default (or preferred) source and enables it; images arrive later
  // through ProcessEvent as notices to NotifyWindow.
  virtual void Acquire(bool ShowUI, HWND NotifyWindow);
  virtual void CloseSource();
  virtual void CloseSourceManager();
  virtual void NegotiateCapabilities();
  virtual void DisableSource();
  virtual bool EnableSource(bool ShowUI);
  virtual bool OpenSource();
  virtual bool OpenSourceManager();
  // Runs the manager's selection dialog; answers its return code.
  virtual TW_UINT16 UserSelectSource();
  virtual void CloseAll();
  virtual void TransferImages();
  virtual void TransferNative();
  // Asks the manager (or the open source) why the last call failed and shows it in a box owned
  // by Window. Context names the operation; it is not shown.
  virtual void ShowTwainError(HWND Window, const std::string& Context);

  // Clears List and adds the product name of every installed source; answers the count.
  int GetSourceNames(TStrings* List);

  // The source's current values; NotSupported when it cannot say.
  TEtwPixelType GetPixelType();
  TBitDepth GetBitDepth();
  TBDReduction GetBDReduction();
  TEtwUnits GetUnits();
  TEtwOrientation GetOrientation();
  TEtwLightPath GetLightPath();
  TEtwPixelFlavor GetPixelFlavor();
  TEtwBoolean GetIndicators();
  // The raw 16.16 fixed-point value, -1 when unsupported.
  int32_t GetXRes();
  int32_t GetYRes();

  bool GetManagerOpen() const { return managerOpen_; }
  bool GetSourceOpen() const { return sourceOpen_; }
  bool GetSourceEnabled() const { return sourceEnabled_; }
  const TW_IDENTITY& GetAppIdentity() const { return appId_; }
  const TW_IDENTITY& GetSourceIdentity() const { return sourceId_; }

  // Settings negotiated before the source is enabled.
  TW_INT16 XFerCount = 1;
  TBitDepth BitDepth = bdDefault;
  TBDReduction BDReduction = bdrDefault;
  bool FastUI = true;
  TEtwBoolean Indicators = etwbDefault;
  TEtwLightPath LightPath = lpDefault;
  TEtwOrientation Orientation = orDefault;
  TEtwPixelFlavor PixelFlavor = pfDefault;
  TEtwPixelType PixelType = ptDefault;
  TEtwUnits Units = etwuDefault;
  int32_t XRes = 0;  // 0: leave the source's value
  int32_t YRes = 0;
  TObject* OwnerComponent = nullptr;  // sender of OnLayout
  TEtwLayoutEvent OnLayout;
  std::string PreferredName;  // product name of the source to open; empty: the default

  // Images one acquisition takes at most: a source that keeps reporting more is stopped here.
  static constexpr int MaxTransfers = 1000;

private:
  TW_UINT16 Call(TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data);
  TW_UINT16 CallSource(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data) {
    return Call(&sourceId_, DG, DAT, MSG, Data);
  }
  bool SetOneValue(TW_UINT16 Cap, TW_UINT16 Type, TW_UINT32 Value);
  void SetUInt16Cap(TW_UINT16 Cap, int Value);
  void NegotiateLayout();
  // The current value of a capability and the kind of container it came in; false when it
  // cannot be read.
  bool GetCapability(TW_UINT16 Cap, TW_UINT32& Value, TW_UINT16& ItemType, TW_UINT16* ConType = nullptr);
  bool ReadContainer(TW_UINT16 ConType, HANDLE Container, TW_UINT32& Value, TW_UINT16& ItemType);
  int ReadCapIndex(TW_UINT16 Cap, int Count);  // 0..Count-1 of the current value; -1 unknown; -2 failed
  void ClearSourceIdentity();
  void ChooseSource();
  void Notify(UINT Msg, HANDLE Dib);
  void EndAcquisition();

  TW_IDENTITY appId_{};
  TW_IDENTITY sourceId_{};
  bool managerOpen_ = false;
  bool sourceOpen_ = false;
  bool sourceEnabled_ = false;
  HWND parent_ = nullptr;
  HWND notify_ = nullptr;
};

// ---- DIB routines -------------------------------------------------------------------------------

// Colours of a DIB's colour table, from its header (core or info header).
int DIBNumColors(const void* Header);
// A logical palette for the DIB's colours (or a fixed spread for 24 bits); nullptr when none.
HPALETTE CreateDIBPalette(const void* Header);
// Turns a native-transfer DIB into a device bitmap with its palette (realised in Window's device
// context), and frees the DIB in every case. nullptr for a null, unlockable or malformed DIB.
HBITMAP DIBToBitmap(HANDLE DIB, HPALETTE& Palette, HWND Window);

// ---- component ------------------------------------------------------------------------------------

// A form's scanner: loads the manager library, keeps the acquisition settings, makes the engine on
// demand, hands it the application's messages and turns each transferred image into Picture for
// OnCapture.
class TEnhTwain : public TComponent {
public:
  explicit TEnhTwain(TComponent* AOwner);
  ~TEnhTwain() override;
  void Loaded() override;

  // Both refuse while a scan of any component runs (GetScanning): Acquire does nothing and
  // SelectSource answers false.
  void Acquire(bool ShowUI);
  bool SelectSource();
  // Whether this component's acquisition is under way (from Acquire until the source closes).
  bool GetScanning() const;
  // Whether any component's acquisition is under way.
  static bool ScanRunning();
  bool TwainAvailable() const { return library_ != nullptr; }
  int RefreshSources();
  // The installed sources' names; after Loaded they are listed when first asked for, since the
  // manager loads every source to list them, which would hold up the program's start.
  TStrings* GetSourceNames();
  // The last image captured (read it in OnCapture).
  TBitmap* GetPicture() const { return picture_.get(); }
  TTwain* GetEngine() const { return engine_.get(); }
  HWND GetNotifyWindow() const { return window_; }

  const std::string& GetManufacturer() const { return manufacturer_; }
  void SetManufacturer(const std::string& Value) { manufacturer_ = Value; }
  const std::string& GetProductFamily() const { return productFamily_; }
  void SetProductFamily(const std::string& Value) { productFamily_ = Value; }
  const std::string& GetProductName() const { return productName_; }
  void SetProductName(const std::string& Value) { productName_ = Value; }

  // At run time the getters ask the source (NotSupported without the library); the setters
  // reject the NotSupported and Unknown values with an error box.
  TEtwPixelType GetPixelType();
  void SetPixelType(TEtwPixelType Value);
  TBitDepth GetBitDepth();
  void SetBitDepth(TBitDepth Value);
  TBDReduction GetBDReduction();
  void SetBDReduction(TBDReduction Value);
  TEtwLightPath GetLightPath();
  void SetLightPath(TEtwLightPath Value);
  TEtwOrientation GetOrientation();
  void SetOrientation(TEtwOrientation Value);
  TEtwPixelFlavor GetPixelFlavor();
  void SetPixelFlavor(TEtwPixelFlavor Value);
  TEtwUnits GetUnits();
  void SetUnits(TEtwUnits Value);
  TEtwBoolean GetIndicators();
  void SetIndicators(TEtwBoolean Value);
  // The source's resolution as the engine reads it (-1 when the source cannot tell); 0 without
  // the library.
  int GetXRes();
  void SetXRes(int Value);
  int GetYRes();
  void SetYRes(int Value);
  int16_t GetXFerCount() const { return xferCount_; }
  void SetXFerCount(int16_t Value);
  bool GetFastUI() const { return fastUI_; }
  void SetFastUI(bool Value);
  // The source to open by product name; empty: the manager's default.
  const std::string& GetPreferredSource() const { return preferred_; }
  void SetPreferredSource(const std::string& Value);

  TNotifyEvent OnCapture;
  TNotifyEvent OnCaptureCancel;
  TNotifyEvent OnCaptureFailure;
  TEtwLayoutEvent OnLayout;
  TEtwRawDataEvent OnRawData;

private:
  void CreateEngine();
  void DestroyEngine();
  void CopySettings();
  bool Designing() const { return GetComponentState().Contains(csDesigning); }
  bool Rejected(bool Bad, const char* Message);
  void WndProc(TMessage& Message);
  void Capture(HANDLE Dib);
  template <class T, class Q>
  T Ask(T Stored, T NotSupported, Q Query);

  std::unique_ptr<TStringList> sources_;
  bool sourcesPending_ = false;
  HWND window_ = nullptr;
  HWND parent_ = nullptr;
  std::string manufacturer_;
  std::string productFamily_;
  std::string productName_;
  TEtwPixelType pixelType_ = ptDefault;
  TBitDepth bitDepth_ = bdDefault;
  TBDReduction bdReduction_ = bdrDefault;
  TEtwLightPath lightPath_ = lpDefault;
  TEtwOrientation orientation_ = orDefault;
  TEtwPixelFlavor pixelFlavor_ = pfDefault;
  TEtwUnits units_ = etwuDefault;
  TEtwBoolean indicators_ = etwbDefault;
  int xres_ = 0;
  int yres_ = 0;
  int16_t xferCount_ = 1;
  bool fastUI_ = true;
  std::string preferred_;
  std::unique_ptr<TTwain> engine_;
  HMODULE library_ = nullptr;
  std::unique_ptr<TBitmap> picture_;
};
