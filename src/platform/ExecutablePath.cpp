#include "ExecutablePath.h"
