#include "FolderOpener.h"
