/*
 * Declares the dialog procedure that the About command passes to DialogBoxParamW.
 */
#pragma once
#include <windows.h>

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
