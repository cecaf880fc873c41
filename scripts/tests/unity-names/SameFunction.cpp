// Twice by addition, static as Left.cpp's is; returns 14 for 7.
static int Twice(int value) { return value + value; }

int SameFunctionLimit() { return Twice(7); }
