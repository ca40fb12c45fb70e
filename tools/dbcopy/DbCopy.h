#pragma once
// dbcopy: copies a station database into a new one, between a file and a
// server database either way (or file to file), and checks every table.
//
//   dbcopy [--from-password-file FILE] [--to-password-file FILE] FROM TO
//
// FROM and TO are each a file path or a server locator ("pgsql:host=...").
// TO must be a file that does not exist, or a server database that holds
// nothing yet. The passwords come from files of mode 0600 (or stricter)
// owned by the user, the first line each, or else from the terminal
// without echo; never from the command line or the environment.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace dbcopy {

struct Options {
  std::string from, to;
  std::string fromPasswordFile, toPasswordFile;  // empty: ask at the terminal
};

// Parses the arguments after the program's name; nullopt (and why in
// `error`) for an unknown option, a missing value or other than two names.
std::optional<Options> parseArguments(const std::vector<std::string>& args, std::string& error);

// The first line of a password file (less its line end). Refused, with why
// in `error`, when the file is not a regular file of this user or may be
// read or written by anyone else.
std::optional<std::string> readPasswordFile(const std::string& path, std::string& error);

// Asks for a password at the controlling terminal without echo; nullopt
// when there is no terminal.
std::optional<std::string> askPassword(const std::string& prompt);

// Runs the copy: prints each table with its rows and checksum to `out`,
// errors to `err`; the exit status: 0 when every table was copied and
// checked, 1 when anything failed, 2 for a usage error. `ask` stands in for
// askPassword.
int run(const Options& options, std::ostream& out, std::ostream& err,
        const std::function<std::optional<std::string>(const std::string&)>& ask = askPassword);

}  // namespace dbcopy
