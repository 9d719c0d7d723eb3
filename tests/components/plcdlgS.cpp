// gui-test
// The about box: built, shown modally and closed by a timer; the layout of its column with
// and without the optional lines; the extended icon; the custom button.
#include "components/plcdlgS.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "components/plcstdcS.h"
#include "framework/ExtCtrls.h"
#include "framework/ExtCtrlsVisual.h"
#include "framework/Forms.h"
#include "framework/FormsVisual.h"
#include "framework/StdCtrls.h"
#include "support/dialog_driver.h"
#include "support/test_support.h"

namespace {

// Runs the box; Inspect sees the built form, then a timer closes it.
struct AboutRun {
  TPLCAboutDlg Dlg{nullptr};
  bool Closed = false;
  std::function<void(TCustomForm*)> WhileShown;  // runs just before the timer closes the box
  AboutRun() {
    // This setting belongs to the application object, not to the dialog, and stays at 0 for later
    // tests.
    PLCApplication->DlgEffectDelay = 0;  // the effect, shortened
    Dlg.SetEffect(deExplodeExt);
  }
  // Execute blocks in its modal loop, so everything is arranged beforehand: OnCustomize receives
  // the built form, lets Inspect check it and starts the timer, whose handler runs inside the loop
  // and ends it. The handlers refer to this call's locals, so each Run installs new ones.
  void Run(const std::function<void(TCustomForm*)>& Inspect) {
    TTimer closer(nullptr);
    // Stays off until the form exists, since the handler needs it.
    closer.SetEnabled(false);
    Dlg.OnCustomize = [&](TObject*, TCustomForm* Form) {
      Inspect(Form);
      closer.SetInterval(200);
      // Form is captured by value because it is a parameter of the outer handler, which has
      // returned by the time the timer fires.
      closer.OnTimer = [&, Form](TObject*) {
        // Stops the timer first, so the checks run only once even if closing takes longer than one
        // interval.
        closer.SetEnabled(false);
        // As shown: the window's real client area ends 6 pixels below OK, with no scroll bars.
        RECT client;
        GetClientRect(Form->GetHandle(), &client);
        auto* ok = dynamic_cast<TControl*>(Form->FindComponent("OkButton"));
        EXPECT_EQ(client.bottom, ok->GetTop() + ok->GetHeight() + 6);
        EXPECT_EQ(client.right, ok->GetLeft() + ok->GetWidth() + 6);
        EXPECT_EQ(0, GetWindowLongA(Form->GetHandle(), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
        if (WhileShown) WhileShown(Form);
        Closed = true;
        // Ends the modal loop; with mrOk Execute answers true.
        Form->SetModalResult(mrOk);
      };
      closer.SetEnabled(true);
    };
    EXPECT_TRUE(Dlg.Execute());
    EXPECT_TRUE(Closed);
  }
};

// Gives null when the name is unknown or the component is no control.
TControl* Find(TCustomForm* F, const char* Name) { return dynamic_cast<TControl*>(F->FindComponent(Name)); }
// The first row below the control, so the gap to the next one is that control's top minus this
// value.
int Bottom(TControl* C) { return C->GetTop() + C->GetHeight(); }

}  // namespace

TEST(PLCAboutDlg, ColumnKeepsTheSpacingOfMissingLines) {
  int fullCopyrightTop = 0, sparseCopyrightTop = 0;
  {
    AboutRun r;
    r.Dlg.SetAppname("Pelmora");
    r.Dlg.SetVersion("Version 4.2");
    r.Dlg.SetDescription("Pelmora: the best way to view images using Windows.");
    r.Dlg.SetCopyright("Copyright the maker");
    r.Dlg.SetJump("http://example.org/");
    r.Run([&](TCustomForm* f) {
      TControl* version = Find(f, "VersionLabel");
      TControl* description = Find(f, "DescriptionLabel");
      TControl* copyright = Find(f, "CopyrightLabel");
      TControl* link = Find(f, "LinkLabel");
      EXPECT_EQ(Bottom(version) + 4, description->GetTop());
      EXPECT_EQ(Bottom(description) + 24, copyright->GetTop());
      EXPECT_EQ(Bottom(copyright) + 1, link->GetTop());
      EXPECT_EQ(Bottom(link) + 6, Find(f, "Bevel")->GetTop());
      EXPECT_TRUE(link->GetVisible());
      fullCopyrightTop = copyright->GetTop();
    });
  }
  {
    // A new dialog, so that no text of the first one remains.
    AboutRun r;
    r.Dlg.SetAppname("Pelmora");
    r.Dlg.SetVersion("Version 4.2");
    r.Dlg.SetCopyright("Copyright the maker");
    r.Run([&](TCustomForm* f) {
      TControl* version = Find(f, "VersionLabel");
      TControl* copyright = Find(f, "CopyrightLabel");
      // The missing description has no height, but the gaps on both sides of it stay: 4 above and
      // 24 below make 28.
      EXPECT_EQ(Bottom(version) + 4 + 24, copyright->GetTop());
      // The hidden link is treated alike: the gap of 1 before it and of 6 after it add up to 7.
      EXPECT_EQ(Bottom(copyright) + 1 + 6, Find(f, "Bevel")->GetTop());
      EXPECT_FALSE(Find(f, "LinkLabel")->GetVisible());
      sparseCopyrightTop = copyright->GetTop();
    });
  }
  EXPECT_LT(sparseCopyrightTop, fullCopyrightTop);
}

TEST(PLCAboutDlg, ExtendedIconIsDoubledOnACard) {
  AboutRun r;
  r.Dlg.SetIcon(LoadIconA(nullptr, IDI_APPLICATION));
  r.Dlg.SetVersion("Version 4.2");
  const int iw = GetSystemMetrics(SM_CXICON), ih = GetSystemMetrics(SM_CYICON);
  r.Run([&](TCustomForm* f) {
    auto* image = dynamic_cast<TImage*>(Find(f, "IconImage"));
    // A failed ASSERT leaves only this lambda. Run still starts the timer afterwards, so the box
    // gets closed.
    ASSERT_TRUE(image);
    // With icons of 32 pixels this gives 2 * 32 + 8 = 72 each way.
    const int w = 2 * iw + 8, h = 2 * ih + 8;
    EXPECT_EQ(w, image->GetWidth());
    EXPECT_EQ(h, image->GetHeight());
    EXPECT_EQ(image->GetLeft() + image->GetWidth() + 8, Find(f, "AppNameLabel")->GetLeft());
    // The version starts below the picture; only the application name stands beside it.
    EXPECT_GE(Find(f, "VersionLabel")->GetTop(), Bottom(image));
    // The card: black frame, grey shadow from offset 6 along the right and bottom, face above it.
    TCanvas* c = image->GetPicture()->GetBitmap()->GetCanvas();
    // clBtnFace is a symbolic system colour while GetPixels returns real ones, so it must be
    // resolved before comparing.
    const TColor face = TColor(ColorToRGB(clBtnFace));
    EXPECT_EQ(clBlack, c->GetPixels(0, 0));
    // At 72 pixels the frame's far corner is (66, 66) and the shadow fills the 5 columns and rows
    // beyond it. It starts at offset 6, so (69, 6) is grey and (69, 5) still has the face colour.
    EXPECT_EQ(clBlack, c->GetPixels(w - 6, h - 6));
    EXPECT_EQ(TColor(0x808080), c->GetPixels(w - 1, h - 1));
    EXPECT_EQ(TColor(0x808080), c->GetPixels(w - 3, 6));
    EXPECT_EQ(TColor(0x808080), c->GetPixels(6, h - 3));
    EXPECT_EQ(face, c->GetPixels(w - 3, 5));
    EXPECT_EQ(face, c->GetPixels(5, h - 3));
  });
}

TEST(PLCAboutDlg, TitleButtonsAndDefaults) {
  Application->SetTitle("Pelmora");
  PLCApplication->Version = "4.2";
  AboutRun r;
  // The name and version are not set on the dialog; they come from the two application objects
  // filled above.
  r.Dlg.SetUseDefault(true);
  r.Dlg.SetIconStyle(isNone);
  r.Dlg.SetCustomButton("&Register");
  int customClicks = 0;
  r.Dlg.OnCustomClick = [&](TObject*) { ++customClicks; };
  EXPECT_EQ("Version 4.2", r.Dlg.VersionText());
  EXPECT_EQ("Pelmora", r.Dlg.AppNameText());
  r.Run([&](TCustomForm* f) {
    EXPECT_EQ("Info Pelmora...", f->GetCaption());
    EXPECT_EQ(340, f->GetWidth());
    auto* ok = dynamic_cast<TButton*>(Find(f, "OkButton"));
    auto* custom = dynamic_cast<TButton*>(Find(f, "CustomButton"));
    ASSERT_TRUE(ok && custom);
    EXPECT_TRUE(ok->GetDefault());
    EXPECT_TRUE(ok->GetCancel());
    EXPECT_TRUE(custom->GetVisible());
    EXPECT_EQ("&Register", custom->GetCaption());
    // OK sits 6 pixels from the right edge, and the custom button ends 6 pixels to the left of OK.
    EXPECT_EQ(f->GetClientWidth() - 6, ok->GetLeft() + ok->GetWidth());
    EXPECT_EQ(ok->GetLeft() - 6, custom->GetLeft() + custom->GetWidth());
    EXPECT_EQ(f->GetClientHeight(), Bottom(ok) + 6);
    // Without an icon the text column starts at the left margin.
    EXPECT_EQ(10, Find(f, "AppNameLabel")->GetLeft());
    // The click happens during OnCustomize, before the timer is started, and must reach the
    // dialog's handler exactly once.
    custom->Click();
  });
  EXPECT_EQ(1, customClicks);
  r.Dlg.SetCaptionTitle("About Pelmora");
  // A title set explicitly replaces the default "Info ..." caption when the same dialog is run
  // again.
  r.Run([&](TCustomForm* f) { EXPECT_EQ("About Pelmora", f->GetCaption()); });
}

TEST(PLCAboutDlg, StandardStyleIsTheShellsAboutBox) {
  TPLCAboutDlg dlg(nullptr);
  dlg.SetStyle(bsStandard);
  dlg.SetAppname("Pelmora");
  dlg.SetCaptionTitle("About the viewer");
  dlg.SetCopyright("Made by the Pelmora makers");
  bool shown = false;
  std::string title, texts;
  // This style shows a system dialog that has no form to customize, so a driver waits for the
  // window and presses OK while Execute blocks.
  testsupport::DialogDriver::Run([&] { shown = dlg.Execute(); },
                                 [&](testsupport::DialogDriver& d) {
                                   HWND box = d.WaitForDialog();
                                   ASSERT_NE(box, nullptr);
                                   title = testsupport::WindowText(box);
                                   // The separator keeps the texts of two neighbouring windows
                                   // from forming a match together.
                                   for (HWND w : testsupport::Descendants(box)) texts += testsupport::WindowText(w) + "|";
                                   testsupport::DialogDriver::Press(box, IDOK);
                                 });
  EXPECT_TRUE(shown);
  // The caption may turn up in the title bar or in one of the inner texts, so both are searched.
  EXPECT_NE((title + texts).find("About the viewer"), std::string::npos) << title << " / " << texts;
  EXPECT_NE(texts.find("Made by the Pelmora makers"), std::string::npos) << texts;
}

TEST(PLCAboutDlg, CaptionFillSwitchesTheStylerOn) {
  for (bool fill : {false, true}) {
    SCOPED_TRACE(fill);
    AboutRun r;
    r.Dlg.SetCaptionFill(fill);
    r.Dlg.SetColors(16);
    TPLCFormStyler* styler = nullptr;
    TPLCBack* back = nullptr;
    // Runs just before closing, when the helpers have had the time to attach themselves to the
    // visible form.
    r.WhileShown = [&](TCustomForm* f) {
      for (int i = 0; i < f->GetComponentCount(); ++i) {
        if (auto* s = dynamic_cast<TPLCFormStyler*>(f->GetComponent(i))) styler = s;
        if (auto* b = dynamic_cast<TPLCBack*>(f->GetComponent(i))) back = b;
      }
      ASSERT_TRUE(styler && back);
      EXPECT_EQ(fill, styler->GetEnabled());
      EXPECT_EQ(fill, styler->GetHooked());
      if (fill) {
        EXPECT_EQ(16, styler->GetColors());
        EXPECT_TRUE(styler->Options.Contains(fsCheckSystemGradient));
      }
      EXPECT_FALSE(back->GetEnabled());  // no picture list given
    };
    r.Run([](TCustomForm*) {});
    // The form is gone by now, so the pointer is only compared and never followed. It shows that
    // the search above really ran.
    EXPECT_NE(nullptr, styler);
  }
}

TEST(PLCAboutDlg, APictureListGivesTheBoxItsBackground) {
  // Declared before the dialog and therefore destroyed after it, so the dialog never refers to a
  // freed list.
  TPLCBitmapList list(nullptr);
  for (int i = 0; i < 2; ++i) {
    auto* item = static_cast<TPLCBitmapListItem*>(list.Add());
    item->GetBitmap()->SetPixelFormat(pf24bit);
    item->GetBitmap()->SetSize(2, 2);
  }
  AboutRun r;
  r.Dlg.SetImageList(&list);
  // Index 1 rather than 0, so that an index lost on the way to the background would be noticed.
  r.Dlg.Images().SetImageIndex(1);
  bool checked = false;
  r.WhileShown = [&](TCustomForm* f) {
    for (int i = 0; i < f->GetComponentCount(); ++i)
      if (auto* back = dynamic_cast<TPLCBack*>(f->GetComponent(i))) {
        checked = true;
        EXPECT_TRUE(back->GetEnabled());
        EXPECT_TRUE(back->GetHooked());
        EXPECT_EQ(&list, back->GetImageList());
        EXPECT_EQ(1, back->Images().GetImageIndex());
      }
  };
  r.Run([](TCustomForm*) {});
  // Without this the test would pass even if the form had no background component at all.
  EXPECT_TRUE(checked);
}
