/*
 * Holds the program's one settings object and restores its defaults.
 */
#include "base/settings_values.h"

SettingsValues Settings;

void ResetBaseState() { Settings = SettingsValues{}; }
