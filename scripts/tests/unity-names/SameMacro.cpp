// Defines LIMIT_TEXT as "eight", where Left.cpp has "four".
#define LIMIT_TEXT "eight"

const char* SameMacroText() { return LIMIT_TEXT; }
