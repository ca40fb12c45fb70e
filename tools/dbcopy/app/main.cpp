// dbcopy FROM TO: see tools/dbcopy/README.md.
#include <iostream>
#include <string>
#include <vector>

#include "tools/dbcopy/DbCopy.h"

int main(int argc, char** argv) {
  // Leaves out argv[0], so parseArguments gets just what follows the program's name; with no
  // arguments the vector is empty.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Help counts only as the sole argument; beside others it goes to parseArguments like the rest.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << "usage: dbcopy [--from-password-file FILE] [--to-password-file FILE] FROM TO\n"
                 "FROM, TO: a database file or a server locator pgsql:host=H;port=P;dbname=D;user=U\n"
                 "TO: a file that does not exist, or an empty server database\n"
                 "Passwords: the first line of a file of mode 0600, else asked at the terminal.\n";
    return 0;
  }
  std::string error;
  const auto options = dbcopy::parseArguments(args, error);
  if (!options) {
    std::cerr << "dbcopy: " << error << "\n(dbcopy --help)\n";
    // The same status run() gives for a usage error.
    return 2;
  }
  return dbcopy::run(*options, std::cout, std::cerr);
}
