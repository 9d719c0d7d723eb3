// Stands in for the viewer: writes its own path and its arguments, one a line, to
// "started.txt" beside itself, so a test sees which program ran and what it was given.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string out = self;
  out = out.substr(0, out.find_last_of('\\') + 1) + "started.txt";
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return 1;
  std::fprintf(f, "%s\n", self);
  for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  return 0;
}
