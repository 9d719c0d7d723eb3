// Shared set-up of the viewer's in-process tests: the libraries and the forms start once, on a
// scratch registry key and semaphore; message boxes and exception displays are recorded, never
// shown.
#include <gtest/gtest.h>

#include "ViewerTest.h"
#include "components/FormHelpers.h"
#include "framework/Registry.h"
#include "gif/QuietGIFLibrary.h"
#include "viewer/Assoc.h"
#include "viewer/QualityU.h"

namespace viewertest {

std::vector<std::string> Boxes;
std::deque<int> Answers;
std::vector<std::string> Errors;

void DeleteScratchKey() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.DeleteKey("\\" + ViewerRegistryKey);
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  user.DeleteKey("\\Software\\" + ViewerSemaphoreName);
}

}  // namespace viewertest

namespace {

class ViewerEnvironment : public testing::Environment {
public:
  void SetUp() override {
    StartQuietGIFLibrary();
    ViewerRegistryKey = "SOFTWARE\\PelmoraTest" + std::to_string(GetCurrentProcessId()) + "\\";
    ViewerSemaphoreName = "PelmoraTest" + std::to_string(GetCurrentProcessId());
    // The quality and association forms keep their values inside the scratch keys.
    QualityKeyPath = ViewerRegistryKey + "Quality";
    AssocKeyPath = "Software\\" + ViewerSemaphoreName + "\\Folvane";
    // The window placement goes below the title, in a key of this test program's own.
    Application->SetTitle(ViewerSemaphoreName);
    viewertest::DeleteScratchKey();
    if (viewertest::BeforeForms) viewertest::BeforeForms();
    ProgramMessageBoxFunc = [](const std::string& Text, const std::string& Caption, UINT) {
      viewertest::Boxes.push_back(Text);
      if (viewertest::Answers.empty()) {
        ADD_FAILURE() << "unexpected message box: " << Caption << ": " << Text;
        return IDCANCEL;
      }
      int a = viewertest::Answers.front();
      viewertest::Answers.pop_front();
      return a;
    };
    Application->OnException = [](TObject*, const Exception& E) { viewertest::Errors.push_back(E.Message); };
    CreateViewerForms();
    // The test program's own arguments are no file to open: their message is answered.
    auto boxes = ProgramMessageBoxFunc;
    ProgramMessageBoxFunc = [](const std::string&, const std::string&, UINT) { return IDOK; };
    FrameForm->Show();
    FrameForm->OpenCommandLine();
    ProgramMessageBoxFunc = boxes;
    // The test program's own arguments are no file to open.
    viewertest::CloseAllDocuments();
  }
  void TearDown() override {
    viewertest::CloseAllDocuments();
    viewertest::DeleteScratchKey();
    EndGIFLibrary();
  }
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ViewerEnvironment);

}  // namespace
