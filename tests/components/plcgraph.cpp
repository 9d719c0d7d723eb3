/*
 * Checks the caption style objects on their own, without a window. A counter in OnChange shows
 * that a setter given the current value stays silent, and that Assign raises one notice however
 * many parts it copies.
 */
#include <gtest/gtest.h>

#include "components/plcgraph.h"

TEST(CaptionStyles, SettersNotifyOnlyOnChange) {
  TPLCFxCaption c;
  int changes = 0;
  c.OnChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(c.GetLightColor(), clBtnHighlight);
  EXPECT_EQ(c.GetShadowColor(), clBtnShadow);
  EXPECT_EQ(c.GetLightDepth(), 1);
  c.SetLightDepth(1);
  c.SetStyle(tdNone);
  c.SetAngle(0);
  EXPECT_EQ(changes, 0);
  c.SetShadowColor(clRed);
  c.SetShadowDepth(3);
  c.SetTracing(2);
  c.SetDisabledStyle(ds3d);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(c.GetColor(1), clRed);
  EXPECT_EQ(c.GetDepth(1), 3);
  // 90 is the fifth change. 360 is stored as 0, which differs from 90, and so is the sixth. 400 is
  // not wrapped to 40 but ignored.
  c.SetAngle(90);
  c.SetAngle(360);  // kept as 0, and a change
  EXPECT_EQ(c.GetAngle(), 0);
  EXPECT_EQ(changes, 6);
  c.SetAngle(400);  // out of range
  EXPECT_EQ(c.GetAngle(), 0);
  c.SetPosition(5, 7);  // one update without a notice
  EXPECT_EQ(changes, 6);
  EXPECT_EQ(c.GetPosX(), 5);
  EXPECT_EQ(c.GetPosY(), 7);
}

TEST(CaptionStyles, AssignCopiesTheRightPartsAndNotifiesOnce) {
  TPLC3DCaption plain;
  plain.SetStyle(tdRaisedShadow);
  plain.SetLightColor(clYellow);
  TPLCFxCaption fx;
  fx.SetAngle(45);
  fx.SetPosition(3, 4);
  int changes = 0;
  fx.OnChange = [&](TObject*) { ++changes; };
  fx.Assign(&plain);  // the 3D part only
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(fx.GetStyle(), tdRaisedShadow);
  EXPECT_EQ(fx.GetLightColor(), clYellow);
  EXPECT_EQ(fx.GetAngle(), 45);
  EXPECT_EQ(fx.GetPosX(), 3);
  TPLCFxCaption other;
  other.Assign(&fx);
  EXPECT_EQ(other.GetAngle(), 45);
  EXPECT_EQ(other.GetPosY(), 4);
  fx.Assign(&other);  // equal: still one notice
  EXPECT_EQ(changes, 2);
  TPLC3DCaption back;
  // Copying from the richer style to the plain one works too; the angle and position have no place
  // there.
  back.Assign(&fx);
  EXPECT_EQ(back.GetStyle(), tdRaisedShadow);
}
