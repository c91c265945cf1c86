// A stand-in for the game in the pace overlay's screenshot: a window over the screen that
// draws a road under a sky, as a racing game's picture would lie behind the overlay. Built by
// scripts/screenshot-overlay.sh only.
//   stand_in_game.exe LEFT TOP WIDTH HEIGHT
#include <windows.h>

#include <cwchar>

namespace {

void Fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  const int w = client.right, h = client.bottom, horizon = h * 2 / 5;
  for (int y = 0; y < horizon; ++y)  // the sky, lighter towards the horizon
    Fill(dc, RECT{0, y, w, y + 1}, RGB(70 + 110 * y / horizon, 130 + 80 * y / horizon, 210 + 30 * y / horizon));
  Fill(dc, RECT{0, horizon, w, h}, RGB(60, 120, 55));
  // The road, narrowing to the horizon, with its kerbs and a dashed middle line.
  for (int y = horizon; y < h; ++y) {
    const int half = 8 + (w / 2) * (y - horizon) / (h - horizon);
    const int kerb = 2 + half / 12;
    const bool band = ((y - horizon) * (y - horizon) / (h / 3)) % 2 == 0;
    Fill(dc, RECT{w / 2 - half - kerb, y, w / 2 - half, y + 1}, band ? RGB(220, 30, 30) : RGB(240, 240, 240));
    Fill(dc, RECT{w / 2 + half, y, w / 2 + half + kerb, y + 1}, band ? RGB(220, 30, 30) : RGB(240, 240, 240));
    Fill(dc, RECT{w / 2 - half, y, w / 2 + half, y + 1}, RGB(85, 85, 90));
    if (band) Fill(dc, RECT{w / 2 - 1 - half / 60, y, w / 2 + 1 + half / 60, y + 1}, RGB(235, 235, 235));
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int place[4] = {0, 0, 1024, 640};
  for (int i = 0; i < 4 && i + 1 < __argc; ++i) place[i] = _wtoi(__wargv[i + 1]);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Proc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"StandInGame";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, L"StandInGame", L"Stand-in game", WS_POPUP | WS_VISIBLE, place[0], place[1],
                                place[2], place[3], nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  SetForegroundWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
