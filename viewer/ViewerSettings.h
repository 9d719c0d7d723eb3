// What the viewer's windows share: its registry key and values, the recent-file list, the message
// boxes they show and the temporary bitmap files of the document windows.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The viewer's key under HKEY_LOCAL_MACHINE, with its trailing backslash. Fixed before the main
// window is made and never derived from a window caption (tests point it at a scratch key).
extern std::string ViewerRegistryKey;
// Name of the semaphore that marks a running viewer ("Pelmora"; tests take another).
extern std::string ViewerSemaphoreName;

// Values of the viewer's key (the key is opened with create; a missing string reads as empty).
std::string ReadViewerString(const std::string& Name);
void WriteViewerString(const std::string& Name, const std::string& Value);
// A missing or unreadable integer gives Default.
int ReadViewerInteger(const std::string& Name, int Default);
void WriteViewerInteger(const std::string& Name, int Value);
// Whether the value exists and holds an integer.
bool ViewerIntegerExists(const std::string& Name);

// The recent files last1..last5, newest first; empty strings are empty slots.
constexpr int MRUCount = 5;
std::vector<std::string> ReadMRU();
void WriteMRU(const std::vector<std::string>& List);
// Name moves (or goes) to the front, the others keep their order, the list keeps five entries.
// The comparison is exact.
std::vector<std::string> MergeMRU(std::vector<std::string> List, const std::string& Name);

// Every message box of the viewer goes through this hook, so a test can answer it.
using TViewerMessageBoxFunc = std::function<int(const std::string& Text, const std::string& Caption, UINT Flags)>;
extern TViewerMessageBoxFunc ViewerMessageBoxFunc;
int ViewerMessageBox(const std::string& Text, const std::string& Caption, UINT Flags);

// Reserves the first free "pelmortmp<N>.bmp" (N = 1..256) in Folder by creating it empty, so two
// windows (or two viewers) never share one; empty when all 256 are taken.
std::string ReserveTempBitmapFile(const std::string& Folder);

// Whether the reader list has a reader for the file's real extension.
bool HasReaderForFile(const std::string& FileName);
// Whether the writer list has a writer for it (PCX and RLE files have none).
bool HasWriterForFile(const std::string& FileName);

// The folder of the viewer's own files (the wallpaper bitmap), with a trailing backslash;
// created on first use.
std::string ViewerDataFolder();

class TComponent;
class TMenuItem;
class TPLCAboutDlg;
class TIniOut;
enum class TRegRoots;
// The about box of both programs, owned by Owner: the product's texts under AppName.
TPLCAboutDlg* NewAboutBox(TComponent* Owner, const std::string& AppName);
// A form's registry binding "IniOut1", owned by the form, with its binding lines below Root.
TIniOut* NewIniOut(TComponent* Form, TRegRoots Root, const std::vector<std::string>& Bindings);
// A menu entry owned by Owner and added under Parent ("-" makes a separator).
TMenuItem* NewMenuItem(TComponent* Owner, TMenuItem* Parent, const std::string& Name, const std::string& Caption,
                       uint16_t ShortCut = 0, const std::string& Hint = std::string(),
                       std::function<void(class TObject*)> OnClick = nullptr);

class TCustomForm;
// Gives a form with a dialog border its client size before its window exists (until then the
// framework counts the whole window as client area, and the controls would end up under the
// frame).
void SetDialogClientSize(TCustomForm* Form, int Width, int Height);

// A control of the dialogs: made with Owner, placed on Parent at the given bounds with Caption.
template <class T>
T* PlaceControl(TComponent* Owner, class TWinControl* Parent, int Left, int Top, int Width, int Height,
                const std::string& Caption) {
  auto* c = new T(Owner);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  c->SetCaption(Caption);
  return c;
}
