#include "transfer/NameRules.h"
