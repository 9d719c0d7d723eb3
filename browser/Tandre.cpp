// The browser program.
#include "browser/MainFrm.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return TandreMain(); }
