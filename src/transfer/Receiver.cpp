#include "transfer/Receiver.h"
