// gui-test: GIF painters animate through the user interface thread's message queue, and their
// timing is measured, so they run alone.
// The GIF painter: frame delays, loops, disposal, in-line painting, and stopping or freeing an
// image quickly while it animates. Times have generous upper bounds for a loaded machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "GIFFixtures.h"
#include "support/test_support.h"

using namespace giftest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

const std::vector<uint32_t> kColors{0x808080, 0x00FF00, 0x0000FF, 0xFF0000};
constexpr TGIFPaintFlags kWorker = gpfAsync | gpfAnimate | gpfLoop | gpfTransparent;
constexpr double kLate = 250;  // ms a wake-up may come late on a busy machine

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// 4 x 4 frames, frame i all colour 1 + i % 3, each with a graphic control extension giving
// Delays[i]; a loop extension of Loops in front of frame LoopAt when Loops >= 0.
Bytes Animation(const std::vector<int>& Delays, int Loops = -1, size_t LoopAt = 0) {
  Bytes b = Header(4, 4, kColors);
  for (size_t i = 0; i < Delays.size(); ++i) {
    if (Loops >= 0 && i == LoopAt) b += LoopExtension(Loops);
    b += GraphicControl(Delays[i], 1) + Frame(0, 0, 4, 4, std::vector<uint8_t>(16, uint8_t(1 + i % 3)));
  }
  return b + ";";
}

// What the image's animation events reported.
struct Recorder {
  std::vector<int> Frames;
  std::vector<double> Times;
  int Starts = 0, Cycles = 0, Ends = 0;
  std::function<void(int)> AfterFrame;

  void Attach(TGIFImage& Gif) {
    Gif.OnAnimationStart = [this](TObject*) { ++Starts; };
    Gif.OnCycle = [this](TObject*) { ++Cycles; };
    Gif.OnAnimationEnd = [this](TObject*) { ++Ends; };
    Gif.OnFrame = [this](TObject* Sender) {
      Frames.push_back(static_cast<TGIFPainter*>(Sender)->GetActiveImage());
      Times.push_back(NowMs());
      if (AfterFrame) AfterFrame(Frames.back());
    };
  }
  double Gap(size_t I) const { return Times[I] - Times[I - 1]; }
};

struct Target {
  TBitmap Bitmap;
  explicit Target(int W = 4, int H = 4, TColor Fill = TColor(0xC0C0C0)) {
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(W, H);
    Bitmap.GetCanvas()->GetBrush()->SetColor(Fill);
    Bitmap.GetCanvas()->FillRect(RECT{0, 0, W, H});
  }
  TCanvas* Canvas() { return Bitmap.GetCanvas(); }
  RECT Rect() const { return RECT{0, 0, Bitmap.GetWidth(), Bitmap.GetHeight()}; }
  TColor At(int X, int Y) { return TColor(Canvas()->GetPixels(X, Y) & 0xFFFFFF); }
};

bool PainterGone(TGIFImage& Gif) {
  TList* list = Gif.GetPainters()->LockList();
  const bool empty = list->GetCount() == 0;
  Gif.GetPainters()->UnlockList();
  return empty && Gif.GetPainter() == nullptr;
}

// Starts a worker painter on Target.
void StartWorker(TGIFImage& Gif, Target& T, TGIFPaintFlags Flags = kWorker) {
  TGIFPainter* p = Gif.Paint(T.Canvas(), T.Rect(), Flags);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->IsAsync());
  p->Start();
}

// Starts a worker painter on Target and pumps until it has ended.
void RunWorker(TGIFImage& Gif, Target& T, Recorder& R, TGIFPaintFlags Flags = kWorker) {
  StartWorker(Gif, T, Flags);
  EXPECT_TRUE(PumpUntil([&] { return R.Ends > 0 && PainterGone(Gif); }, 10000));
}

}  // namespace

TEST(Painter, DelaysHonoured) {
  // No delay stands for 10 hundredths, 2 is raised to 4, 150 is 1.5 s.
  TGIFImage gif;
  Recorder rec;
  rec.Attach(gif);
  LoadBytes(gif, Animation({0, 2, 150, 5}, 1));
  Target t;
  RunWorker(gif, t, rec);
  ASSERT_EQ(rec.Frames, (std::vector<int>{0, 1, 2, 3}));
  const double expected[] = {0, 100, 40, 1500};
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_GE(rec.Gap(i), expected[i] - 60) << "frame " << i;
    EXPECT_LE(rec.Gap(i), expected[i] + kLate) << "frame " << i;
  }
  // Over the whole run one late wake-up cannot hide a delay that was cut short.
  EXPECT_GE(rec.Times[3] - rec.Times[0], 1640 - 30);
  EXPECT_EQ(rec.Starts, 1);
  EXPECT_EQ(t.At(1, 1), TColor(0x00FF00));  // the last frame's colour 1 + 3 % 3 = 1, green
}

TEST(Painter, LoopsCounted) {
  struct Case {
    int Loops;
    size_t LoopAt;
    TGIFPaintFlags Flags;
    std::vector<int> Frames;
    int Cycles;
  } cases[] = {
      {3, 0, kWorker, {0, 1, 0, 1, 0, 1}, 2},
      {3, 0, kWorker & ~gpfLoop, {0, 1}, 0},
      {2, 1, kWorker, {0, 1, 2, 1, 2}, 1},  // repetitions begin at the frame with the loop
      {-1, 0, kWorker, {0, 1}, 0},          // no loop extension: one pass
      {3, 0, kWorker & ~gpfAnimate, {0}, 0},
  };
  for (const Case& c : cases) {
    TGIFImage gif;
    Recorder rec;
    rec.Attach(gif);
    LoadBytes(gif, Animation(c.LoopAt ? std::vector<int>{4, 4, 4} : std::vector<int>{4, 4}, c.Loops, c.LoopAt));
    Target t;
    RunWorker(gif, t, rec, c.Flags);
    EXPECT_EQ(rec.Frames, c.Frames) << &c - cases;
    EXPECT_EQ(rec.Cycles, c.Cycles) << &c - cases;
    EXPECT_EQ(rec.Ends, 1) << &c - cases;
  }
}

TEST(Painter, LoopCountZeroRepeatsUntilStopped) {
  TGIFImage gif;
  Recorder rec;
  rec.Attach(gif);
  LoadBytes(gif, Animation({4, 4}, 0));
  Target t;
  StartWorker(gif, t);
  EXPECT_TRUE(PumpUntil([&] { return rec.Frames.size() >= 9; }, 10000));
  gif.StopDraw();
  EXPECT_TRUE(PainterGone(gif));
  EXPECT_GE(rec.Cycles, 4);
}

TEST(Painter, StopEndsALongDelayAtOnce) {
  TGIFImage gif;
  Recorder rec;
  rec.Attach(gif);
  LoadBytes(gif, Animation({3000, 3000}, 0));
  Target t;
  StartWorker(gif, t);
  ASSERT_TRUE(PumpUntil([&] { return !rec.Frames.empty(); }));
  PumpFor(100);  // well inside the 30 s wait
  const double t0 = NowMs();
  gif.StopDraw();
  EXPECT_LT(NowMs() - t0, 200);
  EXPECT_TRUE(PainterGone(gif));
  PumpFor(200);
  EXPECT_EQ(rec.Frames.size(), 1u);
}

TEST(Painter, FreeingTheImageWhileItAnimates) {
  for (bool direct : {false, true}) {
    auto gif = std::make_unique<TGIFImage>();
    Recorder rec;
    rec.Attach(*gif);
    LoadBytes(*gif, Animation({3000, 3000}, 0));
    Target t;
    gif->SetPaintFlags(kWorker | (direct ? gpfDirect : 0));
    // Draw starts the painter (and without gpfDirect waits for its first frame).
    gif->Draw(t.Canvas(), t.Rect());
    ASSERT_TRUE(PumpUntil([&] { return rec.Frames.size() == 1; }));
    PumpFor(50);
    const double t0 = NowMs();
    gif.reset();
    EXPECT_LT(NowMs() - t0, 200) << direct;
    PumpFor(200);  // a painter that were still about would draw or report now
    EXPECT_EQ(rec.Frames.size(), 1u);
  }
}

TEST(Painter, HandlersMayStopOrFreeTheImage) {
  // From inside the painter's own event a stop cannot wait for the painter; it must not hang.
  {
    TGIFImage gif;
    Recorder rec;
    rec.Attach(gif);
    rec.AfterFrame = [&](int) {
      if (rec.Frames.size() == 3) gif.StopDraw();
    };
    LoadBytes(gif, Animation({4, 4}, 0));
    Target t;
    StartWorker(gif, t);
    EXPECT_TRUE(PumpUntil([&] { return rec.Frames.size() >= 3 && PainterGone(gif); }, 5000));
    PumpFor(200);
    EXPECT_EQ(rec.Frames.size(), 3u);
  }
  for (TGIFPaintFlags flags : {kWorker, TGIFPaintFlags(kWorker & ~gpfAsync)}) {
    TGIFImage* gif = new TGIFImage;
    Recorder rec;
    rec.Attach(*gif);
    rec.AfterFrame = [&](int) {
      if (rec.Frames.size() == 2) {
        delete gif;
        gif = nullptr;
      }
    };
    LoadBytes(*gif, Animation({4, 4, 4}, 0));
    gif->SetPaintFlags(flags);
    Target t;
    gif->Draw(t.Canvas(), t.Rect());  // an in-line painter runs inside Draw
    EXPECT_TRUE(PumpUntil([&] { return gif == nullptr; }, 5000)) << flags;
    PumpFor(200);
    EXPECT_EQ(rec.Frames.size(), 2u) << flags;
    delete gif;
  }
}

TEST(Painter, InlineDrawRunsOnceAndDraws) {
  TGIFImage gif;
  Recorder rec;
  rec.Attach(gif);
  LoadBytes(gif, Animation({10, 10}, 0));
  gif.SetPaintFlags(kWorker & ~gpfAsync);
  Target t(8, 8);
  const double t0 = NowMs();
  gif.Draw(t.Canvas(), t.Rect());
  // A loop count of 0 is one pass in line; both frames with their delays, then the picture.
  EXPECT_EQ(rec.Frames, (std::vector<int>{0, 1}));
  EXPECT_GE(NowMs() - t0, 110 - 30);
  EXPECT_LE(NowMs() - t0, 110 + kLate);
  EXPECT_EQ(rec.Ends, 1);
  EXPECT_TRUE(PainterGone(gif));
  EXPECT_EQ(t.At(1, 1), TColor(0xFF0000));  // frame 1: colour 2, blue
  EXPECT_EQ(t.At(6, 6), TColor(0xFF0000));  // stretched over the whole target
  // Paint in line returns no painter: it has already run and is gone.
  EXPECT_EQ(gif.Paint(t.Canvas(), t.Rect(), kWorker & ~gpfAsync), nullptr);
  EXPECT_TRUE(PainterGone(gif));
}

TEST(Painter, DrawInsideFrameEventDoesNothing) {
  TGIFImage gif;
  Recorder rec;
  rec.Attach(gif);
  Target other;
  TGIFPainter* during = nullptr;
  rec.AfterFrame = [&](int) {
    gif.Draw(other.Canvas(), other.Rect());
    during = gif.GetPainter();
  };
  LoadBytes(gif, Animation({4, 4}, 1));
  gif.SetPaintFlags(kWorker);
  Target t;
  gif.Draw(t.Canvas(), t.Rect());
  TGIFPainter* first = gif.GetPainter();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(during, first);
  EXPECT_EQ(other.At(0, 0), TColor(0xC0C0C0));  // untouched
  EXPECT_TRUE(PumpUntil([&] { return rec.Ends == 1; }));
}

TEST(Painter, DisposalRestoresBackground) {
  // An 8 x 4 screen: frame 0 covers the left half, frame 1 the right half.
  for (int disposal : {1, 2}) {
    Bytes b = Header(8, 4, kColors) + GraphicControl(4, disposal) + Frame(0, 0, 4, 4, std::vector<uint8_t>(16, 1)) +
              GraphicControl(4, 1) + Frame(4, 0, 4, 4, std::vector<uint8_t>(16, 2)) + ";";
    TGIFImage gif;
    Recorder rec;
    rec.Attach(gif);
    LoadBytes(gif, b);
    Target t(8, 4);
    RunWorker(gif, t, rec);
    ASSERT_EQ(rec.Frames.size(), 2u);
    EXPECT_EQ(t.At(1, 1), disposal == 2 ? TColor(0xC0C0C0) : TColor(0x00FF00)) << disposal;
    EXPECT_EQ(t.At(6, 2), TColor(0xFF0000)) << disposal;
  }
}

// Copying a buffered frame to the canvas fires the image's OnChange; a handler that frees,
// clears or reloads the image must not leave the disposal-2 restore working on a freed frame.
TEST(Painter, OnChangeHandlerMayFreeClearOrReloadTheImageDuringADisposal2Draw) {
  const Bytes anim = Header(8, 4, kColors) + GraphicControl(4, 2) + Frame(0, 0, 4, 4, std::vector<uint8_t>(16, 1)) +
                     GraphicControl(4, 2) + Frame(4, 0, 4, 4, std::vector<uint8_t>(16, 2)) + ";";
  enum { kFree, kClear, kReload };
  for (TGIFPaintFlags flags : {kWorker, TGIFPaintFlags(kWorker & ~gpfAsync)}) {
    for (int action : {kFree, kClear, kReload}) {
      SCOPED_TRACE(std::to_string(flags) + " " + std::to_string(action));
      TGIFImage* gif = new TGIFImage;
      LoadBytes(*gif, anim);
      gif->SetPaintFlags(flags);
      int calls = 0;
      gif->OnChange = [&](TObject*) {
        if (++calls != 1) return;
        if (action == kFree) {
          delete gif;
          gif = nullptr;
        } else if (action == kClear) {
          gif->Clear();
        } else {
          LoadBytes(*gif, anim);
        }
      };
      Target t(8, 4);
      gif->Draw(t.Canvas(), t.Rect());
      EXPECT_TRUE(PumpUntil([&] { return gif == nullptr || PainterGone(*gif); }, 5000));
      EXPECT_GE(calls, 1);
      if (gif) gif->OnChange = nullptr;
      delete gif;
    }
  }
}

// A pass that begins at a frame without pixels shows nothing; with gpfLoopForever it must end
// the animation rather than repeat at once for ever.
TEST(Painter, LoopForeverWithAFrameWithoutPixelsAtTheLoopStartEnds) {
  TGIFImage source;
  LoadBytes(source, Animation({4, 4}));
  auto make = [&](TGIFImage& gif) {
    gif.GetGlobalColorMap()->Assign(source.GetGlobalColorMap());
    gif.Add(new TGIFSubImage(&gif));  // no pixels, first in the list
    for (int i = 0; i < source.GetImages()->GetCount(); ++i) gif.Add(source.GetImages()->GetFrame(i));
    ASSERT_EQ(gif.GetImages()->GetCount(), 3);
    ASSERT_TRUE(gif.GetImages()->GetFrame(0)->GetEmpty());
  };
  {
    TGIFImage gif;
    make(gif);
    gif.SetPaintFlags(gpfAnimate | gpfLoop | gpfLoopForever);  // in line
    Target t;
    std::atomic<bool> done{false};
    std::thread drawer([&] {
      gif.Draw(t.Canvas(), t.Rect());
      done = true;
    });
    const double t0 = NowMs();
    while (!done && NowMs() - t0 < 5000) Sleep(10);
    if (!done) {
      ADD_FAILURE() << "Draw did not return";
      std::fflush(stdout);
      _exit(1);
    }
    drawer.join();
  }
  {
    TGIFImage gif;
    make(gif);
    Recorder rec;
    rec.Attach(gif);
    Target t;
    StartWorker(gif, t, kWorker | gpfLoopForever);
    EXPECT_TRUE(PumpUntil([&] { return PainterGone(gif); }, 5000));
    EXPECT_EQ(rec.Ends, 1);
    EXPECT_TRUE(rec.Frames.empty());
  }
}

// A painter whose preparation fails (buffers larger than allowed) is never made; it must not
// leave its wake-up event behind.
TEST(Painter, PainterWhoseConstructorThrowsLeaksNoHandle) {
  TGIFImage gif;
  LoadBytes(gif, Header(8, 4, kColors) + GraphicControl(4, 2) + Frame(0, 0, 4, 4, std::vector<uint8_t>(16, 1)) +
                     GraphicControl(4, 1) + Frame(4, 0, 4, 4, std::vector<uint8_t>(16, 2)) + ";");
  Target t;
  const RECT huge{0, 0, 20000, 20000};
  EXPECT_THROW(gif.Paint(t.Canvas(), huge, kWorker), GIFException);
  // Open handles counted by asking after every handle value (the process's own count is not
  // kept everywhere).
  auto openHandles = [] {
    int n = 0;
    DWORD flags = 0;
    for (uintptr_t h = 4; h < 0x10000; h += 4) n += GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags) ? 1 : 0;
    return n;
  };
  const int before = openHandles();
  ASSERT_GT(before, 0);
  for (int i = 0; i < 50; ++i) EXPECT_THROW(gif.Paint(t.Canvas(), huge, kWorker), GIFException);
  EXPECT_LT(openHandles(), before + 10);
  EXPECT_TRUE(PainterGone(gif));
}

TEST(Painter, SingleFrameDrawsInLine) {
  TGIFImage gif;
  LoadBytes(gif, Animation({50}));
  Target t;
  // One frame: no worker, whatever the flags say.
  EXPECT_EQ(gif.Paint(t.Canvas(), t.Rect(), kWorker), nullptr);
  EXPECT_EQ(t.At(2, 2), TColor(0x00FF00));
  EXPECT_TRUE(PainterGone(gif));
}

TEST(Painter, CheckCanvasStopsWhenTheContextIsGone) {
  TGIFImage gif;
  Recorder rec;
  rec.Attach(gif);
  LoadBytes(gif, Animation({20, 20, 20}, 0));
  Target t;
  StartWorker(gif, t, kWorker | gpfCheckCanvas);
  ASSERT_TRUE(PumpUntil([&] { return !rec.Frames.empty(); }));
  t.Bitmap.GetHandle();  // the canvas lets its device context go
  EXPECT_TRUE(PumpUntil([&] { return PainterGone(gif); }, 3000));
  EXPECT_LE(rec.Frames.size(), 2u);  // the next frame finds no context to draw on
  EXPECT_EQ(rec.Ends, 0);
}
