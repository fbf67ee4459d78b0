// Links the support module alone and runs: parses and formats a number.
#include "support/text.h"

int main() { return ofFormatInt(ofParseInt("42")) == "42" ? 0 : 1; }
