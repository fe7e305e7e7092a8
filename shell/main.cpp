#include "shell/shell.h"

// Arguments are ignored: the viewer takes none.
int main() { return ZorvinteMain(); }
