/*
 * Wraps a native top-level window that hosts one child view. Create() passes the object to
 * CreateWindowExW, WindowProcedure() stores that pointer in the window during WM_NCCREATE, and
 * later messages find their object through it. Closing and destruction are handled in
 * WindowProcedure() itself; the rest goes to HandleWindowMessage(), which keeps the child sized
 * and focused and the frame in the system theme. The window class, the live object count and the
 * two replaceable system calls are shared by all windows of the process.
 */
#include "win32_window.h"

#include "resource.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

namespace {

constexpr const wchar_t kWindowClassName[] = L"QUORVEL_HOST_WINDOW";
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kThemeValue[] = L"AppsUseLightTheme";

// Live window objects, all of them sharing the one window class.
int active_window_count = 0;

// The monitor's effective DPI, or 96 when the query fails, which gives a scale of 1.0.
UINT DefaultMonitorDpi(HMONITOR monitor)
{
    UINT dpi_x = 96;
    UINT dpi_y = 96;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)))
        return 96;
    return dpi_x;
}

HRESULT DefaultWindowAttributeSetter(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    return DwmSetWindowAttribute(window, attribute, value, size);
}

// Calls to the system go through these pointers, so they can be replaced; they apply to every
// window and are never null, since the setters turn null back into the default.
MonitorDpiQuery monitor_dpi_query = DefaultMonitorDpi;
WindowAttributeSetter window_attribute_setter = DefaultWindowAttributeSetter;

// Whether the window class is registered: registered on first use while the
// flag is clear, unregistered when the last window object goes.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar *GetInstance()
    {
        // Never deleted, so it is still there for a window object destroyed late in the process.
        static WindowClassRegistrar *instance = new WindowClassRegistrar();
        return instance;
    }

    const wchar_t *GetWindowClass()
    {
        if (!class_registered_) {
            WNDCLASSW window_class{};
            window_class.style = CS_HREDRAW | CS_VREDRAW;
            window_class.lpfnWndProc = WindowProcedure;
            window_class.cbClsExtra = 0;
            window_class.cbWndExtra = 0;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            // With no brush, default processing does not erase the background before painting.
            window_class.hbrBackground = nullptr;
            window_class.lpszMenuName = nullptr;
            window_class.lpszClassName = kWindowClassName;
            RegisterClassW(&window_class);
            class_registered_ = true;
        }
        return kWindowClassName;
    }

    void UnregisterWindowClass()
    {
        UnregisterClassW(kWindowClassName, nullptr);
        class_registered_ = false;
    }

private:
    WindowClassRegistrar() = default;
    bool class_registered_ = false;
};

} // namespace

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Win32Window *that = nullptr;
    // The first message that carries the creation parameter. The handle is stored now because
    // messages sent before CreateWindowExW returns already reach HandleWindowMessage(), which uses
    // window_handle_; Create() never sets it itself.
    if (message == WM_NCCREATE) {
        auto *create_struct = reinterpret_cast<CREATESTRUCTW *>(lparam);
        that = static_cast<Win32Window *>(create_struct->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(that));
        if (that)
            that->window_handle_ = window;
    } else {
        that = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, have no object yet and get
    // the default handling.
    if (!that)
        return DefWindowProcW(window, message, wparam, lparam);

    switch (message) {
    case WM_DESTROY:
        OutputDebugStringW(L"WM_DESTROY caught in Win32Window\n");
        // Puts WM_QUIT in the thread's queue, which ends the message loop.
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        OutputDebugStringW(L"WM_CLOSE caught in Win32Window\n");
        // Sends WM_DESTROY before it returns, so a close request leads to the quit message above.
        DestroyWindow(window);
        return 0;
    default:
        return that->HandleWindowMessage(window, message, wparam, lparam);
    }
}

Win32Window::Win32Window()
{
    ++active_window_count;
}

Win32Window::~Win32Window()
{
    // Counted down before Destroy(), which unregisters the class only at a count of 0; in the
    // other order the last window would leave it registered.
    --active_window_count;
    Destroy();
}

const wchar_t *Win32Window::ClassName()
{
    return kWindowClassName;
}

void Win32Window::SetMonitorDpiQuery(MonitorDpiQuery query)
{
    monitor_dpi_query = query ? query : DefaultMonitorDpi;
}

void Win32Window::SetWindowAttributeSetter(WindowAttributeSetter setter)
{
    window_attribute_setter = setter ? setter : DefaultWindowAttributeSetter;
}

// Makes the window hidden, as its style lacks WS_VISIBLE; Show() reveals it. Any window this
// object already had is destroyed first. The result is false when the native window cannot be made
// or OnCreate() refuses.
bool Win32Window::Create(const std::wstring &title, const Point &origin, const Size &size)
{
    Destroy();
    const wchar_t *window_class = WindowClassRegistrar::GetInstance()->GetWindowClass();

    const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
    // Origin and size are logical units at 96 DPI. At 144 DPI the factor is 1.5, so origin 10,10
    // becomes 15,15 and size 1280 x 720 becomes 1920 x 1080. The monitor itself is chosen by the
    // unscaled origin.
    const double scale_factor = monitor_dpi_query(monitor) / 96.0;

    HWND window = CreateWindowExW(
        0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, static_cast<int>(origin.x * scale_factor),
        static_cast<int>(origin.y * scale_factor), static_cast<int>(size.width * scale_factor),
        static_cast<int>(size.height * scale_factor), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    return OnCreate();
}

void Win32Window::Destroy()
{
    // The hook runs first, while the native window has not yet been destroyed by this call. From
    // the destructor it is this class's own empty version that runs.
    OnWindowDestroyed();
    if (window_handle_) {
        DestroyWindow(window_handle_);
        window_handle_ = nullptr;
    }
    if (active_window_count == 0)
        WindowClassRegistrar::GetInstance()->UnregisterWindowClass();
}

bool Win32Window::Show()
{
    // ShowWindow tells whether the window was visible before, not whether it succeeded: the first
    // showing of a hidden window gives false.
    return ShowWindow(window_handle_, SW_SHOWNORMAL);
}

RECT Win32Window::GetClientArea()
{
    RECT frame{};
    GetClientRect(window_handle_, &frame);
    return frame;
}

// Makes the content a child that covers the client area and has the focus. The handle is kept so
// that WM_SIZE and WM_ACTIVATE can repeat the sizing and focusing.
void Win32Window::AttachChildView(HWND content)
{
    child_content_ = content;
    SetParent(content, window_handle_);
    const RECT frame = GetClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, true);
    SetFocus(child_content_);
}

void Win32Window::ApplySystemTheme(HWND window)
{
    DWORD light_mode = 0;
    DWORD light_mode_size = sizeof(light_mode);
    const LSTATUS result = RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD, nullptr,
                                        &light_mode, &light_mode_size);
    // When the value is missing or is not a DWORD, the frame keeps the look it has.
    if (result != ERROR_SUCCESS)
        return;
    // The registry value says "light", the window attribute says "dark", so it is inverted: 0
    // turns the dark frame on, anything else turns it off.
    const BOOL enable_dark_mode = light_mode == 0;
    window_attribute_setter(window, kUseImmersiveDarkMode, &enable_dark_mode, sizeof(enable_dark_mode));
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_SIZE: {
        const RECT frame = GetClientArea();
        if (child_content_)
            MoveWindow(child_content_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        return 0;
    }
    case WM_ACTIVATE:
        if (child_content_)
            SetFocus(child_content_);
        return 0;
    case WM_DPICHANGED: {
        // Windows passes a rectangle already scaled for the new DPI. Taking it over changes the
        // window's size, and the WM_SIZE that follows fits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window_handle_);
        return 0;
    }
    return DefWindowProcW(window_handle_, message, wparam, lparam);
}

// Create() returns this result, so the base version accepts every window.
bool Win32Window::OnCreate()
{
    return true;
}

void Win32Window::OnWindowDestroyed() {}
