// The places a shortcut can go; shared by the Win32 calls and the portable texts.
#pragma once

enum ShortcutKind { ProgramsMenu = 0, StartupFolder = 1, DesktopFolder = 2 };
