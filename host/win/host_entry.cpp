/*
 * Drives the Windows program from console set-up to the end of the message loop. RunHost() builds
 * the project from paths beside the executable, adds the arguments, and lets the factory make the
 * window, whose Create() must succeed before any message is pumped. The loop ends when the
 * window's destruction posts WM_QUIT.
 */
#include "host_entry.h"

#include "entry_support.h"

#include <objbase.h>

#include <cstdlib>

std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        // A path that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length proves it whole. Otherwise the buffer doubles, 260 to 520 and so on,
        // and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

HostProject BuildProject()
{
    const std::wstring data = ProgramFolder() + L"\\data";
    HostProject project;
    project.assets_path = data + L"\\assets";
    project.icu_data_path = data + L"\\icudtl.dat";
    project.app_library_path = data + L"\\app.so";
    return project;
}

int RunHost(HostWindowFactory make_window, EngineStreamResync resync_engine_streams)
{
    // The parent's console is preferred; a new one is opened only when there is none to attach to
    // and a debugger is present.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        OpenDebugConsole(resync_engine_streams);
    // The UI thread is a single-threaded apartment; a failure changes nothing here.
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    HostProject project = BuildProject();
    project.entry_arguments = CollectEntryArguments();

    std::unique_ptr<Win32Window> window = make_window(project);
    if (!window || !window->Create(L"quorvel", Win32Window::Point{10, 10}, Win32Window::Size{1280, 720})) {
        window.reset();
        return EXIT_FAILURE;
    }

    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; testing for more than 0 ends the loop on
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    return EXIT_SUCCESS;
}
