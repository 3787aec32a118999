// Dimension Viewer: the demo product's main program. It shows a slowly turning
// cube. Its main window's class is the one the demo manifest names as the window
// to close, so a running copy is asked to quit when the product is installed again
// or removed.
#include <windows.h>

#include <math.h>

static const char MAIN_WINDOW_CLASS[] = "DimensionViewerMain";
static const UINT_PTR TURN_TIMER = 1;

static double turnAngle;  // radians; advanced by the timer

static void projectCorner(int corner, double angle, const RECT& area, POINT* out) {
  double x = (corner & 1) ? 1 : -1, y = (corner & 2) ? 1 : -1, z = (corner & 4) ? 1 : -1;
  double c = cos(angle), s = sin(angle);
  double rx = x * c - z * s, rz = x * s + z * c;
  // A fixed tilt towards the viewer so that the top face shows.
  double ry = y * 0.94 - rz * 0.34;
  int scale = (area.right - area.left < area.bottom - area.top ? area.right - area.left
                                                               : area.bottom - area.top) / 4;
  out->x = (area.left + area.right) / 2 + (LONG)(rx * scale);
  out->y = (area.top + area.bottom) / 2 + (LONG)(ry * scale);
}

static void paintCube(HDC dc, const RECT& area) {
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  static const COLORREF colours[6] = {RGB(0xF7, 0x94, 0x1D), RGB(0x2F, 0xA4, 0xD9),
                                      RGB(0xFF, 0xFF, 0xFF), RGB(0x56, 0x80, 0xAA),
                                      RGB(0xB3, 0x47, 0x00), RGB(0x0B, 0x1F, 0x44)};
  POINT corners[8];
  for (int i = 0; i < 8; i++) projectCorner(i, turnAngle, area, &corners[i]);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x0B, 0x1F, 0x44));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  for (int f = 0; f < 6; f++) {
    POINT quad[4];
    for (int k = 0; k < 4; k++) quad[k] = corners[faces[f][k]];
    // Back faces wind the other way on screen; skipping them is enough for a cube.
    long cross = (quad[1].x - quad[0].x) * (quad[2].y - quad[0].y) -
                 (quad[1].y - quad[0].y) * (quad[2].x - quad[0].x);
    if (cross <= 0) continue;
    HBRUSH brush = CreateSolidBrush(colours[f]);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Polygon(dc, quad, 4);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

static void paintView(HDC dc, const RECT& area) {
  FillRect(dc, &area, (HBRUSH)GetStockObject(WHITE_BRUSH));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0x0B, 0x1F, 0x44));
  RECT caption = area;
  caption.top += 8;
  DrawTextA(dc, "Dimension Viewer 1.0", -1, &caption, DT_CENTER | DT_TOP | DT_SINGLELINE);
  paintCube(dc, area);
}

// Drawn off screen and copied in one go, so that the turning cube does not flicker.
static void onPaint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT area;
  GetClientRect(window, &area);
  HDC memoryDc = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, area.right, area.bottom);
  if (memoryDc && bitmap) {
    HGDIOBJ oldBitmap = SelectObject(memoryDc, bitmap);
    paintView(memoryDc, area);
    BitBlt(dc, 0, 0, area.right, area.bottom, memoryDc, 0, 0, SRCCOPY);
    SelectObject(memoryDc, oldBitmap);
  } else {
    paintView(dc, area);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memoryDc) DeleteDC(memoryDc);
  EndPaint(window, &paint);
}

static LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SetTimer(window, TURN_TIMER, 50, 0);
      return 0;
    case WM_TIMER:
      turnAngle += 0.05;
      InvalidateRect(window, 0, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole client area
    case WM_PAINT:
      onPaint(window);
      return 0;
    case WM_DESTROY:
      KillTimer(window, TURN_TIMER);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = mainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(0, IDC_ARROW);
  windowClass.hIcon = LoadIcon(0, IDI_APPLICATION);
  windowClass.lpszClassName = MAIN_WINDOW_CLASS;
  if (!RegisterClassA(&windowClass)) return 1;

  HWND window = CreateWindowA(MAIN_WINDOW_CLASS, "Dimension Viewer", WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, 480, 400, 0, 0, instance, 0);
  if (!window) return 1;
  ShowWindow(window, showCommand);
  UpdateWindow(window);

  MSG message;
  while (GetMessageA(&message, 0, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return (int)message.wParam;
}
