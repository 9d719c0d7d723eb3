// Plumbing of the codecs built on C libraries (libjpeg, libpng): block-wise reading of a TStream
// for their source callbacks, the way out of a failing library callback, the warning actions of
// the readers, and the row and progress helpers every reader shares.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "framework/Classes.h"
#include "imaging/PGraphic.h"

// Reads a stream in large blocks, so that decoders asking for a few bytes at a time do not turn
// every request into a file read. GiveBack returns the unused read-ahead to the stream.
class TPGStreamReader {
public:
  explicit TPGStreamReader(TStream* Stream, int32_t BlockSize = 65536)
      : FStream(Stream), FBlock(new uint8_t[size_t(BlockSize)]), FSize(BlockSize) {}
  TPGStreamReader(const TPGStreamReader&) = delete;
  TPGStreamReader& operator=(const TPGStreamReader&) = delete;

  TStream* Stream() const { return FStream; }
  int32_t Available() const { return FEnd - FPos; }
  // Bytes not yet taken: the rest of the block and of the stream.
  int64_t Left() const {
    return Available() + std::max<int64_t>(FStream->GetSize() - FStream->GetPosition(), 0);
  }
  const uint8_t* Current() const { return FBlock.get() + FPos; }
  uint8_t* Block() { return FBlock.get(); }
  void Take(int32_t Count) { FPos += Count; }
  // Drops what is left of the block and reads the next one; 0 at the end of the stream.
  int32_t Refill() {
    FPos = FEnd = 0;
    FEnd = std::max<int32_t>(FStream->Read(FBlock.get(), FSize), 0);
    return FEnd;
  }
  // Copies up to Count bytes; fewer only at the end of the stream.
  int32_t Read(void* Buffer, int32_t Count) {
    auto* out = static_cast<uint8_t*>(Buffer);
    int32_t done = 0;
    while (done < Count) {
      if (Available() == 0) {
        // Large requests go straight to the stream.
        if (Count - done >= FSize) {
          int32_t n = std::max<int32_t>(FStream->Read(out + done, Count - done), 0);
          done += n;
          if (n == 0) break;
          continue;
        }
        if (Refill() == 0) break;
      }
      int32_t n = std::min(Available(), Count - done);
      std::memcpy(out + done, Current(), size_t(n));
      Take(n);
      done += n;
    }
    return done;
  }
  // Seeks the stream back over the bytes read ahead but not taken.
  void GiveBack() {
    if (Available() > 0) FStream->Seek(-int64_t(Available()), soCurrent);
    FPos = FEnd = 0;
  }

private:
  TStream* FStream;
  std::unique_ptr<uint8_t[]> FBlock;
  int32_t FSize;
  int32_t FPos = 0;
  int32_t FEnd = 0;
};

// Where the error callbacks of a C library go. The library cannot unwind a C++ exception
// safely, so a failing callback records what went wrong and jumps back to the frame that called
// into the library. Only library frames and our own callback frames lie in between, and those
// own nothing that needs destruction when the jump leaves them. The calling frame then raises
// the recorded failure as an ordinary exception, and the owner of the library's structures
// destroys them.
class TPGLibraryJump {
public:
  TPGLibraryJump() = default;
  TPGLibraryJump(const TPGLibraryJump&) = delete;
  TPGLibraryJump& operator=(const TPGLibraryJump&) = delete;

  // Runs Call (a library call); false when a callback left it through Leave.
  template <class F>
  __attribute__((noinline)) bool Run(F&& Call) {
    if (__builtin_setjmp(FMark)) return false;
    Call();
    return true;
  }
  // Called from a callback: records the library's text and leaves the library call.
  [[noreturn]] void Fail(const char* Text) {
    FailBy([&] { return std::string(Text); });
  }
  // The same with a text of our own, made by MakeText so that no string of the callback's
  // frame is alive when the jump leaves it.
  template <class F>
  [[noreturn]] void FailBy(F&& MakeText) {
    Protect([&] { FText = MakeText(); });
    Leave();
  }
  // Called from a callback: runs C++ code that may raise; an exception is kept for the caller
  // and the library call is left.
  template <class F>
  void Protect(F&& Code) {
    bool failed = false;
    try {
      Code();
    } catch (...) {
      FPending = std::current_exception();
      failed = true;
    }
    if (failed) Leave();
  }
  [[noreturn]] void Leave() { __builtin_longjmp(FMark, 1); }
  std::string& Text() { return FText; }
  // The failure to come is the user's Cancel at a warning box.
  void SetCancelled() { FCancelled = true; }

  // After Run gave false: E(Prefix + the library's text), or the exception a callback caught.
  // Callers expect the format's exception for every failure of a codec, so a stream error met
  // in a callback is raised as E with its text; the library's own exceptions pass unchanged.
  template <class E>
  [[noreturn]] void Raise(const char* Prefix) {
    if (!FPending && FCancelled) throw EPGCancelledRead<E>(Prefix + FText);
    if (!FPending) throw E(Prefix + FText);
    try {
      std::rethrow_exception(std::exchange(FPending, nullptr));
    } catch (const EPixelGraphic&) {
      throw;
    } catch (const Exception& Failure) {
      throw E(Prefix + Failure.Message);
    }
  }

private:
  void* FMark[5] = {};
  std::string FText;
  std::exception_ptr FPending;
  bool FCancelled = false;
};

// What a decoder warning does under Action: nothing, a box, or a failure. Caption is the format
// word ("JPG"); true means the call must fail, with the text and the kind of failure recorded in
// Jump.
inline bool PGWarningFails(TPGWarningAction Action, const char* Text, const char* Caption, TPGLibraryJump& Jump) {
  std::string caption = std::string(Caption) + " " + GetPGMessage(pgmWarning);
  switch (Action) {
    case pgwaIgnore:
      return false;
    case pgwaOKBox:
      PGWarningBox(Text, caption, MB_OK | MB_ICONWARNING);
      return false;
    case pgwaOKCancelBox:
      if (PGWarningBox(Text, caption, MB_OKCANCEL | MB_ICONWARNING) == IDOK) return false;
      Jump.Text() = GetPGMessage(pgmAborted);
      Jump.SetCancelled();
      return true;
    case pgwaRaise:
    default:
      Jump.Text() = Text;
      return true;
  }
}

// OnProgressStart now, OnProgressEnd when the loop is left, also by an exception.
class TPGProgressScope {
public:
  explicit TPGProgressScope(TPixelGraphic* Image) : FImage(Image) { FImage->ProgressStart(); }
  ~TPGProgressScope() { FImage->ProgressEnd(); }
  TPGProgressScope(const TPGProgressScope&) = delete;
  TPGProgressScope& operator=(const TPGProgressScope&) = delete;

private:
  TPixelGraphic* FImage;
};

// Row Y (from the top) of an image's pixel data; the caller has checked the image is not empty.
inline uint8_t* PGRowOf(uint8_t* Bits, const TPixelGraphic* Image, int Y) {
  return Bits + int64_t(Image->GetBytesPerLine()) * (Image->GetHeight() - 1 - Y);
}
