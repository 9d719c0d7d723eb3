// Shared set-up of the viewer's in-process tests: the libraries and the forms start once, on a
// scratch registry key and semaphore; message boxes and exception displays are recorded, never
// shown.
#include <gtest/gtest.h>

#include "ViewerTest.h"
#include "components/FormHelpers.h"
#include "framework/Registry.h"
#include "gif/GIFImage.h"
#include "gif/pggif.h"
#include "imaging/QuietLibrary.h"
#include "viewer/Assoc.h"
#include "viewer/QualityU.h"

namespace viewertest {

std::vector<std::string> Boxes;
std::deque<int> Answers;
std::vector<std::string> Errors;

#ifdef PELMOR_TWAIN_TEST_SOURCE
void InstallTwainTestSource() {
  char dir[MAX_PATH] = {};
  GetWindowsDirectoryA(dir, MAX_PATH);
  const std::string folder = std::string(dir) + (sizeof(void*) == 8 ? "\\twain_64" : "\\twain_32");
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string target = folder + "\\sane.ds";
  const std::string built = testsupport::ReadFileBytes(PELMOR_TWAIN_TEST_SOURCE);
  ASSERT_FALSE(built.empty()) << PELMOR_TWAIN_TEST_SOURCE;
  if (testsupport::ReadFileBytes(target) != built) {
    ASSERT_TRUE(CopyFileA(PELMOR_TWAIN_TEST_SOURCE, target.c_str(), FALSE));
  }
}
#endif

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
    StartQuietImagingLibrary();
    GIFImageInitialization();
    pggifInitialization();
    ViewerRegistryKey = "SOFTWARE\\PelmoraTest" + std::to_string(GetCurrentProcessId()) + "\\";
    ViewerSemaphoreName = "PelmoraTest" + std::to_string(GetCurrentProcessId());
    // The quality and association forms keep their values inside the scratch keys.
    QualityKeyPath = ViewerRegistryKey + "Quality";
    AssocKeyPath = "Software\\" + ViewerSemaphoreName + "\\Folvane";
    // The window placement goes below the title, in a key of this test program's own.
    Application->SetTitle(ViewerSemaphoreName);
    viewertest::DeleteScratchKey();
#ifdef PELMOR_TWAIN_TEST_SOURCE
    // The manager reads its sources once per process: ours must be in place before the frame
    // looks for them.
    viewertest::InstallTwainTestSource();
#endif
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
    pggifFinalization();
    GIFImageFinalization();
    PGraphicFinalization();
  }
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ViewerEnvironment);

}  // namespace
