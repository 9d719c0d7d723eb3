// gui-test
// The system's open and save dialogs behind TOpenDialog/TSaveDialog, driven from a second thread
// as a user would: type a name, pick a type, press a button.
#include <gtest/gtest.h>
#include <windows.h>
#include <cderr.h>

#include "framework/Dialogs.h"
#include "framework/Forms.h"
#include "support/dialog_driver.h"
#include "support/test_support.h"

using testsupport::ComboItems;
using testsupport::DialogDriver;
using testsupport::FileNameEdit;
using testsupport::kFileTypeCombo;

namespace {

// Types Name into the dialog's name field and presses OK.
void TypeAndConfirm(DialogDriver& d, const std::string& Name) {
  // A failed ASSERT leaves just this helper, not the calling test, which then fails on its own
  // checks as well.
  HWND dlg = d.WaitForDialog();
  ASSERT_TRUE(dlg);
  HWND edit = FileNameEdit(dlg);
  ASSERT_TRUE(edit);
  // SendMessage returns after the edit has taken the text, so the button is not pressed before the
  // name is in place.
  SendMessageA(edit, WM_SETTEXT, 0, LPARAM(Name.c_str()));
  DialogDriver::Press(dlg, IDOK);
}

}  // namespace

TEST(OpenDialog, ShowsFilterAndTitleAndReturnsTypedName) {
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("a.bmp"), "x");
  TOpenDialog dlg(nullptr);
  dlg.SetFilter("Bitmaps|*.bmp|All files|*.*");
  dlg.SetFilterIndex(2);
  dlg.SetInitialDir(dir.Path());
  dlg.SetTitle("Pick one");
  bool ok = false;
  std::string title;
  std::vector<std::string> types;
  int typeIndex = -1;
  // Execute blocks until the dialog closes, so the second function has to do the user's part
  // meanwhile. What it reads goes into locals that are checked after Run.
  DialogDriver::Run([&] { ok = dlg.Execute(); },
                    [&](DialogDriver& d) {
                      HWND w = d.WaitForDialog();
                      ASSERT_TRUE(w);
                      // Title and types are read before OK is pressed, because the dialog's
                      // controls vanish with it.
                      title = testsupport::WindowText(w);
                      HWND combo = GetDlgItem(w, kFileTypeCombo);
                      types = ComboItems(combo);
                      typeIndex = int(SendMessageA(combo, CB_GETCURSEL, 0, 0));
                      TypeAndConfirm(d, "a.bmp");
                    });
  EXPECT_TRUE(ok);
  EXPECT_EQ(title, "Pick one");
  EXPECT_EQ(types, (std::vector<std::string>{"Bitmaps", "All files"}));
  // The filter index counts from 1 and the combo box from 0, so filter 2 is entry 1.
  EXPECT_EQ(typeIndex, 1);
  EXPECT_TRUE(SameText(dlg.GetFileName(), dir.File("a.bmp"))) << dlg.GetFileName();
  ASSERT_EQ(dlg.GetFiles()->GetCount(), 1);
  EXPECT_EQ(dlg.GetFiles()->Get(0), dlg.GetFileName());
  EXPECT_EQ(dlg.GetFilterIndex(), 2);
}

// Several names come back as full paths in the order typed; one name alone stays one file.
TEST(OpenDialog, MultiSelectGivesEveryFileWithItsFolder) {
  testsupport::ScratchDir dir;
  // With ofFileMustExist the dialog accepts names of existing files only, so they are created
  // first.
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) testsupport::WriteFileBytes(dir.File(n), "x");
  TOpenDialog dlg(nullptr);
  dlg.SetOptions({ofHideReadOnly, ofAllowMultiSelect, ofFileMustExist});
  dlg.SetInitialDir(dir.Path());
  bool ok = false;
  DialogDriver::Run([&] { ok = dlg.Execute(); },
                    [&](DialogDriver& d) { TypeAndConfirm(d, "\"c.bmp\" \"a.bmp\""); });
  ASSERT_TRUE(ok);
  ASSERT_EQ(dlg.GetFiles()->GetCount(), 2);
  EXPECT_TRUE(SameText(dlg.GetFiles()->Get(0), dir.File("c.bmp"))) << dlg.GetFiles()->Get(0);
  EXPECT_TRUE(SameText(dlg.GetFiles()->Get(1), dir.File("a.bmp"))) << dlg.GetFiles()->Get(1);
  // With several files, the single file name is the first of the list.
  EXPECT_EQ(dlg.GetFileName(), dlg.GetFiles()->Get(0));

  // The initial name is longer than the answer "b.bmp", so a rest of it left behind in the name
  // buffer would show in the result.
  dlg.SetFileName(dir.File("a-much-longer-initial-name-than-the-answer.bmp"));
  DialogDriver::Run([&] { ok = dlg.Execute(); }, [&](DialogDriver& d) { TypeAndConfirm(d, "b.bmp"); });
  ASSERT_TRUE(ok);
  // One, not three: a new run replaces the list of the previous one.
  ASSERT_EQ(dlg.GetFiles()->GetCount(), 1);
  EXPECT_TRUE(SameText(dlg.GetFileName(), dir.File("b.bmp"))) << dlg.GetFileName();
}

TEST(OpenDialog, CancelKeepsTheProperties) {
  TOpenDialog dlg(nullptr);
  dlg.SetFileName("C:\\before.bmp");
  dlg.SetFilter("Bitmaps|*.bmp|All files|*.*");
  dlg.SetFilterIndex(1);
  // Starts as true, so that the false below must come from Execute.
  bool ok = true;
  DialogDriver::Run([&] { ok = dlg.Execute(); },
                    [&](DialogDriver& d) {
                      HWND w = d.WaitForDialog();
                      ASSERT_TRUE(w);
                      DialogDriver::Press(w, IDCANCEL);
                    });
  EXPECT_FALSE(ok);
  EXPECT_EQ(dlg.GetFileName(), "C:\\before.bmp");
  EXPECT_EQ(dlg.GetFilterIndex(), 1);
}

TEST(SaveDialog, AddsTheDefaultExtension) {
  testsupport::ScratchDir dir;
  TSaveDialog dlg(nullptr);
  dlg.SetInitialDir(dir.Path());
  // Given without a dot; the typed "pic" comes back as "pic.png". The file need not exist, as the
  // dialog returns a name and writes nothing.
  dlg.SetDefaultExt("png");
  bool ok = false;
  DialogDriver::Run([&] { ok = dlg.Execute(); }, [&](DialogDriver& d) { TypeAndConfirm(d, "pic"); });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(SameText(dlg.GetFileName(), dir.File("pic.png"))) << dlg.GetFileName();
}

// A dialog the system refuses to show is an error, not a Cancel.
TEST(OpenDialog, RefusedDialogRaises) {
  struct TBrokenDialog : TOpenDialog {
    using TOpenDialog::TOpenDialog;
    bool TaskModalDialog(TOpenFileNameFunc Func, OPENFILENAMEA& Data) override {
      // A wrong structure size makes Windows refuse the call before a window appears, so no driver
      // is needed. The system function returns zero for this as it does for Cancel; the extended
      // error code tells them apart.
      Data.lStructSize = 3;
      return TOpenDialog::TaskModalDialog(Func, Data);
    }
  };
  TBrokenDialog dlg(nullptr);
  try {
    dlg.Execute();
    // Reached only when Execute returns normally, which would mean the refusal was taken for a
    // Cancel.
    ADD_FAILURE() << "no exception";
  } catch (const ECommonDialogError& e) {
    EXPECT_EQ(e.ErrorCode, DWORD(CDERR_STRUCTSIZE));
    EXPECT_NE(e.Message.find("0x0001"), std::string::npos) << e.Message;
  }
}

TEST(ShowMessage, ShowsTheTextUnderTheApplicationTitle) {
  Application->SetTitle("Dialog Tests");
  std::string caption, text;
  DialogDriver::Run([] { ShowMessage("Hello there"); },
                    [&](DialogDriver& d) {
                      HWND w = d.WaitForDialog();
                      ASSERT_TRUE(w);
                      caption = testsupport::WindowText(w);
                      // The message text is a child control of the box with the id 0xFFFF.
                      text = testsupport::WindowText(GetDlgItem(w, 0xFFFF));
                      DialogDriver::Press(w, IDOK);
                    });
  EXPECT_EQ(caption, "Dialog Tests");
  EXPECT_EQ(text, "Hello there");
}
