#include "config/TIniInfo.h"
