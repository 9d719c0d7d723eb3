/*
 * Checks the wave sound holder and its stream helpers against small RIFF images built in memory.
 * WaveBytes makes an image, Fill puts it into a stream rewound to the start, and Contents reads
 * back what a wave object holds, so whole byte strings can be compared. The tests go from the
 * header check through loading and refusal to records, assignment and files.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "components/plcnwgui.h"
#include "components/plcwave.h"
#include "support/test_support.h"

namespace {

// A RIFF WAVE image: PCM, the given channels and rate, n bytes of samples.
std::string WaveBytes(int channels, uint32_t rate, size_t n, uint16_t tag = 1) {
  std::string w;
  auto u32 = [&](uint32_t v) { w.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { w.append(reinterpret_cast<const char*>(&v), 2); };
  w += "RIFF";
  // The RIFF size leaves out its own eight leading bytes: 10 samples give 46 here and an image of
  // 54 bytes.
  u32(uint32_t(36 + n));
  w += "WAVEfmt ";
  u32(16);
  u16(tag);
  u16(uint16_t(channels));
  u32(rate);
  u32(rate * channels);
  u16(uint16_t(channels));
  u16(8);
  w += "data";
  u32(uint32_t(n));
  // The step of 7 repeats only after 256 bytes, so a shifted or cut copy shows up in a comparison.
  for (size_t i = 0; i < n; ++i) w += char(i * 7);
  return w;
}

void Fill(TMemoryStream& s, const std::string& bytes) {
  s.Clear();
  s.WriteBuffer(bytes.data(), int32_t(bytes.size()));
  s.SetPosition(0);
}

std::string Contents(TMemoryStream* s) {
  return std::string(static_cast<const char*>(s->Memory()), size_t(s->GetSize()));
}

}  // namespace

TEST(Wave, CheckReadsTheFormat) {
  struct { std::string bytes; bool ok; int channels; bool pcm; } cases[] = {
      {WaveBytes(1, 11025, 10), true, 1, true},
      {WaveBytes(2, 44100, 10), true, 2, true},
      {WaveBytes(6, 8000, 10), true, 0, true},
      {WaveBytes(1, 8000, 10, 2), true, 1, false},
      {"RIFX" + WaveBytes(1, 8000, 10).substr(4), false, 0, false},
      {"RIFF\x04\0\0\0WAVE", false, 0, false},
      {"", false, 0, false},
  };
  for (auto& c : cases) {
    TMemoryStream s;
    Fill(s, c.bytes);
    // Starting off the beginning shows that the check finds the header by itself and leaves the
    // stream at 0, even when it refuses the data.
    s.SetPosition(5);
    TPLCWaveInfo info;
    EXPECT_EQ(PLCGetWaveInfo(&s, info), c.ok);
    EXPECT_EQ(s.GetPosition(), 0);
    if (!c.ok) continue;
    EXPECT_EQ(info.Channels, c.channels);
    EXPECT_EQ(info.PCM, c.pcm);
  }
}

TEST(Wave, BadDataKeepsTheOldSoundAndEmptyClears) {
  TPLCWave w;
  int changes = 0;
  w.OnChange = [&](TObject*) { ++changes; };
  const std::string good = WaveBytes(1, 8000, 20);
  TMemoryStream s;
  Fill(s, good);
  w.LoadFromStream(&s);
  EXPECT_EQ(w.Size(), int64_t(good.size()));
  EXPECT_EQ(changes, 1);
  // Only the first four bytes differ, so the refusal rests on the mark, and it must come before
  // the old sound is replaced.
  Fill(s, "JUNK" + good.substr(4));
  EXPECT_THROW(w.LoadFromStream(&s), EInvalidWave);
  EXPECT_EQ(Contents(w.GetData()), good);
  TMemoryStream empty;
  w.LoadFromStream(&empty);
  EXPECT_TRUE(w.Empty());
  // A stated length beyond the source is refused, not read past.
  TMemoryStream lying;
  // A record starts with its length; 1000 is more than the 64 bytes that follow.
  PLCWriteInteger(&lying, 1000);
  lying.WriteBuffer(good.data(), int32_t(good.size()));
  lying.SetPosition(0);
  EXPECT_THROW(w.ReadData(&lying), EReadError);
}

TEST(Wave, RecordsRoundTripAndAssignRewinds) {
  testsupport::ScratchDir dir;
  const std::string bytes = WaveBytes(2, 22050, 5000);
  TMemoryStream src;
  Fill(src, bytes);
  TPLCWave a;
  a.LoadFromStream(&src);
  for (bool compressed : {false, true}) {
    TMemoryStream rec;
    PLCSaveWave(&rec, &a, compressed);
    if (!compressed) { EXPECT_EQ(rec.GetSize(), int64_t(4 + bytes.size())); }
    rec.SetPosition(0);
    TPLCWave b;
    PLCLoadWave(&rec, &b, compressed);
    EXPECT_EQ(Contents(b.GetData()), bytes) << compressed;
    // Reading stops exactly at the end of the record, so more data could follow it in the same
    // stream.
    EXPECT_EQ(rec.GetPosition(), rec.GetSize());
  }
  a.GetData()->SetPosition(17);
  TPLCWave c;
  c.Assign(&a);
  EXPECT_EQ(a.GetData()->GetPosition(), 0);
  EXPECT_EQ(Contents(c.GetData()), bytes);
  c.Assign(nullptr);
  EXPECT_TRUE(c.Empty());
  a.SaveToFile(dir.File("x.wav"));
  auto d = TPLCWave::CreateFromFile(dir.File("x.wav"));
  EXPECT_EQ(Contents(d->GetData()), bytes);
  // Freeing data that may be playing stops first; playback itself is not checked here.
  d->Play();
  d->Clear();
  EXPECT_TRUE(d->Empty());
  TPLCWave none;
  TMemoryStream out;
  none.WriteData(&out);
  EXPECT_EQ(out.GetSize(), 4);
}
