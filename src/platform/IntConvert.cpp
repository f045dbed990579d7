#include "IntConvert.h"
