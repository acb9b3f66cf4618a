// Quillomend: a program without a window; all it uses is its command line.
#include "registry_fixup/registry_fixup.h"
#include "win/win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) { return RunRegistryFixup(win::uc(commandLine)); }
