// A fixture of the layering check: cli/ including a window header.
#include "ui/MessageBoxes.h"
