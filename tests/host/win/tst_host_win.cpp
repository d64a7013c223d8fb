// The Windows program's own Win32 code, run under wine: text conversion, the
// command line, placement by the monitor's DPI, the frame theme from the
// registry, the window class, the child view, close and destroy, the entry's
// exit codes and the program's resources. A plain child window stands in for
// the UI engine's view. Prints one line per check and a closing count.
#include "../../../host/win/entry_support.h"
#include "../../../host/win/host_entry.h"
#include "../../../host/win/resource.h"
#include "../../../host/win/win32_window.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int passed = 0;
int failed = 0;

// Counts the result and prints it at once. The flush keeps the lines already printed even if a
// later check ends the process abruptly. The detail appears only on failure, so callers can pass
// measured values without cluttering a good run.
void Check(bool ok, const char *what, const std::string &detail = std::string())
{
    if (ok) {
        ++passed;
        std::printf("PASS %s\n", what);
    } else {
        ++failed;
        std::printf("FAIL %s %s\n", what, detail.c_str());
    }
    std::fflush(stdout);
}

// Shows the position and the size rather than the four edges, so {10, 10, 1290, 730} reads (10,
// 10, 1280 x 720).
std::string Describe(const RECT &r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right - r.left) +
           " x " + std::to_string(r.bottom - r.top) + ")";
}

bool SameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---- the engine's DPI and the DWM, as the tests set them

UINT test_dpi = 96;
HMONITOR asked_monitor = nullptr;

// Takes the place of the monitor DPI query: notes which monitor was asked about and answers with
// test_dpi, so a test can pick a DPI that the machine's monitors do not have.
UINT TestDpi(HMONITOR monitor)
{
    asked_monitor = monitor;
    return test_dpi;
}

struct AttributeCall {
    HWND window;
    DWORD attribute;
    BOOL value;
    DWORD size;
};
std::vector<AttributeCall> attribute_calls;

HRESULT RecordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    // The value is read only when the size is that of a BOOL. Otherwise -1 is stored, which equals
    // neither TRUE nor FALSE, so a call with a wrong size cannot pass for a good one.
    attribute_calls.push_back({window, attribute, size == sizeof(BOOL) ? *static_cast<const BOOL *>(value) : -1, size});
    return S_OK;
}

// ---- debug texts (OutputDebugStringW raises an exception a handler can read)

std::vector<std::wstring> debug_texts;

// Takes the text of a debug print out of the exception's parameters and resumes the program, so
// the print ends up in debug_texts. Exceptions of other kinds go on to the next handler.
LONG CALLBACK CatchDebugText(EXCEPTION_POINTERS *info)
{
    constexpr DWORD kWidePrint = 0x4001000A;
    constexpr DWORD kPrint = 0x40010006; // the narrow form, which some systems raise for the wide call too
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    // Parameter 1 holds the address of the text in both print forms, so a record with fewer than
    // two parameters has nothing to read here.
    if (record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    if (record->ExceptionCode == kWidePrint) {
        debug_texts.emplace_back(reinterpret_cast<const wchar_t *>(record->ExceptionInformation[1]));
        // Resuming here also stops the wide form from being followed by a narrow one for the same
        // text, which would put it in the list twice.
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (record->ExceptionCode == kPrint) {
        const std::string text(reinterpret_cast<const char *>(record->ExceptionInformation[1]));
        // Widens byte by byte, which is right for plain ASCII such as the two texts EntryCases
        // compares.
        debug_texts.emplace_back(text.begin(), text.end());
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// ---- a window with a plain child as its view, that records what it sees

struct Seen {
    // Counts only what reaches TestWindow's own handler. EntryCases expects both counts to stay 0
    // although its window is closed and destroyed.
    int closes = 0;
    int destroys = 0;
    // Set by a WM_SHOWWINDOW with a nonzero wparam, which means a show; a hide leaves it alone.
    bool shown_before_end = false;
    // The starting value differs from both apartment kinds that EntryCases accepts, so an OnCreate
    // that never ran fails that check.
    APTTYPE apartment = APTTYPE_CURRENT;
};

// The constructor's flags choose how creation goes. Without a Seen the window records nothing and
// leaves each message to the base class; with one it counts the closes and destroys that reach it.
// The Seen is not owned and must outlive the window.
class TestWindow : public Win32Window {
public:
    explicit TestWindow(Seen *seen = nullptr, bool with_view = true, bool fail_create = false,
                        bool close_when_shown = false)
        : seen_(seen), with_view_(with_view), fail_create_(fail_create), close_when_shown_(close_when_shown)
    {
    }

    // Null until OnCreate makes the child, and still null when creation is told to fail or to go
    // without a view.
    HWND view = nullptr;

protected:
    bool OnCreate() override
    {
        // The apartment is asked for before the failure branch, so it is recorded in a failing run
        // too.
        if (seen_) {
            APTTYPEQUALIFIER qualifier;
            CoGetApartmentType(&seen_->apartment, &qualifier);
        }
        if (fail_create_)
            return false;
        if (with_view_) {
            // The 10 x 10 size is only a start: ChildViewCases finds the view filling the client
            // area only if the base class resizes it.
            view = CreateWindowExW(0, L"STATIC", L"view", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, GetHandle(), nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
            AttachChildView(view);
        }
        // The close is posted, not sent, so it waits in the thread's queue until a message loop
        // takes it. A sent one would be handled inside OnCreate, before creation has finished.
        if (close_when_shown_) {
            Show();
            PostMessageW(GetHandle(), WM_CLOSE, 0, 0);
        }
        return true;
    }

    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override
    {
        if (seen_ && message == WM_CLOSE) {
            // This window would refuse to close.
            ++seen_->closes;
            // DefWindowProcW would answer WM_CLOSE by destroying the window. Returning without
            // passing the message on leaves the window open.
            return 0;
        }
        if (seen_ && message == WM_DESTROY)
            ++seen_->destroys;
        if (seen_ && message == WM_SHOWWINDOW && wparam)
            seen_->shown_before_end = true;
        return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
    }

private:
    Seen *seen_;
    bool with_view_;
    bool fail_create_;
    bool close_when_shown_;
};

// ---- checks

void WideToUtf8Cases()
{
    Check(WideToUtf8(nullptr).empty(), "WideToUtf8 null gives an empty text");
    Check(WideToUtf8(L"").empty(), "WideToUtf8 empty gives an empty text");
    Check(WideToUtf8(L"a b") == "a b", "WideToUtf8 plain text");
    // U+00FC lies above ASCII and so takes two bytes in UTF-8.
    Check(WideToUtf8(L"\u00fc") == "\xc3\xbc", "WideToUtf8 umlaut");
    // The units D83D and DE00 form one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which
    // takes four bytes in UTF-8.
    Check(WideToUtf8(L"\xd83d\xde00") == "\xf0\x9f\x98\x80", "WideToUtf8 surrogate pair");
    // One bad unit empties the whole text, even between good neighbours as in the second array. No
    // replacement character is put in and no part of the text is kept.
    const wchar_t lone_high[] = {0xd800, 0};
    const wchar_t lone_low_inside[] = {L'x', 0xdc00, L'y', 0};
    Check(WideToUtf8(lone_high).empty(), "WideToUtf8 unpaired high surrogate gives an empty text");
    Check(WideToUtf8(lone_low_inside).empty(), "WideToUtf8 unpaired low surrogate gives an empty text");
}

// In a child started with this line, compares the entry's arguments with the expected.
const std::vector<std::string> kExpectedArguments = {"", "a b", "\xc3\xbc", "-platform x", ""};

// Runs in the process that RunChild starts. The result becomes that process's exit code, 0 for a
// match and 3 for a mismatch; since the parent sees only the code, the arguments are printed here.
int ChildCheckArguments(bool expect_none)
{
    const std::vector<std::string> arguments = CollectEntryArguments();
    const std::vector<std::string> expected = expect_none ? std::vector<std::string>() : kExpectedArguments;
    if (arguments == expected)
        return 0;
    std::printf("child got %zu arguments:", arguments.size());
    for (const std::string &argument : arguments)
        std::printf(" [%s]", argument.c_str());
    std::printf("\n");
    return 3;
}

// Starts this same program again with the mode in its environment, which makes main check the
// arguments instead of running the tests. Returns the child's exit code or -1 if it did not start.
// A child still running after 30 seconds gives 259, the system's code for a live process, so it
// counts as a failure too.
int RunChild(const std::wstring &mode, const std::wstring &arguments)
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The path is quoted because it may hold spaces, which would split it into several arguments.
    // The arguments are appended as they are, so they must begin with a space of their own.
    std::wstring line = L"\"" + std::wstring(program) + L"\"" + arguments;
    SetEnvironmentVariableW(L"TST_HOST_WIN_CHILD", mode.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a writable copy that ends in a
    // zero.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    const BOOL started =
        CreateProcessW(program, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    // The child received its copy of the environment when it started, so the variable can go at
    // once, on failure too. Nothing started later then inherits the mode.
    SetEnvironmentVariableW(L"TST_HOST_WIN_CHILD", nullptr);
    if (!started)
        return -1;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

void CommandLineCases()
{
    // The lone surrogate is the fifth argument. It cannot be converted and so becomes an empty
    // text, but it keeps its place in the list, hence the empty entry that ends
    // kExpectedArguments.
    const wchar_t lone_surrogate[] = {L' ', 0xd800, 0};
    const int with_arguments =
        RunChild(L"arguments", std::wstring(L" \"\" \"a b\" \u00fc \"-platform x\"") + lone_surrogate);
    Check(with_arguments == 0, "the entry's arguments from a real command line",
          "child exit " + std::to_string(with_arguments));
    const int without = RunChild(L"none", L"");
    Check(without == 0, "no arguments give an empty list", "child exit " + std::to_string(without));
}

void DpiCases()
{
    struct Row {
        UINT dpi;
        RECT expected;
    };
    // Position and size are both scaled by DPI / 96 and fractions are cut, not rounded. At 120 DPI
    // 10 becomes 12.5 and then 12, while 1280 becomes 1600; at 168 DPI 10 becomes 17.5 and then
    // 17.
    const Row rows[] = {
        {96, {10, 10, 10 + 1280, 10 + 720}},
        {120, {12, 12, 12 + 1600, 12 + 900}},
        {144, {15, 15, 15 + 1920, 15 + 1080}},
        {168, {17, 17, 17 + 2240, 17 + 1260}},
    };
    // The query belongs to the class, not to one window, so it is in place before the first Create
    // and is reset after the last row.
    Win32Window::SetMonitorDpiQuery(TestDpi);
    for (const Row &row : rows) {
        test_dpi = row.dpi;
        // Cleared for each row, so a monitor noted in an earlier row cannot satisfy the check
        // below.
        asked_monitor = nullptr;
        TestWindow window;
        const bool created = window.Create(L"quorvel", {10, 10}, {1280, 720});
        RECT actual{};
        GetWindowRect(window.GetHandle(), &actual);
        const std::string name = "placed at " + std::to_string(row.dpi) + " DPI";
        Check(created && SameRect(actual, row.expected), name.c_str(), Describe(actual));
        // The unscaled point has to pick the monitor, because the scale is known only once that
        // monitor's DPI is.
        Check(asked_monitor == MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST),
              "the DPI asked is the one of the monitor nearest (10, 10)");
        Check(!IsWindowVisible(window.GetHandle()), "created hidden");
    }
    Win32Window::SetMonitorDpiQuery(nullptr);
}

const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void SetThemeValue(DWORD type, const void *data, DWORD size)
{
    // RegSetKeyValueW creates the key if it does not exist, so this works for a user whose
    // registry has no such key yet.
    RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", type, data, size);
}

void ThemeCases()
{
    Win32Window::SetWindowAttributeSetter(RecordAttribute);
    struct Row {
        const char *name;
        int value;    // -1: missing, -2: a text
        int expected; // -1: no call
    };
    // The registry value speaks of light and the frame attribute of dark, so the sense turns
    // round: 0 gives TRUE, while 1 and 7 give FALSE.
    const Row rows[] = {
        {"theme value 0 gives a dark frame", 0, TRUE},   {"theme value 1 gives a light frame", 1, FALSE},
        {"theme value 7 gives a light frame", 7, FALSE}, {"a missing theme value leaves the frame", -1, -1},
        {"a text theme value leaves the frame", -2, -1},
    };
    for (const Row &row : rows) {
        // Each row starts without the value, so neither the row before nor a setting of the user
        // shows through. The row for a missing value needs nothing more.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme");
        if (row.value >= 0) {
            const DWORD value = static_cast<DWORD>(row.value);
            SetThemeValue(REG_DWORD, &value, sizeof value);
        } else if (row.value == -2) {
            // The wide text "0" with its ending zero is 4 bytes long, the same as a DWORD. Only
            // the registry type tells the two apart, so a reader that looked at the size alone
            // would fail here.
            SetThemeValue(REG_SZ, L"0", sizeof(L"0"));
        }
        attribute_calls.clear();
        TestWindow window;
        window.Create(L"quorvel", {10, 10}, {1280, 720});
        // Create must set the attribute exactly once and on its own window. A negative expectation
        // means no call at all, which leaves the frame as the system draws it.
        const bool ok = row.expected < 0
                            ? attribute_calls.empty()
                            : attribute_calls.size() == 1 && attribute_calls[0].attribute == 20 &&
                                  attribute_calls[0].value == row.expected && attribute_calls[0].size == 4 &&
                                  attribute_calls[0].window == window.GetHandle();
        Check(ok, row.name, std::to_string(attribute_calls.size()) + " calls");
    }
    // A change of the system colours reads the value again.
    DWORD dark = 0;
    SetThemeValue(REG_DWORD, &dark, sizeof dark);
    TestWindow window;
    window.Create(L"quorvel", {10, 10}, {1280, 720});
    DWORD light = 1;
    SetThemeValue(REG_DWORD, &light, sizeof light);
    // Create has already made a call for the dark value. Emptying the list leaves only the call
    // that the message below causes.
    attribute_calls.clear();
    SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    Check(attribute_calls.size() == 1 && attribute_calls[0].value == FALSE,
          "a colour change reads the theme again and follows it");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme");
    Win32Window::SetWindowAttributeSetter(nullptr);
}

// Looks the class up under this module's handle. The size field is filled in for a caller's
// structure too, as GetClassInfoExW needs it before the call.
bool ClassRegistered(WNDCLASSEXW *info = nullptr)
{
    WNDCLASSEXW local{};
    WNDCLASSEXW *target = info ? info : &local;
    target->cbSize = sizeof(WNDCLASSEXW);
    return GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::ClassName(), target);
}

void ClassCases()
{
    // Holds only if the window objects of the earlier cases are all gone, since the class lives as
    // long as they do.
    Check(!ClassRegistered(), "no window class before a window");
    {
        // The inner block ends both objects before the last check. The second Create also shows
        // that a window can be made while the class is already registered.
        TestWindow first;
        TestWindow second;
        first.Create(L"one", {10, 10}, {300, 200});
        second.Create(L"two", {10, 10}, {300, 200});
        WNDCLASSEXW info{};
        const bool registered = ClassRegistered(&info);
        Check(registered && info.style == (CS_HREDRAW | CS_VREDRAW) && info.lpfnWndProc == WindowProcedure &&
                  info.cbClsExtra == 0 && info.cbWndExtra == 0 && info.hbrBackground == nullptr &&
                  info.lpszMenuName == nullptr,
              "the window class: redraw on resize, WindowProcedure, no extra bytes, no brush, no menu");
        // LoadIconW hands out a shared handle, so loading the same resource again gives the same
        // one and comparing handles is enough.
        Check(info.hIcon && info.hIcon == LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON)),
              "the class icon is icon resource 101");
        Check(info.hCursor == LoadCursorW(nullptr, IDC_ARROW), "the class cursor is the arrow");
        // Destroys the first window but not its object, and the second window is still open, so
        // the class must stay registered.
        first.Destroy();
        Check(ClassRegistered(), "the class stays while a window object lives");
    }
    Check(!ClassRegistered(), "the class goes with the last window object");
}

void ChildViewCases()
{
    TestWindow window;
    window.Create(L"quorvel", {10, 10}, {800, 600});
    window.Show();
    RECT client = window.GetClientArea();
    RECT view{};
    GetWindowRect(window.view, &view);
    // GetWindowRect answers in screen coordinates. The rectangle is mapped as two points into the
    // window's client coordinates, where it can be compared with the client area.
    MapWindowPoints(HWND_DESKTOP, window.GetHandle(), reinterpret_cast<POINT *>(&view), 2);
    Check(GetParent(window.view) == window.GetHandle() && SameRect(view, client), "the view fills the client area",
          Describe(view) + " in " + Describe(client));
    SetWindowPos(window.GetHandle(), nullptr, 0, 0, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    client = window.GetClientArea();
    // The view's own client rectangle starts at (0, 0), so right and bottom are its width and
    // height.
    GetClientRect(window.view, &view);
    Check(view.right == client.right && view.bottom == client.bottom, "the view follows a new size",
          Describe(view) + " in " + Describe(client));
    // The focus goes to the outer window first, so the check sees the activation move it and not a
    // focus the view had before.
    SetFocus(window.GetHandle());
    SendMessageW(window.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    Check(GetFocus() == window.view, "activation gives the view the focus");

    // The message carries the new DPI in both halves of wparam and a rectangle in lparam. The
    // window must take that rectangle as it is, 900 x 700 at (40, 50), without scaling it again.
    RECT suggested = {40, 50, 40 + 900, 50 + 700};
    SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT actual{};
    GetWindowRect(window.GetHandle(), &actual);
    Check(SameRect(actual, suggested), "a DPI change takes the suggested rectangle", Describe(actual));
}

// Global because the window is made inside RunHost, where the test has no hold on it. It must be
// reset before each run.
Seen run_seen;

std::unique_ptr<Win32Window> MakeClosingWindow(const HostProject &)
{
    // Has a view, does not fail, and closes itself once shown, so RunHost comes back without a
    // user.
    return std::make_unique<TestWindow>(&run_seen, true, false, true);
}

std::unique_ptr<Win32Window> MakeFailingWindow(const HostProject &)
{
    return std::make_unique<TestWindow>(&run_seen, true, true, false);
}

// Windows destroyed outside a message loop left their quit message behind.
void DropPendingQuit()
{
    MSG message;
    // Takes out and drops whatever is queued for this thread, not only the quit message. A
    // leftover quit would end the next RunHost loop before its window had done anything.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

void EntryCases()
{
    DropPendingQuit();
    // The 1 puts the handler first in the chain. It acts on the whole process, so it is removed
    // again when the runs are over.
    PVOID handler = AddVectoredExceptionHandler(1, CatchDebugText);
    run_seen = Seen();
    debug_texts.clear();
    const int code = RunHost(MakeClosingWindow);
    Check(code == 0, "a close ends the loop with 0", "exit " + std::to_string(code));
    Check(run_seen.closes == 0 && run_seen.destroys == 0,
          "the window object never sees WM_CLOSE or WM_DESTROY (it would refuse the close)");
    // Both kinds count, because the first single-threaded apartment of a process is reported as
    // the main one.
    Check(run_seen.apartment == APTTYPE_STA || run_seen.apartment == APTTYPE_MAINSTA,
          "the UI thread is a single-threaded apartment");
    // Number and order are both exact: a repeated text or a further debug print during the run
    // would fail this.
    Check(debug_texts.size() == 2 && debug_texts[0] == L"WM_CLOSE caught in Win32Window\n" &&
              debug_texts[1] == L"WM_DESTROY caught in Win32Window\n",
          "close and destroy are told on the debug channel", std::to_string(debug_texts.size()) + " texts");
    Check(!ClassRegistered(), "the class is unregistered at the end");

    // Without this reset the show from the run before would still be noted and the next check
    // would fail.
    run_seen = Seen();
    DropPendingQuit();
    const int failure = RunHost(MakeFailingWindow);
    Check(failure == 1 && !run_seen.shown_before_end, "no engine or view: never shown, exit 1",
          "exit " + std::to_string(failure));
    RemoveVectoredExceptionHandler(handler);
    CoUninitialize();
}

std::wstring VersionText(const std::vector<char> &block, const wchar_t *name)
{
    wchar_t *value = nullptr;
    UINT length = 0;
    // The eight hex digits name the language and code page of the string table. They must match
    // the resource, or the lookup fails and the empty text returned differs from each text
    // ResourceCases expects.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&value), &length) || !value)
        return std::wstring();
    // The value found points into the block, so it is copied into a string of its own.
    return std::wstring(value);
}

void ResourceCases()
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    const DWORD size = GetFileVersionInfoSizeW(program, nullptr);
    std::vector<char> block(size);
    // The size is tested first, so a program without a version block makes the checks fail before
    // anything is read from the empty buffer.
    const bool read = size > 0 && GetFileVersionInfoW(program, 0, size, block.data());
    Check(read && VersionText(block, L"ProductName") == L"quorvel" &&
              VersionText(block, L"FileDescription") == L"quorvel" &&
              VersionText(block, L"InternalName") == L"quorvel" &&
              VersionText(block, L"OriginalFilename") == L"quorvel.exe" &&
              VersionText(block, L"CompanyName") == L"com.lindqar" &&
              VersionText(block, L"FileVersion") == L"2025.9.1+0" &&
              VersionText(block, L"ProductVersion") == L"2025.9.1+0",
          "the version block's texts");
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // MAKELONG takes the low word first, so MAKELONG(9, 2025) holds 2025.9 and MAKELONG(0, 1)
    // holds 1.0.
    Check(read && VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed &&
              fixed->dwFileVersionMS == MAKELONG(9, 2025) && fixed->dwFileVersionLS == MAKELONG(0, 1),
          "the numeric version 2025.9.1.0");

    HRSRC manifest = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    std::string text;
    if (manifest) {
        const char *data = static_cast<const char *>(LockResource(LoadResource(nullptr, manifest)));
        // Resource data has no ending zero, so its length comes from the resource itself. If no
        // manifest is found the text stays empty and the searches below fail.
        text.assign(data, SizeofResource(nullptr, manifest));
    }
    Check(text.find("level=\"asInvoker\"") != std::string::npos &&
              text.find("uiAccess=\"false\"") != std::string::npos && text.find(">PerMonitorV2<") != std::string::npos,
          "the manifest: asInvoker, PerMonitorV2");
}

void ProjectCases()
{
    const HostProject project = BuildProject();
    const std::wstring data = ProgramFolder() + L"\\data";
    // The folder is checked on its own because an empty one could go unnoticed: both sides of the
    // comparisons would then begin with \data and still match.
    Check(!ProgramFolder().empty() && project.app_library_path == data + L"\\app.so" &&
              project.icu_data_path == data + L"\\icudtl.dat" && project.assets_path == data + L"\\assets" &&
              project.entrypoint.empty(),
          "the project lies in data beside the program, not in the working folder");
}

} // namespace

int main()
{
    wchar_t mode[32] = {};
    // Must come before the tests. A child that missed this branch would run them all and start
    // children of its own.
    if (GetEnvironmentVariableW(L"TST_HOST_WIN_CHILD", mode, 32) > 0)
        return ChildCheckArguments(std::wstring(mode) == L"none");

    std::printf("tst_host_win: started\n");
    WideToUtf8Cases();
    CommandLineCases();
    DpiCases();
    ThemeCases();
    ClassCases();
    ChildViewCases();
    EntryCases();
    ResourceCases();
    ProjectCases();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
