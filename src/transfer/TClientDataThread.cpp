#include "transfer/TClientDataThread.h"
