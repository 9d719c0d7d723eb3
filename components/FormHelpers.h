// Helpers that build the forms of both programs: menu entries, placed controls, dialog sizes, the
// about box and the registry binding, and the message boxes the programs show.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Every message box of the programs goes through this hook, so a test can answer it.
using TProgramMessageBoxFunc = std::function<int(const std::string& Text, const std::string& Caption, UINT Flags)>;
extern TProgramMessageBoxFunc ProgramMessageBoxFunc;
int ProgramMessageBox(const std::string& Text, const std::string& Caption, UINT Flags);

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
