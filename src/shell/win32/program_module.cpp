/*
 * Defines the storage for the variables the header declares, empty until start-up.
 */
#include "shell/win32/program_module.h"

HINSTANCE AppInstance = nullptr;
wchar_t WindowTitle[256] = L"";
wchar_t WindowClassName[256] = L"";
