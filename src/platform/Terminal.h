#pragma once

namespace tambrel {

// True when standard error is a terminal a person watches (a console
// window on Windows), false for a file, a pipe or the null device, so a
// program draws live progress only where it is seen and never into a log.
bool StandardErrorIsTerminal();

// Makes standard output and standard error pass bytes through unchanged, as
// they always do on POSIX systems. On Windows they start in text mode, which
// turns every "\n" into "\r\n": the reports would end their lines differently
// per system, and the CSV dump's "\r\n" would become "\r\r\n". Call before
// anything is written; a stream that cannot change mode stays as it was.
void UseBinaryStandardStreams();

// Where standard output or standard error is a console (Windows), makes
// std::cout or std::cerr write to it in UTF-16 through WriteConsoleW, so
// that every character shows as it is whatever the console's code page: a
// console shows the bytes it is given in its own code page, and the
// program's text is UTF-8. A stream redirected to a file, a pipe or the null
// device keeps receiving the UTF-8 bytes. Does nothing on POSIX systems,
// whose terminals take UTF-8. Call once, before anything is written.
void WriteConsolesInUtf16();

}  // namespace tambrel
