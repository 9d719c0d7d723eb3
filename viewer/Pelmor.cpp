// The viewer program.
#include "viewer/MDIFrame.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ViewerMain(); }
