// A library with nothing in it but itself: the tests load copies of it from paths of chosen
// lengths.
extern "C" __declspec(dllexport) int probe_module() { return 1; }
