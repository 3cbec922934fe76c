// Text console: the program's messages and its waits for the user.
//
// Output goes to standard output, input comes from standard input (tests can
// point both elsewhere with ConsoleUseDescriptors). Waits block in poll(),
// so they use no CPU while nothing happens, and the end of input never
// leaves them hanging.
#pragma once

namespace psk {

// Clears the terminal; writes nothing when the output is not a terminal.
void ClearScreen();

// Writes the text and a line end.
void WriteLine(const char* text);
// Writes the text directly followed by the signed decimal number, then a line end.
void WriteLine(const char* text, long number);

// Writes the text and a line end to standard error: details for the user
// beside the console's own lines.
void WriteErrorLine(const char* text);

// True while a key (a byte of input) is waiting, or the input has ended.
// Takes nothing out of the input queue.
bool KeyPressed();

// Waits until KeyPressed() would be true. On a terminal the wait switches to
// non-canonical, no-echo mode so that one key is enough, and restores the
// terminal afterwards without flushing, so the key stays queued for whatever
// reads next. Without a terminal any byte or the end of input ends the wait.
void WaitForKeyPress();

// Reads one line and throws it away. The end of input counts as ENTER.
void ReadLine();

// Descriptor to watch for ENTER while another source of events (a window)
// is waited on; see window_output.cpp.
int ConsoleInputDescriptor();

// Points the console at other descriptors (tests). Both stay open.
void ConsoleUseDescriptors(int inputFd, int outputFd);

}  // namespace psk
