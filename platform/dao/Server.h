#pragma once
// Naming a database on a PostgreSQL server.
//
// Wherever the layer takes a database path, a text beginning with "pgsql:"
// (any case) names a server database instead of a file:
//
//   pgsql:host=10.0.0.5;port=5432;dbname=halvik;user=station[;sslmode=require][;sslrootcert=/etc/halvik/ca.pem]
//
// Keywords are matched without regard to case and may come in any order;
// spaces around keywords and values are ignored; a value cannot hold ';'.
// host and dbname are required, port defaults to 5432, user to the name of
// the process's real user. The password never appears in a locator: it is
// the open's password (OpenOptions::password), which travels only to the
// server's authentication.
//
// TLS to the server: with a CA file (sslrootcert) the server's certificate
// is checked against it and its name against the host (verify-full);
// without one, sslmode=require insists on TLS without checking the
// certificate, and otherwise TLS is used when the server offers it (prefer).

#include <optional>
#include <string>
#include <string_view>

namespace platform::dao {

struct ServerLocator {
  std::string host;
  int port = 5432;
  std::string database;
  std::string user;
  bool requireTls = false;  // sslmode=require
  std::string caFile;       // sslrootcert: verify-full against it

  // The libpq sslmode this locator asks for: verify-full, require or prefer.
  std::string sslMode() const;
};

inline constexpr std::string_view kServerPrefix = "pgsql:";

// True when `path` names a server database (begins with "pgsql:").
bool isServerLocator(std::string_view path);

// Parses a locator; nullopt when it does not begin with "pgsql:", a keyword
// is unknown or repeated, host or dbname is missing or empty, the port is not
// 1-65535, sslmode is other than require, prefer or verify-full, or
// verify-full is asked for without a CA file.
std::optional<ServerLocator> parseServerLocator(std::string_view text);

// The canonical text of a locator (keywords in the order above; sslmode only
// when TLS is required, sslrootcert only when a CA file is set).
std::string formatServerLocator(const ServerLocator& locator);

// A short name for messages and logs: "halvik on 10.0.0.5:5432".
std::string describeServer(const ServerLocator& locator);

}  // namespace platform::dao
