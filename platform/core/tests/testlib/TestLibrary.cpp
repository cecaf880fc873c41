// A library the dynamic-library tests open by path.
extern "C" __attribute__((visibility("default"))) int VynTestAdd(int a, int b) { return a + b; }
