#include <windows.h>
#include <windowsx.h>

#include "window_frame.h"

namespace pavu {

namespace {
LRESULT hitCode(FrameHit hit) {
    switch (hit) {
    case FrameHit::Caption: return HTCAPTION;
    case FrameHit::Left: return HTLEFT;
    case FrameHit::Right: return HTRIGHT;
    case FrameHit::Top: return HTTOP;
    case FrameHit::Bottom: return HTBOTTOM;
    case FrameHit::TopLeft: return HTTOPLEFT;
    case FrameHit::TopRight: return HTTOPRIGHT;
    case FrameHit::BottomLeft: return HTBOTTOMLEFT;
    case FrameHit::BottomRight: return HTBOTTOMRIGHT;
    case FrameHit::Client: break;
    }
    return HTCLIENT;
}
}  // namespace

bool systemFrameHitTest() { return true; }

void prepareNativeFrame(std::uintptr_t window) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    // A popup window gets no snapping, no system menu and no minimise from the taskbar. The
    // frame these styles add is taken away again in WM_NCCALCSIZE.
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    style = (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_THICKFRAME | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    SetWindowLongPtrW(hwnd, GWL_STYLE, style);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool nativeFrameMessage(void* message, std::intptr_t* result, double scale,
                        const std::function<bool(int x, int y)>& inCaption) {
    const MSG* msg = static_cast<const MSG*>(message);
    HWND hwnd = msg->hwnd;
    switch (msg->message) {
    case WM_NCCALCSIZE: {
        if (!msg->wParam) return false;
        // The client area is the whole window. A maximised window reaches past the screen by
        // its frame on every side, which would hide the page's edges: it gets the work area.
        if (IsZoomed(hwnd)) {
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor))
                reinterpret_cast<NCCALCSIZE_PARAMS*>(msg->lParam)->rgrc[0] = monitor.rcWork;
        }
        *result = 0;
        return true;
    }
    case WM_NCHITTEST: {
        RECT r;
        if (!GetWindowRect(hwnd, &r)) return false;
        if (scale <= 0) scale = 1;
        auto logical = [scale](long v) { return static_cast<int>(v / scale); };
        int x = logical(GET_X_LPARAM(msg->lParam) - r.left), y = logical(GET_Y_LPARAM(msg->lParam) - r.top);
        int w = logical(r.right - r.left), h = logical(r.bottom - r.top);
        *result = hitCode(frameHitAt(x, y, w, h, IsZoomed(hwnd), inCaption(x, y)));
        return true;
    }
    default:
        return false;
    }
}

}  // namespace pavu
