#include "TTcpServer.h"
