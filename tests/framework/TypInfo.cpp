// The published-property registry: inherited properties first, the most derived registered
// class of an object, case-insensitive look-up and typed access.
#include "framework/TypInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/RadioGroup.h"
#include "framework/StdCtrls.h"

namespace {

// A class of a program (not registered itself) whose registered ancestor must be found.
class TMyCheckBox : public TCheckBox {
public:
  using TCheckBox::TCheckBox;
};

// The values run from 0 to 2 without gaps, and the names given to FruitInfo stand in the same
// order, so a name's position is its ordinal.
enum TFruit { frApple, frPear, frPlum };

class TBasket : public TComponent {
public:
  using TComponent::TComponent;
  TFruit GetFruit() const { return fruit; }
  void SetFruit(TFruit V) { fruit = V; }
  double GetWeight() const { return weight; }
  void SetWeight(double V) { weight = V; }
  TFruit fruit = frApple;
  double weight = 0;
};

// Order matters: "frPlum" is third, so it must get ordinal 2, and the tests expect the range 0 to
// 2. PublishBasket takes this object's address, so it stands first.
const TTypeInfo FruitInfo = EnumTypeInfo("TFruit", {"frApple", "frPear", "frPlum"});
// Static initialisation registers the class before any test runs. The ancestor is given by name,
// which is how Name and Tag join the list, and the Ord and Float calls set the order of the
// basket's own properties.
const TPublish<TBasket> PublishBasket = TPublish<TBasket>("TBasket", "TComponent")
                                            .Ord("Fruit", &FruitInfo, &TBasket::GetFruit, &TBasket::SetFruit)
                                            .Float("Weight", &TBasket::GetWeight, &TBasket::SetWeight);

// Keeps the order of GetPropList, since the tests compare positions as well as names.
std::vector<std::string> Names(const TObject* O) {
  std::vector<std::string> n;
  for (const TPropInfo* p : GetPropList(O)) n.push_back(p->Name);
  return n;
}

}  // namespace

TEST(TypInfo, InheritedPropertiesComeFirstInDeclaredOrder) {
  TBasket b(nullptr);
  EXPECT_EQ((std::vector<std::string>{"Name", "Tag", "Fruit", "Weight"}), Names(&b));
  TMyCheckBox c(nullptr);
  std::vector<std::string> n = Names(&c);
  // Stops the test here if the list is too short, because n[0] and n.back() need elements to read.
  ASSERT_GE(n.size(), 4u);
  EXPECT_EQ("Name", n[0]);
  EXPECT_EQ("State", n.back());  // the check box's own come after TControl's and TWinControl's
}

TEST(TypInfo, LookUpIsCaseInsensitiveAndTyped) {
  TMyCheckBox c(nullptr);
  // TMyCheckBox has no registration, so this lower-case name has to be found through TCheckBox.
  const TPropInfo* p = GetPropInfo(&c, "checked");
  ASSERT_TRUE(p);
  EXPECT_EQ(tkEnumeration, p->Kind());
  EXPECT_EQ("Boolean", p->Type->Name);
  p->SetOrd(&c, 1);
  EXPECT_TRUE(c.GetChecked());
  EXPECT_EQ(nullptr, GetPropInfo(&c, "NoSuchThing"));
  EXPECT_EQ(nullptr, GetPropInfo(nullptr, "Name"));

  TBasket b(nullptr);
  const TPropInfo* f = GetPropInfo(&b, "FRUIT");
  ASSERT_TRUE(f);
  EXPECT_EQ(0, f->Type->MinValue);
  EXPECT_EQ(2, f->Type->MaxValue);
  // The name becomes ordinal 2, and SetOrd passes it on to SetFruit.
  f->SetOrd(&b, GetEnumValue(f->Type, "frPlum"));
  EXPECT_EQ(frPlum, b.GetFruit());
  // An unknown name gives -1, which can't be mistaken for frApple's 0; an ordinal outside 0 to 2
  // gives an empty name.
  EXPECT_EQ(-1, GetEnumValue(f->Type, "frBanana"));
  EXPECT_EQ("", GetEnumName(f->Type, 7));
  GetPropInfo(&b, "weight")->SetFloat(&b, 2.5);
  EXPECT_EQ(2.5, b.GetWeight());

  TRadioGroup g(nullptr);
  const TPropInfo* items = GetPropInfo(&g, "Items");
  ASSERT_TRUE(items);
  // The property hands out the group's own list, so the pointers must be equal, not just the
  // contents.
  EXPECT_EQ(g.GetItems(), items->GetObject(&g));
}

TEST(TypInfo, ColourAndCursorIdentifiersBothWays) {
  std::string s;
  EXPECT_TRUE(ColorToIdent(clBtnFace, s));
  EXPECT_EQ("clBtnFace", s);
  EXPECT_FALSE(ColorToIdent(0x123456, s));
  TColor c = 0;
  EXPECT_TRUE(IdentToColor("CLRED", c));
  EXPECT_EQ(clRed, c);
  int cur = 0;
  EXPECT_TRUE(IdentToCursor("crHourGlass", cur));
  EXPECT_EQ(crHourGlass, cur);
  EXPECT_TRUE(CursorToIdent(crHandPoint, s));
  EXPECT_EQ("crHandPoint", s);
}
