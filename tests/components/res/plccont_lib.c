// A library that only carries resources for the container tests.
int PlcContResLibMarker(void) { return 5; }
