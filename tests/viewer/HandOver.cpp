// gui-test
// The hand-over's two sides on a scratch key: starts that write at once all get through, each
// name once, and a start the running copy does not answer leaves nothing of its own behind.
#include <algorithm>
#include <chrono>
#include <thread>

#include "ViewerTest.h"
#include "framework/Registry.h"
#include "viewer/HandOver.h"

namespace {

// A key of this test's own below the viewer's scratch key, which the set-up deletes.
const std::string& Key() {
  static const std::string key = ViewerRegistryKey + "HandOver\\";
  return key;
}

std::string Value() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  return reg.OpenKey(Key(), true) ? reg.ReadString("ToOpen") : std::string("(no key)");
}

void SetValue(const std::string& Text) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(Key(), true));
  reg.WriteString("ToOpen", Text);
}

}  // namespace

TEST(HandOver, StartsWritingAtOnceAllGetThroughEachNameOnce) {
  // Written while the running copy was still starting: taken as soon as its reader is there.
  SetValue("  early.bmp \r\n");
  THandOverReader reader(Key(), nullptr, 0);
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back("C:\\pictures\\start " + std::to_string(i) + ".jpg");
  std::vector<char> handed(names.size(), 0);
  std::vector<std::thread> starts;
  for (size_t i = 0; i < names.size(); ++i)
    starts.emplace_back([&, i] { handed[i] = HandOverToRunningCopy(Key(), names[i] + " ", 10000); });
  for (std::thread& t : starts) t.join();
  EXPECT_EQ(std::count(handed.begin(), handed.end(), 1), 6);

  std::vector<std::string> taken;
  std::string name;
  while (reader.Next(name)) taken.push_back(name);
  ASSERT_EQ(taken.size(), names.size() + 1);
  EXPECT_EQ(taken.front(), "early.bmp");
  taken.erase(taken.begin());
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, names);
  EXPECT_EQ(Value(), "");
}

TEST(HandOver, AStartNobodyAnswersGivesUpAndLeavesNothingOfItsOwn) {
  struct Case {
    const char* name;
    std::string before;  // the value as the start finds it
  };
  const Case cases[] = {
      {"the value still holds an earlier start's file", "C:\\earlier.bmp "},
      {"no running copy takes the value", ""},
  };
  for (const Case& c : cases) {
    SetValue(c.before);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(HandOverToRunningCopy(Key(), "C:\\mine.bmp ", 300)) << c.name;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Value(), c.before) << c.name;
    EXPECT_GE(took, std::chrono::milliseconds(290)) << c.name;
    EXPECT_LT(took, std::chrono::milliseconds(3000)) << c.name;
  }
}

TEST(HandOver, NamesTakenAndNotOpenedGoBackInOrderForTheNextCopy) {
  SetValue("");
  const std::vector<std::string> names = {"C:\\a b.bmp", "C:\\second.bmp", "D:\\third one.jpg"};
  {
    THandOverReader reader(Key(), nullptr, 0);
    for (const std::string& n : names) ASSERT_TRUE(HandOverToRunningCopy(Key(), n + " ", 10000));
    std::string opened;
    ASSERT_TRUE(reader.Next(opened));
    EXPECT_EQ(opened, names[0]);
    reader.GiveBack();
    EXPECT_FALSE(reader.Next(opened)) << "a name given back is given out again";
    // A start after the end waits for the next copy to take the value: it never overwrites it.
    EXPECT_FALSE(HandOverToRunningCopy(Key(), "C:\\late.bmp ", 300));
  }
  THandOverReader next(Key(), nullptr, 0);
  std::vector<std::string> taken;
  ASSERT_TRUE(testsupport::PumpUntil([&] {
    std::string n;
    while (next.Next(n)) taken.push_back(n);
    return taken.size() >= 2;
  }, 5000));
  EXPECT_EQ(taken, (std::vector<std::string>{names[1], names[2]}));
  EXPECT_EQ(Value(), "");
}
