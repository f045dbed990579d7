#include "TCustomIpClient.h"
