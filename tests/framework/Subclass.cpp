// Hooks on windows the framework did not create: every unhook order, procedures of others above
// and below ours, the end of the window, and methods that unhook or re-enter.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/Forms.h"
#include "framework/Subclass.h"

namespace {

constexpr UINT WM_TRACE = WM_APP + 1;
std::string gTrace;  // every procedure a message passes adds its letter

// The window's own procedure, as a window class of someone else has it.
LRESULT CALLBACK OwnProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_TRACE) {
    gTrace += 'O';
    return 1;
  }
  if (Msg == WM_NCDESTROY) gTrace += 'o';
  return DefWindowProcA(Wnd, Msg, WParam, LParam);
}

HWND MakeWindow() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SubclassTestWindow";
    return RegisterClassA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExA(0, "SubclassTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// A procedure put on with SetWindowLongPtr, as code outside the framework does it.
WNDPROC gForeignOld = nullptr;
LRESULT CALLBACK ForeignProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_TRACE) gTrace += 'F';
  if (Msg == WM_NCDESTROY) gTrace += 'f';
  return CallWindowProcA(gForeignOld, Wnd, Msg, WParam, LParam);
}

WNDPROC ProcOf(HWND Wnd) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Wnd, GWLP_WNDPROC)); }

// A hook that adds its letter (lower case for WM_NCDESTROY) and passes the message on.
TWndMethod Tracer(char Letter) {
  return [Letter](TMessage& m) {
    if (m.Msg == WM_TRACE) gTrace += Letter;
    if (m.Msg == WM_NCDESTROY) gTrace += char(std::tolower(Letter));
    TWindowSubclass::CallPrevious(m);
  };
}

std::string Trace(HWND Wnd) {
  gTrace.clear();
  SendMessageA(Wnd, WM_TRACE, 0, 0);
  return gTrace;
}

struct Step {
  const char* Op;     // "+A" hooks A, "-A" unhooks it; F is the foreign procedure
  const char* Trace;  // the way a message takes afterwards
};

struct OrderCase {
  const char* Name;
  std::vector<Step> Steps;
};

const OrderCase kOrderCases[] = {
    {"last on, first off", {{"+A", "AO"}, {"+B", "BAO"}, {"-B", "AO"}, {"-A", "O"}}},
    {"first on, first off", {{"+A", "AO"}, {"+B", "BAO"}, {"-A", "BO"}, {"-B", "O"}}},
    // Ours off while a foreign procedure sits above: it keeps working, and so does the window.
    {"foreign above stays",
     {{"+A", "AO"}, {"+F", "FAO"}, {"+B", "FBAO"}, {"-A", "FBO"}, {"-B", "FO"}, {"-F", "O"}}},
    {"foreign below", {{"+F", "FO"}, {"+A", "AFO"}, {"-A", "FO"}, {"-F", "O"}}},
    {"foreign leaves first", {{"+A", "AO"}, {"+F", "FAO"}, {"-F", "AO"}, {"-A", "O"}}},
};

}  // namespace

TEST(WindowSubclass, AnyUnhookOrderKeepsTheWindowWorking) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.Name);
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    TWindowSubclass hooks[2];
    for (const Step& s : c.Steps) {
      char who = s.Op[1];
      bool on = s.Op[0] == '+';
      if (who == 'F' && on) {
        gForeignOld = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForeignProc)));
      } else if (who == 'F') {
        ASSERT_EQ(ProcOf(w), ForeignProc);
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gForeignOld));
      } else if (on) {
        hooks[who - 'A'].Hook(w, Tracer(who));
      } else {
        hooks[who - 'A'].Unhook();
      }
      EXPECT_EQ(Trace(w), s.Trace) << "after " << s.Op;
    }
    // All off: the window has its own procedure again.
    EXPECT_EQ(ProcOf(w), OwnProc);
    EXPECT_FALSE(GetPropA(w, "PelmorSubclassChain"));
    DestroyWindow(w);
  }
}

TEST(WindowSubclass, NcDestroyReachesEveryHookAndEndsThem) {
  HWND w = MakeWindow();
  TWindowSubclass a, b;
  a.Hook(w, Tracer('A'));
  gForeignOld = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForeignProc)));
  b.Hook(w, Tracer('B'));
  EXPECT_EQ(b.GetWindow(), w);
  gTrace.clear();
  DestroyWindow(w);
  EXPECT_EQ(gTrace, "fbao");
  EXPECT_FALSE(a.GetHooked());
  EXPECT_FALSE(b.GetHooked());
  EXPECT_EQ(a.GetWindow(), nullptr);
  a.Unhook();  // harmless after the window is gone; the destructors too
}

TEST(WindowSubclass, MethodMayUnhookFreeOrReenter) {
  HWND w = MakeWindow();
  TWindowSubclass a;
  a.Hook(w, Tracer('A'));
  // Frees its own hook while the message runs through it, then still passes it on.
  auto self = std::make_unique<TWindowSubclass>();
  self->Hook(w, [&self](TMessage& m) {
    if (m.Msg == WM_TRACE) {
      gTrace += 'S';
      self.reset();
    }
    TWindowSubclass::CallPrevious(m);
  });
  EXPECT_EQ(Trace(w), "SAO");
  EXPECT_EQ(Trace(w), "AO");
  // Sends to its own window before passing on: the inner message takes the whole way.
  TWindowSubclass r;
  r.Hook(w, [w](TMessage& m) {
    if (m.Msg == WM_TRACE) {
      gTrace += 'R';
      if (m.WParam == 0) SendMessageA(w, WM_TRACE, 1, 0);
    }
    TWindowSubclass::CallPrevious(m);
  });
  EXPECT_EQ(Trace(w), "RRAOAO");
  // Takes a message without passing it on.
  TWindowSubclass t;
  t.Hook(w, [](TMessage& m) {
    if (m.Msg != WM_TRACE) return TWindowSubclass::CallPrevious(m);
    gTrace += 'T';
    m.Result = 42;
  });
  gTrace.clear();
  EXPECT_EQ(SendMessageA(w, WM_TRACE, 0, 0), 42);
  EXPECT_EQ(gTrace, "T");
  t.Unhook();
  r.Unhook();
  a.Unhook();
  EXPECT_EQ(ProcOf(w), OwnProc);
  DestroyWindow(w);
}

TEST(WindowSubclass, ExceptionInMethodGoesToHandleException) {
  HWND w = MakeWindow();
  std::string seen;
  Application->OnException = [&](TObject*, const Exception& e) { seen = e.Message; };
  TWindowSubclass a, b;
  a.Hook(w, Tracer('A'));
  b.Hook(w, [](TMessage& m) {
    if (m.Msg == WM_TRACE && m.WParam == 7) throw EConvertError("bad value");
    TWindowSubclass::CallPrevious(m);
  });
  SendMessageA(w, WM_TRACE, 7, 0);
  EXPECT_EQ(seen, "bad value");
  EXPECT_EQ(Trace(w), "AO");  // the chain still works
  Application->OnException = nullptr;
  DestroyWindow(w);
}

TEST(WindowSubclass, RefusesWhatItCannotHook) {
  HWND w = MakeWindow();
  HWND other = nullptr;
  std::thread t([&] { other = MakeWindow(); });
  t.join();
  TWindowSubclass a;
  a.Hook(w, Tracer('A'));
  TWindowSubclass b;
  EXPECT_THROW(a.Hook(w, Tracer('A')), EInvalidOperation);  // in use already
  EXPECT_THROW(b.Hook(nullptr, Tracer('B')), EInvalidOperation);
  EXPECT_THROW(b.Hook(other, Tracer('B')), EInvalidOperation);  // another thread's window
  EXPECT_THROW(b.Hook(w, nullptr), EInvalidOperation);
  TMessage m{WM_TRACE, 0, 0, 0};
  EXPECT_THROW(TWindowSubclass::CallPrevious(m), EInvalidOperation);
  EXPECT_EQ(Trace(w), "AO");
  DestroyWindow(w);
}

// A system control of a class of its own: the hook filters what it types, the rest goes through.
TEST(WindowSubclass, FiltersASystemControl) {
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  WNDPROC own = ProcOf(edit);
  TWindowSubclass digits;
  digits.Hook(edit, [](TMessage& m) {
    if (m.Msg == WM_CHAR && m.WParam >= '0' && m.WParam <= '9') return;
    TWindowSubclass::CallPrevious(m);
  });
  for (char c : std::string("a1b2")) SendMessageA(edit, WM_CHAR, WPARAM(c), 0);
  char text[16] = {};
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "ab");
  digits.Unhook();
  EXPECT_EQ(ProcOf(edit), own);
  SendMessageA(edit, WM_CHAR, '3', 0);
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "ab3");
  DestroyWindow(edit);
}
