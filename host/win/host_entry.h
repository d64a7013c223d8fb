#pragma once

// The Windows program's entry steps around the window: console, COM
// apartment, the project beside the program, the arguments, the window and
// the message loop.
#include "entry_support.h"
#include "win32_window.h"

#include <memory>
#include <string>
#include <vector>

// What the UI engine starts from: the files in the folder "data" beside the
// program, and the arguments for the app's entry.
struct HostProject {
    std::wstring assets_path;
    std::wstring icu_data_path;
    std::wstring app_library_path;
    std::string entrypoint; // empty: the app library's default entry
    std::vector<std::string> entry_arguments;
};

// The project in the program's own folder (never the working folder).
HostProject BuildProject();

// The program's folder, without a trailing separator.
std::wstring ProgramFolder();

// Makes the window that hosts the engine's view from the project.
using HostWindowFactory = std::unique_ptr<Win32Window> (*)(const HostProject &project);

// Runs the program: 0 once the window has been closed, 1 when the window or
// the engine and its view cannot be made (the window never shows then).
int RunHost(HostWindowFactory make_window, EngineStreamResync resync_engine_streams = nullptr);
