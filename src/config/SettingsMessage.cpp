#include "config/SettingsMessage.h"
