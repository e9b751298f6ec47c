#pragma once
// mingw declares the shell's application identity calls in shobjidl.h.
#include <shobjidl.h>
