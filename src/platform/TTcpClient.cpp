#include "TTcpClient.h"
