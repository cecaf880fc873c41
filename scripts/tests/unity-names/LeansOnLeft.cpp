// Uses std::string without including <string>: it compiles only after Left.cpp.
std::string LeansOnLeftWord() { return "lean"; }
