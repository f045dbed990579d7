#include "HostPortRules.h"
