#pragma once

// Start-up steps of the Windows program that need no UI toolkit: the debug
// console, the command line for the app's entry, and UTF-16 to UTF-8.
#include <windows.h>

#include <string>
#include <vector>

// Resynchronises the UI engine's own output streams with the C streams.
using EngineStreamResync = void (*)();

// A new console for a program started under a debugger without one: stdout
// and stderr reopened on it. Nothing happens when no console can be made.
void OpenDebugConsole(EngineStreamResync resync_engine_streams = nullptr);

// The process's command-line arguments after the program name, as UTF-8, one
// entry for each (empty ones too); empty when the line cannot be split.
std::vector<std::string> CollectEntryArguments();

// A UTF-16 text as UTF-8; null, empty and invalid UTF-16 (an unpaired
// surrogate) give an empty text.
std::string WideToUtf8(const wchar_t *text);
