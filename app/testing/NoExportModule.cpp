// A library in the driver list that loads but has no CreateDevice export.
extern "C" __attribute__((visibility("default"))) int NotADriver() { return 0; }
