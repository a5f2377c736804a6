// console_helper.exe: runs a Windows program in a console of its own, the
// way Explorer starts it, and types into that console as a user would, for
// the console tests under Wine (test_console.py).
//
//   console_helper.exe [--stdin=FILE] [--stdout=FILE] [--cmd] PROGRAM STEP...
//
// The program gets a new console (CREATE_NEW_CONSOLE). The helper attaches
// to it only long enough to open its input and screen buffer, then leaves
// it, so that the program is the console's one process, as after a
// double-click; the handles it opened keep working. --stdin and --stdout
// give the program that file instead of the console for that stream;
// --cmd starts it through "cmd.exe /c", as typed at a command prompt in
// that console. The steps, in order:
//   type:TEXT   types TEXT as key presses; \n is Enter, \z is Ctrl+Z
//   show:TEXT   waits until the console shows TEXT (60 s at most)
//   alive       fails if the program has ended
//   end         waits until the program ends (60 s at most)
//   move:X,Y    moves the console window's top left corner to (X, Y)
//   minimize    minimizes the console window, as "start /min" starts it
//   size:W,H    resizes the program's visible windows to a client area of
//               W x H pixels, then writes "client L T R B" for each: the
//               client area on the screen (written at once, for a test
//               that reads the screen meanwhile)
//   restore     restores the console window
//   until:FILE  waits until FILE exists (60 s at most), for a picture of
//               the screen to be taken meanwhile
//   rects       writes the screen rectangles of the console window, of its
//               monitor's work area and of the program's visible windows
//               (at once)
// Then it writes "status N" (or "running", after which the program is
// ended), and "screen" followed by the console's lines, to standard output
// as UTF-8. Exits with 0, or 2 when a step failed (after the same report).

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD kDeadlineMs = 60000;

HANDLE process = nullptr;
DWORD process_id = 0;
HANDLE input = INVALID_HANDLE_VALUE;
HANDLE screen = INVALID_HANDLE_VALUE;
HWND console_window = nullptr;

void Print(const std::wstring& text) {
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), n, nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// The console's lines up to the cursor's, without trailing blanks.
std::vector<std::wstring> ScreenLines() {
  std::vector<std::wstring> lines;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return lines;
  std::wstring row(size_t(info.dwSize.X), L' ');
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD got = 0;
    if (!ReadConsoleOutputCharacterW(screen, row.data(), DWORD(row.size()), COORD{0, y}, &got)) {
      break;
    }
    std::wstring line = row.substr(0, got);
    line.erase(line.find_last_not_of(L' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

bool Shows(const std::wstring& text) {
  for (const std::wstring& line : ScreenLines()) {
    if (line.find(text) != std::wstring::npos) return true;
  }
  return false;
}

void Press(wchar_t c, WORD key, DWORD control) {
  INPUT_RECORD records[2] = {};
  for (int r = 0; r < 2; ++r) {
    KEY_EVENT_RECORD& k = records[r].Event.KeyEvent;
    records[r].EventType = KEY_EVENT;
    k.bKeyDown = r == 0;
    k.wRepeatCount = 1;
    k.wVirtualKeyCode = key;
    k.wVirtualScanCode = WORD(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    k.uChar.UnicodeChar = c;
    k.dwControlKeyState = control;
  }
  DWORD written = 0;
  WriteConsoleInputW(input, records, 2, &written);
}

void Type(const std::wstring& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
      Press(L'\r', VK_RETURN, 0);
      ++i;
    } else if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'z') {
      Press(wchar_t(0x1A), 'Z', LEFT_CTRL_PRESSED);
      ++i;
    } else {
      const SHORT scan = VkKeyScanW(text[i]);
      Press(text[i], WORD(scan & 0xFF), (scan & 0x100) ? SHIFT_PRESSED : 0);
    }
  }
}

bool WaitUntilShown(const std::wstring& text) {
  const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;
  while (!Shows(text)) {
    // Polled: the console has no event for "this text appeared".
    if (GetTickCount64() > deadline) return false;
    WaitForSingleObject(process, 20);
  }
  return true;
}

BOOL CALLBACK PrintProgramWindow(HWND window, LPARAM) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  RECT r;
  if (owner == process_id && IsWindowVisible(window) && GetWindowRect(window, &r)) {
    std::printf("program %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
  }
  return TRUE;
}

// Resizes the program's visible window `window` to the client size packed
// in `size` (width in the low 16 bits), and writes its client rectangle.
BOOL CALLBACK SizeProgramWindow(HWND window, LPARAM size) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  RECT outer, client;
  if (owner != process_id || !IsWindowVisible(window) || !GetWindowRect(window, &outer) ||
      !GetClientRect(window, &client)) {
    return TRUE;
  }
  const int w = int(size & 0xFFFF), h = int(size >> 16);
  SetWindowPos(window, nullptr, 0, 0, w + (outer.right - outer.left) - client.right,
               h + (outer.bottom - outer.top) - client.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetClientRect(window, &client);
  POINT at = {0, 0};
  ClientToScreen(window, &at);
  std::printf("client %ld %ld %ld %ld\n", at.x, at.y, at.x + client.right, at.y + client.bottom);
  std::fflush(stdout);
  return TRUE;
}

void PrintRects() {
  RECT r;
  if (console_window && GetWindowRect(console_window, &r)) {
    std::printf("console %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(console_window, MONITOR_DEFAULTTONEAREST), &monitor)) {
      const RECT& w = monitor.rcWork;
      std::printf("work %ld %ld %ld %ld\n", w.left, w.top, w.right, w.bottom);
    }
  }
  EnumWindows(PrintProgramWindow, 0);
  std::fflush(stdout);  // at once, for a test that reads the screen meanwhile
}

bool MoveConsole(const std::wstring& where) {
  int x = 0, y = 0;
  return console_window && swscanf(where.c_str(), L"%d,%d", &x, &y) == 2 &&
         SetWindowPos(console_window, nullptr, x, y, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Attaches to the program's console, opens its input and screen buffer, and
// leaves it again.
bool OpenProgramConsole() {
  const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;
  while (!AttachConsole(process_id)) {
    // The console exists only once the program has started up.
    if (GetTickCount64() > deadline || WaitForSingleObject(process, 10) == WAIT_OBJECT_0) {
      return false;
    }
  }
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0,
                      nullptr);
  screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  console_window = GetConsoleWindow();
  FreeConsole();
  return input != INVALID_HANDLE_VALUE && screen != INVALID_HANDLE_VALUE;
}

// An inheritable handle to `path`, for reading or for writing it anew.
HANDLE OpenStream(const wchar_t* path, bool write) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path, write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  bool via_cmd = false;
  int a = 1;
  for (; a < argc && std::wstring(argv[a]).rfind(L"--", 0) == 0; ++a) {
    const std::wstring option = argv[a];
    if (option.rfind(L"--stdin=", 0) == 0) {
      startup.hStdInput = OpenStream(argv[a] + 8, false);
    } else if (option.rfind(L"--stdout=", 0) == 0) {
      startup.hStdOutput = OpenStream(argv[a] + 9, true);
    } else if (option == L"--cmd") {
      via_cmd = true;
    }
  }
  if (a >= argc) {
    std::fputs("usage: console_helper.exe [--stdin=FILE] [--stdout=FILE] [--cmd] PROGRAM STEP...\n",
               stderr);
    return 2;
  }
  // Streams not given stay null, and the new console fills them in.
  const bool redirected = startup.hStdInput || startup.hStdOutput;
  if (redirected) startup.dwFlags = STARTF_USESTDHANDLES;
  FreeConsole();  // the helper's own console, if it has one, is not the program's
  std::wstring command = L"\"" + std::wstring(argv[a]) + L"\"";
  if (via_cmd) command = L"cmd.exe /c \"" + command + L"\"";
  PROCESS_INFORMATION info;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, redirected, CREATE_NEW_CONSOLE,
                      nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "cannot start the program: error %lu\n", GetLastError());
    return 2;
  }
  process = info.hProcess;
  process_id = info.dwProcessId;
  if (!OpenProgramConsole()) {
    std::fputs("cannot open the program's console\n", stderr);
    TerminateProcess(process, 1);
    return 2;
  }

  int result = 0;
  for (++a; a < argc && result == 0; ++a) {
    const std::wstring step = argv[a];
    if (step.rfind(L"type:", 0) == 0) {
      Type(step.substr(5));
    } else if (step.rfind(L"show:", 0) == 0) {
      if (!WaitUntilShown(step.substr(5))) {
        Print(L"never shown: " + step.substr(5) + L"\n");
        result = 2;
      }
    } else if (step == L"alive") {
      if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
        std::puts("ended too soon");
        result = 2;
      }
    } else if (step == L"end") {
      if (WaitForSingleObject(process, kDeadlineMs) != WAIT_OBJECT_0) {
        std::puts("did not end");
        result = 2;
      }
    } else if (step.rfind(L"move:", 0) == 0) {
      if (!MoveConsole(step.substr(5))) {
        Print(L"cannot move the console to " + step.substr(5) + L"\n");
        result = 2;
      }
    } else if (step.rfind(L"size:", 0) == 0) {
      int w = 0, h = 0;
      if (swscanf(step.c_str() + 5, L"%d,%d", &w, &h) != 2) {
        Print(L"bad size: " + step.substr(5) + L"\n");
        result = 2;
      } else {
        EnumWindows(SizeProgramWindow, LPARAM(w | h << 16));
      }
    } else if (step == L"minimize" || step == L"restore") {
      const bool minimize = step == L"minimize";
      ShowWindow(console_window, minimize ? SW_MINIMIZE : SW_RESTORE);
      const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;
      while (bool(IsIconic(console_window)) != minimize) {
        if (GetTickCount64() > deadline) {
          Print(L"the console never came to " + step + L"\n");
          result = 2;
          break;
        }
        Sleep(20);  // polled: the window system has no event to wait on here
      }
    } else if (step.rfind(L"until:", 0) == 0) {
      const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;
      while (GetFileAttributesW(step.c_str() + 6) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() > deadline) {
          Print(L"never there: " + step.substr(6) + L"\n");
          result = 2;
          break;
        }
        Sleep(20);  // polled: another program makes the file
      }
    } else if (step == L"rects") {
      PrintRects();
    } else {
      Print(L"unknown step: " + step + L"\n");
      result = 2;
    }
  }

  DWORD status = 0;
  if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &status)) {
    std::printf("status %lu\n", status);
  } else {
    std::puts("running");
    TerminateProcess(process, 1);
  }
  std::puts("screen");
  for (const std::wstring& line : ScreenLines()) Print(line + L"\n");
  return result;
}
