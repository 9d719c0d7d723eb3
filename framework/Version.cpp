// Placeholder so the library has one object until the units land.
namespace framework { int Version() { return 1; } }
