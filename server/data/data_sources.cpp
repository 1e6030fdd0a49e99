/*
 * Lists the names of the user ODBC data sources. It allocates an environment, walks SQLDataSources
 * from the first user source until a call stops succeeding, and frees the environment on every
 * return. An allocation failure gives an empty list.
 */
#include "data_sources.h"

#include <sql.h>
#include <sqlext.h>

#include <memory>

namespace wharfside::data {

QStringList userDataSources()
{
    SQLHENV env = SQL_NULL_HENV;
    if (SQLAllocEnv(&env) != SQL_SUCCESS)
        return {};
    const std::unique_ptr<void, void (*)(void*)> release(env, [](void* h) { SQLFreeEnv(h); });
    QStringList names;
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[256];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST_USER;
    for (;;) {
        const SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &nameLength,
                                            description, sizeof description, &descriptionLength);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        names << QString::fromLocal8Bit(reinterpret_cast<const char*>(name));
        // SQL_FETCH_NEXT continues the enumeration that SQL_FETCH_FIRST_USER began, so only user
        // sources follow.
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

} // namespace wharfside::data
