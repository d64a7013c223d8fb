#pragma once

// The top-level window of the Windows program, without any UI toolkit: its
// class, creation at the monitor's scale, the frame theme, the child view
// that fills it, and the close and destroy rules of WindowProcedure.
#include <windows.h>

#include <string>

// The DPI of a monitor, as the UI engine reports it.
using MonitorDpiQuery = UINT (*)(HMONITOR monitor);
// Sets a Desktop Window Manager attribute of a window (DwmSetWindowAttribute).
using WindowAttributeSetter = HRESULT (*)(HWND window, DWORD attribute, LPCVOID value, DWORD size);

// The window procedure of the host's window class. WM_CLOSE destroys the
// window and WM_DESTROY ends the message loop with 0 before any window
// object, the engine or a plug-in sees them: closing cannot be vetoed.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
    };
    struct Size {
        unsigned int width;
        unsigned int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden, at the origin and size given in logical
    // pixels at 96 DPI, scaled by the DPI of the monitor nearest the origin.
    bool Create(const std::wstring &title, const Point &origin, const Size &size);
    void Destroy();
    bool Show();
    RECT GetClientArea();
    HWND GetHandle() const { return window_handle_; }

    // The view's window becomes the content: child of this window, filling
    // its client area, with the keyboard focus.
    void AttachChildView(HWND content);

    // The frame dark or light after the user's "AppsUseLightTheme".
    static void ApplySystemTheme(HWND window);

    // The UI engine's DPI query and the DWM attribute call; tests put their
    // own in. A null restores the default.
    static void SetMonitorDpiQuery(MonitorDpiQuery query);
    static void SetWindowAttributeSetter(WindowAttributeSetter setter);

    // The fixed name of the host's window class.
    static const wchar_t *ClassName();

protected:
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreate();
    virtual void OnWindowDestroyed();

private:
    friend LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;
};
