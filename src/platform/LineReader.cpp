#include "LineReader.h"
