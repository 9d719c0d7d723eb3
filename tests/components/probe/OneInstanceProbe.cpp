// A small program with a single-instance guard, started twice by the tests.
#include <windows.h>

#include "framework/FormsVisual.h"
#include "components/plcnonvS.h"

int main() {
  Application->Initialize();
  Application->SetTitle("OneInstanceProbe");
  auto* form = CreateForm<TForm>(nullptr);
  form->SetCaption("OneInstanceProbe " + std::to_string(GetCurrentProcessId()));
  form->SetBounds(100, 100, 300, 200);
  auto* guard = new TPLCOneInstance(form);
  guard->SetLoading();
  guard->Loaded();  // a second start ends here
  // Like the browser, the running copy changes its title as it goes.
  Application->SetTitle("OneInstanceProbe at " + std::to_string(GetTickCount()));
  form->Show();
  Application->Run();
  return 0;
}
