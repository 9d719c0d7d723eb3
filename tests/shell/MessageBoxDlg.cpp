// The message box settings and their glyph and text layout: defaults, change notices, linked lists
// and the stored form of every setting.
#include <gtest/gtest.h>

#include <memory>

#include "components/IniOut.h"
#include "components/plcclass.h"
#include "components/plccont.h"
#include "framework/TypInfo.h"
#include "shell/plcmsg.h"

namespace {

// Counts the change notices of a component or persistent object.
template <class T>
int* CountChanges(T& Object) {
  // The count is owned by the lambda stored in OnChange, so the returned raw pointer stays good
  // only as long as that handler is assigned. Replacing OnChange or destroying the object frees
  // the int, so a caller must read it before then. An earlier handler of the object is displaced.
  auto counter = std::make_shared<int>(0);
  Object.OnChange = [counter](TObject*) { ++*counter; };
  return counter.get();
}

TEST(GlyphTextLayout, SettersNotifyOnChangeOnlyAndAssignCopiesAllAtOnce) {
  // The defaults are read first because the steps build on them: setting the spacing to 2 below
  // counts as no change only because 2 is what a new layout starts with.
  TPLCGlyphTextLayout a;
  EXPECT_EQ(a.GetAlignment(), agTopLeft);
  EXPECT_EQ(a.GetAlignText2Glyph(), taRight);
  EXPECT_EQ(a.GetOffsetX(), 0);
  EXPECT_EQ(a.GetOffsetY(), 0);
  EXPECT_EQ(a.GetSpacing(), 2);
  int changes = 0;
  a.OnChange = [&](TObject*) { ++changes; };
  struct Step {
    std::function<void()> Set;
    // The running total after the step, not the step's own share, so the order of the table
    // matters. Setting agCenter twice stays at 1, the offsets bring it from 2 to 4, the spacing of
    // 2 leaves it at 4 and the spacing of 0 makes it 5.
    int Changes;
  } steps[] = {
      {[&] { a.SetAlignment(agCenter); }, 1},      {[&] { a.SetAlignment(agCenter); }, 1},
      {[&] { a.SetAlignText2Glyph(taTop); }, 2},   {[&] { a.SetAlignText2Glyph(taTop); }, 2},
      {[&] { a.SetOffsetX(-3); }, 3},              {[&] { a.SetOffsetY(7); }, 4},
      {[&] { a.SetSpacing(2); }, 4},               {[&] { a.SetSpacing(0); }, 5},
  };
  for (const Step& s : steps) {
    s.Set();
    EXPECT_EQ(changes, s.Changes);
  }
  TPLCGlyphTextLayout b;
  int bChanges = 0;
  b.OnChange = [&](TObject*) { ++bChanges; };
  // All five values of b differ from a's here, so one notice shows that the copy is reported as a
  // whole. Going through the notifying setters would have given five.
  b.Assign(&a);
  EXPECT_EQ(bChanges, 1);
  EXPECT_EQ(b.GetAlignment(), agCenter);
  EXPECT_EQ(b.GetAlignText2Glyph(), taTop);
  EXPECT_EQ(b.GetOffsetX(), -3);
  EXPECT_EQ(b.GetOffsetY(), 7);
  EXPECT_EQ(b.GetSpacing(), 0);
  // Assigning an equal layout still notifies once.
  b.Assign(&a);
  EXPECT_EQ(bChanges, 2);
}

TEST(MessageBoxDlg, DefaultsAndTheApplicationKnowsTheLiveOne) {
  // The pointer is shared by the whole program, so this holds only if every box made by an earlier
  // test has been destroyed or has cleared it.
  EXPECT_EQ(PLCApplication->MessageBoxDlg, nullptr);
  {
    TPLCMessageBoxDlg box(nullptr);
    EXPECT_EQ(PLCApplication->MessageBoxDlg, &box);
    EXPECT_EQ(box.GetCaptionTitle(), "");
    EXPECT_EQ(box.GetCaptionAlignment(), taLeftJustify);
    EXPECT_FALSE(box.GetCaptionFill());
    EXPECT_EQ(box.GetDlgType(), mtCustom);
    EXPECT_EQ(box.GetButtons(), TMsgDlgButtons{mbOK});
    EXPECT_EQ(box.GetButtonTitles()->GetCount(), 0);
    EXPECT_EQ(box.GetButtonStyle(), nbsAutoDetect);
    EXPECT_EQ(box.GetHints()->GetCount(), 0);
    EXPECT_FALSE(box.GetShowHints());
    EXPECT_FALSE(box.GetCustomGlyph());
    EXPECT_EQ(box.GetCustomGlyphImageList(), nullptr);
    EXPECT_EQ(box.GetCustomGlyphListIndex(), 0);
    EXPECT_EQ(box.GetCustomGlyphImageIndex(), 0);
    EXPECT_EQ(box.GetWaveList(), nullptr);
    EXPECT_EQ(box.GetWaveIndex(), 0);
    EXPECT_FALSE(box.GetPlayWave());
    EXPECT_EQ(box.GetPosition(), bpCenter);
    EXPECT_EQ(box.GetRelatePos(), brScreen);
    // The bitwise or of the four numbers is 0 only when each of them is 0, so one check covers the
    // whole rectangle.
    EXPECT_EQ(box.GetBoxLeft() | box.GetBoxTop() | box.GetBoxWidth() | box.GetBoxHeight(), 0);
    EXPECT_EQ(box.GetColors(), 32);
    EXPECT_EQ(box.GetColor(), clBtnFace);
    EXPECT_EQ(box.GetMessageAlignment()->GetSpacing(), 2);
    EXPECT_EQ(box.GetCaptionFont3D()->GetStyle(), tdNone);
    {
      // The latest one is the program's settings while it lives.
      TPLCMessageBoxDlg other(nullptr);
      EXPECT_EQ(PLCApplication->MessageBoxDlg, &other);
    }
    // The end of the later box clears the pointer and does not hand it back to the box that is
    // still alive. The next line therefore registers that box by hand, so that its own destructor
    // can be seen to clear it.
    EXPECT_EQ(PLCApplication->MessageBoxDlg, nullptr);
    PLCApplication->MessageBoxDlg = &box;
  }
  EXPECT_EQ(PLCApplication->MessageBoxDlg, nullptr);
}

TEST(MessageBoxDlg, ChangesOfItsPartsNotifyAndPlainSettersDoNot) {
  TPLCMessageBoxDlg box(nullptr);
  int* changes = CountChanges(box);
  struct Case {
    const char* What;
    std::function<void()> Change;
    // The notices of this case alone, taken as a difference from the count before it, so cases can
    // be added or moved without renumbering the others.
    int Notices;
  } cases[] = {
      {"caption font", [&] { box.GetCaptionFont()->SetHeight(-13); }, 1},
      {"message font", [&] { box.GetMessageFont()->SetColor(clRed); }, 1},
      {"button font by assignment", [&] { TFont f; f.SetName("Arial"); box.SetButtonFont(&f); }, 1},
      {"caption 3D", [&] { box.GetCaptionFont3D()->SetStyle(tdRaised); }, 1},
      {"message 3D", [&] { box.GetMessageFont3D()->SetTracing(2); }, 1},
      {"layout", [&] { box.GetMessageAlignment()->SetOffsetX(4); }, 1},
      {"layout by assignment", [&] { TPLCGlyphTextLayout l; box.SetMessageAlignment(&l); }, 1},
      {"button titles", [&] { box.GetButtonTitles()->Add("&Again"); }, 1},
      {"hints", [&] { box.GetHints()->Add("Try once more"); }, 1},
      {"plain settings", [&] {
         // Seven setters share one case with an expected count of 0, so a notice from any of them
         // fails it.
         box.SetCaptionTitle("System Error");
         box.SetButtons({mbAbort, mbRetry});
         box.SetDlgType(mtError);
         box.SetPosition(bpTopLeft);
         box.SetBoxWidth(300);
         box.SetColors(256);
         box.SetPlayWave(true);
       }, 0},
      {"glyph index without a list", [&] { box.SetCustomGlyphImageIndex(3); }, 0},
      {"wave index without a list", [&] { box.SetWaveIndex(2); }, 0},
  };
  for (const Case& c : cases) {
    const int before = *changes;
    c.Change();
    EXPECT_EQ(*changes - before, c.Notices) << c.What;
  }
  // Silence is not refusal: without a list the indexes sent no notice, yet they were stored.
  EXPECT_EQ(box.GetCustomGlyphImageIndex(), 3);
  EXPECT_EQ(box.GetWaveIndex(), 2);
  // Negative indexes are ignored.
  box.SetCustomGlyphListIndex(-1);
  // The index keeps the 3 set by the table above. A negative value is dropped, not clamped to 0.
  box.SetCustomGlyphImageIndex(-5);
  box.SetWaveIndex(-2);
  EXPECT_EQ(box.GetCustomGlyphListIndex(), 0);
  EXPECT_EQ(box.GetCustomGlyphImageIndex(), 3);
  EXPECT_EQ(box.GetWaveIndex(), 2);
}

TEST(MessageBoxDlg, LinkedListsTellTheBoxAndLeaveNoReferenceWhenFreed) {
  TPLCMessageBoxDlg box(nullptr);
  int* changes = CountChanges(box);
  // Neither list has an owner, so the test deletes them itself, and does so while the box is still
  // alive to see the box drop its references.
  auto* glyphs = new TPLCBitmapList(nullptr);
  auto* waves = new TPLCWaveList(nullptr);
  box.SetCustomGlyphImageList(glyphs);
  box.SetWaveList(waves);
  EXPECT_EQ(*changes, 2);
  EXPECT_EQ(glyphs->LinkCount(), 1);
  EXPECT_EQ(waves->LinkCount(), 1);
  // With a list, an index change notifies; the list's own changes come through its link.
  box.SetCustomGlyphListIndex(1);
  box.SetWaveIndex(4);
  // Two notices came from linking the lists and two from the index changes.
  EXPECT_EQ(*changes, 4);
  glyphs->Change();
  waves->Change();
  EXPECT_EQ(*changes, 6);
  // Another list: the old one no longer tells the box.
  auto* other = new TPLCBitmapList(nullptr);
  // Switching lists is one notice, from 6 to 7. The change of the old list that follows must add
  // nothing, because its link is gone.
  box.SetCustomGlyphImageList(other);
  EXPECT_EQ(glyphs->LinkCount(), 0);
  glyphs->Change();
  EXPECT_EQ(*changes, 7);
  // This list is already unlinked, while the next two are deleted with the box still linked to
  // them. The count is still 7 at the end, so losing a list is not reported as a change.
  delete glyphs;
  delete other;
  delete waves;
  EXPECT_EQ(box.GetCustomGlyphImageList(), nullptr);
  EXPECT_EQ(box.GetWaveList(), nullptr);
  box.SetCustomGlyphListIndex(2);  // no list: no notice, and nothing dangling touched
  EXPECT_EQ(*changes, 7);
}

TEST(MessageBoxDlg, AGlyphListOfTheLibraryIsStoredByItsMarker) {
  TPLCMessageBoxDlg box(nullptr);
  TPLCBitmapList own(nullptr);
  box.SetCustomGlyphImageList(&own);
  EXPECT_FALSE(box.StoresInternal());
  // The casts give both lists their common base type, which the braced list needs to deduce one
  // element type.
  for (TPLCCustomImageList* shared : {static_cast<TPLCCustomImageList*>(PLCGlobalContainer()->GetBitmapList()),
                                      static_cast<TPLCCustomImageList*>(PLCGlobalContainer()->GetImageList())}) {
    box.SetCustomGlyphImageList(shared);
    EXPECT_TRUE(box.StoresInternal());
    TMemoryStream stream;
    box.WriteInternal(&stream);
    // Back to the start, so that the reader begins with the first byte written.
    stream.SetPosition(0);
    TPLCMessageBoxDlg loaded(nullptr);
    loaded.ReadInternal(&stream);
    // The pointers are compared, so the loaded box must refer to the very list of the container
    // and not to an equal copy.
    EXPECT_EQ(loaded.GetCustomGlyphImageList(), shared);
  }
  box.SetCustomGlyphImageList(nullptr);
}

// Every published setting goes to its stored text and back into a fresh box unchanged.
TEST(MessageBoxDlg, EverySettingSurvivesItsStoredText) {
  TPLCMessageBoxDlg box(nullptr);
  box.SetCaptionTitle("System Error");
  box.SetCaptionAlignment(taCenter);
  box.SetCaptionFill(true);
  box.SetDlgType(mtError);
  box.SetButtons({mbAbort, mbRetry});
  // The blank middle line is an entry of its own. It keeps the third title in third place, and the
  // stored text shows it as the empty part between two bars.
  box.GetButtonTitles()->SetText("&Again\r\n\r\n&Give up");
  box.SetButtonStyle(nbsWin40);
  box.GetHints()->Add("Once more");
  box.SetShowHints(true);
  box.SetCustomGlyph(true);
  box.SetCustomGlyphListIndex(2);
  box.SetCustomGlyphImageIndex(5);
  box.SetWaveIndex(1);
  box.SetPlayWave(true);
  box.SetPosition(bpBottomRight);
  box.SetRelatePos(brActiveWindow);
  box.SetBoxLeft(-20);
  box.SetBoxTop(30);
  box.SetBoxWidth(400);
  box.SetBoxHeight(150);
  box.SetColors(16);
  box.SetColor(clInfoBk);
  box.GetMessageFont()->SetName("Arial");
  box.GetMessageFont()->SetHeight(-11);
  box.GetMessageFont()->SetStyle({fsBold, fsItalic});
  box.GetMessageAlignment()->SetAlignment(agBottomCenter);
  box.GetMessageAlignment()->SetAlignText2Glyph(taBottom);
  box.GetMessageAlignment()->SetSpacing(6);
  box.GetCaptionFont3D()->SetStyle(tdSunkenShadow);
  box.GetCaptionFont3D()->SetShadowColor(clNavy);

  TPLCMessageBoxDlg loaded(nullptr);
  int stored = 0;
  for (const TPropInfo* p : GetPropList(&box)) {
    if (p->Kind() == tkMethod) continue;
    const std::string text = IniOutPropertyToText(&box, p);
    // The property description was taken from box but is applied to loaded, which works because
    // both are of the same class.
    IniOutTextToProperty(&loaded, p, text);
    // Text is compared with text, so a value already lost while writing would look the same on
    // both sides. The getters checked at the end cover that for a handful of settings.
    EXPECT_EQ(IniOutPropertyToText(&loaded, p), text) << p->Name;
    ++stored;
  }
  // A lower bound, so that the loop cannot pass by visiting few or no properties, while newly
  // published settings do not break the test.
  EXPECT_GE(stored, 29);
  // A few stored texts as they read.
  EXPECT_EQ(IniOutPropertyToText(&box, GetPropInfo(&box, "Buttons")), "[mbAbort,mbRetry]");
  EXPECT_EQ(IniOutPropertyToText(&box, GetPropInfo(&box, "DlgType")), "mtError");
  EXPECT_EQ(IniOutPropertyToText(&box, GetPropInfo(&box, "ButtonTitles")), "&Again||&Give up");
  EXPECT_EQ(loaded.GetButtonTitles()->GetCount(), 3);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(loaded.GetMessageFont()->GetStyle(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(loaded.GetMessageAlignment()->GetAlignText2Glyph(), taBottom);
  EXPECT_EQ(loaded.GetCustomGlyphImageIndex(), 5);
  EXPECT_EQ(loaded.GetCaptionFont3D()->GetStyle(), tdSunkenShadow);
  EXPECT_EQ(loaded.GetCaptionFont3D()->GetShadowColor(), clNavy);
}

}  // namespace
