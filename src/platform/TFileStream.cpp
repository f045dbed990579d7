#include "TFileStream.h"
