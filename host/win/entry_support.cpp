/*
 * Start-up helpers built on plain Win32 and the C runtime. CollectEntryArguments() splits the
 * process command line and passes each piece through WideToUtf8(), so an invalid argument keeps
 * its place as an empty string.
 */
#include "entry_support.h"

#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

void OpenDebugConsole(EngineStreamResync resync_engine_streams)
{
    if (!AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    // Runs after both streams are reopened, so that the C++ streams and then the engine's follow
    // the new console.
    std::ios::sync_with_stdio();
    if (resync_engine_streams)
        resync_engine_streams();
}

std::vector<std::string> CollectEntryArguments()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    // The program name is not the app's.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(WideToUtf8(argv[i]));
    // The pointers and their strings are one block, so a single LocalFree releases them all.
    LocalFree(argv);
    return arguments;
}

std::string WideToUtf8(const wchar_t *text)
{
    if (!text)
        return std::string();
    // A length of -1 makes the count include the terminator, which is taken off: "é" gives 3 - 1 =
    // 2. Empty text gives 0 and a failure -1, both caught below.
    const int target_length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr) - 1;
    if (target_length <= 0)
        return std::string();
    const int input_length = static_cast<int>(wcslen(text));
    std::string utf8(static_cast<size_t>(target_length), '\0');
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, input_length, utf8.data(),
                                              target_length, nullptr, nullptr);
    if (converted == 0)
        return std::string();
    return utf8;
}
