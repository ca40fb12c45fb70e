/*
 * Copies a database, a file or one on a server, into a new file or onto a server, and checks the
 * result table by table. parseArguments() turns the command line into Options, and run() does the
 * work, taking passwords from files through readPasswordFile() or from the ask callback, whose
 * form askPassword() fits. run() returns 2 when it stops before the copy starts, 1 when the copy
 * fails or differs, and 0 when all tables match.
 */
#include "tools/dbcopy/DbCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <ostream>

#include "platform/dao/Copy.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Server.h"

namespace dbcopy {
namespace dao = platform::dao;

namespace {

// What a database is called in messages: the file, or "dbname on host:port".
std::string Describe(const std::string& name) {
  // Plain file names, and locators that cannot be parsed, are shown as they were given.
  if (!dao::isServerLocator(name)) return name;
  if (auto l = dao::parseServerLocator(name)) return dao::describeServer(*l);
  return name;
}

// Cuts at the first CR or LF, so "abc\r\nxyz" gives "abc". Blanks are kept, as they may belong to
// a password.
std::string StripLineEnd(std::string s) {
  const std::size_t end = s.find_first_of("\r\n");
  if (end != std::string::npos) s.erase(end);
  return s;
}

}  // namespace

// Fills error only when it returns nothing. If an option is given twice, the later value wins.
std::optional<Options> parseArguments(const std::vector<std::string>& args, std::string& error) {
  Options o;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* target = nullptr;
    std::string value;
    for (auto [flag, field] : {std::pair{"--from-password-file", &o.fromPasswordFile},
                               std::pair{"--to-password-file", &o.toPasswordFile}}) {
      const std::string f = flag;
      if (a == f) {
        if (i + 1 >= args.size()) {
          error = f + " needs a file";
          return std::nullopt;
        }
        target = field;
        // Takes the next argument as it is, even if it starts with '-'. The reference a still
        // names the option after i has moved on.
        value = args[++i];
      } else if (a.rfind(f + "=", 0) == 0) {
        target = field;
        // An empty value after "=" counts as no file, so run() asks for the password.
        value = a.substr(f.size() + 1);
      }
    }
    if (target) {
      *target = value;
    } else if (a.size() > 1 && a[0] == '-') {
      // "--password=abc" is reported as "--password". A lone "-" does not come here: it counts as
      // a name.
      error = "unknown option " + a.substr(0, a.find('='));  // never echo a value
      return std::nullopt;
    } else {
      names.push_back(a);
    }
  }
  if (names.size() != 2) {
    error = "give FROM and TO";
    return std::nullopt;
  }
  o.from = names[0];
  o.to = names[1];
  return o;
}

std::optional<std::string> readPasswordFile(const std::string& path, std::string& error) {
  // O_NOFOLLOW makes the open fail if the path itself is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  // Checks the opened descriptor and not the path, so the file checked is the file read. 0600 and
  // 0400 pass; 0640 does not, as 0640 & 077 is 040.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    error = path + ": a password file must be a file of yours that only you may read (mode 0600)";
    return std::nullopt;
  }
  std::string text;
  char buf[512];
  // Only the first line is used, so reading ends at the end of the file or once 4096 bytes are in.
  for (ssize_t n; text.size() < 4096 && (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  ::close(fd);
  return StripLineEnd(std::move(text));
}

std::optional<std::string> askPassword(const std::string& prompt) {
  // Opens the terminal itself, so asking works even when standard input or output is redirected.
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  termios before {};
  if (::tcgetattr(fd, &before) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  termios quiet = before;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Still echoes the newline, so that later output starts on a fresh line although the typing
  // stays hidden.
  quiet.c_lflag |= ECHONL;
  // TCSAFLUSH drops what was typed before the echo went off.
  if (::write(fd, prompt.data(), prompt.size()) < 0 || ::tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  ::tcsetattr(fd, TCSAFLUSH, &before);
  ::close(fd);
  return StripLineEnd(std::move(line));
}

int run(const Options& o, std::ostream& out, std::ostream& err,
        const std::function<std::optional<std::string>(const std::string&)>& ask) {
  // Both names are checked before a password is asked for.
  for (const std::string* name : {&o.from, &o.to})
    if (dao::isServerLocator(*name) && !dao::parseServerLocator(*name)) {
      err << "dbcopy: not a valid server locator: " << *name << "\n";
      return 2;
    }
  const bool toServer = dao::isServerLocator(o.to);
  std::error_code ec;
  if (!toServer && std::filesystem::exists(o.to, ec)) {
    err << "dbcopy: " << o.to << " exists: the copy goes into a new file only\n";
    return 2;
  }

  // A password file takes precedence over asking. Failures are reported here, so callers just
  // return 2.
  auto password = [&](const std::string& file, const std::string& prompt) -> std::optional<std::string> {
    std::string why;
    if (!file.empty()) {
      auto p = readPasswordFile(file, why);
      if (!p) err << "dbcopy: " << why << "\n";
      return p;
    }
    auto p = ask(prompt);
    if (!p) err << "dbcopy: no terminal to ask for the password: give a password file\n";
    return p;
  };
  const auto fromPassword = password(o.fromPasswordFile, "Password of " + Describe(o.from) + ": ");
  if (!fromPassword) return 2;
  auto toPassword = password(o.toPasswordFile, (toServer ? "Password of " : "Password for the new file ") +
                                                   Describe(o.to) + ": ");
  if (!toPassword) return 2;
  // Only a typed password for a new file is asked twice: a slip would lock the copy under an
  // unknown password.
  if (!toServer && o.toPasswordFile.empty()) {
    const auto again = ask("The same password again: ");
    if (!again || *again != *toPassword) {
      err << "dbcopy: the passwords differ\n";
      return 2;
    }
  }

  dao::Database source, dest;
  // Set once create() has succeeded, so the clean-up below leaves alone what this run did not
  // make.
  bool created = false;
  int bad = 0;
  try {
    dao::OpenOptions options;
    options.password = *fromPassword;
    options.readOnly = true;
    options.exclusive = true;  // no station changes it while it is copied
    // The source comes first: its version is needed for the new database, and if it cannot be
    // opened nothing is created.
    source.open(o.from, options);
    dest.create(o.to, *toPassword, source.version());
    created = true;
    dao::copyDatabase(source, dest, [&](const dao::TableCheck& c) {
      out << std::left << std::setw(12) << c.table << " " << std::right << std::setw(9) << c.rows << " "
          << c.checksum << (c.matches() ? "  ok" : "  DIFFERS") << "\n";
      if (!c.matches()) {
        ++bad;
        // 22 is the 12 for the name, a blank and the 9 for the count, so the copy's count stands
        // under the source's. A negative count means the table is absent.
        out << std::setw(22) << (c.destRows < 0 ? std::string("no table") : std::to_string(c.destRows)) << " "
            << c.destChecksum << "  (copy)\n";
      }
    });
    dest.close();
    source.close();
  } catch (const dao::DaoError& e) {
    err << "dbcopy: " << e.code() << " " << e.description() << "\n";
    // Both are closed before the new file and its lock file are removed.
    dest.close();
    source.close();
    if (created && !toServer) {
      // A file we made and could not fill is not left for a database.
      std::filesystem::remove(o.to, ec);
      std::filesystem::remove(dao::lockFilePath(o.to), ec);
      err << "dbcopy: " << o.to << " removed\n";
    } else if (created) {
      err << "dbcopy: " << Describe(o.to) << " holds a partial copy: drop it and make it again before another try\n";
    }
    return 1;
  }
  out << (bad ? "The copy differs from the source.\n" : "Every table copied and checked.\n");
  // A copy that differs is kept, unlike one broken off by an error, so the tables listed above can
  // be looked into.
  return bad ? 1 : 0;
}

}  // namespace dbcopy
