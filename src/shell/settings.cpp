#include "shell/settings.h"

SettingsValues Settings;
