#pragma once

// Registers this platform's implementation of every platform interface the
// app uses. The host calls it once before the root view is made; tests
// register fakes instead.
void registerPlatformPlugins();
