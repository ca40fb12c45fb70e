// The PostgreSQL functions the Postgres output of the translator calls.
#include "platform/dao/jet/JetSql.h"

namespace platform::dao::jet {

std::vector<std::string> postgresSupportSql() { return {}; }

}  // namespace platform::dao::jet
