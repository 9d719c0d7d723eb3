#include "components/plcdlgS.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>

#include "components/plcformA.h"
#include "components/plcnwgui.h"
#include "components/plcstdcS.h"
#include "components/plcsysin.h"
#include "framework/ExtCtrls.h"
#include "framework/ExtCtrlsVisual.h"
#include "framework/Forms.h"
#include "framework/FormsVisual.h"
#include "framework/Icon.h"
#include "framework/StdCtrls.h"
#include "framework/SysUtils.h"

// ---- TPLCBaseDialog ----

TPLCBaseDialog::TPLCBaseDialog(TComponent* AOwner)
    : TPLCContainerComponent(AOwner), FHints(std::make_unique<TStringList>()) {}

TPLCBaseDialog::~TPLCBaseDialog() = default;

// ---- TPLCAboutDlg ----

TPLCAboutDlg::TPLCAboutDlg(TComponent* AOwner) : TPLCBaseDialog(AOwner) {}

TPLCAboutDlg::~TPLCAboutDlg() = default;

namespace {
// True for an empty text as well as for one of blanks and line breaks only, since no other
// character is found.
bool Blank(const std::string& S) { return S.find_first_not_of(" \t\r\n") == std::string::npos; }
}  // namespace

std::string TPLCAboutDlg::AppNameText() const {
  return Blank(FAppname) ? Application->GetTitle() : FAppname;
}

std::string TPLCAboutDlg::CopyrightText() const {
  if (FUseDefault && Blank(FCopyright))
    return AnsiFromWindows1252("\r\nCopyright \xA9 ") + PLCApplication->Company + ". All rights reserved.";
  return FCopyright;
}

std::string TPLCAboutDlg::VersionText() const {
  if (FUseDefault && Blank(FVersion)) return "Version " + PLCApplication->Version;
  return FVersion;
}

// The application's icon and the system icon are borrowed handles, so callers must not destroy the
// result.
HICON TPLCAboutDlg::IconToShow() const {
  if (FIcon) return FIcon;
  if (HICON i = Application->GetIcon()) return i;
  return LoadIconA(nullptr, IDI_APPLICATION);
}

bool TPLCAboutDlg::ExecuteFor(TCustomForm* Parent) {
  if (FStyle == bsStandard) {
    std::string title = AppNameText();
    // ShellAbout splits its title at "#": the first part goes to the title bar, the second into
    // the box's first text line. "Editor" with the caption "Info" becomes "Editor#Info".
    if (!GetCaptionTitle().empty()) title += "#" + GetCaptionTitle();
    return ShellAboutA(Parent ? Parent->GetHandle() : nullptr, title.c_str(), CopyrightText().c_str(),
                       IconToShow()) != 0;
  }
  return ShowPLCBox(Parent);
}

namespace {

// The about box's form and the running layout of its text column.
struct TAboutLayout {
  TForm* Form;
  int X = 0, Y = 0, W = 0;

  TPLCSimpleLabel* NewLabel() {
    auto* l = new TPLCSimpleLabel(Form);
    l->SetParent(Form);
    l->SetMultiLine(true);
    // An "&" in a name or company is shown as it is instead of underlining the next letter.
    l->SetShowAccelChar(false);
    l->SetTransparent(true);
    return l;
  }
  // An empty text leaves the label as it is; otherwise it takes the text and the column's
  // bounds, and the column moves down by its height and Gap.
  bool Place(TPLCSimpleLabel* L, const std::string& Text, int Gap) {
    if (Text.empty()) return false;
    const int cw = Form->GetClientWidth();
    // Keeps 6 pixels free at the right when the column would pass the client area: with a client
    // width of 434, X 60 and W 400, the width is 434 - 6 - 60 = 368.
    const int w = X + W > cw ? cw - 6 - X : W;
    // The width is set before the text, so a label that sizes itself to its text starts from the
    // column's width. The second call reads the height again and restores that width.
    L->SetBounds(X, Y, w, L->GetHeight());
    L->SetCaption(Text);
    L->SetBounds(X, Y, w, L->GetHeight());
    // With a Gap of 0 Y stays put, even though the label has a height; the two info columns use
    // this to share a row.
    if (Gap != 0) Y += L->GetHeight() + Gap;
    return true;
  }
};

// The icon drawn doubled on a raised card with a grey shadow along the bottom and right.
void DrawExtendedIcon(TBitmap* Target, HICON Icon) {
  TIcon measured;  // measures a copy: the caller keeps its icon
  // TIcon destroys the handle it holds, which would take the caller's icon away without the copy.
  measured.SetHandle(CopyIcon(Icon));
  const int iw = measured.GetWidth() > 0 ? measured.GetWidth() : 32;
  const int ih = measured.GetHeight() > 0 ? measured.GetHeight() : 32;
  TBitmap icon;
  PLCIconToBitmap(&icon, Icon, iw, ih, clBtnFace);
  // For a 32 by 32 icon the bitmap is 72 by 72. The shadow strips start at 66 and are shifted by
  // 6, the icon fills 1 to 65, and the frame, drawn last, puts its right and bottom edges at 66
  // over the shadow.
  const int W = 2 * iw + 8, H = 2 * ih + 8;
  Target->SetPixelFormat(pf24bit);
  Target->SetSize(W, H);
  TCanvas* c = Target->GetCanvas();
  c->GetBrush()->SetColor(clBtnFace);
  c->FillRect(RECT{0, 0, W, H});
  c->GetBrush()->SetColor(0x808080);
  c->FillRect(RECT{6, H - 6, W, H});
  c->FillRect(RECT{W - 6, 6, W, H});
  c->StretchDraw(RECT{1, 1, W - 6, H - 6}, &icon);
  c->GetBrush()->SetColor(clBlack);
  c->FrameRect(RECT{0, 0, W - 5, H - 5});
}

}  // namespace

bool TPLCAboutDlg::ShowPLCBox(TCustomForm* Parent) {
  // The unique_ptr frees the form on every way out, exceptions included, and the controls go with
  // it because the form owns them.
  std::unique_ptr<TForm> form(new TForm(Application));
  TForm* f = form.get();
  f->SetBorderStyle(bsDialog);
  f->GetFont()->SetColor(clWindowText);
  f->GetFont()->SetName("MS Sans Serif");
  f->GetFont()->SetHeight(-11);
  f->SetPosition(poDefault);
  const int ppi = 96;
  f->SetWidth(int(std::lround(ppi / 96.0 * 440)));
  // The layout works in client coordinates: the dialog frame must exist first, and no scroll
  // bar may take space while the column grows past the form's first height.
  f->SetAutoScroll(false);
  f->HandleNeeded();

  auto* image = new TImage(f);
  image->SetParent(f);
  image->SetBounds(15, 7, 32, 32);
  image->SetStretch(true);
  auto* ok = new TButton(f);
  ok->SetParent(f);
  ok->SetBounds(0, 0, 75, 25);
  ok->SetModalResult(mrOk);
  ok->SetCaption("OK");
  ok->SetDefault(true);
  // Being both default and cancel button, OK answers Enter as well as Esc.
  ok->SetCancel(true);
  ok->SetTabOrder(0);
  auto* custom = new TButton(f);
  custom->SetParent(f);
  custom->SetBounds(0, 0, 75, 25);
  custom->SetTabOrder(1);
  custom->SetVisible(false);
  auto* bevel = new TBevel(f);
  bevel->SetParent(f);
  bevel->SetShape(bsTopLine);
  // Caption fill and background picture, switched on below when asked for.
  auto* styler = new TPLCFormStyler(f);
  styler->SetEnabled(false);
  styler->Options = {fsAdjustRect, fsUseDefaultFont, fsUseFormCaption};
  auto* back = new TPLCBack(f);
  back->SetEnabled(false);

  TAboutLayout lay{f};
  TPLCSimpleLabel* name = lay.NewLabel();
  // The component names let an OnCustomize handler find the controls on the form it receives.
  name->SetName("AppNameLabel");
  name->GetFont()->SetName("Arial");
  name->GetFont()->SetStyle({fsBold});
  name->GetFont()->SetSize(FAppNameSize);
  name->GetFont3D()->SetStyle(tdSunken);
  TPLCSimpleLabel* version = lay.NewLabel();
  version->SetName("VersionLabel");
  version->GetFont()->SetStyle({fsBold});
  TPLCSimpleLabel* description = lay.NewLabel();
  description->SetName("DescriptionLabel");
  TPLCSimpleLabel* copyright = lay.NewLabel();
  copyright->SetName("CopyrightLabel");
  TPLCSimpleLabel* infoLeft = lay.NewLabel();
  infoLeft->SetName("InfoLeftLabel");
  TPLCSimpleLabel* infoRight = lay.NewLabel();
  infoRight->SetName("InfoRightLabel");
  TPLCSimpleLabel* link = lay.NewLabel();
  link->SetName("LinkLabel");
  link->GetFont()->SetColor(clBlue);
  link->GetFont()->SetStyle({fsUnderline});
  link->SetJumpMode(jmInternet);
  image->SetName("IconImage");
  bevel->SetName("Bevel");
  ok->SetName("OkButton");
  custom->SetName("CustomButton");

  // The icon and the text column.
  const HICON icon = IconToShow();
  const std::string appName = AppNameText();
  switch (FIconStyle) {
    case isNone:
      // The form's width must be set before lay.W is taken from the client width.
      f->SetWidth(340);
      image->SetVisible(false);
      lay.X = 10, lay.Y = 12, lay.W = f->GetClientWidth() - 20;
      lay.Place(name, appName, 10);
      // The next text starts at 60 or lower: a name 20 high ends at 12 + 20 + 10 = 42 and is
      // raised to 60, a taller one pushes the column down.
      lay.Y = std::max(lay.Y, 60);
      break;
    case isStandard: {
      image->SetLeft(13);
      TBitmap b;
      PLCIconToBitmap(&b, icon, 32, 32, clBtnFace);
      image->GetPicture()->SetGraphic(&b);
      f->SetWidth(f->GetWidth() - 30);
      lay.X = 60, lay.Y = 12, lay.W = f->GetClientWidth() - 70;
      lay.Place(name, appName, 10);
      lay.Y = std::max(lay.Y, 66);
      break;
    }
    case isExtended: {
      TBitmap b;
      DrawExtendedIcon(&b, icon);
      image->GetPicture()->SetGraphic(&b);
      image->SetBounds(15, 7, b.GetWidth(), b.GetHeight());
      // With a 32 by 32 icon the picture is 72 wide, so the text starts at 15 + 72 + 8 = 95.
      lay.X = image->GetLeft() + image->GetWidth() + 8, lay.Y = 24;
      lay.W = f->GetClientWidth() - lay.X - 6;
      lay.Place(name, appName, 10);
      lay.Y = std::max(lay.Y, image->GetTop() + image->GetHeight());
      break;
    }
  }
  lay.Place(version, VersionText(), 4);
  if (!lay.Place(description, Blank(FDescription) ? std::string() : FDescription, 24)) lay.Y += 24;
  lay.Place(copyright, CopyrightText(), 1);
  if (Blank(FJump)) {
    link->SetVisible(false);
    lay.Y += 6;
  } else {
    link->SetJump(FJump);
    lay.Place(link, FJump, 6);
  }
  bevel->SetBounds(lay.X, lay.Y, lay.W, 2);
  lay.Y += 9;

  // Memory and platform.
  std::string left, right;
  const int memKB = PLCMemoryKB(mfPhysTotal);
  if (PLCIsWinNT()) {
    left = "Available Memory:\rPlatform, CPU:";
    right = FmtStr("%d KB\r%dx %s", memKB, PLCGetProcessorCount(),
                   (PLCGetProcessorName() + " or compatible").c_str());
  } else {
    left = "Available Memory:\rSystem Resources:";
    right = FmtStr("%d KB\r%d%% %s", memKB, PLCGetFreeResources(0), "free");
  }
  const int colW = std::min(int(std::lround(ppi / 96.0 * 150)), f->GetClientWidth() - 6 - lay.X);
  // Works on a copy, so placing the two labels leaves lay.Y alone. The right column starts where
  // the left label actually ends, and lay.Y then moves past the taller of the two.
  TAboutLayout col = lay;
  col.W = colW;
  col.Place(infoLeft, left, 0);
  col.X = infoLeft->GetLeft() + infoLeft->GetWidth();
  col.W = std::min(colW, f->GetClientWidth() - 6 - col.X);
  col.Place(infoRight, right, 0);
  lay.Y += std::max(infoLeft->GetHeight(), infoRight->GetHeight()) + 24;

  // Buttons are lined up from the right: with a client width of 434, OK is at 434 - 75 - 6 = 353
  // and the custom button at 353 - 6 - 75 = 272.
  ok->SetBounds(f->GetClientWidth() - ok->GetWidth() - 6, lay.Y, ok->GetWidth(), ok->GetHeight());
  custom->SetBounds(ok->GetLeft() - 6 - custom->GetWidth(), lay.Y, custom->GetWidth(), custom->GetHeight());
  // Hints go by position: OK, custom button, icon. A shorter list leaves the rest without one.
  if (GetShowHints() && GetHints()->GetCount() > 0) {
    f->SetShowHint(true);
    ok->SetHint(GetHints()->Get(0));
    if (GetHints()->GetCount() > 1) custom->SetHint(GetHints()->Get(1));
    if (GetHints()->GetCount() > 2) image->SetHint(GetHints()->Get(2));
  }
  f->SetClientHeight(ok->GetTop() + ok->GetHeight() + 6);

  f->SetCaption(!GetCaptionTitle().empty() ? GetCaptionTitle()
                                            : "Info " + Application->GetTitle() + "...");
  if (!GetCustomButton().empty()) {
    custom->SetCaption(GetCustomButton());
    // The button has no modal result, so a click runs the handler without closing the box by
    // itself.
    custom->OnClick = OnCustomClick;
    custom->SetVisible(true);
  }
  f->SetActiveControl(ok);
  f->AfterConstruction();
  // Called after the layout but before centring, so a size changed by the handler is still
  // centred. The caption fill and background below are set later and override its changes to them.
  if (OnCustomize) OnCustomize(this, f);
  if (Parent)
    PLCShowCenteredOn(Parent, f, false);
  else
    PLCCenterOnScreen(f);
  if (GetEffect() == deExplode) PLCExplode(f);
  else if (GetEffect() == deExplodeExt) PLCExplodeExt(f);
  if (GetCaptionFill()) {
    // Colours and options are set before enabling, so the styler starts with its final values; the
    // background below follows the same order.
    styler->SetColors(GetColors());
    styler->Options.Include(fsCheckSystemGradient);
    styler->SetEnabled(true);
  }
  if (GetImageList()) {
    back->SetImageList(GetImageList());
    back->Images().SetListIndex(Images().GetListIndex());
    back->Images().SetImageIndex(Images().GetImageIndex());
    back->SetEnabled(true);
  }
  f->ShowModal();
  return true;
}
